// LoadImageA on every BMP layout, checked pixel by pixel against what the
// file holds, and on damaged files, which must be refused.
#include <filesystem>
#include <random>

#include "tests/gdi/bmp_builder.h"
#include "tests/gdi/gdi_test_support.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {
namespace {

// Widens a channel of `width` bits to 8 bits the way GDI does for 16-bit
// pixels (repeating the top bits).
std::uint32_t Widen(std::uint32_t v, int width) {
    // Full scale must become 255: 15 * 17, (31 << 3) | 7 and (63 << 2) | 3 all give it. Ten bits
    // are narrowed instead, 1023 >> 2 = 255.
    switch (width) {
    case 4:
        return v * 17;
    case 5:
        return (v << 3) | (v >> 2);
    case 6:
        return (v << 2) | (v >> 4);
    case 8:
        return v;
    case 10:
        return v >> 2;
    }
    // A mask width outside the list fails the test instead of quietly comparing against black.
    ADD_FAILURE() << "no widening for " << width << " bits";
    return 0;
}

// Works out the colour of one stored value from the layout alone, so it can be held against what
// GDI reports for the loaded bitmap.
COLORREF ExpectedColor(const BmpLayout& layout, const BmpImage& image, std::uint32_t v) {
    if (layout.bits <= 8) {
        // An index outside the palette throws here, so a badly built test image cannot pass as a
        // colour.
        const RGBQUAD q = image.palette.at(v);
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    if (layout.bits == 24)
        return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
    std::uint32_t masks[3] = {layout.masks[0], layout.masks[1], layout.masks[2]};
    // Uncompressed layouts carry zero masks in these tests, and counting the trailing zeros of 0
    // is undefined, so the standard 5-5-5 and 8-8-8 masks are put in before the loop.
    if (layout.compression == BI_RGB) {
        if (layout.bits == 16)
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        else
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    BYTE c[3];
    for (int i = 0; i < 3; ++i) {
        // The trailing zeros give the channel's position and the set bits its width, which holds
        // for contiguous masks: 0x07E0 has shift 5 and width 6.
        const int shift = __builtin_ctz(masks[i]);
        const int width = __builtin_popcount(masks[i]);
        c[i] = BYTE(Widen((v & masks[i]) >> shift, width));
    }
    return RGB(c[0], c[1], c[2]);
}

// Suits suites whose case names are unique by themselves, as GoogleTest refuses duplicate names
// within a suite.
template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

struct LayoutCase {
    const char* name;
    std::uint32_t header_size;
    int bits;
    std::uint32_t compression;
    bool top_down;
    std::uint32_t masks[3];
    std::uint32_t clr_used;
};

// GoogleTest finds this by argument lookup and prints the name on failure in place of the raw
// bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

// Yields 106 cases: 4 with the 12-byte header, 10 for each of five longer headers in both row
// orders, and 2 with short colour tables.
std::vector<LayoutCase> AllLayouts() {
    std::vector<LayoutCase> cases;
    // The 12-byte header has no compression field and BuildBmp writes its height without a sign,
    // so it is paired with uncompressed bottom-up rows.
    for (int bits : {1, 4, 8, 24})
        cases.push_back({"core", 12, bits, BI_RGB, false, {0, 0, 0}, 0});
    for (std::uint32_t h : {40u, 52u, 56u, 108u, 124u}) {
        for (bool top_down : {false, true}) {
            for (int bits : {1, 4, 8, 16, 24, 32})
                cases.push_back({"rgb", h, bits, BI_RGB, top_down, {0, 0, 0}, 0});
            cases.push_back({"565", h, 16, BI_BITFIELDS, top_down, {0xF800, 0x07E0, 0x001F}, 0});
            cases.push_back({"444", h, 16, BI_BITFIELDS, top_down, {0x0F00, 0x00F0, 0x000F}, 0});
            cases.push_back(
                {"101010", h, 32, BI_BITFIELDS, top_down, {0x3FF00000, 0x000FFC00, 0x3FF}, 0});
            // Red sits in the low byte here, so a loader that ignores the masks of 32-bit files
            // swaps red and blue.
            cases.push_back({"bgr", h, 32, BI_BITFIELDS, top_down, {0xFF, 0xFF00, 0xFF0000}, 0});
        }
    }
    // Here the header states fewer colours than the depth allows, 20 of 256 and 3 of 16, and the
    // file holds just that many entries.
    cases.push_back({"short_table", 40, 8, BI_RGB, false, {0, 0, 0}, 20});
    cases.push_back({"short_table", 40, 4, BI_RGB, true, {0, 0, 0}, 3});
    return cases;
}

// Labels such as "rgb" repeat across headers, depths and directions, so the name joins them all,
// as in 565_h40_bits16_topdown.
std::string LayoutName(const testing::TestParamInfo<LayoutCase>& info) {
    const LayoutCase& c = info.param;
    return std::string(c.name) + "_h" + std::to_string(c.header_size) + "_bits" +
           std::to_string(c.bits) + (c.top_down ? "_topdown" : "_bottomup");
}

// The same seed gives the same image, so a failing case can be repeated.
BmpImage RandomImage(const BmpLayout& layout, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    BmpImage image;
    image.width = width;
    image.height = height;
    // Shifting a 32-bit one by 32 is undefined, hence the separate branch for full-width pixels.
    std::uint32_t value_mask = layout.bits >= 32 ? ~0u : (1u << layout.bits) - 1;
    if (layout.bits <= 8) {
        // A stated colour count limits the palette; 0 stands for the full table, 256 entries at 8
        // bits.
        const std::size_t n = layout.clr_used ? layout.clr_used : std::size_t(1) << layout.bits;
        for (std::size_t i = 0; i < n; ++i)
            image.palette.push_back(RGBQUAD{BYTE(random()), BYTE(random()), BYTE(random()), 0});
        value_mask = 0;
        // The remainder keeps indices below n, so an image with a short table refers to no missing
        // entry.
        for (int i = 0; i < width * height; ++i)
            image.values.push_back(std::uint32_t(random() % n));
        return image;
    }
    // Bits outside the channel masks are random as well, such as bit 15 of a 5-5-5 pixel.
    // ExpectedColor masks them out, so a loader that lets them leak into a channel fails.
    for (int i = 0; i < width * height; ++i)
        image.values.push_back(random() & value_mask);
    return image;
}

class LoadLayoutTest : public GdiTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LoadLayoutTest, SectionKeepsDepthAndEveryPixel) {
    const LayoutCase& c = GetParam();
    BmpLayout layout;
    layout.header_size = c.header_size;
    layout.bits = c.bits;
    layout.compression = c.compression;
    layout.top_down = c.top_down;
    for (int i = 0; i < 3; ++i)
        layout.masks[i] = c.masks[i];
    layout.clr_used = c.clr_used;
    // A width of 13 ends rows in the middle of a byte at 1 and 4 bits and leaves padding at all
    // depths but 32, so mistakes in stride or bit order show. The seed ignores the direction, so
    // both row orders hold the same image.
    const BmpImage image = RandomImage(layout, 13, 5, c.header_size * 100 + c.bits);

    ScratchDir dir;
    const std::string path = dir.file("image.bmp");
    WriteFile(path, BuildBmp(layout, image));
    // The section flag asks for a bitmap with the file's own format, which the depth, compression
    // and mask checks below rely on.
    auto bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << "last error " << GetLastError();

    const DIBSECTION ds = SectionOf(bitmap);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
    EXPECT_EQ(ds.dsBmih.biWidth, 13);
    // A top-down file states -5, yet 5 is expected for it too, so the loader has to reverse its
    // rows.
    EXPECT_EQ(ds.dsBmih.biHeight, 5) << "sections are bottom-up";
    EXPECT_EQ(ds.dsBmih.biCompression, c.compression);
    if (c.compression == BI_BITFIELDS) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ds.dsBitfields[i], c.masks[i]);
    }

