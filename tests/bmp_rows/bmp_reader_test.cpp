// The BMP row reader on files composed field by field: every header layout
// with its trace, the row order and padding, colour maps, gaps and
// densities, and each refusal with its message.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "app/image/bmp_reader.h"
#include "tests/bmp_rows/bmp_test_support.h"

namespace zendra::test {
namespace {

using jpeg::CompressRecord;

// Drives the reader in the order its callbacks need: create it, set its file, begin_input, realise
// the arrays, read_rows until all rows are out, end_input. Begin stops after the headers, so a
// test can look at the record and the reader before a row is read.
class BmpReaderTest : public BmpRecordTest<CompressRecord, jpeg::create_compress_record> {
  protected:
    // Opens the bytes as the reader's file and reads the headers.
    BmpReader* Begin(const Bytes& bytes) {
        // The MemoryFile is a member because the reader goes on using its stream after Begin
        // returns. Emplacing also drops the file of an earlier Begin, so a test can call it again.
        file_.emplace(bytes);
        return BeginOn(file_->get());
    }

    // Takes a stream that stays the caller's to close. The file is set before begin_input, which
    // reads the headers from it.
    BmpReader* BeginOn(std::FILE* file) {
        BmpReader* reader = NewBmpReader(&record);
        reader->file = file;
        reader->begin_input(&record, reader);
        return reader;
    }

    // Realises the arrays the way begin_compression does, then takes every
    // row: RGB, top row first.
    std::vector<Bytes> ReadAll(BmpReader* reader) {
        // Belongs between begin_input and the first read_rows: the arrays need their storage
        // before rows can be loaded into them.
        memory()->realize_virtual_arrays(&record);
        std::vector<Bytes> rows;
        while (rows.size() < record.height) {
            EXPECT_EQ(reader->read_rows(&record, reader), 1u);
            // The row is copied because each call delivers through row_buffer[0]. It is 3 * width
            // bytes long even for an 8-bit file, whose indices come out as RGB.
            rows.emplace_back(reader->row_buffer[0], reader->row_buffer[0] + 3 * record.width);
        }
        reader->end_input(&record, reader);
        return rows;
    }

    // The fatal message reading the whole file raises, or -1.
    int RefusalCode(const Bytes& bytes) {
        // Covers headers and rows together, so the code may come from either stage. A test that
        // goes on with the record after a fatal message calls abort_codec first.
        return fatal_code([&] { ReadAll(Begin(bytes)); });
    }

    std::optional<MemoryFile> file_;
};

// A 2x2 image whose top row is red, green and bottom row blue, white.
const std::vector<Rgb> kTopRow = {Rgb{255, 0, 0}, Rgb{0, 255, 0}};
const std::vector<Rgb> kBottomRow = {Rgb{0, 0, 255}, Rgb{255, 255, 255}};
const std::vector<Bytes> kExpectedRows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};

// The file stores blue first: red {255, 0, 0} becomes 0, 0, 255.
Bytes BgrRow(const std::vector<Rgb>& row) {
    Bytes bytes;
    for (const Rgb& p : row)
        bytes.insert(bytes.end(), {p[2], p[1], p[0]});
    return bytes;
}

struct LayoutCase {
    uint32_t header_size;
    uint16_t bits;
    const char* trace;
};

class BmpReaderLayoutTest : public BmpReaderTest,
                            public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BmpReaderLayoutTest, ReadsRowsTopDownAndTracesTheLayout) {
    const LayoutCase& layout = GetParam();
    BmpSpec spec;
    spec.header_size = layout.header_size;
    spec.width = 2;
    spec.height = 2;
    spec.bits = layout.bits;
    if (layout.bits == 24) {
        // Stored bottom row first, while kExpectedRows lists the top row first, so a reader that
        // kept the file's order would fail.
        spec.pixels = PaddedRows({BgrRow(kBottomRow), BgrRow(kTopRow)});
    } else {
        // The map is white, red, blue, green, so an index never equals a pixel's position by
        // accident of order: the bottom row 2, 0 is blue, white and the top row 1, 3 is red,
        // green.
        spec.map = {kBottomRow[1], kTopRow[0], kBottomRow[0], kTopRow[1]};
        // The 12-byte header has no field for the number of colours.
        spec.colours_used = layout.header_size == 12 ? 0 : 4;
        if (layout.header_size == 12)
            spec.map.resize(256, Rgb{9, 9, 9}); // the OS/2 map always has 256 entries
        spec.pixels = PaddedRows({{2, 0}, {1, 3}});
    }
    // Set before Begin, because the trace is issued while the headers are read. Comparing the
    // whole list below also proves that exactly one line is printed.
    errors.trace_threshold = 1;

    BmpReader* reader = Begin(BuildBmp(spec));
    EXPECT_EQ(printed, std::vector<std::string>{layout.trace});
    EXPECT_EQ(record.width, 2u);
    EXPECT_EQ(record.height, 2u);
    EXPECT_EQ(record.input_colour_space, jpeg::ColourSpace::rgb);
    EXPECT_EQ(record.input_component_count, 3);
    EXPECT_EQ(record.sample_bits, 8);
    EXPECT_EQ(reader->pixel_bits, layout.bits);
    EXPECT_EQ(reader->row_buffer_height, 1u);
    EXPECT_EQ(ReadAll(reader), kExpectedRows);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpReaderLayoutTest,
                         ::testing::Values(LayoutCase{40, 24, "2x2 24-bit BMP image"},
                                           LayoutCase{40, 8, "2x2 8-bit colour-mapped BMP image"},
                                           LayoutCase{64, 24, "2x2 24-bit BMP image"},
                                           LayoutCase{64, 8, "2x2 8-bit colour-mapped BMP image"},
                                           LayoutCase{12, 24, "2x2 24-bit OS/2 BMP image"},
                                           LayoutCase{12, 8,
                                                      "2x2 8-bit colour-mapped OS/2 BMP image"}));

