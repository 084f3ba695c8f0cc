// zjpeg compress [options] IN.ppm OUT.jpg: compresses a binary PPM or PGM
// file with the engine. --vkm takes the VKM container's own settings code:
// its settings, its MXLQ segment, and the 'D' in place of the stream's first
// byte. --arithmetic codes with the arithmetic coder instead of Huffman
// codes, with the VKM settings too.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/containers/vkm_settings.h"
#include "jpeg/jpeg.h"
#include "tools/zjpeg/commands.h"
#include "tools/zjpeg/option_values.h"
#include "tools/zjpeg/pnm_reader.h"

namespace zendra::zjpeg {
namespace {

using namespace zendra::jpeg;

// What the command line asked for. An empty optional means the option was not given and the record
// keeps its setting, which differs from a given 0, as in "--restart 0".
struct CompressOptions {
    std::optional<int> quality, luma_quality, chroma_quality;
    bool progressive = false, optimize = false, grayscale = false, vkm = false;
    bool arithmetic = false;
    std::optional<std::array<uint8_t, 3>> conditioning; // L, U, K
    std::optional<DctMethod> dct;
    std::vector<std::pair<int, int>> sampling;
    std::optional<int> smoothing, restart_rows;
    std::optional<std::array<uint16_t, 3>> gains;
    std::optional<std::pair<uint32_t, uint32_t>> scale;
    std::string input, output;
};

// Keeps empty parts: "1,,2" gives three, the middle one empty, and a text without the separator
// gives one. The callers rely on this to reject a wrong number of values by counting.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // At the last part `at` is npos; the length is then huge and substr cuts it to the rest of
        // the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// "2x1,1x1" gives (2,1) and (1,1), one pair per component in order. Pairs are appended, so a
// repeated --sample adds to the earlier ones and the limit of three holds for the total.
bool parse_sampling(const std::string& text, std::vector<std::pair<int, int>>& sampling) {
    for (const std::string& part : split(text, ',')) {
        const std::vector<std::string> hv = split(part, 'x');
        long h, v;
        if (hv.size() != 2 || !parse_number(hv[0], 1, 4, h) || !parse_number(hv[1], 1, 4, v))
            return false;
        sampling.push_back({static_cast<int>(h), static_cast<int>(v)});
    }
    return sampling.size() <= 3;
}

// Needs exactly three values, one per gain.
bool parse_gains(const std::string& text, std::array<uint16_t, 3>& gains) {
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        long gain;
        if (!parse_number(parts[i], 0, 65535, gain))
            return false;
        gains[i] = static_cast<uint16_t>(gain);
    }
    return true;
}

bool parse_scale(const std::string& text, std::pair<uint32_t, uint32_t>& scale) {
    const std::vector<std::string> parts = split(text, '/');
    long numerator, denominator;
    if (parts.size() != 2 || !parse_number(parts[0], 1, 65535, numerator) ||
        !parse_number(parts[1], 1, 65535, denominator))
        return false;
    scale = {static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator)};
    return true;
}

// "L,U,K": DC lower and upper bound 0..15 with L <= U, AC threshold 1..63.
bool parse_conditioning(const std::string& text, std::array<uint8_t, 3>& conditioning) {
    const std::vector<std::string> parts = split(text, ',');
    long lower, upper, threshold;
    if (parts.size() != 3 || !parse_number(parts[0], 0, 15, lower) ||
        !parse_number(parts[1], lower, 15, upper) || !parse_number(parts[2], 1, 63, threshold))
        return false;
    conditioning = {static_cast<uint8_t>(lower), static_cast<uint8_t>(upper),
                    static_cast<uint8_t>(threshold)};
    return true;
}

