// The file destination: writers fill the buffer byte by byte; a full buffer
// goes to the file in one write, the rest at close. It never suspends: a
// short write is fatal.
#include "jpeg/compress/file_destination.h"

#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

FileDestination* file_destination_of(CompressRecord* record) {
    return reinterpret_cast<FileDestination*>(record->destination);
}

void file_destination_write(CompressRecord* record, const uint8_t* data, size_t count) {
    FileDestination* dest = file_destination_of(record);
    // A buffered stream may take the bytes and only flag the failure.
    if (std::fwrite(data, 1, count, dest->file) != count || std::ferror(dest->file))
        raise_error(record, message_write_error);
}

void open_file_destination(CompressRecord* record) {
    FileDestination* dest = file_destination_of(record);
    dest->buffer = static_cast<uint8_t*>(
        record->memory_manager->allocate_small(record, image_pool, file_destination_buffer_size));
    dest->manager.next_byte = dest->buffer;
    dest->manager.bytes_free = file_destination_buffer_size;
}

bool flush_file_destination(CompressRecord* record) {
    FileDestination* dest = file_destination_of(record);
    file_destination_write(record, dest->buffer, file_destination_buffer_size);
    dest->manager.next_byte = dest->buffer;
    dest->manager.bytes_free = file_destination_buffer_size;
    return true;
}

void close_file_destination(CompressRecord* record) {
    FileDestination* dest = file_destination_of(record);
    const size_t pending = file_destination_buffer_size - dest->manager.bytes_free;
    if (pending > 0)
        file_destination_write(record, dest->buffer, pending);
    if (std::fflush(dest->file) != 0 || std::ferror(dest->file))
        raise_error(record, message_write_error);
}

} // namespace

void use_file_destination(CompressRecord* record, std::FILE* file) {
    require_module(record, record->memory_manager);
    // A file destination is known by its operations; any other kind is the
    // caller's and cannot be reused as one.
    DestinationManager* current = record->destination;
    if (!current || current->open_destination != open_file_destination) {
        auto* dest = static_cast<FileDestination*>(record->memory_manager->allocate_small(
            record, permanent_pool, sizeof(FileDestination)));
        zero_memory(dest, sizeof(FileDestination));
        record->destination = &dest->manager;
    }
    FileDestination* dest = file_destination_of(record);
    dest->manager.open_destination = open_file_destination;
    dest->manager.flush_full_buffer = flush_file_destination;
    dest->manager.close_destination = close_file_destination;
    dest->file = file;
}

} // namespace zendra::jpeg
