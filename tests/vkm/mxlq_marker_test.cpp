// The MXLQ segment's bytes, the search through the kept markers and the
// reading of the scale and the gains, with kept lengths from 12 to 18.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "app/containers/mxlq_marker.h"

namespace zendra {
namespace {

using Bytes = std::vector<uint8_t>;

// A kept marker over `data`, whose first `kept` bytes were saved.
jpeg::SavedMarker Kept(Bytes& data, uint32_t kept, jpeg::SavedMarker* next = nullptr) {
    jpeg::SavedMarker marker{};
    marker.next = next;
    marker.marker_code = kMxlqMarkerCode;
    marker.full_length = static_cast<uint32_t>(data.size());
    marker.saved_length = kept;
    marker.payload = data.data();
    return marker;
}

TEST(MxlqData, HoldsTheSizeTheScaleTheCountAndTheGainsBigEndian) {
    const uint16_t gains[3] = {0x1F41, 0x1F41, 0x1F41};
    const MxlqData data = BuildMxlqData(0x1234, 300, 8, gains, 3);
    const Bytes expected = {'M',  'X',  'L',  'Q',  0,    0,    0x12, 0x34, 0x01,
                            0x2C, 0x08, 0x30, 0x1F, 0x41, 0x1F, 0x41, 0x1F, 0x41};
    ASSERT_EQ(data.length, 18u);
    EXPECT_EQ(Bytes(data.bytes, data.bytes + data.length), expected);
}

TEST(MxlqData, WithoutGainsIsTwelveBytesWithCountZero) {
    const MxlqData data = BuildMxlqData(7, 5, 4, nullptr, 0);
    ASSERT_EQ(data.length, 12u);
    EXPECT_EQ(data.bytes[10], 4);
    EXPECT_EQ(data.bytes[11], 0);
}

TEST(FindMxlqMarker, SkipsForeignShortAndMistaggedMarkersForALaterOne) {
    Bytes foreign = {'O', 'T', 'H', 'E', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes short_tag = {'M', 'X', 'L', 'Q', 0, 0, 0, 1, 0, 1, 8};       // 11 bytes
    Bytes mistagged = {'M', 'X', 'L', 'Q', 1, 0, 0, 1, 0, 1, 8, 0x30}; // byte 4 not 0
    Bytes truncated = {'M', 'X', 'L', 'Q', 0, 0, 0, 1, 0, 1, 8, 0x30}; // kept only 8
    Bytes real = {'M', 'X', 'L', 'Q', 0, 0, 0, 1, 0, 1, 4, 0};
    jpeg::SavedMarker last = Kept(real, 12);
    jpeg::SavedMarker fourth = Kept(truncated, 8, &last);
    jpeg::SavedMarker third = Kept(mistagged, 12, &fourth);
    jpeg::SavedMarker second = Kept(short_tag, 11, &third);
    jpeg::SavedMarker first = Kept(foreign, 14, &second);
    EXPECT_EQ(FindMxlqMarker(&first), &last);
    EXPECT_EQ(FindMxlqMarker(&third), &last);
    EXPECT_EQ(FindMxlqMarker(&fourth), &last);
    EXPECT_EQ(FindMxlqMarker(nullptr), nullptr);
}

TEST(ApplyMxlqMarker, ReadsOnlyTheGainsWhollyKept) {
    // kept length -> gains of tables 0..3
    const std::vector<std::pair<uint32_t, std::array<uint16_t, 4>>> cases = {
        {12, {0x7777, 0x7777, 0x7777, 0x7777}}, // header only: the gains are not touched
        {13, {0, 0, 0, 0}},
        {14, {0x0102, 0, 0, 0}},
        {15, {0x0102, 0, 0, 0}},
        {16, {0x0102, 0x0304, 0, 0}},
        {17, {0x0102, 0x0304, 0, 0}},
        {18, {0x0102, 0x0304, 0x0506, 0}},
    };
    Bytes data = {'M', 'X', 'L', 'Q', 0, 0, 0, 9, 0, 9, 16, 0x30, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
    for (const auto& [kept, gains] : cases) {
        jpeg::DecompressRecord record{};
        for (uint16_t& gain : record.extension.quant_gain)
            gain = 0x7777;
        const jpeg::SavedMarker marker = Kept(data, kept);
        ApplyMxlqMarker(&record, marker);
        EXPECT_EQ(record.scale_numerator, 16u) << kept;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(record.extension.quant_gain[i], gains[i]) << "kept " << kept << " gain " << i;
    }
}

TEST(ApplyMxlqMarker, ReadsNeitherTheCountNorTheSize) {
    // A count byte of 0 and a size of 0 x 0 do not stop three gains.
    Bytes data = {'M', 'X', 'L', 'Q', 0, 0, 0, 0, 0, 0, 8, 0, 0x1F, 0x41, 0x1F, 0x41, 0x1F, 0x41};
    jpeg::DecompressRecord record{};
    ApplyMxlqMarker(&record, Kept(data, 18));
    EXPECT_EQ(record.scale_numerator, 8u);
    EXPECT_EQ(record.extension.quant_gain[0], 8001);
    EXPECT_EQ(record.extension.quant_gain[2], 8001);
}

} // namespace
} // namespace zendra
