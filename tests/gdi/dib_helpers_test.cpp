// The bitmap helpers of the application: section creation per depth, the
// BMP files they write, their size arithmetic and palettes.
#include <array>
#include <cstring>

#include "app/image/dib.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/win32/winuser.h"
#include "tests/gdi/bmp_builder.h"
#include "tests/gdi/gdi_test_support.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {
namespace {

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // The bytes are widened before the shift, as a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. Reading past the end throws.
    return std::uint32_t(b.at(at)) | (std::uint32_t(b.at(at + 1)) << 8) |
           (std::uint32_t(b.at(at + 2)) << 16) | (std::uint32_t(b.at(at + 3)) << 24);
}

// GDI gives out a colour table through a device context alone, so the bitmap is selected into a
// temporary one for the query.
std::vector<RGBQUAD> ColorTableOf(HBITMAP bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<RGBQUAD> table(256);
    // The call returns how many entries it copied, and cutting the vector to that makes it empty
    // for sections without a table.
    table.resize(GetDIBColorTable(dc, 0, 256, table.data()));
    // The bitmap has to leave the context before the caller can delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return table;
}

std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
    // With no buffer the call just returns the number of entries, which sizes the vector for the
    // second call.
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
    GetPaletteEntries(palette, 0, UINT(entries.size()), entries.data());
    return entries;
}

// Writes a different value to neighbouring bytes, 11, 48, 85 and so on, repeating after 256 as 37
// is odd. Row padding is filled as well, so comparing whole buffers also covers it.
void FillPattern(HBITMAP bitmap) {
    const DIBSECTION ds = SectionOf(bitmap);
    auto* bits = static_cast<BYTE*>(ds.dsBm.bmBits);
    for (std::size_t i = 0; i < std::size_t(ds.dsBm.bmWidthBytes) * ds.dsBm.bmHeight; ++i)
        bits[i] = BYTE(i * 37 + 11);
}

// The 3-3-2 palette entry i as (red, green, blue).
std::array<int, 3> Rgb332(int i) {
    // Red comes from the low three bits, green from the next three and blue from the top two.
    // Entry 10 is (64, 32, 0) and entry 255 is (224, 224, 192), so the table has no pure white.
    return {32 * (i % 8), 32 * ((i / 8) % 8), 64 * (i / 64)};
}

// Message boxes are answered from the headless desktop's queue; a box that
// finds no answer, or no button for it, is recorded as a failure.
class DibHelpersTest : public GdiTest {
  protected:
    void SetUp() override {
        GdiTest::SetUp();
        ui::SetBackend(ui::MakeHeadlessBackend(nullptr));
        // The handler holds a pointer to this fixture, which is why TearDown removes it before the
        // object goes away.
        ui::SetDialogFailureHandler([this](const std::string& what) { failures_.push_back(what); });
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, with the base class last.
        ui::SetDialogFailureHandler(nullptr);
        ui::SetBackend(nullptr);
        GdiTest::TearDown();
    }
    std::vector<std::string> failures_;
};

