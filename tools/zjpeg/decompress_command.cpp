// zjpeg decompress [options] IN.jpg OUT.ppm: decompresses a stream with the
// engine into a binary PGM (P5) for greyscale, PPM (P6) for RGB or PAM (P7,
// TUPLTYPE CMYK) for CMYK and YCCK streams. Colour-mapped output is written
// expanded through its colour map, or with --indexed as an 8-bit palette BMP;
// --raw writes one PGM per component at its own sampled size, --buffered one
// picture per output pass of a multi-scan stream. The engine's warnings go to
// standard error as it prints them; a fatal engine message ends the process
// with 255.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/image/bmp_writer.h"
#include "app/image/image_messages.h"
#include "jpeg/jpeg.h"
#include "tools/zjpeg/colour_map_file.h"
#include "tools/zjpeg/commands.h"
#include "tools/zjpeg/option_values.h"
#include "tools/zjpeg/pnm_writer.h"

namespace zendra::zjpeg {
namespace {

using namespace zendra::jpeg;

// Turns one JPEG stream into one or more picture files. The arguments are parsed into a
// DecompressOptions, whose values are copied into the engine's record once the stream header has
// been read; run_decompress then takes one of four output paths and finally finishes and destroys
// the record. That DecompressRecord is the state the paths share: their row loops run until its
// output_row reaches out_height. Each path needs begin_decompression before its first row, and the
// indexed BMP path makes that call itself. Errors found here, in usage or in files, end in fail.
enum class Output { picture, indexed_bmp, raw_planes, buffered_passes };

// The parsed command line. A given flag records that its option appeared, which lets the value
// replace the record's own, switches colour mapping on, or both.
struct DecompressOptions {
    uint32_t scale_eighths = 8;
    DctMethod dct = DctMethod::accurate_integer;
    bool gains_given = false;
    uint16_t gains[3] = {};
    bool smoothing = true;
    bool triangle = true;
    bool grayscale = false;
    bool colours_given = false;
    // Copied for colour-mapped output even without --colours, so --dither or --map alone asks for
    // 256.
    int colours = 256;
    bool dither_given = false;
    // Reaches the record only when dither_given is set; otherwise the record keeps its own mode.
    DitherMode dither = DitherMode::error_diffusion;
    int passes = 0; // 1 or 2 when asked for, else the engine's default
    std::string map_file;
    Output output_kind = Output::picture;
    std::string input, output; // output: the file, or the prefix of --raw and --buffered
};

// "N/8" with N in 1..16.
bool read_scale(const char* text, uint32_t& eighths) {
    unsigned n = 0;
    int length = 0;
    // %n stores the characters read only if the literal "/8" matched, so length stays 0 for
    // "4/16". For "4/80" length is 3 and text[3] is '0', not the terminator, so that is refused
    // too.
    if (std::sscanf(text, "%u/8%n", &n, &length) != 1 || length == 0 || text[length] != '\0' ||
        n < 1 || n > 16)
        return false;
    eighths = n;
    return true;
}

// "G0,G1,G2", each 0..65535.
bool read_gains(const char* text, uint16_t gains[3]) {
    unsigned g[3];
    char rest = 0;
    // The trailing %c catches leftover text: "1,2,3" converts three fields and passes, "1,2,3x"
    // converts four and fails.
    if (std::sscanf(text, "%u,%u,%u%c", &g[0], &g[1], &g[2], &rest) != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (g[i] > 65535)
            return false;
        gains[i] = static_cast<uint16_t>(g[i]);
    }
    return true;
}

// Stores the position of the matching name, cast to T, so each names array must list its words in
// the order of T's enumerators, counted from 0. Without a match the value is left alone.
template <class T> bool read_name(const char* text, const char* const (&names)[3], T& value) {
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(text, names[i]) == 0) {
            value = static_cast<T>(i);
            return true;
        }
    return false;
}

// Any whole number: a count the engine cannot quantise to ends in its
// own message.
bool read_colours(const char* text, int& colours) {
    long value = 0;
    // The bounds are those of a 32-bit int, so the cast below loses nothing. The lower one is
    // written as a subtraction because 2147483648 would not fit a 32-bit long before being
    // negated.
    if (!parse_number(text, -2147483647L - 1, 2147483647L, value))
        return false;
    colours = static_cast<int>(value);
    return true;
}

// The value of an option that takes one; false with the reason when it is
// missing or bad.
bool read_option_value(const std::string& arg, const char* value, DecompressOptions& options,
                       std::string& error) {
    static const char* const dct_names[3] = {"int", "fast", "float"};
    static const char* const dither_names[3] = {"none", "ordered", "fs"};
    bool ok = true;
    const char* expected = "";
    if (arg == "--scale") {
        ok = read_scale(value, options.scale_eighths);
        expected = " (N/8, N 1..16)";
    } else if (arg == "--dct") {
        ok = read_name(value, dct_names, options.dct);
        expected = " (int, fast or float)";
    } else if (arg == "--gains") {
        // The flag takes the parse result, so it is set only when all three numbers were good.
        ok = options.gains_given = read_gains(value, options.gains);
        expected = " (G0,G1,G2, each 0..65535)";
    } else if (arg == "--colours") {
        ok = options.colours_given = read_colours(value, options.colours);
        expected = " (a number of colours)";
    } else if (arg == "--dither") {
        ok = options.dither_given = read_name(value, dither_names, options.dither);
        expected = " (none, ordered or fs)";
    } else if (arg == "--map") {
        options.map_file = value;
    } else {
        // Reached for the three output options. The last arm takes any name not tested above, so a
        // new entry in the valued list of read_options needs its own branch here or it would act
        // as --buffered.
        options.output_kind = arg == "--indexed" ? Output::indexed_bmp
                              : arg == "--raw"   ? Output::raw_planes
                                                 : Output::buffered_passes;
        options.output = value;
    }
    if (!ok)
        error = "bad value '" + std::string(value) + "' for " + arg + expected;
    return ok;
}

// Walks the arguments once, with options and file names in any order, then checks the counts that
// depend on the whole line. argv starts at the first argument after the subcommand.
bool read_options(int argc, char** argv, DecompressOptions& options, std::string& error) {
    static const char* const valued[] = {"--scale", "--dct",     "--gains", "--colours", "--dither",
                                         "--map",   "--indexed", "--raw",   "--buffered"};
    std::string files[2];
    size_t file_count = 0;
    int outputs = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        bool takes_value = false;
        for (const char* name : valued)
            takes_value = takes_value || arg == name;
        if (arg == "--no-smoothing") {
            options.smoothing = false;
        } else if (arg == "--no-triangle") {
            options.triangle = false;
        } else if (arg == "--grayscale") {
            options.grayscale = true;
        } else if (arg == "--one-pass" || arg == "--two-pass") {
            options.passes = arg == "--one-pass" ? 1 : 2;
        } else if (takes_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Counts occurrences, not kinds, so giving --raw twice is refused as well.
            outputs += arg == "--indexed" || arg == "--raw" || arg == "--buffered";
            if (!read_option_value(arg, argv[++i], options, error))
                return false;
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return false;
        } else if (file_count++ < 2) {
            // Only the first two names are stored, but file_count goes on counting, so a third
            // name fails the check after the loop.
            files[file_count - 1] = arg;
        }
    }
    if (outputs > 1) {
        error = "--indexed, --raw and --buffered exclude each other";
        return false;
    }
    // An output option already carries the output name, leaving one file: "--raw p in.jpg" gives
    // outputs 1 and file_count 1, while "in.jpg out.ppm" gives 0 and 2.
    if (file_count != (outputs == 0 ? 2u : 1u)) {
        error = outputs == 0 ? "expected IN.jpg and OUT.ppm" : "expected IN.jpg only";
        return false;
    }
    options.input = files[0];
    if (outputs == 0)
        options.output = files[1];
    return true;
}

