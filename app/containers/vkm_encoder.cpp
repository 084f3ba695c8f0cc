// The VKM encoder: a 24-bit BMP file through the BMP row reader into the
// JPEG compressor with the fixed settings, the MXLQ marker right after the
// stream start, and 'D' written over the 0xFF of the SOI marker.
#include <cstdio>
#include <string>

#include "app/containers/mxlq_marker.h"
#include "app/containers/vkm_call.h"
#include "app/containers/vkm_container.h"
#include "app/containers/vkm_settings.h"
#include "app/image/bmp_reader.h"
#include "app/image/image_messages.h"
#include "app/image/sampling_factors.h"
#include "jpeg/common/engine_error.h"
#include "jpeg/compress/compress_api.h"
#include "jpeg/compress/compression_parameters.h"
#include "jpeg/compress/file_destination.h"

using namespace zendra;

namespace {

constexpr size_t kSamplingTextLimit = 11;
constexpr const char* kDefaultSamplingText = "1x1,1x1,1x1";

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// VkmSamplingFactors trimmed, cut to 11 characters and trimmed again.
std::string SamplingText() {
    const std::string text =
        TrimBlanks(TrimBlanks(VkmSamplingFactors).substr(0, kSamplingTextLimit));
    return text.empty() ? kDefaultSamplingText : text;
}

// The gains the settings give tables 0 to 3.
void SetGains(jpeg::CompressRecord* record) {
    uint16_t* gains = record->extension.quant_gain;
    for (int i = 0; i < jpeg::table_slot_count; ++i)
        gains[i] = VkmStoreGains && i < kVkmGainCount ? static_cast<uint16_t>(VkmQuantGains[i])
                                                      : uint16_t{0};
}

void WriteMxlqMarker(jpeg::CompressRecord* record) {
    const int count = VkmStoreGains ? kVkmGainCount : 0;
    const MxlqData data = BuildMxlqData(record->width, record->height, record->scale_denominator,
                                        record->extension.quant_gain, count);
    jpeg::write_special_marker(record, kMxlqMarkerCode, data.bytes, data.length);
}

// Writes 'D' over the first byte of the finished stream; false when it
// cannot be written out.
bool MarkFirstByte(std::FILE* file) {
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fputc('D', file) != EOF &&
           std::fflush(file) == 0;
}

} // namespace

bool ApplyVkmOptions(Form1*, jpeg::CompressRecord* record, int pass) {
    record->error_manager->trace_threshold = 0;
    if (VkmIntegerDct)
        record->dct_kind = jpeg::DctMethod::accurate_integer;
    if (VkmFloatDct)
        record->dct_kind = jpeg::DctMethod::floating_point;
    if (VkmGrayscale)
        jpeg::set_jpeg_colour_space(record, jpeg::ColourSpace::greyscale);
    if (VkmOptimizeCoding)
        record->optimise_huffman = true;
    record->scale_numerator = 8;
    record->scale_denominator = static_cast<uint32_t>(VkmScaleDenominator);
    if (VkmSmoothing && VkmSmoothingFactor >= 1 && VkmSmoothingFactor <= 100)
        record->smoothing = VkmSmoothingFactor;
    if (pass == 0)
        return true;

    jpeg::set_quality_both(record, VkmLumaQuality, false);
    jpeg::set_quality_luma(record, VkmLumaQuality, false);
    jpeg::set_quality_chroma(record, VkmChromaQuality, false);
    if (!ParseSamplingFactors(record, SamplingText().c_str()))
        return false;
    if (VkmProgressive)
        jpeg::set_progressive_script(record);
    return true;
}

bool EncodeVkm(Form1* form, const char* bmp_path, const char* out_path) {
    jpeg::ErrorManager errors;
    jpeg::CompressRecord record{};
    record.error_manager = InitVkmErrorManager(&errors);
    VkmFile input;
    VkmFile output;
    auto fail = [&](const char* text) { return FailVkmCall(form, &record, input, output, text); };
    try {
        jpeg::create_compressor(&record, jpeg::engine_api_version, sizeof record);
        LimitVkmMemory(&record);
        record.input_colour_space = jpeg::ColourSpace::rgb;
        jpeg::set_compression_defaults(&record);
        (void)ApplyVkmOptions(form, &record, 0);
        if (!input.Open(bmp_path, "rb") || !output.Open(out_path, "wb")) {
            input.Close();
            jpeg::destroy_compressor(&record);
            return false;
        }

        BmpReader* reader = NewBmpReader(&record);
        reader->file = input.Get();
        reader->begin_input(&record, reader);
        jpeg::set_default_jpeg_colour_space(&record);
        if (!ApplyVkmOptions(form, &record, 1))
            return fail(("Invalid VKM sampling factors: " + VkmSamplingFactors).c_str());
        jpeg::use_file_destination(&record, output.Get());
        SetGains(&record);
        jpeg::begin_compression(&record, true);
        WriteMxlqMarker(&record);
        while (record.rows_accepted < record.height) {
            const uint32_t rows = reader->read_rows(&record, reader);
            jpeg::compress_rows(&record, reader->row_buffer, rows);
        }
        reader->end_input(&record, reader);
        jpeg::finish_compression(&record);
    } catch (const jpeg::EngineError& error) {
        return fail(error.what());
    }
    jpeg::destroy_compressor(&record);
    input.Close();
    if ((VkmStoreGains && !MarkFirstByte(output.Get())) || !output.Close())
        return fail(jpeg::engine_message_table[kWriteFailed]);
    return true;
}