TEST_F(DibHelpersTest, SectionOfEachDepthGetsItsTableOrMasks) {
    // The 16 colours of a 4-bit section, as (red, green, blue).
    const int sixteen[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    // The colour count is what the section header reports, not the table length: a 1-bit section
    // reports 0 and still has two entries.
    struct Case {
        int depth;
        DWORD compression;
        DWORD clr_used;
        DWORD masks[3];
    } cases[] = {
        {1, BI_RGB, 0, {}},   {4, BI_RGB, 16, {}},
        {8, BI_RGB, 256, {}}, {16, BI_BITFIELDS, 0, {0x7C00, 0x03E0, 0x001F}},
        {24, BI_RGB, 0, {}},  {32, BI_BITFIELDS, 0, {0xFF0000, 0x00FF00, 0x0000FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        HBITMAP section = MakeDibSection(5, 3, c.depth);
        ASSERT_NE(section, nullptr);
        const DIBSECTION ds = SectionOf(section);
        EXPECT_EQ(ds.dsBmih.biBitCount, c.depth);
        EXPECT_EQ(ds.dsBmih.biHeight, 3) << "bottom-up";
        EXPECT_EQ(ds.dsBmih.biCompression, c.compression);
        EXPECT_EQ(ds.dsBmih.biClrUsed, c.clr_used);
        EXPECT_NE(GetDibBits(section), nullptr);
        if (c.compression == BI_BITFIELDS) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(ds.dsBitfields[i], c.masks[i]);
        }
        const std::vector<RGBQUAD> table = ColorTableOf(section);
        if (c.depth == 1) {
            ASSERT_EQ(table.size(), 2u);
            // Compares four bytes at once, so the reserved byte has to be zero along with the
            // three colours.
            EXPECT_EQ(std::memcmp(&table[0], "\0\0\0\0", 4), 0);
            EXPECT_EQ(std::memcmp(&table[1], "\xFF\xFF\xFF\0", 4), 0);
        } else if (c.depth == 4) {
            ASSERT_EQ(table.size(), 16u);
            for (int i = 0; i < 16; ++i) {
                // Compared by field name, because RGBQUAD stores blue first while the list above
                // starts with red.
                EXPECT_EQ(table[i].rgbRed, sixteen[i][0]) << i;
                EXPECT_EQ(table[i].rgbGreen, sixteen[i][1]) << i;
                EXPECT_EQ(table[i].rgbBlue, sixteen[i][2]) << i;
            }
        } else if (c.depth == 8) {
            ASSERT_EQ(table.size(), 256u);
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(
                    (std::array<int, 3>{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue}),
                    Rgb332(i));
                EXPECT_EQ(table[i].rgbReserved, 0);
            }
        } else {
            // Above 8 bits pixels hold colours directly, so there is no table to read.
            EXPECT_TRUE(table.empty());
        }
        DeleteObject(section);
    }
    EXPECT_EQ(failures_, std::vector<std::string>{}) << "no box expected";
}

// Failure has two visible effects, a null handle and one message box with the system error number:
// 8 is out of memory, 87 an invalid parameter.
TEST_F(DibHelpersTest, SectionThatCannotBeMadeShowsErrorBoxAndYieldsNull) {
    struct Case {
        int width, height, depth;
        const char* text;
    } cases[] = {
        {100000, 100000, 24, "Error 8"}, // 30 GB of pixels
        {0, 5, 24, "Error 87"},          {5, 0, 24, "Error 87"},
        {5, 5, 7, "Error 87"},           {5, 5, -3, "Error 87"},
    };
    for (const Case& c : cases) {
        // Queued before the call, since the box is answered while MakeDibSection is still running.
        ui::Answers().Push(ui::DialogKind::Box, ui::Answer{false, "", IDOK});
        // Captures just the output of this one call, so a second box or a different text breaks
        // the comparison.
        testing::internal::CaptureStdout();
        EXPECT_EQ(MakeDibSection(c.width, c.height, c.depth), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("box \"Error\" \"") + c.text + "\" -> ok\n");
    }
    EXPECT_EQ(failures_, std::vector<std::string>{});
    // An answer left over would mean that some case showed no box.
    EXPECT_TRUE(ui::Answers().Empty());
}

// A row of 3 pixels takes 9 bytes and is padded to 12, so the pixels need 24. With 14 + 40 bytes
// of headers and a 1024-byte table the file has 1102 bytes and its pixels start at 1078.
TEST_F(DibHelpersTest, ThreeByTwoSectionIsWrittenAs1102ByteFile) {
    HBITMAP section = MakeDibSection(3, 2, 24);
    FillPattern(section);
    ScratchDir dir;
    ASSERT_EQ(SaveDibToBmp(dir.file("a.bmp").c_str(), section), 1);
    const Bytes file = ReadFile(dir.file("a.bmp"));
    ASSERT_EQ(file.size(), 1102u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), 1102u);
    EXPECT_EQ(Le32(file, 6), 0u);
    EXPECT_EQ(Le32(file, 10), 1078u);
    EXPECT_EQ(Le32(file, 14), 40u);
    // The file carries a full 3-3-2 table even though 24-bit pixels do not index it, so readers
    // must go by the pixel offset.
    EXPECT_EQ(Le32(file, 46), 256u) << "biClrUsed";
    for (int i = 0; i < 256; ++i) {
        const auto rgb = Rgb332(i);
        // Entries are stored blue, green, red, reserved, while Rgb332 gives red first, hence the
        // reversed indices.
        EXPECT_EQ(file[54 + 4 * i], rgb[2]);
        EXPECT_EQ(file[55 + 4 * i], rgb[1]);
        EXPECT_EQ(file[56 + 4 * i], rgb[0]);
    }
    // Rows go out just as they lie in memory, padding included.
    EXPECT_EQ(std::memcmp(file.data() + 1078, GetDibBits(section), 24), 0);
    DeleteObject(section);
}

