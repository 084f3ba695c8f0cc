// Record creation, abort and destroy, and the table allocators shared by
// both directions.
#include "jpeg/common/codec_common.h"

#include <cstring>

#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

// The caller must have set the error manager beforehand, because both checks report through it.
// `engine_size` is the size of the full compress or decompress record, of which CodecCommon is
// only the head.
void create_record(CodecCommon* record, int api_version, size_t engine_size, size_t caller_size,
                   bool decompressing) {
    // Null first, so that a fatal error during the checks destroys nothing.
    record->memory_manager = nullptr;
    if (api_version != engine_api_version)
        raise_error(record, message_bad_library_version, {engine_api_version, api_version});
    // A mismatch means the caller's record layout differs from the engine's, and the memset below
    // would then clear the wrong number of bytes.
    if (caller_size != engine_size)
        raise_error(
            record, message_bad_record_size,
            {static_cast<int>(engine_size), static_cast<int>(static_cast<uint32_t>(caller_size))});

    // These two belong to the caller and are carried across the memset, which wipes the whole
    // record.
    ErrorManager* error_manager = record->error_manager;
    void* user_data = record->user_data;
    std::memset(static_cast<void*>(record), 0, engine_size);
    record->error_manager = error_manager;
    record->user_data = user_data;
    // abort_codec and destroy_codec rely on this flag to choose the type they cast the record to.
    record->decompressing = decompressing;
    init_memory_manager(record);
}

// Pointers into the image pool, nulled whenever the pool is released.
void forget_image_pool(CompressRecord* record) {
    record->master_control = nullptr;
    record->main_controller = nullptr;
    record->prep_controller = nullptr;
    record->coef_controller = nullptr;
    record->marker_writer = nullptr;
    record->colour_converter = nullptr;
    record->downsampler = nullptr;
    record->forward_dct = nullptr;
    record->entropy_encoder = nullptr;
}

// Unlike in compression, the component array and the scan's component pointers go with the image
// here; a compress record keeps its own until it is destroyed.
void forget_image_pool(DecompressRecord* record) {
    record->colour_map = nullptr;
    record->coefficient_progress = nullptr;
    record->components = nullptr; // the frame's component array is image-pool data
    record->saved_markers = nullptr;
    record->clamp_table = nullptr;
    for (ComponentInfo*& component : record->scan_components)
        component = nullptr;
    record->master_control = nullptr;
    record->main_controller = nullptr;
    record->coef_controller = nullptr;
    record->post_processor = nullptr;
    record->entropy_decoder = nullptr;
    record->inverse_dct = nullptr;
    record->upsampler = nullptr;
    record->colour_deconverter = nullptr;
    record->colour_quantizer = nullptr;
}

// Pointers into the permanent pool, nulled when the record is destroyed.
template <class Record> void forget_tables(Record* record) {
    for (int slot = 0; slot < table_slot_count; ++slot) {
        record->quant_tables[slot] = nullptr;
        record->dc_huffman_tables[slot] = nullptr;
        record->ac_huffman_tables[slot] = nullptr;
    }
}

void forget_permanent_pool(CompressRecord* record) {
    forget_tables(record);
    record->destination = nullptr;
    record->components = nullptr;
    for (ComponentInfo*& component : record->scan_components)
        component = nullptr;
    // The script may also be the caller's own array, which is left in place. The comparison must
    // precede the clearing of `owned_script` below, or an owned script would no longer be
    // recognised.
    if (record->scan_script == record->owned_script) {
        record->scan_script = nullptr;
        record->scan_count = 0;
    }
    record->owned_script = nullptr;
    record->owned_script_capacity = 0;
}

void forget_permanent_pool(DecompressRecord* record) {
    forget_tables(record);
    record->source = nullptr;
    record->marker_reader = nullptr;
    record->input_controller = nullptr;
}

// Needs a created record, since the memory comes from its manager. Only `written` is initialised;
// the caller fills in the rest.
template <class Table> Table* new_table(CodecCommon* record) {
    require_module(record, record->memory_manager);
    auto* table = static_cast<Table*>(
        record->memory_manager->allocate_small(record, permanent_pool, sizeof(Table)));
    table->written = false;
    return table;
}

} // namespace

// The defaults come after create_record because its memset would erase them.
void create_compress_record(CompressRecord* record, int api_version, size_t caller_size) {
    create_record(record, api_version, sizeof(CompressRecord), caller_size, false);
    for (int& scale : record->quality_scale)
        scale = 100;
    record->source_gamma = 1.0;
    record->state = state_compress_idle;
}

void create_decompress_record(DecompressRecord* record, int api_version, size_t caller_size) {
    create_record(record, api_version, sizeof(DecompressRecord), caller_size, true);
    record->state = state_decompress_idle;
}

// Returns the record to idle for reuse: image data goes, while the permanent pool with its
// quantisation and Huffman tables stays. A record without a manager is left untouched, its state
// included.
void abort_codec(CodecCommon* record) {
    if (record->memory_manager == nullptr)
        return;
    // The release comes first, then the matching overload nulls the pointers that would otherwise
    // dangle.
    record->memory_manager->release_pool(record, image_pool);
    if (record->decompressing) {
        forget_image_pool(static_cast<DecompressRecord*>(record));
        record->state = state_decompress_idle;
    } else {
        forget_image_pool(static_cast<CompressRecord*>(record));
        record->state = state_compress_idle;
    }
}

void destroy_codec(CodecCommon* record) {
    // Only a record whose creation got past the checks has a manager; the
    // fields beyond the common head are touched only then.
    if (record->memory_manager != nullptr) {
        // The forget calls afterwards write only to fields of the record itself, which the caller
        // owns, and never follow the pointers they clear.
        record->memory_manager->destroy(record);
        if (record->decompressing) {
            auto* decompress = static_cast<DecompressRecord*>(record);
            forget_image_pool(decompress);
            forget_permanent_pool(decompress);
        } else {
            auto* compress = static_cast<CompressRecord*>(record);
            forget_image_pool(compress);
            forget_permanent_pool(compress);
        }
    }
    // With the manager null, a second destroy skips the release, and a later abort_codec returns
    // at once.
    record->memory_manager = nullptr;
    record->state = state_destroyed;
}

// The table comes from the permanent pool, so it survives abort_codec and lasts until
// destroy_codec.
QuantTable* new_quant_table(CodecCommon* record) {
    return new_table<QuantTable>(record);
}

// Same lifetime as a quantisation table; its contents are equally unset apart from `written`.
HuffmanTable* new_huffman_table(CodecCommon* record) {
    return new_table<HuffmanTable>(record);
}

} // namespace zendra::jpeg
