// A caller's own fatal path that throws: the caller survives a fatal message
// raised deep inside an operation, and destroying (or aborting) the record
// afterwards releases everything. The sanitizer build's leak check at exit
// is what proves nothing stays behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using test::fatal_code;

// A stand-in module operation: allocates in both pools the way module set-up
// does, then fails while realising its arrays.
void set_up_then_fail(CompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    record->components = static_cast<ComponentInfo*>(
        memory->allocate_small(record, permanent_pool, sizeof(ComponentInfo) * max_components));
    record->quant_tables[0] = new_quant_table(record);
    record->entropy_encoder = static_cast<EntropyEncoder*>(
        memory->allocate_small(record, image_pool, sizeof(EntropyEncoder)));
    memory->allocate_sample_rows(record, image_pool, 4000, 64);
    memory->allocate_large(record, image_pool, 300000);
    memory->request_virtual_block_array(record, image_pool, true, 500, 400, 2);
    memory->request_virtual_sample_array(record, image_pool, false, 0, 10, 1); // width 0
    memory->realize_virtual_arrays(record); // fails on the empty array: message 73
}

TEST(CallerFatalPath, CaughtFatalThenDestroyReleasesEverything) {
    ErrorManager errors;
    CompressRecord record;
    record.error_manager = test::init_throwing_errors(&errors);
    create_compress_record(&record, engine_api_version, sizeof(record));
    record.state = state_compress_rows;

    std::string text;
    try {
        set_up_then_fail(&record);
    } catch (const EngineError& error) {
        text = error.what();
        EXPECT_EQ(error.code(), 73);
    }
    EXPECT_EQ(text, "Image too wide for this implementation");
    destroy_codec(&record);
    EXPECT_EQ(record.memory_manager, nullptr);
    EXPECT_EQ(record.components, nullptr);
    EXPECT_EQ(record.entropy_encoder, nullptr);
}

TEST(CallerFatalPath, CaughtFatalThenAbortLetsTheRecordBeUsedAgain) {
    ErrorManager errors;
    CompressRecord record;
    record.error_manager = test::init_throwing_errors(&errors);
    create_compress_record(&record, engine_api_version, sizeof(record));
    const uint64_t empty = record.memory_manager->total_allocated;

    EXPECT_EQ(fatal_code([&] { set_up_then_fail(&record); }), 73);
    abort_codec(&record);
    EXPECT_EQ(record.state, state_compress_idle);
    EXPECT_EQ(record.entropy_encoder, nullptr);
    ASSERT_NE(record.quant_tables[0], nullptr); // permanent data stays
    record.quant_tables[0]->values[63] = 99;
    const uint64_t permanent = record.memory_manager->total_allocated;
    EXPECT_GT(permanent, empty);

    EXPECT_EQ(fatal_code([&] { set_up_then_fail(&record); }), 73);
    destroy_codec(&record);
}

TEST(CallerFatalPath, FailedCreationLeavesNothingToRelease) {
    ErrorManager errors;
    DecompressRecord record;
    record.error_manager = test::init_throwing_errors(&errors);
    EXPECT_EQ(fatal_code([&] { create_decompress_record(&record, 61, sizeof(record)); }), 14);
    destroy_codec(&record);
    EXPECT_EQ(record.state, state_destroyed);
}

} // namespace
} // namespace zendra::jpeg