    const std::vector<COLORREF> pixels = PixelsOf(bitmap);
    // Must come before the loop, which uses one index for both vectors.
    ASSERT_EQ(pixels.size(), image.values.size());
    // Stops at the first wrong pixel, so a misread layout gives one message with its column and
    // row instead of up to 65.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], ExpectedColor(layout, image, image.values[i]))
            << "pixel " << i % 13 << "," << i / 13;
    EXPECT_TRUE(DeleteObject(bitmap));
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, LoadLayoutTest, testing::ValuesIn(AllLayouts()), LayoutName);

// Index rows of RLE images, top row first, from hand-decoded streams.
struct RleCase {
    const char* name;
    int bits;
    int width;
    int height;
    Bytes data;
    // Indexed as rows[y][x], with y = 0 at the top, although the streams start with the bottom
    // row.
    std::vector<std::vector<int>> rows;
};

void PrintTo(const RleCase& c, std::ostream* out) {
    *out << c.name;
}

// Pixels the stream skips are expected as index 0. In the first case two 5s fill columns 0 and 1,
// and the move of 2 right and 1 up then lands on column 4 of the next row, where two 6s follow. In
// 4-bit data a byte holds two indices, high half first, and a run alternates between them: 5, 0x12
// gives 1 2 1 2 1. Literals fill an even number of bytes: three 4-bit ones take two bytes, five
// take three and one of padding.
std::vector<RleCase> RleCases() {
    return {
        {"rle8",
         8,
         6,
         4,
         {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, // bottom row: run, literals (padded), end of row
          2, 5, 0, 2, 2, 1,             // run of 5, then move 2 right and 1 up
          2, 6, 0, 0,                   // run of 6 at column 4, end of row
          6, 7, 0, 1},                  // top row, end of bitmap
         {{7, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 6, 6}, {5, 5, 0, 0, 0, 0}, {1, 1, 1, 2, 3, 4}}},
        {"rle4",
         4,
         7,
         3,
         {5, 0x12, 0,    0,                       // 1 2 1 2 1, end of row
          0, 3,    0x34, 0x50, 4,    0x66, 0, 0,  // literals 3 4 5, run of four 6
          0, 5,    0xAB, 0xCD, 0xE0, 0,    0, 1}, // five literals (padded), end of bitmap
         {{10, 11, 12, 13, 14, 0, 0}, {3, 4, 5, 6, 6, 6, 6}, {1, 2, 1, 2, 1, 0, 0}}},
    };
}

