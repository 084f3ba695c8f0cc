// Creation, abort and destroy of the master records.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using test::CompressRecordTest;
using test::DecompressRecordTest;
using test::fatal_code;
using test::fatal_text;
using test::init_throwing_errors;

// Runs create, abort and destroy on compressor and decompressor records and checks what each call
// leaves behind. An error manager that throws is attached before creation, because even a refused
// creation reports through the record. Abort must leave a record that still has its permanent
// tables, while destroy must leave one without a memory manager or table pointers.
TEST(RecordCreation, WrongApiVersionRaises14WithBothVersions) {
    ErrorManager errors;
    CompressRecord record;
    record.error_manager = init_throwing_errors(&errors);
    record.memory_manager = reinterpret_cast<MemoryManager*>(0x1); // garbage of a raw record
    EXPECT_EQ(fatal_text([&] { create_compress_record(&record, 61, sizeof(record)); }),
              "Wrong JPEG library version: library is 62, caller expects 61");
    // The garbage pointer must be gone although creation failed; cleanup code would otherwise
    // follow address 0x1.
    EXPECT_EQ(record.memory_manager, nullptr);
}

TEST(RecordCreation, WrongRecordSizeRaises23WithBothSizes) {
    ErrorManager errors;
    DecompressRecord record;
    record.error_manager = init_throwing_errors(&errors);
    // The version is right here, so the size, 8 bytes short, is the only reason to refuse.
    EXPECT_EQ(fatal_code([&] { create_decompress_record(&record, 62, sizeof(record) - 8); }), 23);
    // The library's size comes first and the caller's second, the same order as in the version
    // message.
    EXPECT_EQ(errors.message_params.integers[0], static_cast<int>(sizeof(DecompressRecord)));
    EXPECT_EQ(errors.message_params.integers[1], static_cast<int>(sizeof(DecompressRecord) - 8));
    EXPECT_EQ(record.memory_manager, nullptr);
}

TEST(RecordCreation, CompressorIsZeroedExceptErrorManagerAndUserData) {
    ErrorManager errors;
    CompressRecord record;
    // Fills every byte with a non-zero pattern, so a field that creation forgets cannot pass by
    // already being zero. The two fields that must survive are set after the fill, which would
    // overwrite them.
    std::memset(&record, 0xA5, sizeof(record));
    int user = 0;
    record.error_manager = init_throwing_errors(&errors);
    record.user_data = &user;
    create_compress_record(&record, engine_api_version, sizeof(record));

    EXPECT_EQ(record.error_manager, &errors);
    EXPECT_EQ(record.user_data, &user);
    EXPECT_NE(record.memory_manager, nullptr);
    EXPECT_EQ(record.progress_hook, nullptr);
    EXPECT_FALSE(record.decompressing);
    EXPECT_EQ(record.state, state_compress_idle);
    EXPECT_EQ(record.destination, nullptr);
    EXPECT_EQ(record.components, nullptr);
    // This default and the quality scale of 100 are not zero, so clearing the record alone would
    // not pass.
    EXPECT_EQ(record.source_gamma, 1.0);
    EXPECT_EQ(record.owned_script, nullptr);
    for (int slot = 0; slot < table_slot_count; ++slot) {
        EXPECT_EQ(record.quant_tables[slot], nullptr);
        EXPECT_EQ(record.quality_scale[slot], 100);
        EXPECT_EQ(record.dc_huffman_tables[slot], nullptr);
        EXPECT_EQ(record.ac_huffman_tables[slot], nullptr);
    }
    // Reads the block as raw bytes, which covers fields that have no check of their own.
    const auto* extension = reinterpret_cast<const uint8_t*>(&record.extension);
    for (size_t i = 0; i < sizeof(ExtensionBlock); ++i)
        ASSERT_EQ(extension[i], 0) << i;
    EXPECT_EQ(record.entropy_encoder, nullptr);
    destroy_codec(&record);
}

