// The BMP row writer on decompression records whose output fields are set
// by hand: both header layouts, 24-bit and 8-bit files, the grey ramp and
// the record's colour maps, densities, and each refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/image/bmp_writer.h"
#include "tests/bmp_rows/bmp_test_support.h"

namespace zendra::test {
namespace {

using jpeg::ColourSpace;
using jpeg::DecompressRecord;

// Each test describes an image in the inherited decompression record, makes a writer for it, and
// checks the bytes or the fatal error that result. SetOutput comes first because it sets both
// component counts, and SetColourMap then replaces them. Write runs the whole sequence from making
// the writer to end_output. Tests that need another stream or only part of the sequence make the
// calls themselves. The output stream belongs to the fixture, so what was written can still be
// read after a fatal error has thrown out of Write.
class BmpWriterTest : public BmpRecordTest<DecompressRecord, jpeg::create_decompress_record> {
  protected:
    void SetOutput(ColourSpace space, uint32_t width, uint32_t height) {
        record.output_colour_space = space;
        record.out_width = width;
        record.out_height = height;
        // Any space but rgb gets 1, including cmyk and ycck in the refusal test, where only the
        // colour space matters.
        record.colour_component_count = space == ColourSpace::rgb ? 3 : 1;
        record.pixel_component_count = record.colour_component_count;
    }

    // Colour-mapped output with a map of `entries` colours of `components`
    // rows; entry i of row c is 10 x c + i.
    void SetColourMap(int components, int entries) {
        record.reduce_colours = true;
        // A mapped pixel is one sample, the index, while colour_component_count gives the number
        // of map rows. A later SetOutput would make the two counts equal again.
        record.pixel_component_count = 1;
        record.colour_component_count = components;
        record.actual_colour_count = entries;
        record.colour_map = memory()->allocate_sample_rows(&record, jpeg::image_pool,
                                                           static_cast<uint32_t>(entries),
                                                           static_cast<uint32_t>(components));
        // The channels stay distinguishable: entry 2 of a three-row map is 2, 12, 22. With 257
        // entries the cast wraps 256 to 0, which does not matter to a test about the count.
        for (int c = 0; c < components; ++c)
            for (int i = 0; i < entries; ++i)
                record.colour_map[c][i] = static_cast<uint8_t>(10 * c + i);
    }

    // Writes `rows` (each as the decompressor delivers it) and returns the
    // file.
    Bytes Write(const std::vector<Bytes>& rows, bool os2_header = false) {
        // Row sizes are worked out from the record here, so its output fields must be set before
        // this call.
        BmpWriter* writer = NewBmpWriterForSize(&record, os2_header);
        writer->file = output.get();
        // Arrays requested while the writer was made get their storage here, so this has to come
        // before the first write_rows.
        memory()->realize_virtual_arrays(&record);
        writer->begin_output(&record, writer);
        for (const Bytes& row : rows) {
            // The same buffer takes each row in turn, so write_rows must run before the next copy.
            // The row must fit the width given to SetOutput.
            std::copy(row.begin(), row.end(), writer->row_buffer[0]);
            writer->write_rows(&record, writer, 1);
        }
        writer->end_output(&record, writer);
        return output.bytes();
    }

    MemoryOutput output;
};

TEST_F(BmpWriterTest, Rgb3x2IsWrittenBottomRowFirstWithPadding) {
    SetOutput(ColourSpace::rgb, 3, 2);
    const Bytes file = Write({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}});
    Bytes expected = {'B', 'M'};
    PutLe(expected, 78, 4); // file size 54 + 2 x 12
    PutLe(expected, 0, 4);
    PutLe(expected, 54, 4); // pixel data offset
    PutLe(expected, 40, 4);
    PutLe(expected, 3, 4);
    PutLe(expected, 2, 4);
    PutLe(expected, 1, 2);  // planes
    PutLe(expected, 24, 2); // bits
    expected.resize(54, 0); // compression, image size, densities, colours: all 0
    // The row delivered last stands first. Each pixel turns from R G B to B G R, and 9 bytes are
    // padded with three zeros to 12.
    expected.insert(expected.end(), {13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0});
    expected.insert(expected.end(), {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0});
    EXPECT_EQ(file, expected);
}

TEST_F(BmpWriterTest, GreyscaleWritesEightBitsAndAGreyRamp) {
    SetOutput(ColourSpace::greyscale, 2, 1);
    const Bytes file = Write({{7, 250}});
    // The pixels start at 14 + 40 + 256 x 4 = 1078, and the row of 2 bytes is padded to 4.
    ASSERT_EQ(file.size(), 1078u + 4);
    EXPECT_EQ(GetLe(file, 2, 4), 1082u);
    EXPECT_EQ(GetLe(file, 10, 4), 1078u);
    EXPECT_EQ(GetLe(file, 28, 2), 8u);
    EXPECT_EQ(GetLe(file, 46, 4), 256u); // colours used
    // Read as a little-endian word, entry 5 is 0x00050505: blue, green and red are 5 and the
    // fourth byte is 0.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(GetLe(file, 54 + 4 * i, 4), i | i << 8 | i << 16) << i;
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()), (Bytes{7, 250, 0, 0}));
}