class LoadRleTest : public GdiTest, public testing::WithParamInterface<RleCase> {};

TEST_P(LoadRleTest, DecodesRunsLiteralsAndMovesIntoPlainSection) {
    const RleCase& c = GetParam();
    BmpLayout layout;
    layout.bits = c.bits;
    layout.compression = c.bits == 8 ? BI_RLE8 : BI_RLE4;
    BmpImage image;
    // The pixel values stay empty: BuildBmp is given the stream and does not pack rows, which
    // would read them.
    image.width = c.width;
    image.height = c.height;
    // RGBQUAD lists blue, green, red, so entry i has blue i, green 2i and red 3i. Index 4 becomes
    // red 12, green 8, blue 4, which tells a wrong index and swapped channels apart.
    for (int i = 0; i < (1 << c.bits); ++i)
        image.palette.push_back(RGBQUAD{BYTE(i), BYTE(2 * i), BYTE(3 * i), 0});
    ScratchDir dir;
    const std::string path = dir.file("rle.bmp");
    WriteFile(path, BuildBmp(layout, image, &c.data));
    auto bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << "last error " << GetLastError();
    const DIBSECTION ds = SectionOf(bitmap);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
    // The section holds decoded rows, so it reports no compression although the file does.
    EXPECT_EQ(ds.dsBmih.biCompression, BI_RGB);
    const std::vector<COLORREF> pixels = PixelsOf(bitmap);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int i = c.rows[y][x];
            EXPECT_EQ(pixels[std::size_t(y * c.width + x)], RGB(BYTE(3 * i), BYTE(2 * i), BYTE(i)))
                << x << "," << y;
        }
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(BothDepths, LoadRleTest, testing::ValuesIn(RleCases()), CaseName<RleCase>);