TEST_F(BmpReaderTest, TracesStaySilentBelowLevelOne) {
    BmpSpec spec;
    spec.pixels = PaddedRows({{1, 2, 3}});
    ReadAll(Begin(BuildBmp(spec)));
    EXPECT_TRUE(printed.empty());
}

TEST_F(BmpReaderTest, OnePixelBgrBecomesRgb) {
    BmpSpec spec;
    spec.pixels = PaddedRows({{1, 2, 3}});
    EXPECT_EQ(ReadAll(Begin(BuildBmp(spec))), (std::vector<Bytes>{{3, 2, 1}}));
}

// Five pixels take 15 bytes, which rounds up to 16 as a multiple of 4, so two rows make 32. The
// padding byte 0xEE occurs in no pixel and would show if it were taken for one.
TEST_F(BmpReaderTest, WidthFiveHasStrideSixteenAndSkipsThePadding) {
    BmpSpec spec;
    spec.width = 5;
    spec.height = 2;
    Bytes bottom, top;
    for (uint8_t i = 0; i < 15; ++i) {
        bottom.push_back(i);
        top.push_back(static_cast<uint8_t>(100 + i));
    }
    spec.pixels = PaddedRows({bottom, top}, 0xEE);
    ASSERT_EQ(spec.pixels.size(), 32u);

    BmpReader* reader = Begin(BuildBmp(spec));
    EXPECT_EQ(reader->row_stride, 16u);
    const std::vector<Bytes> rows = ReadAll(reader);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (Bytes{102, 101, 100, 105, 104, 103, 108, 107, 106, 111, 110, 109, 114, 113, 112}));
    // The bottom row holds 0 to 14: its first pixel 0, 1, 2 turns into 2, 1, 0 and its last, 12,
    // 13, 14, ends in 12.
    EXPECT_EQ(rows[1][0], 2);
    EXPECT_EQ(rows[1][14], 12);
}

TEST_F(BmpReaderTest, EightBitWithColoursUsedZeroReadsAll256EntriesBeforeTheGap) {
    BmpSpec spec;
    spec.bits = 8;
    spec.width = 3;
    spec.colours_used = 0;
    for (int i = 0; i < 256; ++i)
        spec.map.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    spec.gap = 6;
    spec.pixels = PaddedRows({{0, 128, 255}});
    const Bytes bytes = BuildBmp(spec);
    // Offset 10 holds the 4-byte start of the pixel data. Each of the 256 map entries takes 4
    // bytes, so the start is 14 + 40 + 1024 + 6 = 1084.
    ASSERT_EQ(GetLe(bytes, 10, 4), 14u + 40 + 1024 + 6);

    EXPECT_EQ(ReadAll(Begin(bytes)), (std::vector<Bytes>{{0, 255, 7, 128, 127, 7, 255, 0, 7}}));
}

TEST_F(BmpReaderTest, SkipsTheGapBeforeTheOffsetOfA24BitFile) {
    BmpSpec spec;
    spec.gap = 10;
    spec.pixels = PaddedRows({{1, 2, 3}});
    EXPECT_EQ(ReadAll(Begin(BuildBmp(spec))), (std::vector<Bytes>{{3, 2, 1}}));
}

