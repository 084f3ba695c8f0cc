// The VKM decoder: the JPEG decompressor on a VKM file, with the MXLQ
// marker's scale and gains applied, rows taken by the BMP row writer, and
// the comment and APP12 markers skipped by the application's own handler.
#include "app/containers/mxlq_marker.h"
#include "app/containers/vkm_call.h"
#include "app/containers/vkm_container.h"
#include "app/containers/vkm_settings.h"
#include "app/form1.h"
#include "app/image/bmp_writer.h"
#include "app/image/image_messages.h"
#include "app/image/memory_budget.h"
#include "jpeg/jpeg.h"

using namespace zendra;

namespace {

// Status-bar part 1, when the form has its status bar.
void SetProgressText(Form1* form, const char* text) {
    if (form != nullptr && form->statb_Status != nullptr)
        form->statb_Status->SetText(1, text);
}

// One byte from the record's source; a source that cannot refill is fatal.
int NextSourceByte(jpeg::DecompressRecord* record) {
    jpeg::SourceManager* source = record->source;
    if (source->bytes_left == 0 && !source->refill(record))
        jpeg::raise_error(record, jpeg::message_suspension_not_allowed);
    --source->bytes_left;
    return *source->next_byte++;
}

} // namespace

bool ConsumeTextMarker(jpeg::DecompressRecord* record) {
    const int high = NextSourceByte(record);
    const int length = high << 8 | NextSourceByte(record);
    for (int i = 2; i < length; ++i)
        (void)NextSourceByte(record);
    return true;
}

void ApplyVkmDecodeOptions(Form1*, jpeg::DecompressRecord* record) {
    ApplyVkmDecodeSettings(record);
}

bool DecodeVkm(Form1* form, const char* vkm_path, const char* bmp_path) {
    jpeg::ErrorManager errors;
    jpeg::DecompressRecord record{};
    record.error_manager = InitVkmErrorManager(&errors);
    VkmFile input;
    VkmFile output;
    auto fail = [&](const char* text) {
        FailVkmCall(form, &record, input, output, text);
        SetProgressText(form, "");
        return false;
    };
    try {
        jpeg::create_decompressor(&record, jpeg::engine_api_version, sizeof record);
        LimitVkmMemory(&record);
        jpeg::install_marker_handler(&record, jpeg::marker_com, ConsumeTextMarker);
        jpeg::install_marker_handler(&record, jpeg::marker_app12, ConsumeTextMarker);
        if (!input.Open(vkm_path, "rb")) {
            jpeg::destroy_decompressor(&record);
            return false;
        }

        jpeg::use_file_source(&record, input.Get());
        jpeg::set_marker_saving(&record, kMxlqMarkerCode, kMxlqSaveLimit);
        jpeg::read_stream_header(&record, true);
        ApplyVkmDecodeOptions(form, &record);
        if (const jpeg::SavedMarker* mxlq = FindMxlqMarker(record.saved_markers))
            ApplyMxlqMarker(&record, *mxlq);
        // The picture the header claims is checked before anything is
        // allocated for it or written.
        jpeg::compute_output_dimensions(&record);
        const uint64_t shown = ShownImageBytes(record.out_width, record.out_height);
        if (shown > MemoryBudget())
            return fail(OverBudgetText(record.out_width, record.out_height, shown).c_str());
        if (!output.Open(bmp_path, "wb")) {
            input.Close();
            jpeg::destroy_decompressor(&record);
            return false;
        }

        BmpWriter* writer = NewBmpWriter(&record, false);
        writer->file = output.Get();
        jpeg::begin_decompression(&record);
        writer->begin_output(&record, writer);
        SetProgressText(form, "Processing...");
        while (record.output_row < record.out_height) {
            const uint32_t rows =
                jpeg::decompress_rows(&record, writer->row_buffer, writer->row_buffer_height);
            // The file source never suspends; no rows would loop for ever.
            if (rows == 0)
                jpeg::raise_error(&record, jpeg::message_suspension_not_allowed);
            writer->write_rows(&record, writer, rows);
        }
        SetProgressText(form, "Closing...");
        writer->end_output(&record, writer);
        jpeg::finish_decompression(&record);
    } catch (const jpeg::EngineError& error) {
        return fail(error.what());
    }
    jpeg::destroy_decompressor(&record);
    input.Close();
    if (!output.Close())
        return fail(jpeg::engine_message_table[jpeg::message_write_error]);
    SetProgressText(form, "");
    return true;
}