// ---------------------------------------------------------------- hostile files

// A valid 8-bit 4x3 file to damage: header at 14, table at 54, pixels at 1078.
Bytes Valid8Bit() {
    BmpLayout layout;
    layout.bits = 8;
    // 4-pixel rows at 8 bits need no padding: the file is 1078 + 3 * 4 = 1090 bytes long.
    BmpImage image = RandomImage(layout, 4, 3, 7);
    return BuildBmp(layout, image);
}

// Wraps a raw stream in sound headers and a full table, so the stream or the given size is what
// the loader has to object to. The default image is 4 by 2, and the hostile streams are measured
// against that.
Bytes Rle8File(const Bytes& data, int width = 4, int height = 2) {
    BmpLayout layout;
    layout.bits = 8;
    layout.compression = BI_RLE8;
    BmpImage image;
    image.width = width;
    image.height = height;
    image.palette.assign(256, RGBQUAD{1, 2, 3, 0});
    return BuildBmp(layout, image, &data);
}

// The file is taken by value, so each case damages its own copy and the calls can be nested to
// change two fields.
Bytes With32(Bytes b, std::size_t at, std::uint32_t v) {
    PutLe32(b, at, v);
    return b;
}
Bytes With16(Bytes b, std::size_t at, std::uint16_t v) {
    b.at(at) = BYTE(v), b.at(at + 1) = BYTE(v >> 8);
    return b;
}
// Used here to shorten; a larger size would append zeros.
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

