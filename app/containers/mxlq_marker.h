// The APP9 segment in which a VKM file carries its gains:
//
//   FF E9  length (2, big-endian) = 2 + 12 + 2n
//   data:  "MXLQ" 00 00  width (2)  height (2)  D (1)  n x 16 (1)  gain 0 .. n-1 (2 each)
//
// All numbers big-endian. D is the encoder's scale denominator (it
// compressed at 8/D, so the decoder scales by D/8); n is 3 when gains are
// stored, else 0. The decoder reads neither the size nor the count.
#pragma once

#include <cstdint>

#include "jpeg/jpeg.h"

namespace zendra {

inline constexpr int kMxlqMarkerCode = jpeg::marker_app0 + 9; // APP9
inline constexpr uint32_t kMxlqHeaderSize = 12;               // data bytes before the gains
inline constexpr uint32_t kMxlqSaveLimit = 512;               // bytes of an APP9 the decoder keeps
inline constexpr int kMxlqMaxGains = 3;

struct MxlqData {
    uint8_t bytes[kMxlqHeaderSize + 2 * kMxlqMaxGains];
    uint32_t length; // 12 + 2n
};

// The data of the segment: `gain_count` (0..3) gains follow the header.
MxlqData BuildMxlqData(uint32_t width, uint32_t height, uint32_t scale_denominator,
                       const uint16_t* gains, int gain_count);

// The first kept marker of the list whose data holds at least the 12-byte
// header and begins "MXLQ" 00; null when there is none.
const jpeg::SavedMarker* FindMxlqMarker(const jpeg::SavedMarker* list);

// Takes the decoder's scale numerator from byte 10 and, when the marker
// kept more than the header, the gains of tables 0, 1 and 2 (table 3 gets
// none). A gain the kept bytes do not hold whole stays 0.
void ApplyMxlqMarker(jpeg::DecompressRecord* record, const jpeg::SavedMarker& marker);

} // namespace zendra