int fail(const std::string& reason) {
    std::fprintf(stderr, "zjpeg decompress: %s\n", reason.c_str());
    return exit_usage;
}

// Any single quantising option is enough to switch colour mapping on, and --indexed does so by
// itself because its file stores colour indexes.
bool colour_mapped(const DecompressOptions& options) {
    return options.colours_given || options.dither_given || options.passes != 0 ||
           !options.map_file.empty() || options.output_kind == Output::indexed_bmp;
}

// The output parameters from the options, after the header.
void set_output_parameters(DecompressRecord* record, const DecompressOptions& options,
                           ColourMapFile& map, SampleRow map_rows[3]) {
    record->scale_numerator = options.scale_eighths;
    record->scale_denominator = 8;
    record->dct_kind = options.dct;
    record->interblock_smoothing = options.smoothing;
    record->triangle_upsampling = options.triangle;
    if (options.gains_given)
        for (int t = 0; t < 3; ++t)
            record->extension.quant_gain[t] = options.gains[t];
    if (options.grayscale)
        record->output_colour_space = ColourSpace::greyscale;
    record->raw_output = options.output_kind == Output::raw_planes;
    record->buffered_mode = options.output_kind == Output::buffered_passes;
    if (!colour_mapped(options))
        return;
    record->reduce_colours = true;
    record->desired_colour_count = options.colours;
    if (options.dither_given)
        record->dithering = options.dither;
    if (options.passes != 0)
        record->two_pass_quantizing = options.passes == 2;
    if (!options.map_file.empty()) {
        // The record is handed the address of map_rows, whose entries point into the map's own
        // storage. Both therefore belong to the caller and must outlive the decoding.
        for (int c = 0; c < 3; ++c)
            map_rows[c] = map.rows[c].data();
        record->colour_map = map_rows;
        record->actual_colour_count = map.colour_count;
    }
}