struct HostileCase {
    const char* name;
    Bytes bytes;
    // The value GetLastError must give after the refusal, so a file turned down for the wrong
    // reason fails too.
    DWORD error;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// Each entry starts from a sound file and breaks one thing, or two for the huge sizes. Offsets
// count from the file start: 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28
// bits, 30 compression.
std::vector<HostileCase> HostileCases() {
    const Bytes v = Valid8Bit();
    BmpLayout bf;
    bf.bits = 16;
    bf.compression = BI_BITFIELDS;
    // The red mask has two separate groups of bits. The other two are contiguous and none overlap,
    // so the split alone makes this file bad.
    bf.masks[0] = 0xF00F, bf.masks[1] = 0x0F00, bf.masks[2] = 0x00F0;
    BmpImage img16;
    img16.width = 2, img16.height = 2, img16.values = {1, 2, 3, 4};
    // Errors fall into three groups: damaged or contradictory data, formats that are not handled,
    // and lack of memory. The last is expected for rle_huge, since its stream is a proper end mark
    // and its sides are positive. Height 0x80000000 has no positive counterpart in 32 bits, so
    // negating it overflows. For the streams, rows are 4 wide: a run of 5 is one too long, and
    // after two row ends in a 2-row image the next write lies above the top.
    return {
        {"empty", {}, ERROR_INVALID_DATA},
        {"shorter_than_headers", Cut(v, 20), ERROR_INVALID_DATA},
        {"header_cut", Cut(v, 40), ERROR_INVALID_DATA},
        {"no_signature", With16(v, 0, 0x4142), ERROR_INVALID_DATA},
        {"pixels_cut", Cut(v, v.size() - 1), ERROR_INVALID_DATA},
        {"offset_past_end", With32(v, 10, std::uint32_t(v.size() + 1)), ERROR_INVALID_DATA},
        {"offset_far_past_end", With32(v, 10, 0xFFFFFFF0), ERROR_INVALID_DATA},
        {"offset_inside_header", With32(v, 10, 30), ERROR_INVALID_DATA},
        {"offset_below_file_header", With32(v, 10, 5), ERROR_INVALID_DATA},
        {"offset_at_info_header", With32(v, 10, 14), ERROR_INVALID_DATA},
        {"rle_data_empty", Cut(Rle8File({}), 14 + 40 + 1024), ERROR_INVALID_DATA},
        {"width_zero", With32(v, 18, 0), ERROR_INVALID_DATA},
        {"width_negative", With32(v, 18, 0xFFFFFFFF), ERROR_INVALID_DATA},
        {"height_zero", With32(v, 22, 0), ERROR_INVALID_DATA},
        {"height_most_negative", With32(v, 22, 0x80000000), ERROR_INVALID_DATA},
        {"huge_width", With32(v, 18, 0x7FFFFFFF), ERROR_INVALID_DATA},
        {"huge_both", With32(With32(v, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), ERROR_INVALID_DATA},
        {"huge_top_down", With32(With32(v, 18, 0x10000), 22, 0x80000001), ERROR_INVALID_DATA},
        {"planes_two", With16(v, 26, 2), ERROR_INVALID_DATA},
        {"bits_two", With16(v, 28, 2), ERROR_NOT_SUPPORTED},
        {"bits_64", With16(v, 28, 64), ERROR_NOT_SUPPORTED},
        {"bits_zero", With16(v, 28, 0), ERROR_NOT_SUPPORTED},
        {"header_size_os2", With32(v, 14, 64), ERROR_NOT_SUPPORTED},
        {"header_size_huge", With32(v, 14, 0xFFFFFFFF), ERROR_NOT_SUPPORTED},
        {"jpeg_payload", With32(v, 30, BI_JPEG), ERROR_NOT_SUPPORTED},
        {"bitfields_at_8_bits", With32(v, 30, BI_BITFIELDS), ERROR_INVALID_DATA},
        {"rle4_at_8_bits", With32(v, 30, BI_RLE4), ERROR_INVALID_DATA},
        {"masks_not_contiguous", BuildBmp(bf, img16), ERROR_INVALID_DATA},
        {"rle_run_past_row", Rle8File({5, 1, 0, 1}), ERROR_INVALID_DATA},
        {"rle_literals_past_row", Rle8File({0, 5, 1, 2, 3, 4, 5, 0, 0, 1}), ERROR_INVALID_DATA},
        {"rle_literals_past_data", Rle8File({0, 4, 1, 2}), ERROR_INVALID_DATA},
        {"rle_move_past_right", Rle8File({0, 2, 5, 0, 0, 1}), ERROR_INVALID_DATA},
        {"rle_move_past_top", Rle8File({0, 2, 0, 3, 0, 1}), ERROR_INVALID_DATA},
        {"rle_write_above_top", Rle8File({0, 0, 0, 0, 1, 1, 0, 1}), ERROR_INVALID_DATA},
        {"rle_rows_past_top", Rle8File({0, 0, 0, 0, 0, 0, 0, 1}), ERROR_INVALID_DATA},
        {"rle_no_end", Rle8File({4, 1, 0, 0}), ERROR_INVALID_DATA},
        {"rle_move_cut", Rle8File({0, 2, 1}), ERROR_INVALID_DATA},
        {"rle_top_down", With32(Rle8File({0, 1}), 22, std::uint32_t(-2)), ERROR_INVALID_DATA},
        {"rle_huge", Rle8File({0, 1}, 0x7FFFFFFF, 0x7FFFFFFF), ERROR_NOT_ENOUGH_MEMORY},
    };
}

class HostileBmpTest : public GdiTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileBmpTest, IsRefusedWithItsReason) {
    ScratchDir dir;
    const std::string path = dir.file("hostile.bmp");
    // The empty case becomes a file of zero bytes, which is a different failure from a missing
    // file.
    WriteFile(path, GetParam().bytes);
    // Clears what an earlier call left behind, so the error read below must come from this load.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                         LR_LOADFROMFILE | LR_CREATEDIBSECTION),
              nullptr);
    EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Refused, HostileBmpTest, testing::ValuesIn(HostileCases()),
                         CaseName<HostileCase>);

