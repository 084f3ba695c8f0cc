// zjpeg decompress [options] IN.jpg OUT.ppm: decompresses a stream with the
// engine into a binary PPM (P6), or a PGM (P5) for greyscale output. The
// engine's warnings go to standard error as it prints them; a fatal engine
// message ends the process with 255.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"
#include "tools/zjpeg/commands.h"

namespace zendra::zjpeg {
namespace {

using namespace zendra::jpeg;

struct DecompressOptions {
    uint32_t scale_eighths = 8;
    DctMethod dct = DctMethod::accurate_integer;
    bool gains_given = false;
    uint16_t gains[3] = {};
    bool smoothing = true;
    bool triangle = true;
    std::string input, output;
};

// "N/8" with N in 1..16.
bool read_scale(const char* text, uint32_t& eighths) {
    unsigned n = 0;
    int length = 0;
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
    if (std::sscanf(text, "%u,%u,%u%c", &g[0], &g[1], &g[2], &rest) != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (g[i] > 65535)
            return false;
        gains[i] = static_cast<uint16_t>(g[i]);
    }
    return true;
}

bool read_dct(const char* text, DctMethod& dct) {
    const char* names[] = {"int", "fast", "float"};
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(text, names[i]) == 0) {
            dct = static_cast<DctMethod>(i);
            return true;
        }
    return false;
}

bool read_options(int argc, char** argv, DecompressOptions& options, std::string& error) {
    int files = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-smoothing") {
            options.smoothing = false;
        } else if (arg == "--no-triangle") {
            options.triangle = false;
        } else if (arg == "--scale" || arg == "--dct" || arg == "--gains") {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            const char* value = argv[++i];
            const bool ok = arg == "--scale" ? read_scale(value, options.scale_eighths)
                            : arg == "--dct" ? read_dct(value, options.dct)
                                             : (options.gains_given = read_gains(value, options.gains));
            if (!ok) {
                error = "bad value '" + std::string(value) + "' for " + arg +
                        (arg == "--scale" ? " (N/8, N 1..16)"
                         : arg == "--dct" ? " (int, fast or float)"
                                          : " (G0,G1,G2, each 0..65535)");
                return false;
            }
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return false;
        } else if (files < 2) {
            (files++ == 0 ? options.input : options.output) = arg;
        } else {
            files++;
        }
    }
    if (files != 2) {
        error = "expected IN.jpg and OUT.ppm";
        return false;
    }
    return true;
}

int fail(const std::string& reason) {
    std::fprintf(stderr, "zjpeg decompress: %s\n", reason.c_str());
    return exit_usage;
}

} // namespace

int run_decompress(int argc, char** argv) {
    DecompressOptions options;
    std::string error;
    if (!read_options(argc, argv, options, error))
        return fail(error);
    std::FILE* in = std::fopen(options.input.c_str(), "rb");
    if (!in)
        return fail("cannot read " + options.input);

    // The engine's default fatal path reports the message and exits with 255.
    ErrorManager errors;
    DecompressRecord record{};
    record.error_manager = init_error_manager(&errors);
    create_decompressor(&record, engine_api_version, sizeof(record));
    use_file_source(&record, in);
    read_stream_header(&record, true);
    record.scale_numerator = options.scale_eighths;
    record.scale_denominator = 8;
    record.dct_kind = options.dct;
    record.interblock_smoothing = options.smoothing;
    record.triangle_upsampling = options.triangle;
    if (options.gains_given)
        for (int t = 0; t < 3; ++t)
            record.extension.quant_gain[t] = options.gains[t];
    if (record.output_colour_space != ColourSpace::greyscale &&
        record.output_colour_space != ColourSpace::rgb) {
        destroy_decompressor(&record);
        std::fclose(in);
        return fail("only greyscale and RGB output can be written");
    }
    begin_decompression(&record);

    std::FILE* out = std::fopen(options.output.c_str(), "wb");
    if (!out) {
        destroy_decompressor(&record);
        std::fclose(in);
        return fail("cannot create " + options.output);
    }
    const int channels = record.colour_component_count;
    bool written = std::fprintf(out, "%s\n%u %u\n255\n", channels == 1 ? "P5" : "P6",
                                record.out_width, record.out_height) > 0;
    std::vector<uint8_t> row(size_t{record.out_width} * static_cast<size_t>(channels));
    SampleRow rows[1] = {row.data()};
    while (record.output_row < record.out_height) {
        if (decompress_rows(&record, rows, 1) == 1)
            written = std::fwrite(row.data(), 1, row.size(), out) == row.size() && written;
    }
    finish_decompression(&record);
    destroy_decompressor(&record);
    std::fclose(in);
    written = std::fclose(out) == 0 && written;
    if (!written)
        return fail("cannot write " + options.output);
    return exit_ok;
}

} // namespace zendra::zjpeg
