// The file source: one read of up to 4096 bytes per refill. It never
// suspends: when the file ends it warns and hands out an EOI marker
// (0xFF 0xD9) at every further refill, so every reader finds an end; a read
// error is fatal.
#include "jpeg/decompress/file_source.h"

#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

FileSource* file_source_of(DecompressRecord* record) {
    return reinterpret_cast<FileSource*>(record->source);
}

void open_file_source(DecompressRecord* record) {
    file_source_of(record)->at_start = true;
}

bool refill_file_source(DecompressRecord* record) {
    FileSource* src = file_source_of(record);
    size_t count = std::fread(src->buffer, 1, file_source_buffer_size, src->file);
    if (count == 0) {
        // A failing read is not the end of the stream.
        if (std::ferror(src->file))
            raise_error(record, message_read_error);
        if (src->at_start)
            raise_error(record, message_empty_input);
        report_warning(record, message_premature_end);
        src->buffer[0] = 0xFF;
        src->buffer[1] = 0xD9;
        count = 2;
    }
    src->at_start = false;
    src->manager.next_byte = src->buffer;
    src->manager.bytes_left = static_cast<uint32_t>(count);
    return true;
}

void skip_file_source_bytes(DecompressRecord* record, int count) {
    if (count <= 0)
        return;
    SourceManager* src = record->source;
    uint32_t remaining = static_cast<uint32_t>(count);
    while (remaining > src->bytes_left) {
        remaining -= src->bytes_left;
        refill_file_source(record);
    }
    src->next_byte += remaining;
    src->bytes_left -= remaining;
}

void close_file_source(DecompressRecord*) {}

} // namespace

void use_file_source(DecompressRecord* record, std::FILE* file) {
    require_module(record, record->memory_manager);
    require_module(record, record->marker_reader);
    // Swapping the source under a stream that is being read would leave the
    // marker reader and the entropy decoder in the middle of another file.
    if (record->state != state_decompress_idle)
        raise_error(record, message_bad_state, {record->state});
    // A file source is known by its operations; any other kind is the
    // caller's and cannot be reused as one.
    SourceManager* current = record->source;
    if (!current || current->refill != refill_file_source) {
        MemoryManager* memory = record->memory_manager;
        auto* src = static_cast<FileSource*>(
            memory->allocate_small(record, permanent_pool, sizeof(FileSource)));
        zero_memory(src, sizeof(FileSource));
        src->buffer = static_cast<uint8_t*>(
            memory->allocate_small(record, permanent_pool, file_source_buffer_size));
        record->source = &src->manager;
    }
    FileSource* src = file_source_of(record);
    src->manager.open_source = open_file_source;
    src->manager.refill = refill_file_source;
    src->manager.skip_bytes = skip_file_source_bytes;
    src->manager.resync_after_restart = record->marker_reader->resynchronize_at_restart;
    src->manager.close_source = close_file_source;
    src->manager.next_byte = nullptr;
    src->manager.bytes_left = 0;
    src->file = file;
}

} // namespace zendra::jpeg