TEST_F(BmpReaderTest, ColourIndexBeyondTheMapReadsBlack) {
    BmpSpec spec;
    spec.bits = 8;
    spec.width = 3;
    spec.colours_used = 2;
    spec.map = {Rgb{10, 20, 30}, Rgb{40, 50, 60}};
    // With two entries, 1 is the last valid index and 2 the first beyond the map; 255 is the
    // largest a byte can hold. Neither of these two makes the reader refuse the file.
    spec.pixels = PaddedRows({{1, 2, 255}});
    EXPECT_EQ(ReadAll(Begin(BuildBmp(spec))), (std::vector<Bytes>{{40, 50, 60, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(BmpReaderTest, NegativeHeightIsReadTopRowFirst) {
    BmpSpec spec;
    spec.width = 2;
    // The sign gives the row order and is not part of the size: the rows are stored top first
    // here, while the record and the trace both show 2.
    spec.height = -2;
    spec.pixels = PaddedRows({BgrRow(kTopRow), BgrRow(kBottomRow)});
    errors.trace_threshold = 1;
    BmpReader* reader = Begin(BuildBmp(spec));
    EXPECT_TRUE(reader->top_down);
    EXPECT_EQ(record.height, 2u);
    EXPECT_EQ(printed, std::vector<std::string>{"2x2 24-bit BMP image"});
    EXPECT_EQ(ReadAll(reader), kExpectedRows);
}

// The units are 2 for dots per centimetre and 0 when no density is taken over.
struct DensityCase {
    int32_t x_per_metre;
    int32_t y_per_metre;
    uint8_t units;
    uint16_t x;
    uint16_t y;
};

class BmpReaderDensityTest : public BmpReaderTest,
                             public ::testing::WithParamInterface<DensityCase> {};

TEST_P(BmpReaderDensityTest, SetsDotsPerCentimetreOnlyWhenBothAreGiven) {
    const DensityCase& c = GetParam();
    BmpSpec spec;
    spec.x_per_metre = c.x_per_metre;
    spec.y_per_metre = c.y_per_metre;
    spec.pixels = PaddedRows({{1, 2, 3}});
    Begin(BuildBmp(spec));
    EXPECT_EQ(record.density_units, c.units);
    EXPECT_EQ(record.density_x, c.x);
    EXPECT_EQ(record.density_y, c.y);
}

// Values per metre are divided by 100 and the fraction dropped, so 3937 gives 39. A value of 90
// gives 0 but still sets the units. Zero or a negative number in one direction discards both.
// 0x7FFFFFFF / 100 = 21474836 is more than 16 bits hold and becomes 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Densities, BmpReaderDensityTest,
    ::testing::Values(DensityCase{90, 90, 2, 0, 0},       // tested before the division
                      DensityCase{2834, 3937, 2, 28, 39}, // 72 and 100 dpi
                      DensityCase{0, 2834, 0, 0, 0}, DensityCase{2834, -1, 0, 0, 0},
                      DensityCase{0x7FFFFFFF, 100, 2, 0xFFFF, 1})); // kept at 16 bits

struct RefusalCase {
    const char* name;
    void (*change)(BmpSpec& spec);
    int code;
};

// A valid 3x2 8-bit file with a 4-entry map; each case changes one thing.
BmpSpec ValidEightBitSpec() {
    // The headers take 54 bytes, the map 16 and the two rows, padded from 3 to 4 bytes, 8: 78 in
    // all, with the pixels at 70. OffsetInsideMap therefore asks for 69, one byte too early.
    BmpSpec spec;
    spec.bits = 8;
    spec.width = 3;
    spec.height = 2;
    spec.colours_used = 4;
    spec.map = {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}};
    spec.pixels = PaddedRows({{0, 1, 2}, {3, 2, 1}});
    return spec;
}

class BmpReaderRefusalTest : public BmpReaderTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BmpReaderRefusalTest, RaisesItsMessage) {
    BmpSpec spec = ValidEightBitSpec();
    GetParam().change(spec);
    EXPECT_EQ(RefusalCode(BuildBmp(spec)), GetParam().code);
}

// Code 1003 covers a bad header size, data offset and image size alike; 45 is the code for a file
// that ends early, even by a single padding byte. Header size 20 lies between the accepted 12 and
// 40.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BmpReaderRefusalTest,
    ::testing::Values(
        RefusalCase{"NotBm", [](BmpSpec& s) { s.magic = "MB"; }, 1007},
        RefusalCase{"HeaderSize11", [](BmpSpec& s) { s.header_size = 11; }, 1003},
        RefusalCase{"HeaderSize65", [](BmpSpec& s) { s.header_size = 65; }, 1003},
        RefusalCase{"HeaderSize20", [](BmpSpec& s) { s.header_size = 20; }, 1003},
        RefusalCase{"Bits16", [](BmpSpec& s) { s.bits = 16; }, 1002},
        RefusalCase{"Os2Bits1",
                    [](BmpSpec& s) {
                        s.header_size = 12;
                        s.bits = 1;
                    },
                    1002},
        RefusalCase{"Planes2", [](BmpSpec& s) { s.planes = 2; }, 1004},
        RefusalCase{"Os2Planes0",
                    [](BmpSpec& s) {
                        s.header_size = 12;
                        s.planes = 0;
                    },
                    1004},
        RefusalCase{"Compressed", [](BmpSpec& s) { s.compression = 1; }, 1006},
        RefusalCase{"Colours257", [](BmpSpec& s) { s.colours_used = 257; }, 1001},
        RefusalCase{"OffsetInsideHeaders", [](BmpSpec& s) { s.data_offset = 50; }, 1003},
        RefusalCase{"OffsetInsideMap", [](BmpSpec& s) { s.data_offset = 14 + 40 + 15; }, 1003},
        RefusalCase{"WidthZero", [](BmpSpec& s) { s.width = 0; }, 1003},
        RefusalCase{"WidthNegative", [](BmpSpec& s) { s.width = -3; }, 1003},
        RefusalCase{"HeightZero", [](BmpSpec& s) { s.height = 0; }, 1003},
        RefusalCase{"Os2WidthZero",
                    [](BmpSpec& s) {
                        s.header_size = 12;
                        s.width = 0;
                        // Fills the map to the 256 entries this layout has, so that the file is
                        // refused for its width and not for a short map.
                        s.map.resize(256);
                    },
                    1003},
        RefusalCase{"LastRowPaddingMissing", [](BmpSpec& s) { s.pixels.pop_back(); }, 45},
        RefusalCase{"GapBeyondTheEnd", [](BmpSpec& s) { s.data_offset = 100000; }, 45},
        // Rows of more than 2^32 bytes: refused before anything is allocated.
        RefusalCase{"WidthTooLarge",
                    [](BmpSpec& s) {
                        s.bits = 24;
                        // 2147483647 * 3 = 6442450941 bytes, above 2^32 = 4294967296. WidthLarge
                        // stays below that even as RGB, 268435456 * 3 = 805306368, and so gets 45
                        // instead of 73.
                        s.width = 0x7FFFFFFF;
                        s.map.clear();
                    },
                    73},
        // An 8-bit row fits 32 bits, but not its RGB form.
        RefusalCase{"EightBitWidthTooLarge", [](BmpSpec& s) { s.width = 0x7FFFFFFF; }, 73},
        // Sizes the few bytes of the file cannot hold: refused before the
        // whole-image array is allocated.
        RefusalCase{"HeightTooLarge", [](BmpSpec& s) { s.height = 0x7FFFFFFF; }, 45},
        RefusalCase{"HeightMostNegative", [](BmpSpec& s) { s.height = INT32_MIN; }, 45},
        RefusalCase{"WidthLarge", [](BmpSpec& s) { s.width = 0x10000000; }, 45}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// Runs from the empty file to one byte short of the whole, where just the last padding byte is
// gone. Even a cut inside the first two bytes counts as an early end, not as a wrong signature.
TEST_F(BmpReaderTest, EveryTruncationEndsTheFilePrematurely) {
    const Bytes whole = BuildBmp(ValidEightBitSpec());
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_EQ(RefusalCode(part), 45);
        // The same record serves each size, so it is reset after the fatal message before the next
        // Begin.
        jpeg::abort_codec(&record);
    }
}

TEST_F(BmpReaderTest, RefusalTextsComeFromTheApplicationTable) {
    BmpSpec spec = ValidEightBitSpec();
    spec.bits = 16;
    EXPECT_EQ(fatal_text([&] { Begin(BuildBmp(spec)); }),
              "Unsupported BMP file: 16 bits per pixel (only 8 and 24 are read)");
    jpeg::abort_codec(&record);
    spec = ValidEightBitSpec();
    spec.width = 0;
    EXPECT_EQ(fatal_text([&] { Begin(BuildBmp(spec)); }),
              "Invalid BMP file: bad header size, pixel data offset or image size");
}

// On a stream that cannot seek, a short file is found while the rows load.
TEST_F(BmpReaderTest, ShortFileOnAPipeEndsWhileTheRowsLoad) {
    Bytes bytes = BuildBmp(ValidEightBitSpec());
    // Leaves 3 of the 8 pixel bytes. The headers and the map are whole, so BeginOn succeeds and
    // the message comes from ReadAll.
    bytes.erase(bytes.end() - 5, bytes.end());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The few bytes fit in the pipe's buffer, so this does not block although nothing is reading
    // yet.
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // With the write end still open, the reader would wait for more data instead of meeting the
    // end of the file.
    close(ends[1]);
    // The stream takes over the descriptor, so the fclose at the end closes the read end as well.
    std::FILE* file = fdopen(ends[0], "rb");
    BmpReader* reader = BeginOn(file);
    EXPECT_EQ(fatal_code([&] { ReadAll(reader); }), 45);
    std::fclose(file);
}

} // namespace
} // namespace zendra::test