// Collects the options and checks their combinations after the loop, so their order on the command
// line does not matter. Returns false with the reason in `error`; `options` may then be partly
// filled.
bool parse_options(int argc, char** argv, CompressOptions& options, std::string& error) {
    int files = 0;
    // Set by each option that --vkm excludes: all but --vkm itself, --arithmetic and
    // --arith-conditioning.
    bool coding_option = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Whatever lacks a leading "--" is a file name and may stand between options. A third name
        // overwrites the output, but the count below then rejects the command line.
        if (arg.rfind("--", 0) != 0) {
            (files++ == 0 ? options.input : options.output) = arg;
            continue;
        }
        if (arg == "--progressive" || arg == "--optimize" || arg == "--grayscale") {
            (arg == "--progressive" ? options.progressive
             : arg == "--optimize"  ? options.optimize
                                    : options.grayscale) = true;
            coding_option = true;
            continue;
        }
        if (arg == "--vkm" || arg == "--arithmetic") {
            (arg == "--vkm" ? options.vkm : options.arithmetic) = true;
            continue;
        }
        // The flags without a value are dealt with above, so what follows takes the next argument,
        // even one that starts with "--".
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        const std::string bad = "bad value '" + value + "' for " + arg;
        long number;
        coding_option = coding_option || arg != "--arith-conditioning";
        if (arg == "--arith-conditioning") {
            std::array<uint8_t, 3> conditioning;
            if (!parse_conditioning(value, conditioning))
                return error = bad + " (L,U,K: 0 <= L <= U <= 15, K 1..63)", false;
            options.conditioning = conditioning;
        } else if (arg == "--quality" || arg == "--luma-quality" || arg == "--chroma-quality") {
            if (!parse_number(value, 1, 100, number))
                return error = bad + " (1..100)", false;
            (arg == "--quality"        ? options.quality
             : arg == "--luma-quality" ? options.luma_quality
                                       : options.chroma_quality) = static_cast<int>(number);
        } else if (arg == "--dct") {
            if (value == "int")
                options.dct = DctMethod::accurate_integer;
            else if (value == "fast")
                options.dct = DctMethod::fast_integer;
            else if (value == "float")
                options.dct = DctMethod::floating_point;
            else
                return error = bad + " (int, fast or float)", false;
        } else if (arg == "--sample") {
            if (!parse_sampling(value, options.sampling))
                return error = bad + " (up to three HxV, each 1..4)", false;
        } else if (arg == "--smooth") {
            if (!parse_number(value, 0, 100, number))
                return error = bad + " (0..100)", false;
            options.smoothing = static_cast<int>(number);
        } else if (arg == "--restart") {
            if (!parse_number(value, 0, 65535, number))
                return error = bad + " (MCU rows)", false;
            options.restart_rows = static_cast<int>(number);
        } else if (arg == "--gains") {
            std::array<uint16_t, 3> gains;
            if (!parse_gains(value, gains))
                return error = bad + " (G0,G1,G2, each 0..65535)", false;
            options.gains = gains;
        } else if (arg == "--scale") {
            std::pair<uint32_t, uint32_t> scale;
            if (!parse_scale(value, scale))
                return error = bad + " (N/D)", false;
            options.scale = scale;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (files != 2) {
        error = "expected IN.ppm and OUT.jpg";
        return false;
    }
    if (options.conditioning && !options.arithmetic) {
        error = "--arith-conditioning needs --arithmetic";
        return false;
    }
    // The VKM container fixes its own coding settings. Refusing the combination here keeps an
    // option from being dropped silently, since run_compress skips apply_options for VKM.
    if (options.vkm && coding_option) {
        error = "--vkm takes no other coding option";
        return false;
    }
    return true;
}

// Transfers the given options to a record that already holds the defaults. Returns false when
// there are more sampling pairs than components; the record may then be partly changed and the
// caller destroys it.
bool apply_options(CompressRecord* record, const CompressOptions& options, std::string& error) {
    if (options.grayscale)
        set_jpeg_colour_space(record, ColourSpace::greyscale);
    // The overall quality goes first, so that a luma or chroma quality has the last word wherever
    // it stood on the command line.
    if (options.quality)
        set_quality_both(record, *options.quality, false);
    if (options.luma_quality)
        set_quality_luma(record, *options.luma_quality, false);
    if (options.chroma_quality)
        set_quality_chroma(record, *options.chroma_quality, false);
    // Checked after the colour space is chosen, so that component_count is that of the stream to
    // be written. This also guards the indexing of components below.
    if (static_cast<int>(options.sampling.size()) > record->component_count) {
        error = "more sampling factors than the stream has components";
        return false;
    }
    // Pairs go to components by position; components without a pair keep their default factors.
    for (size_t i = 0; i < options.sampling.size(); ++i) {
        record->components[i].h_sampling = options.sampling[i].first;
        record->components[i].v_sampling = options.sampling[i].second;
    }
    if (options.progressive)
        set_progressive_script(record);
    if (options.optimize)
        record->optimise_huffman = true;
    if (options.dct)
        record->dct_kind = *options.dct;
    if (options.smoothing)
        record->smoothing = *options.smoothing;
    if (options.restart_rows)
        record->restart_rows = *options.restart_rows;
    if (options.gains)
        for (int t = 0; t < 3; ++t)
            record->extension.quant_gain[t] = (*options.gains)[t];
    if (options.scale) {
        record->scale_numerator = options.scale->first;
        record->scale_denominator = options.scale->second;
    }
    return true;
}

// Arithmetic coding instead of Huffman coding. The VKM settings' table
// optimisation is a Huffman matter and goes; an explicit --optimize stays
// and ends in the engine's message.
void apply_arithmetic_coding(CompressRecord* record, const CompressOptions& options) {
    record->arithmetic_coding = true;
    if (options.vkm)
        record->optimise_huffman = false;
    if (!options.conditioning)
        return;
    // One L,U,K triple serves every table, for luma and chroma alike.
    for (int t = 0; t < arith_table_count; ++t) {
        record->arith_dc_lower[t] = (*options.conditioning)[0];
        record->arith_dc_upper[t] = (*options.conditioning)[1];
        record->arith_ac_threshold[t] = (*options.conditioning)[2];
    }
}

// Prints the reason and yields the exit status, so that a caller can write "return fail(...)".
int fail(const std::string& reason) {
    std::fprintf(stderr, "zjpeg compress: %s\n", reason.c_str());
    return exit_usage;
}

} // namespace

