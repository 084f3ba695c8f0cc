// The fixed settings of the VKM container: program-wide values that no user
// interface changes, and the calls that put them onto a record. EncodeVkm
// and DecodeVkm use them for every file; the zjpeg tool, the benchmarks and
// the tests take the container's settings from here too.
#pragma once

#include <string>

#include "jpeg/jpeg.h"

// Quality of quantisation tables 0 (luminance) and 1 (chrominance).
extern int VkmLumaQuality;
extern int VkmChromaQuality;
extern bool VkmOptimizeCoding; // optimised Huffman tables
extern bool VkmProgressive;    // the engine's standard progressive script
extern bool VkmFloatDct;       // floating-point forward DCT
// Accurate integer DCT; applied first, so VkmFloatDct wins when both are set.
extern bool VkmIntegerDct;
extern bool VkmGrayscale;
extern bool VkmSmoothing;
extern int VkmSmoothingFactor; // used only when 1..100
// Gains into the record and the MXLQ marker, and 'D' as the first byte.
extern bool VkmStoreGains;
// The encoder compresses at 8 / this value; stored in the MXLQ marker.
extern int VkmScaleDenominator;

inline constexpr int DefaultQuantGain = 8001;
inline constexpr int kVkmGainCount = 3;
// Gains of quantisation tables 0, 1 and 2; the low 16 bits are used.
extern int VkmQuantGains[kVkmGainCount];
// "HxV" per component, comma-separated.
extern std::string VkmSamplingFactors;

// Sets VkmSamplingFactors to "2x2,1x1,1x1" and every gain to
// DefaultQuantGain. Runs once at program start, before main.
void InitMainModuleGlobals();

// The settings onto a compression record; pass 0 before the input's headers
// are read, pass 1 after the stream colour space is chosen. False when the
// sampling-factor text does not parse (pass 1 only).
[[nodiscard]] bool ApplyVkmSettings(zendra::jpeg::CompressRecord* record, int pass);

// The gains the settings give quantisation tables 0 to 3.
void SetVkmGains(zendra::jpeg::CompressRecord* record);

// The MXLQ marker with the record's gains; right after begin_compression.
void WriteVkmMarker(zendra::jpeg::CompressRecord* record);

// Both passes, the stream colour space and the gains for a record whose
// input colour space, component count and size are already set, as
// EncodeVkm applies them around its BMP reader.
[[nodiscard]] bool SetVkmCompression(zendra::jpeg::CompressRecord* record);

// Output at scale 8/8 with the floating-point inverse DCT; the gains come
// from the stream's MXLQ marker (ApplyMxlqMarker).
void ApplyVkmDecodeSettings(zendra::jpeg::DecompressRecord* record);