TEST_F(GdiTest, TableCutShortByPixelOffsetKeepsTheEntriesBeforeIt) {
    BmpLayout layout;
    layout.bits = 8;
    BmpImage image;
    image.width = 2, image.height = 1, image.values = {0, 1};
    image.palette = {RGBQUAD{10, 20, 30, 0}, RGBQUAD{40, 50, 60, 0}};
    layout.clr_used = 2;
    // Two entries of 4 bytes follow the 54 header bytes, so the pixels start at 62.
    Bytes bytes = BuildBmp(layout, image);
    PutLe32(bytes, 46, 0); // colours used 0 claims a full table; only 2 entries precede the pixels
    ScratchDir dir;
    WriteFile(dir.file("a.bmp"), bytes);
    auto bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, dir.file("a.bmp").c_str(), IMAGE_BITMAP,
                                                  0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    // The count comes from the space before the pixels, (62 - 54) / 4 = 2, not from the 256 that
    // the header now implies.
    EXPECT_EQ(SectionOf(bitmap).dsBmih.biClrUsed, 2u);
    EXPECT_EQ(PixelsOf(bitmap), (std::vector<COLORREF>{RGB(30, 20, 10), RGB(60, 50, 40)}));
    DeleteObject(bitmap);
}

TEST_F(GdiTest, LoadWithoutSectionFlagGivesDisplayBitmapOfSamePixels) {
    BmpLayout layout;
    layout.bits = 4;
    const BmpImage image = RandomImage(layout, 5, 3, 11);
    ScratchDir dir;
    WriteFile(dir.file("a.bmp"), BuildBmp(layout, image));
    auto bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, dir.file("a.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION ds{};
    // GetObject fills the longer structure for sections alone; for other bitmaps it returns the
    // size of BITMAP, which proves that no section was made.
    EXPECT_EQ(GetObject(bitmap, sizeof ds, &ds), int(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    const std::vector<COLORREF> pixels = PixelsOf(bitmap);
    // The 4-bit indices have become 32-bit colours, so pixels are compared by colour and not by
    // stored value.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], ExpectedColor(layout, image, image.values[i]));
    DeleteObject(bitmap);
}

TEST_F(GdiTest, LoadImageRefusesWhatItCannotLoad) {
    ScratchDir dir;
    SetLastError(0);
    EXPECT_EQ(LoadImageA(nullptr, dir.file("missing.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                         LR_LOADFROMFILE | LR_CREATEDIBSECTION),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A sound file is used from here on, so the refusals below come from the arguments: no
    // load-from-file flag, a type other than a bitmap, and a wanted size of 8 by 8 for a 4 by 3
    // image.
    WriteFile(dir.file("a.bmp"), Valid8Bit());
    const std::string path = dir.file("a.bmp");
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), 1, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 8, 8, LR_LOADFROMFILE), nullptr);
}

// The file name prefix states the expected outcome, so a new fixture needs no change here as long
// as it starts with good-, unsupported- or bad-.
TEST_F(GdiTest, FixturesLoadOrAreRefusedByTheirName) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZENDRA_GDI_FIXTURES)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".bmp")
            continue;
        SCOPED_TRACE(name);
        ++seen;
        SetLastError(0);
        HANDLE image = LoadImageA(nullptr, entry.path().c_str(), IMAGE_BITMAP, 0, 0,
                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        if (name.starts_with("good-")) {
            EXPECT_NE(image, nullptr) << "last error " << GetLastError();
            DeleteObject(image);
        } else if (name.starts_with("unsupported-")) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        } else {
            // An unknown prefix stops the test, so a misnamed fixture is not taken for a bad one.
            ASSERT_TRUE(name.starts_with("bad-"));
            EXPECT_EQ(image, nullptr);
            // Either reason counts, because a damaged size may be found inconsistent or may fail
            // at allocation.
            EXPECT_TRUE(GetLastError() == ERROR_INVALID_DATA ||
                        GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // Keeps the test from passing when the folder is empty or its files have another extension.
    EXPECT_GT(seen, 10);
}

} // namespace
} // namespace zendra::test
