// The fixed settings of the VKM container: program-wide values that no user
// interface changes. EncodeVkm reads them for every file it writes.
#pragma once

#include <string>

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