struct DensityCase {
    uint8_t units;
    uint16_t x;
    uint16_t y;
    uint32_t x_per_metre;
    uint32_t y_per_metre;
};

class BmpWriterDensityTest : public BmpWriterTest,
                             public ::testing::WithParamInterface<DensityCase> {};

TEST_P(BmpWriterDensityTest, WritesPixelsPerMetreOnlyForDotsPerCentimetre) {
    const DensityCase& c = GetParam();
    SetOutput(ColourSpace::rgb, 1, 1);
    record.density_units = c.units;
    record.density_x = c.x;
    record.density_y = c.y;
    const Bytes file = Write({{1, 2, 3}});
    EXPECT_EQ(GetLe(file, 38, 4), c.x_per_metre);
    EXPECT_EQ(GetLe(file, 42, 4), c.y_per_metre);
}

// 28 dots per centimetre times 100 gives 2800 per metre. 65535 gives 6553500, which no longer fits
// 16 bits, so the product must be kept wider than the density field. The other units leave zeros.
INSTANTIATE_TEST_SUITE_P(Densities, BmpWriterDensityTest,
                         ::testing::Values(DensityCase{2, 28, 28, 2800, 2800},
                                           DensityCase{2, 65535, 1, 6553500, 100},
                                           DensityCase{1, 72, 72, 0, 0},
                                           DensityCase{0, 1, 1, 0, 0}));

TEST_F(BmpWriterTest, Os2HeaderForRgbHasOffset26) {
    SetOutput(ColourSpace::rgb, 2, 1);
    const Bytes file = Write({{1, 2, 3, 4, 5, 6}}, true);
    // The headers take 14 + 12 = 26 bytes and no map follows. One row of 6 bytes padded to 8 makes
    // the file 34 bytes long. Width and height take only 2 bytes each here.
    Bytes expected = {'B', 'M'};
    PutLe(expected, 34, 4);
    PutLe(expected, 0, 4);
    PutLe(expected, 26, 4);
    PutLe(expected, 12, 4);
    PutLe(expected, 2, 2);
    PutLe(expected, 1, 2);
    PutLe(expected, 1, 2);
    PutLe(expected, 24, 2);
    expected.insert(expected.end(), {3, 2, 1, 6, 5, 4, 0, 0});
    EXPECT_EQ(file, expected);
}

TEST_F(BmpWriterTest, Os2HeaderForGreyscaleHasAThreeByteRamp) {
    SetOutput(ColourSpace::greyscale, 1, 1);
    const Bytes file = Write({{99}}, true);
    // Map entries have no fourth byte after this header, so 256 of them take 768 bytes and the
    // pixels start at 26 + 768 = 794.
    ASSERT_EQ(file.size(), 14u + 12 + 768 + 4);
    EXPECT_EQ(GetLe(file, 10, 4), 794u);
    EXPECT_EQ(GetLe(file, 24, 2), 8u);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(GetLe(file, 26 + 3 * i, 3), i | i << 8 | i << 16) << i;
    EXPECT_EQ(file[794], 99);
}

TEST_F(BmpWriterTest, ColourMappedRgbWritesTheRecordMapThenZeroEntries) {
    SetOutput(ColourSpace::rgb, 3, 1);
    SetColourMap(3, 3);
    const Bytes file = Write({{2, 0, 1}});
    EXPECT_EQ(GetLe(file, 28, 2), 8u);
    // The header counts 256 colours although the record has 3, because the file's map is filled up
    // to full size.
    EXPECT_EQ(GetLe(file, 46, 4), 256u);
    // Entry i: B = row 2, G = row 1, R = row 0, then 0.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 66),
              (Bytes{20, 10, 0, 0, 21, 11, 1, 0, 22, 12, 2, 0}));
    EXPECT_TRUE(
        std::all_of(file.begin() + 66, file.begin() + 1078, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()), (Bytes{2, 0, 1, 0}));
}

TEST_F(BmpWriterTest, OneComponentMapWritesEachValueThreeTimes) {
    SetOutput(ColourSpace::greyscale, 1, 1);
    SetColourMap(1, 2);
    const Bytes file = Write({{1}}, true);
    EXPECT_EQ(Bytes(file.begin() + 26, file.begin() + 32), (Bytes{0, 0, 0, 1, 1, 1}));
    // Two entries of 3 bytes end at 32, and the other 254 take the 762 bytes up to 794.
    EXPECT_TRUE(
        std::all_of(file.begin() + 32, file.begin() + 794, [](uint8_t b) { return b == 0; }));
}