// The rows of one output pass, colour indexes expanded through the map.
Picture read_picture(DecompressRecord* record) {
    // Needs an output pass already begun, and leaves ending it to the caller.
    Picture picture;
    picture.width = record->out_width;
    picture.height = record->out_height;
    picture.channels = record->colour_component_count;
    // Bytes per pixel as the engine delivers them, which differs from the picture's channels when
    // colour-mapped: a row of 100 pixels is then 100 index bytes but 300 bytes of RGB in the
    // picture.
    const size_t pixel_bytes = static_cast<size_t>(record->pixel_component_count);
    std::vector<uint8_t> row(size_t{record->out_width} * pixel_bytes);
    picture.pixels.resize(size_t{picture.width} * picture.height * picture.channels);
    SampleRow rows[1] = {row.data()};
    uint8_t* out = picture.pixels.data();
    while (record->output_row < record->out_height) {
        // No row was delivered, so the buffer holds nothing new; output_row decides whether to ask
        // again.
        if (decompress_rows(record, rows, 1) != 1)
            continue;
        if (!record->reduce_colours) {
            out = std::copy(row.begin(), row.end(), out);
            continue;
        }
        // Each index selects one entry from every channel's row of the map, which interleaves the
        // samples again.
        for (uint8_t index : row)
            for (int c = 0; c < picture.channels; ++c)
                *out++ = record->colour_map[c][index];
    }
    return picture;
}

// One PGM per component: each plane at its own sampled size, taken an MCU
// row at a time.
bool write_raw_planes(DecompressRecord* record, const std::string& prefix) {
    RawRowBuffers buffers(record);
    std::vector<Picture> planes(buffers.rows.size());
    for (size_t ci = 0; ci < planes.size(); ++ci) {
        const ComponentInfo& component = record->components[ci];
        // The last two values are one channel and no pixels yet; the rows are appended as they
        // arrive.
        planes[ci] = Picture{component.sample_width, component.sample_height, 1, {}};
        planes[ci].pixels.reserve(size_t{component.sample_width} * component.sample_height);
    }
    while (record->output_row < record->out_height) {
        if (decompress_raw_rows(record, buffers.arrays.data(), buffers.mcu_height) == 0)
            continue;
        for (size_t ci = 0; ci < planes.size(); ++ci) {
            Picture& plane = planes[ci];
            for (const SampleRow row : buffers.rows[ci]) {
                // The last MCU row can reach below the plane. A plane 20 rows high fed 16 at a
                // time takes 16, then 4, and drops the other 12.
                if (plane.pixels.size() >= size_t{plane.width} * plane.height)
                    break;
                // Copies the plane's own width only, leaving out any padding to the right in the
                // buffer.
                plane.pixels.insert(plane.pixels.end(), row, row + plane.width);
            }
        }
    }
    bool ok = true;
    // The write stands before "&& ok" so that one failed file does not keep the remaining planes
    // from being written.
    for (size_t ci = 0; ci < planes.size(); ++ci)
        ok = write_pnm(prefix + "-" + std::to_string(ci) + ".pgm", planes[ci]) && ok;
    return ok;
}