TEST(RecordCreation, DecompressorStartsIdleWithNothingAttached) {
    ErrorManager errors;
    DecompressRecord record;
    std::memset(&record, 0x5A, sizeof(record));
    record.error_manager = init_throwing_errors(&errors);
    record.user_data = nullptr;
    create_decompress_record(&record, engine_api_version, sizeof(record));
    EXPECT_TRUE(record.decompressing);
    EXPECT_EQ(record.state, state_decompress_idle);
    EXPECT_EQ(record.source, nullptr);
    EXPECT_EQ(record.saved_markers, nullptr);
    EXPECT_EQ(record.quant_tables[3], nullptr);
    EXPECT_EQ(record.extension.quant_gain[0], 0);
    destroy_codec(&record);
}

TEST_F(CompressRecordTest, AbortKeepsPermanentDataAndForgetsImageModules) {
    // The table has to live outside the image pool, since it is compared and read after abort has
    // emptied that pool.
    QuantTable* table = new_quant_table(&record);
    record.quant_tables[0] = table;
    record.state = state_compress_rows;
    // Both modules sit in the image pool, so abort frees their memory and must clear the two
    // pointers as well, or they would dangle.
    record.entropy_encoder = static_cast<EntropyEncoder*>(
        memory()->allocate_small(&record, image_pool, sizeof(EntropyEncoder)));
    record.marker_writer = static_cast<MarkerWriter*>(
        memory()->allocate_small(&record, image_pool, sizeof(MarkerWriter)));

    abort_codec(&record);
    EXPECT_EQ(record.state, state_compress_idle);
    EXPECT_EQ(record.quant_tables[0], table);
    EXPECT_FALSE(table->written);
    EXPECT_EQ(record.entropy_encoder, nullptr);
    EXPECT_EQ(record.marker_writer, nullptr);
    EXPECT_EQ(memory()->small_pools[image_pool], nullptr);
    // A call that checks no state but needs the marker writer now refuses.
    EXPECT_EQ(fatal_code([&] { require_module(&record, record.marker_writer); }), 22);
}

TEST_F(DecompressRecordTest, AbortForgetsMarkersComponentsAndReturnsTo200) {
    record.state = state_returning_rows;
    void* block = record.memory_manager->allocate_large(&record, image_pool, 64);
    // The block is never filled in as a marker; the test only asks whether the pointer is dropped.
    record.saved_markers = static_cast<SavedMarker*>(block);
    record.components = static_cast<ComponentInfo*>(
        record.memory_manager->allocate_small(&record, image_pool, sizeof(ComponentInfo) * 3));
    // This points into the component array, so it must be cleared together with it.
    record.scan_components[0] = record.components;
    record.clamp_table = static_cast<Sample*>(block);

    abort_codec(&record);
    EXPECT_EQ(record.state, state_decompress_idle);
    EXPECT_EQ(record.saved_markers, nullptr);
    EXPECT_EQ(record.components, nullptr);
    EXPECT_EQ(record.scan_components[0], nullptr);
    EXPECT_EQ(record.clamp_table, nullptr);
}

TEST(RecordLifecycle, AbortWithoutManagerChangesNothing) {
    CompressRecord record{};
    record.state = 101;
    // Both manager pointers are null in a value-initialised record, so there is no pool to
    // release, and even the state must stay as it was.
    abort_codec(&record);
    EXPECT_EQ(record.state, 101);
}

TEST_F(CompressRecordTest, DestroyTwiceIsHarmlessAndLeavesNoDanglingTables) {
    record.quant_tables[1] = new_quant_table(&record);
    record.dc_huffman_tables[0] = new_huffman_table(&record);
    // Destroy frees the memory behind the tables, hence the null checks on the record's pointers
    // to them.
    destroy_codec(&record);
    EXPECT_EQ(record.memory_manager, nullptr);
    EXPECT_EQ(record.state, state_destroyed);
    EXPECT_EQ(record.quant_tables[1], nullptr);
    EXPECT_EQ(record.dc_huffman_tables[0], nullptr);
    // The second call finds no memory manager and must not release anything again.
    destroy_codec(&record);
    EXPECT_EQ(record.state, state_destroyed);
    // The table allocator needs the gone manager and refuses.
    EXPECT_EQ(fatal_code([&] { new_quant_table(&record); }), 22);
}

} // namespace
} // namespace zendra::jpeg
