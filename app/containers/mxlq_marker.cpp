/*
 * Builds the gain segment's data for the encoder and, for the decoder, finds it among the saved
 * markers and copies its values into the decompression record. Both directions share the tag and
 * offsets below, so a change to either alters what can be read back.
 */
#include "app/containers/mxlq_marker.h"

#include <cstring>

namespace zendra {

namespace {

constexpr uint8_t kMxlqTag[5] = {'M', 'X', 'L', 'Q', 0};
constexpr uint32_t kMxlqScaleOffset = 10;
constexpr uint32_t kMxlqCountOffset = 11;

void StoreBe16(uint8_t* bytes, uint32_t value) {
    // 800 is 0x0320 and is stored as 03 20; bits above the low 16 are lost.
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

} // namespace

MxlqData BuildMxlqData(uint32_t width, uint32_t height, uint32_t scale_denominator,
                       const uint16_t* gains, int gain_count) {
    MxlqData data{};
    std::memcpy(data.bytes, kMxlqTag, sizeof kMxlqTag);
    // bytes[5] stays 0.
    StoreBe16(data.bytes + 6, width);
    StoreBe16(data.bytes + 8, height);
    data.bytes[kMxlqScaleOffset] = static_cast<uint8_t>(scale_denominator);
    // Three gains store 48 here and make the length 12 + 6 = 18.
    data.bytes[kMxlqCountOffset] = static_cast<uint8_t>(gain_count * 16);
    for (int i = 0; i < gain_count; ++i)
        StoreBe16(data.bytes + kMxlqHeaderSize + 2 * i, gains[i]);
    data.length = kMxlqHeaderSize + 2 * static_cast<uint32_t>(gain_count);
    return data;
}

const jpeg::SavedMarker* FindMxlqMarker(const jpeg::SavedMarker* list) {
    // The length test comes first, so the tag comparison stays within the kept bytes.
    for (const jpeg::SavedMarker* m = list; m != nullptr; m = m->next)
        if (m->saved_length >= kMxlqHeaderSize &&
            std::memcmp(m->payload, kMxlqTag, sizeof kMxlqTag) == 0)
            return m;
    return nullptr;
}

void ApplyMxlqMarker(jpeg::DecompressRecord* record, const jpeg::SavedMarker& marker) {
    const uint8_t* data = marker.payload;
    // Read without a length check: the marker must hold the full header, as those from
    // FindMxlqMarker do.
    record->scale_numerator = data[kMxlqScaleOffset];
    // With no gain bytes kept, the record's gains stay as they were.
    if (marker.saved_length <= kMxlqHeaderSize)
        return;
    uint16_t* gains = record->extension.quant_gain;
    for (uint32_t i = 0; i < kMxlqMaxGains; ++i) {
        // With 15 bytes kept, gain 0 uses bytes 12 and 13, while gain 1 would need byte 15 and
        // becomes 0.
        const uint32_t at = kMxlqHeaderSize + 2 * i;
        // Only gains whose two bytes were kept are read.
        gains[i] = at + 2 <= marker.saved_length
                       ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                       : uint16_t{0};
    }
    gains[3] = 0;
}

} // namespace zendra