// The round trip runs through the same path each time, so a later save also has to replace the
// earlier file.
TEST_F(DibHelpersTest, SavedSectionsLoadBackWithSameDepthAndPixels) {
    ScratchDir dir;
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        HBITMAP section = MakeDibSection(7, 3, depth);
        FillPattern(section);
        ASSERT_EQ(SaveDibToBmp(dir.file("a.bmp").c_str(), section), 1);
        HBITMAP loaded = nullptr;
        ASSERT_EQ(LoadBmpAsDib(dir.file("a.bmp").c_str(), &loaded), 1);
        const DIBSECTION a = SectionOf(section), b = SectionOf(loaded);
        EXPECT_EQ(b.dsBmih.biBitCount, depth);
        EXPECT_EQ(b.dsBmih.biCompression, a.dsBmih.biCompression);
        // For 16 and 32 bits the masks must survive the file, otherwise equal bytes would mean
        // different colours.
        EXPECT_EQ(std::memcmp(a.dsBitfields, b.dsBitfields, sizeof a.dsBitfields), 0);
        EXPECT_EQ(ColorTableOf(loaded).size(), ColorTableOf(section).size());
        EXPECT_EQ(std::memcmp(a.dsBm.bmBits, b.dsBm.bmBits, a.dsBmih.biSizeImage), 0);
        DeleteObject(section);
        DeleteObject(loaded);
    }
}

TEST_F(DibHelpersTest, TopDownSectionIsWrittenTopDownAndReadsTheSame) {
    // A negative height makes the section top-down, with its first row in memory at the top.
    HBITMAP section = PlainSection(3, -2);
    ASSERT_NE(section, nullptr);
    FillPattern(section);
    ScratchDir dir;
    ASSERT_EQ(SaveDibToBmp(dir.file("a.bmp").c_str(), section), 1);
    // Offset 22 is the height field; the sign has to reach the file, or a reader would show the
    // image upside down.
    EXPECT_EQ(Le32(ReadFile(dir.file("a.bmp")), 22), std::uint32_t(-2));
    HBITMAP loaded = nullptr;
    ASSERT_EQ(LoadBmpAsDib(dir.file("a.bmp").c_str(), &loaded), 1);
    // Compared by position and not as raw memory, so the check holds whichever row order the
    // loaded section uses.
    EXPECT_EQ(PixelsOf(loaded), PixelsOf(section));
    DeleteObject(section);
    DeleteObject(loaded);
}

TEST_F(DibHelpersTest, SaveFailsWithoutWritableFileOrSection) {
    ScratchDir dir;
    HBITMAP section = MakeDibSection(2, 2, 24);
    EXPECT_EQ(SaveDibToBmp(dir.file("no/such/dir.bmp").c_str(), section), 0);
    EXPECT_EQ(SaveDibToBmp(dir.file("a.bmp").c_str(), nullptr), 0);
    HDC screen = GetDC(nullptr);
    // A bitmap compatible with the screen belongs to the driver and exposes no pixel memory, so
    // the helpers have nothing to write or copy. It does not depend on the screen context, which
    // can be released at once.
    HBITMAP display = CreateCompatibleBitmap(screen, 2, 2);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(SaveDibToBmp(dir.file("a.bmp").c_str(), display), 0) << "not a section";
    EXPECT_EQ(GetDibBits(display), nullptr);
    EXPECT_EQ(CopyDibHeader(display), nullptr);
    DeleteObject(display);
    DeleteObject(section);
}

