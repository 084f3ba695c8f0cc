// The VKM encoder: a 24-bit BMP file through the BMP row reader into the
// JPEG compressor with the fixed settings, the MXLQ marker right after the
// stream start, and 'D' written over the 0xFF of the SOI marker.
#include <cstdio>
#include <string>

#include "app/containers/vkm_call.h"
#include "app/containers/vkm_container.h"
#include "app/containers/vkm_settings.h"
#include "app/image/bmp_reader.h"
#include "app/image/image_messages.h"
#include "jpeg/jpeg.h"

using namespace zendra;

namespace {

// Writes 'D' over the first byte of the finished stream; false when it
// cannot be written out.
bool MarkFirstByte(std::FILE* file) {
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fputc('D', file) != EOF &&
           std::fflush(file) == 0;
}

} // namespace

bool ApplyVkmOptions(Form1*, jpeg::CompressRecord* record, int pass) {
    return ApplyVkmSettings(record, pass);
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
        SetVkmGains(&record);
        jpeg::begin_compression(&record, true);
        WriteVkmMarker(&record);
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
        return fail(jpeg::engine_message_table[jpeg::message_write_error]);
    return true;
}