// Parses, reads the whole image, sets up the record, compresses, and last patches the file for
// VKM. Once the compressor exists, each early return destroys it first.
int run_compress(int argc, char** argv) {
    CompressOptions options;
    std::string error;
    if (!parse_options(argc, argv, options, error))
        return fail(error);
    PnmImage image;
    if (!read_pnm(options.input, image, error))
        return fail(error);

    // The engine's default fatal path reports the message and exits with 255.
    ErrorManager errors;
    CompressRecord record{};
    // The record keeps a pointer to `errors`, which must outlive it. It is set before
    // create_compressor so that errors during creation have a handler.
    record.error_manager = init_error_manager(&errors);
    create_compressor(&record, engine_api_version, sizeof(CompressRecord));
    // Describes the rows handed in later: three samples per pixel for a PPM, one for a PGM.
    record.input_colour_space = image.channels == 3 ? ColourSpace::rgb : ColourSpace::greyscale;
    record.input_component_count = image.channels;
    set_compression_defaults(&record);
    record.width = image.width;
    record.height = image.height;
    if (options.vkm) {
        (void)SetVkmCompression(&record); // the fixed sampling text always parses
    } else if (!apply_options(&record, options, error)) {
        destroy_compressor(&record);
        return fail(error);
    }
    // Must follow the VKM settings, because it switches off the table optimisation they turn on.
    if (options.arithmetic)
        apply_arithmetic_coding(&record, options);

    // Opened after the options and the input have been accepted, so a mistake in either leaves an
    // existing output file untouched.
    std::FILE* out = std::fopen(options.output.c_str(), "wb");
    if (!out) {
        destroy_compressor(&record);
        return fail("cannot create " + options.output);
    }
    use_file_destination(&record, out);
    begin_compression(&record, true);
    // The marker has its place after compression begins and before the first row is handed over.
    if (options.vkm)
        WriteVkmMarker(&record);
    std::vector<SampleRow> rows(image.height);
    // Computed in size_t, so that the row offsets below are not limited to 32 bits.
    const size_t stride = size_t{image.width} * static_cast<size_t>(image.channels);
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + y * stride;
    // A call may take fewer rows than offered; the engine's rows_accepted says where to resume.
    while (record.rows_accepted < record.height)
        compress_rows(&record, rows.data() + record.rows_accepted,
                      record.height - record.rows_accepted);
    finish_compression(&record);
    destroy_compressor(&record);

    // A VKM file begins with 'D' in place of the 0xFF of SOI.
    bool written =
        !options.vkm || (std::fseek(out, 0, SEEK_SET) == 0 && std::fputc('D', out) == 'D');
    // fclose runs first so that the file is closed even when the patch failed, and its result
    // covers the last buffered data.
    written = std::fclose(out) == 0 && written;
    if (!written)
        return fail("cannot write " + options.output);
    return exit_ok;
}

} // namespace zendra::zjpeg