// The block is laid out as a 40-byte header, 12 bytes of masks and 256 entries of 4 bytes. The
// section itself reports no colours at 16 bits; the copied header states 256.
TEST_F(DibHelpersTest, CopiedHeaderOfSixteenBitsHoldsMasksThenThe332Table) {
    HBITMAP section = MakeDibSection(4, 4, 16);
    DibHeaderBlock block = CopyDibHeader(section);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->biClrUsed, 256u);
    EXPECT_EQ(block->biCompression, BI_BITFIELDS);
    const BYTE* after = reinterpret_cast<const BYTE*>(block.get()) + 40;
    DWORD masks[3];
    // Copied out instead of read through a cast pointer, which avoids alignment and aliasing
    // trouble.
    std::memcpy(masks, after, 12);
    EXPECT_EQ(masks[0], 0x7C00u);
    EXPECT_EQ(masks[2], 0x001Fu);
    EXPECT_EQ(after[12 + 4 * 255 + 0], 192); // blue of entry 255
    // 12 bytes of masks and 1024 of entries: the size covers everything between header and pixels.
    EXPECT_EQ(DibColorTableSize(block.get()), 1036u);
    DeleteObject(section);
}

// Pure arithmetic on a header, so no GDI fixture is needed. The table is 4 bytes per colour plus
// 12 for bit masks, and a count of 0 means a full table up to 8 bits and none above. Compressed
// images take their size from the header, others from the padded stride times the absolute height.
TEST(DibSizeTest, SizesFollowHeaderFields) {
    struct Case {
        LONG width, height;
        WORD planes, bits;
        DWORD compression, size_image, clr_used;
        std::uint64_t table, image;
    } cases[] = {
        {3, 2, 1, 24, BI_RGB, 0, 0, 0, 24},
        {1, 5, 1, 24, BI_RGB, 0, 0, 0, 20},             // 3 bytes of pixel, 1 of padding
        {5, 1, 1, 24, BI_RGB, 0, 0, 0, 16},             // stride 16 for width 5
        {87380, 1, 1, 24, BI_RGB, 0, 0, 0, 262140},     // 65,535 words
        {87382, 2, 1, 24, BI_RGB, 0, 0, 0, 2 * 262148}, // 65,537 words, no wrap
        {4, -3, 1, 8, BI_RGB, 0, 0, 1024, 12},          // top-down rows count too
        {4, 3, 1, 8, BI_RGB, 0, 16, 64, 12},
        {4, 3, 1, 4, BI_RLE4, 77, 0, 64, 77},
        {4, 3, 1, 8, BI_RLE8, 99, 0, 1024, 99},
        {4, 3, 1, 16, BI_BITFIELDS, 0, 0, 12, 24},
        {4, 3, 1, 32, BI_BITFIELDS, 0, 256, 1036, 48},
        {9, 1, 1, 1, BI_RGB, 0, 0, 8, 4},
        {0x7FFFFFFF, 0x7FFFFFFF, 1, 32, BI_RGB, 0, 0, 0,
         std::uint64_t(0x7FFFFFFF) * 0x7FFFFFFF * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Positional, in the order of BITMAPINFOHEADER; the zeros stand for the two resolutions
        // and the number of important colours.
        const BITMAPINFOHEADER h{40,           c.width, c.height, c.planes,   c.bits, c.compression,
                                 c.size_image, 0,       0,        c.clr_used, 0};
        EXPECT_EQ(DibColorTableSize(&h), c.table);
        EXPECT_EQ(DibImageSize(&h), c.image);
        // Even the largest case fits 64 bits: its image takes 2^64 - 2^34 + 4 bytes, which leaves
        // room for the 40 of the header.
        EXPECT_EQ(DibTotalSize(&h), c.image + 40 + c.table);
    }
}

TEST_F(DibHelpersTest, WideRowsAreSizedAndWrittenWhole) {
    ScratchDir dir;
    // The widths lie on both sides of 65,536 words per row: 262,140 bytes are 65,535 words and
    // 262,200 are 65,550, so a word count kept in 16 bits would cut the second file short.
    for (int width : {87380, 87400}) {
        HBITMAP section = MakeDibSection(width, 1, 24);
        ASSERT_EQ(SaveDibToBmp(dir.file("wide.bmp").c_str(), section), 1);
        const std::uint64_t stride = (std::uint64_t(width) * 24 + 31) / 32 * 4;
        EXPECT_EQ(ReadFile(dir.file("wide.bmp")).size(), 1078 + stride);
        DeleteObject(section);
    }
}

TEST_F(DibHelpersTest, Rgb332PaletteHasEveryEntryAndEntry255) {
    HPALETTE palette = CreateRgb332Palette();
    ASSERT_NE(palette, nullptr);
    const std::vector<PALETTEENTRY> entries = EntriesOf(palette);
    ASSERT_EQ(entries.size(), 256u);
    // Entry 255 is spelled out as the last one, which a loop ending one too early in the palette
    // code would leave unset.
    EXPECT_EQ(entries[255].peRed, 224);
    EXPECT_EQ(entries[255].peGreen, 224);
    EXPECT_EQ(entries[255].peBlue, 192);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ((std::array<int, 3>{entries[i].peRed, entries[i].peGreen, entries[i].peBlue}),
                  Rgb332(i));
        EXPECT_EQ(entries[i].peFlags, 0);
    }
    DeleteObject(palette);
}

