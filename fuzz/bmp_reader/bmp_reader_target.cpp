// The reader's whole path on one input: headers, whole-image array, every
// row. The reader refuses a file too short for its rows before allocating
// the image, so memory stays within a few times the input size; the cap on
// the input keeps that small.
#include "fuzz/bmp_reader/bmp_reader_target.h"

#include <cstdio>

#include "app/image/bmp_reader.h"
#include "app/image/image_messages.h"
#include "jpeg/jpeg.h"

namespace zendra::fuzz {

namespace {

constexpr size_t kMaxInputSize = 4 << 20;

void ReadAllRows(jpeg::CompressRecord* record, std::FILE* file) {
    BmpReader* reader = NewBmpReader(record);
    reader->file = file;
    reader->begin_input(record, reader);
    record->memory_manager->realize_virtual_arrays(record);
    for (uint32_t row = 0; row < record->height; ++row)
        reader->read_rows(record, reader);
    reader->end_input(record, reader);
}

} // namespace

BmpReadOutcome ReadBmpOnce(const uint8_t* data, size_t size) {
    if (size > kMaxInputSize)
        return BmpReadOutcome::skipped;
    // The stream never writes; an empty input still needs a buffer address.
    static uint8_t empty = 0;
    std::FILE* file = fmemopen(size == 0 ? &empty : const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr)
        return BmpReadOutcome::skipped;

    jpeg::ErrorManager errors;
    jpeg::init_error_manager(&errors);
    errors.raise_fatal = jpeg::throw_engine_error;
    InstallImageMessages(&errors);
    jpeg::CompressRecord record{};
    record.error_manager = &errors;
    jpeg::create_compressor(&record, jpeg::engine_api_version, sizeof(record));

    BmpReadOutcome outcome = BmpReadOutcome::read;
    try {
        ReadAllRows(&record, file);
    } catch (const jpeg::EngineError&) {
        outcome = BmpReadOutcome::refused;
    }
    jpeg::destroy_compressor(&record);
    std::fclose(file);
    return outcome;
}

} // namespace zendra::fuzz