TEST_F(BmpWriterTest, ACountOfZeroStoresNoRow) {
    SetOutput(ColourSpace::rgb, 1, 1);
    BmpWriter* writer = NewBmpWriterForSize(&record, false);
    // No file is set and begin_output is not called, since only the row counter is looked at.
    memory()->realize_virtual_arrays(&record);
    writer->write_rows(&record, writer, 0);
    EXPECT_EQ(writer->current_row, 0u);
}

TEST_F(BmpWriterTest, RowSizesFollowTheOutputWidth) {
    SetOutput(ColourSpace::rgb, 5, 1);
    // 5 pixels of 3 bytes make 15, and the next multiple of 4 is 16.
    const BmpWriter* rgb = NewBmpWriterForSize(&record, false);
    EXPECT_EQ(rgb->row_bytes, 15u);
    EXPECT_EQ(rgb->row_stride, 16u);
    EXPECT_EQ(rgb->row_padding, 1u);
    SetOutput(ColourSpace::greyscale, 5, 1);
    const BmpWriter* grey = NewBmpWriterForSize(&record, false);
    EXPECT_EQ(grey->row_bytes, 5u);
    EXPECT_EQ(grey->row_stride, 8u);
    EXPECT_EQ(grey->row_padding, 3u);
}

TEST_F(BmpWriterTest, MoreColoursThanTheFileMapRaise1039) {
    SetOutput(ColourSpace::rgb, 1, 1);
    SetColourMap(3, 257);
    EXPECT_EQ(fatal_text([&] { Write({{0}}); }), "Too many colours for a BMP colour map: 257");
    // The headers, 14 + 40 bytes, are already out when the count is refused.
    EXPECT_EQ(output.bytes().size(), 54u); // no entry written
}

TEST_F(BmpWriterTest, OutputNeitherGreyNorRgbRaises1005) {
    for (ColourSpace space :
         {ColourSpace::ycbcr, ColourSpace::cmyk, ColourSpace::ycck, ColourSpace::unknown}) {
        SetOutput(space, 1, 1);
        EXPECT_EQ(fatal_code([&] { NewBmpWriterForSize(&record, false); }), 1005);
    }
}

TEST_F(BmpWriterTest, SizesTheHeaderCannotHoldRaise1012BeforeAnyAllocation) {
    // This header's 2-byte fields end at 65535, so 70000 is too wide, and 65536 below is too high
    // by one.
    SetOutput(ColourSpace::rgb, 70000, 1);
    EXPECT_EQ(fatal_text([&] { NewBmpWriterForSize(&record, true); }),
              "Image too large for a BMP file: 70000x1");
    SetOutput(ColourSpace::greyscale, 1, 65536);
    EXPECT_EQ(fatal_code([&] { NewBmpWriterForSize(&record, true); }), 1012);
    // With a height of 0 the total size would pass, so the length of a single row has to be
    // checked by itself.
    SetOutput(ColourSpace::rgb, 0xFFFFFFFF, 0); // no rows, but one row alone is too long
    EXPECT_EQ(fatal_code([&] { NewBmpWriterForSize(&record, false); }), 1012);
    // 40000 x 40000 x 3 bytes do not fit a 32-bit file size.
    SetOutput(ColourSpace::rgb, 40000, 40000);
    // The limit on the growth lies below one row of 40000 x 3 = 120000 bytes, so small objects may
    // be allocated but no image storage.
    const uint64_t before = memory()->total_allocated;
    EXPECT_EQ(fatal_code([&] { NewBmpWriterForSize(&record, false); }), 1012);
    EXPECT_LT(memory()->total_allocated - before, 100000u);
}

TEST_F(BmpWriterTest, AHeaderThatIsNotWrittenRaises39) {
    SetOutput(ColourSpace::rgb, 1, 1);
    // Writes to a stream opened for reading fail at once, without a full disk.
    std::FILE* read_only = std::fopen("/dev/null", "rb");
    ASSERT_NE(read_only, nullptr);
    BmpWriter* writer = NewBmpWriterForSize(&record, false);
    writer->file = read_only;
    memory()->realize_virtual_arrays(&record);
    // The row is accepted even though the stream can take nothing; the failure is expected only
    // from end_output.
    writer->write_rows(&record, writer, 1);
    EXPECT_EQ(fatal_code([&] { writer->end_output(&record, writer); }), 39);
    std::fclose(read_only);
}

TEST_F(BmpWriterTest, AFullDiskRaises39AfterTheFinalFlush) {
    // This device opens normally but has no space for data. The small file fits in the stream's
    // buffer, so the error may not show until the flush.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    SetOutput(ColourSpace::rgb, 1, 1);
    BmpWriter* writer = NewBmpWriterForSize(&record, false);
    writer->file = full;
    memory()->realize_virtual_arrays(&record);
    writer->write_rows(&record, writer, 1);
    EXPECT_EQ(fatal_text([&] { writer->end_output(&record, writer); }),
              "Output file write error --- out of disk space?");
    std::fclose(full);
}

} // namespace
} // namespace zendra::test