TEST_F(DibHelpersTest, LoadGivesFilePaletteUpTo8BitsAnd332Above) {
    ScratchDir dir;
    BmpLayout layout;
    layout.bits = 8;
    BmpImage image;
    image.width = 2, image.height = 2, image.values = {0, 1, 2, 3};
    // Blue rises, green falls and red stays at 7, so entry 10 must read red 7, green 245, blue 10,
    // and swapped channels cannot go unnoticed.
    for (int i = 0; i < 256; ++i)
        image.palette.push_back(RGBQUAD{BYTE(i), BYTE(255 - i), 7, 0});
    WriteFile(dir.file("8.bmp"), BuildBmp(layout, image));
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_EQ(LoadBmpAsDib(dir.file("8.bmp").c_str(), &bitmap, &palette), 1);
    EXPECT_EQ(SectionOf(bitmap).dsBmih.biBitCount, 8);
    std::vector<PALETTEENTRY> entries = EntriesOf(palette);
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[10].peRed, 7);
    EXPECT_EQ(entries[10].peGreen, 245);
    EXPECT_EQ(entries[10].peBlue, 10);
    // Both handles are freed before the variables are reused, because the next load overwrites
    // them.
    DeleteObject(bitmap);
    DeleteObject(palette);

    HBITMAP section = MakeDibSection(2, 2, 24);
    SaveDibToBmp(dir.file("24.bmp").c_str(), section);
    DeleteObject(section);
    ASSERT_EQ(LoadBmpAsDib(dir.file("24.bmp").c_str(), &bitmap, &palette), 1);
    EXPECT_EQ(SectionOf(bitmap).dsBmih.biBitCount, 24);
    entries = EntriesOf(palette);
    ASSERT_EQ(entries.size(), 256u);
    // 192 is the blue of the last 3-3-2 entry, which shows that the palette came from there, as
    // 24-bit pixels have no colour table of their own to supply it.
    EXPECT_EQ(entries[255].peBlue, 192);
    DeleteObject(bitmap);
    DeleteObject(palette);
}

TEST_F(DibHelpersTest, LoadFailureClearsTheOutHandles) {
    ScratchDir dir;
    // Starts as a non-null dummy, so the null found afterwards proves that the failing call wrote
    // to it.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    EXPECT_EQ(LoadBmpAsDib(dir.file("missing.bmp").c_str(), &bitmap, &palette), 0);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(palette, nullptr);
    // With no place for the bitmap the call must still return 0 instead of writing through the
    // null pointer.
    EXPECT_EQ(LoadBmpAsDib(dir.file("missing.bmp").c_str(), nullptr, &palette), 0);
    EXPECT_EQ(CreateDibPalette(nullptr), nullptr);
}

// An empty file, a missing one and a directory all give 0, so callers cannot tell these apart by
// the size.
TEST(FileSizeTest, SizeOfFileOrZero) {
    ScratchDir dir;
    WriteFile(dir.file("five"), Bytes(5, 1));
    WriteFile(dir.file("empty"), Bytes());
    EXPECT_EQ(GetFileSize(nullptr, dir.file("five").c_str()), 5);
    EXPECT_EQ(GetFileSize(nullptr, dir.file("empty").c_str()), 0);
    EXPECT_EQ(GetFileSize(nullptr, dir.file("missing").c_str()), 0);
    EXPECT_EQ(GetFileSize(nullptr, dir.dir().c_str()), 0);
}

} // namespace
} // namespace zendra::test