// One picture per output pass, each pass showing the scans read so far;
// a colour map is chosen anew for every pass unless the caller gave one.
bool write_buffered_passes(DecompressRecord* record, const std::string& prefix,
                           bool own_colour_map) {
    bool ok = true;
    for (int pass = 1;; ++pass) {
        if (record->reduce_colours && !own_colour_map)
            record->colour_map = nullptr;
        // Starts from the newest scan the input has reached, so passes may skip scans, and file
        // numbers count passes rather than scans.
        begin_output_pass(record, record->input_scan_index);
        const Picture picture = read_picture(record);
        ok = write_pnm(prefix + "-" + std::to_string(pass) + ".ppm", picture) && ok;
        end_output_pass(record);
        // Complete input alone is not enough: if the pass just ended showed an earlier scan, one
        // more runs, so the last picture shows the final scan.
        if (is_input_complete(record) && record->output_scan_index == record->input_scan_index)
            return ok;
    }
}

// The indexed picture through the application's BMP row writer, into the
// open `file`.
bool write_indexed_bmp(DecompressRecord* record, std::FILE* file) {
    // The writer is created before decompression begins, which is why run_decompress leaves
    // begin_decompression to this path.
    BmpWriter* writer = NewBmpWriter(record, false);
    writer->file = file;
    begin_decompression(record);
    writer->begin_output(record, writer);
    while (record->output_row < record->out_height) {
        const uint32_t rows =
            decompress_rows(record, writer->row_buffer, writer->row_buffer_height);
        writer->write_rows(record, writer, rows);
    }
    writer->end_output(record, writer);
    // Takes over the file and closes it; closing flushes buffered bytes, so a late write error
    // shows up here.
    return std::fclose(file) == 0;
}

// The spaces that fit the 1, 3 or 4 channels of a Picture.
bool writable_colour_space(ColourSpace space) {
    return space == ColourSpace::greyscale || space == ColourSpace::rgb ||
           space == ColourSpace::cmyk;
}

} // namespace

int run_decompress(int argc, char** argv) {
    DecompressOptions options;
    std::string error;
    if (!read_options(argc, argv, options, error))
        return fail(error);
    ColourMapFile map;
    if (!options.map_file.empty() && !read_colour_map(options.map_file, map, error))
        return fail(error);
    std::FILE* in = std::fopen(options.input.c_str(), "rb");
    if (!in)
        return fail("cannot read " + options.input);

    // The engine's default fatal path reports the message and exits with
    // 255; the BMP writer's messages are the application's add-on table.
    ErrorManager errors;
    // The record keeps a pointer to errors, so both live in this function until the record is
    // destroyed.
    DecompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    InstallImageMessages(&errors);
    create_decompressor(&record, engine_api_version, sizeof(record));
    use_file_source(&record, in);
    read_stream_header(&record, true);
    SampleRow map_rows[3];
    set_output_parameters(&record, options, map, map_rows);
    // Tested after the parameters are set, since --grayscale may have changed the output space.
    // Raw planes are exempt: each is written as a greyscale file whatever the colour space.
    if (options.output_kind != Output::raw_planes &&
        !writable_colour_space(record.output_colour_space)) {
        destroy_decompressor(&record);
        std::fclose(in);
        return fail("only greyscale, RGB and CMYK output can be written");
    }

    bool written = true;
    switch (options.output_kind) {
    case Output::indexed_bmp:
        // Opened only now, so a stream whose header is fatal does not truncate an existing file.
        if (std::FILE* bmp = std::fopen(options.output.c_str(), "wb")) {
            written = write_indexed_bmp(&record, bmp);
        } else {
            destroy_decompressor(&record);
            std::fclose(in);
            return fail("cannot create " + options.output);
        }
        break;
    case Output::raw_planes:
        begin_decompression(&record);
        written = write_raw_planes(&record, options.output);
        break;
    case Output::buffered_passes:
        begin_decompression(&record);
        written = write_buffered_passes(&record, options.output, !options.map_file.empty());
        break;
    case Output::picture:
        begin_decompression(&record);
        // The whole picture is decoded before write_pnm opens the file, so a fatal engine message
        // during decoding leaves an old output untouched.
        written = write_pnm(options.output, read_picture(&record));
        break;
    }
    finish_decompression(&record);
    destroy_decompressor(&record);
    std::fclose(in);
    // Reported only after the engine and the input are released, so a failed write takes the same
    // way out as a good one.
    if (!written)
        return fail("cannot write " + options.output);
    return exit_ok;
}

} // namespace zendra::zjpeg
