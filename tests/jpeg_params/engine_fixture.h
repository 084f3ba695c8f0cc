// Records for the parameter, destination and source tests: the engine test
// record (its fatal path throws) with the warnings collected and the fatal
// message's parameters at hand.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "jpeg/compress/compression_parameters.h"
#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg::test {

inline void collect_warning(CodecCommon* record, int level) {
    if (level < 0)
        static_cast<std::vector<int>*>(record->user_data)
            ->push_back(record->error_manager->message_code);
}

template <class Base> class MessageTest : public Base {
  protected:
    std::vector<int> warnings;

    void SetUp() override {
        Base::SetUp();
        this->errors.report = collect_warning;
        this->record.user_data = &warnings;
    }

    // Runs `call`, which must raise fatal message `code`; returns its eight
    // integer parameters.
    template <class Call> std::vector<int> expect_fatal(int code, Call call) {
        EXPECT_EQ(fatal_code(call), code);
        const int* p = this->errors.message_params.integers;
        return std::vector<int>(p, p + message_param_count);
    }
};

using DecompressTest = MessageTest<DecompressRecordTest>;

class CompressTest : public MessageTest<CompressRecordTest> {
  protected:
    // The defaults for an input of this colour space and component count.
    void defaults_for(ColourSpace input, int components) {
        record.input_colour_space = input;
        record.input_component_count = components;
        set_compression_defaults(&record);
    }
};

} // namespace zendra::jpeg::test
