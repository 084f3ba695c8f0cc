// Records for the parameter, destination and source tests: an error
// manager whose fatal path throws the message (code and parameters) and
// whose warnings are collected, so a test can look at both.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"

namespace zendra::jpeg::test {

struct FatalMessage {
    int code;
    std::vector<int> params;
};

struct Messages {
    std::vector<int> warnings;
};

inline void throw_fatal(CodecCommon* record) {
    const ErrorManager* errors = record->error_manager;
    const int* p = errors->message_params.integers;
    throw FatalMessage{errors->message_code, std::vector<int>(p, p + message_param_count)};
}

inline void collect_report(CodecCommon* record, int level) {
    if (level < 0)
        static_cast<Messages*>(record->user_data)
            ->warnings.push_back(record->error_manager->message_code);
}

// Runs `call`, which must raise `code`; returns the message's parameters.
template <class Call> std::vector<int> expect_fatal(int code, Call call) {
    try {
        call();
    } catch (const FatalMessage& message) {
        EXPECT_EQ(message.code, code);
        return message.params;
    }
    ADD_FAILURE() << "message " << code << " was not raised";
    return {};
}

template <class Record> class EngineFixture : public ::testing::Test {
  protected:
    ErrorManager errors{};
    Messages messages;
    Record record{};

    void SetUp() override {
        init_error_manager(&errors);
        errors.raise_fatal = throw_fatal;
        errors.report = collect_report;
        record.error_manager = &errors;
        record.user_data = &messages;
        if constexpr (std::is_same_v<Record, CompressRecord>)
            create_compress_record(&record, engine_api_version, sizeof(Record));
        else
            create_decompress_record(&record, engine_api_version, sizeof(Record));
    }
    void TearDown() override { destroy_codec(&record); }
};

} // namespace zendra::jpeg::test
