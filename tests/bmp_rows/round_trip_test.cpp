// A BMP file read by the row reader on a compression record and written
// back by the row writer on a decompression record, through real files:
// the written file equals the one read, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "app/image/bmp_reader.h"
#include "app/image/bmp_writer.h"
#include "tests/bmp_rows/bmp_test_support.h"
#include "tests/support/scratch_dir.h"

namespace zendra::test {
namespace {

using jpeg::ColourSpace;

// Rows pass straight from the BMP reader to the BMP writer, with no JPEG coding between them. A
// generated file is put on disk, each row is read as RGB and converted to the samples the writer
// expects, and the result is loaded again for comparison. The reader and writer have separate
// records and error managers. DescribeOutput carries the size and the colour map across, so it
// must run after begin_input and before the writer is made.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the file is complete on return.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The kind of file, and how the writer's record describes its output.
enum class Kind { rgb24, palette8, grey8 };

// A 7x5 file of the kind, with a pattern in every pixel; the 8-bit maps
// hold 256 distinct colours (or the grey ramp), so indexes can be found
// again from colours.
BmpSpec PatternSpec(Kind kind) {
    BmpSpec spec;
    spec.width = 7;
    spec.height = 5;
    std::vector<Bytes> rows;
    for (int y = 0; y < spec.height; ++y) {
        Bytes row;
        for (int x = 0; x < spec.width; ++x) {
            // The largest value is 37 x 4 + 11 x 6 = 214, so v fits a byte; v * 3 may wrap in its
            // cast, which only varies the pattern.
            const int v = 37 * y + 11 * x;
            if (kind == Kind::rgb24)
                row.insert(row.end(), {uint8_t(v), uint8_t(v * 3), uint8_t(255 - v)});
            else
                row.push_back(uint8_t(v));
        }
        rows.push_back(row);
    }
    // Rows of 21 or 7 bytes become 24 or 8. The padding must be zero, as the writer's is, or the
    // files would differ.
    spec.pixels = PaddedRows(rows);
    if (kind != Kind::rgb24) {
        spec.bits = 8;
        // The writer puts 256 in this field for 8-bit files, so leaving the default 0 would break
        // the byte comparison.
        spec.colours_used = 256;
        for (int i = 0; i < 256; ++i) {
            const auto g = static_cast<uint8_t>(i);
            // In the palette the first component alone keeps the entries distinct, even where i *
            // 7 wraps: entry 40 is 40, 215, 24.
            spec.map.push_back(kind == Kind::grey8 ? Rgb{g, g, g}
                                                   : Rgb{g, uint8_t(255 - i), uint8_t(i * 7)});
        }
    }
    return spec;
}

class RoundTripTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        for (jpeg::ErrorManager* errors : {&compress_errors, &decompress_errors}) {
            jpeg::test::init_throwing_errors(errors);
            InstallImageMessages(errors);
        }
        // The managers are attached before the records are created, so that a failure during
        // creation has somewhere to go.
        compress.error_manager = &compress_errors;
        decompress.error_manager = &decompress_errors;
        jpeg::create_compress_record(&compress, jpeg::engine_api_version, sizeof(compress));
        jpeg::create_decompress_record(&decompress, jpeg::engine_api_version, sizeof(decompress));
    }
    void TearDown() override {
        jpeg::destroy_codec(&compress);
        jpeg::destroy_codec(&decompress);
    }

    // The writer's output description for the reader's image.
    void DescribeOutput(Kind kind, const BmpReader* reader) {
        decompress.out_width = compress.width;
        decompress.out_height = compress.height;
        decompress.output_colour_space =
            kind == Kind::grey8 ? ColourSpace::greyscale : ColourSpace::rgb;
        decompress.colour_component_count = kind == Kind::grey8 ? 1 : 3;
        // A palette image has three colour components but one sample per pixel, its index.
        decompress.pixel_component_count = kind == Kind::rgb24 ? 3 : 1;
        if (kind == Kind::palette8) {
            decompress.reduce_colours = true;
            // Only the pointer is handed over. The map stays with the reader's side, so the
            // compression record must live until the writer has finished.
            decompress.colour_map = reader->colour_map;
            decompress.actual_colour_count = 256;
        }
    }

    jpeg::ErrorManager compress_errors{};
    jpeg::ErrorManager decompress_errors{};
    jpeg::CompressRecord compress{};
    jpeg::DecompressRecord decompress{};
};

TEST_P(RoundTripTest, WrittenFileEqualsTheFileRead) {
    const Kind kind = GetParam();
    ScratchDir dir;
    const Bytes original = BuildBmp(PatternSpec(kind));
    WriteFile(dir.file("in.bmp"), original);

    std::FILE* in = std::fopen(dir.file("in.bmp").c_str(), "rb");
    std::FILE* out = std::fopen(dir.file("out.bmp").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);

    BmpReader* reader = NewBmpReader(&compress);
    reader->file = in;
    // The size and the map used below are known only after this call.
    reader->begin_input(&compress, reader);
    compress.memory_manager->realize_virtual_arrays(&compress);

    DescribeOutput(kind, reader);
    BmpWriter* writer = NewBmpWriterForSize(&decompress, false);
    writer->file = out;
    decompress.memory_manager->realize_virtual_arrays(&decompress);
    writer->begin_output(&decompress, writer);

    // Colours back to indexes for the colour-mapped writer.
    std::map<Rgb, uint8_t> index_of;
    // The reader delivers colours rather than indexes, so the map is inverted here. This works
    // only because no colour occurs twice; a duplicate would keep just its last index.
    if (reader->colour_map != nullptr)
        for (int i = 0; i < 256; ++i)
            index_of[Rgb{reader->colour_map[0][i], reader->colour_map[1][i],
                         reader->colour_map[2][i]}] = uint8_t(i);

    while (compress.rows_accepted < compress.height) {
        ASSERT_EQ(reader->read_rows(&compress, reader), 1u);
        // No compressor runs here, so the test advances the count that ends the loop.
        compress.rows_accepted += 1;
        const jpeg::Sample* rgb = reader->row_buffer[0];
        jpeg::Sample* row = writer->row_buffer[0];
        // The source moves by three samples for each kind, while the writer's row takes three for
        // 24-bit output and one otherwise.
        for (uint32_t x = 0; x < compress.width; ++x, rgb += 3) {
            if (kind == Kind::rgb24)
                std::copy(rgb, rgb + 3, row + 3 * x);
            else if (kind == Kind::grey8)
                row[x] = rgb[0];
            else
                row[x] = index_of.at(Rgb{rgb[0], rgb[1], rgb[2]});
        }
        writer->write_rows(&decompress, writer, 1);
    }
    reader->end_input(&compress, reader);
    writer->end_output(&decompress, writer);
    std::fclose(in);
    // Closing flushes the stream, so the comparison has to come after it.
    std::fclose(out);

    EXPECT_EQ(ReadFile(dir.file("out.bmp")), original);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundTripTest,
                         ::testing::Values(Kind::rgb24, Kind::palette8, Kind::grey8));

} // namespace
} // namespace zendra::test
