// Records for engine tests: created with an error manager whose fatal path
// throws, so a test can check which message a call raises.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/engine_error.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg::test {

// The code of the fatal message `action` raises, or -1 when it raises none.
template <class Action> int fatal_code(Action&& action) {
    try {
        action();
    } catch (const EngineError& error) {
        return error.code();
    }
    return -1;
}

// The text of the fatal message `action` raises, or "" when it raises none.
template <class Action> std::string fatal_text(Action&& action) {
    try {
        action();
    } catch (const EngineError& error) {
        return error.what();
    }
    return "";
}

inline ErrorManager* init_throwing_errors(ErrorManager* errors) {
    init_error_manager(errors);
    errors->raise_fatal = throw_engine_error;
    return errors;
}

// A record created before each test and destroyed after it.
template <class Record, void (*create)(Record*, int, size_t)>
class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        record.error_manager = init_throwing_errors(&errors);
        create(&record, engine_api_version, sizeof(record));
    }
    void TearDown() override { destroy_codec(&record); }

    MemoryManager* memory() { return record.memory_manager; }

    ErrorManager errors{};
    Record record{};
};

using CompressRecordTest = RecordTest<CompressRecord, create_compress_record>;
using DecompressRecordTest = RecordTest<DecompressRecord, create_decompress_record>;

} // namespace zendra::jpeg::test
