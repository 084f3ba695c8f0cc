// Message table, formatting, warning and trace rules, and the default fatal
// path of the error manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using test::CompressRecordTest;

// Exercises the error manager from its text table up to process exit. The table tests read the
// texts directly; the MessageRulesTest cases then create a record, store a code with parameters
// through the set or report functions, and compare what compose makes of them. In that fixture
// print is replaced by a hook that composes the current message and appends it to a vector, so
// counting lines shows which warnings and traces got through. The last test keeps the default
// fatal path, which ends the process, and so runs as a death test.
TEST(MessageTable, Holds128TextsThenNull) {
    for (int code = 0; code <= last_engine_message; ++code)
        EXPECT_NE(engine_message_table[code], nullptr) << code;
    EXPECT_EQ(engine_message_table[128], nullptr);
}

TEST(MessageTable, KnownTexts) {
    struct Known {
        int code;
        const char* text;
    };
    const Known known[] = {
        {0, "Bogus message code %d"},
        {14, "Wrong JPEG library version: library is %d, caller expects %d"},
        {22, "Improper call to JPEG library in state %d"},
        {39, "Output file write error --- out of disk space?"},
        {57, "Insufficient memory (case %d)"},
        {75, "Write to XMS failed"},
        {84, "Define Quantization Table %d  precision %d"},
        {89, "        %3d %3d %3d %3d %3d %3d %3d %3d"},
        {116, "Obtained XMS handle %u"},
        {117, "Unknown Adobe color transform code %d"},
        {127, "Application transferred too many scanlines"},
    };
    for (const Known& k : known)
        EXPECT_STREQ(engine_message_table[k.code], k.text) << k.code;
}

// Records every printed line instead of writing to standard error.
class MessageRulesTest : public CompressRecordTest {
  protected:
    // The base set-up initialises the error manager and creates the record, so the hook and
    // user_data are installed after it. The lambda captures nothing and reaches the vector through
    // user_data.
    void SetUp() override {
        CompressRecordTest::SetUp();
        record.user_data = &printed;
        errors.print = [](CodecCommon* common) {
            char text[message_buffer_size];
            common->error_manager->compose(common, text);
            static_cast<std::vector<std::string>*>(common->user_data)->push_back(text);
        };
    }

    // Formats whatever code and parameters were stored last, without going through print, so the
    // printed list stays unchanged.
    std::string compose() {
        char text[message_buffer_size];
        errors.compose(&record, text);
        return text;
    }

    std::vector<std::string> printed;
};

TEST_F(MessageRulesTest, FirstWarningPrintedLaterOnesCountedUntilReset) {
    report_warning(&record, message_premature_end);
    report_warning(&record, message_bad_huffman_code);
    report_warning(&record, message_segment_ended);
    EXPECT_EQ(printed, std::vector<std::string>{"Premature end of JPEG file"});
    EXPECT_EQ(errors.warning_count, 3);

    // Only the first warning since the last reset is printed at threshold 0. With the count back
    // at zero, the next warning is a first one again and appears, although three came before it.
    errors.reset(&record);
    EXPECT_EQ(errors.warning_count, 0);
    EXPECT_EQ(errors.message_code, 0);
    report_warning(&record, message_unknown_adobe_transform, {9});
    EXPECT_EQ(printed.back(), "Unknown Adobe color transform code 9");
}

TEST_F(MessageRulesTest, TraceLevelsFollowTheThreshold) {
    report_trace(&record, 1, message_end_of_image);
    report_trace(&record, 0, message_coarse_quant_tables);
    EXPECT_EQ(printed.size(), 1u); // threshold 0 shows level 0 only

    errors.trace_threshold = 3;
    report_warning(&record, message_premature_end);
    report_warning(&record, message_premature_end);
    EXPECT_EQ(printed.size(), 3u); // every warning at threshold 3
    report_trace(&record, 3, message_restart_marker, {5});
    EXPECT_EQ(printed.back(), "RST5");
    report_trace(&record, 4, message_recovery_action, {0xd0, 2});
    // One trace, two warnings and RST5 make four lines. The level 4 trace is above threshold 3 and
    // adds none; raising the threshold to 4 lets the same call through.
    EXPECT_EQ(printed.size(), 4u);
    errors.trace_threshold = 4;
    report_trace(&record, 4, message_recovery_action, {0xd0, 2});
    EXPECT_EQ(printed.back(), "At marker 0xd0, recovery action 2");
    EXPECT_EQ(errors.warning_count, 2); // traces are not counted
}

// The add-on range includes both its ends, 1000 and 1002. A code outside both tables, or one whose
// entry is null such as 1001, gives the bogus text with the code itself in it, not the parameter
// 7.
TEST_F(MessageRulesTest, CodesInNoTableAreBogus) {
    static const char* const addon[] = {"Addon first %d", nullptr, "Addon last"};
    errors.addon_table = addon;
    errors.first_addon_code = 1000;
    errors.last_addon_code = 1002;

    struct Case {
        int code;
        std::string text;
    };
    const Case cases[] = {
        {0, "Bogus message code 0"},     {128, "Bogus message code 128"},
        {999, "Bogus message code 999"}, {1003, "Bogus message code 1003"},
        {-4, "Bogus message code -4"},   {1001, "Bogus message code 1001"}, // a null add-on entry
        {1000, "Addon first 7"},         {1002, "Addon last"},
    };
    for (const Case& c : cases) {
        set_message(&record, c.code, {7});
        EXPECT_EQ(compose(), c.text) << c.code;
    }
}

// The cut has to hold at two points: when a long name is stored, and when the stored block is
// read. The second half fills the block directly, bypassing set_message_text, and still gets 79
// characters.
TEST_F(MessageRulesTest, StringParameterIsCutAndAlwaysTerminated) {
    const std::string long_name(150, 'n');
    set_message_text(&record, message_temp_file_create_failed, long_name.c_str());
    EXPECT_EQ(compose(), "Failed to create temporary file " + std::string(79, 'n'));

    // A parameter block filled to the end without a terminator.
    std::memset(errors.message_params.text, 'x', message_text_size);
    EXPECT_EQ(compose(), "Failed to create temporary file " + std::string(79, 'x'));
}

TEST_F(MessageRulesTest, EveryTableTextTakesItsParameters) {
    // Code 0 is left out because its text is the bogus message, which prints the code rather than
    // a parameter.
    for (int code = 1; code <= last_engine_message; ++code) {
        const std::string text = engine_message_table[code];
        const size_t percent = text.find('%');
        if (percent == std::string::npos)
            continue;
        // The first conversion decides which kind of parameter the whole text takes. Eight
        // integers are enough for message 89, which prints eight numbers, and 65 to 72 are the
        // letters A to H should a text print one as a character.
        if (text[percent + 1] == 's')
            set_message_text(&record, code, "scratch.tmp");
        else
            set_message(&record, code, {65, 66, 67, 68, 69, 70, 71, 72});
        const std::string composed = compose();
        EXPECT_NE(composed, text) << code;
        // A remaining percent sign would mean a conversion that was not replaced, so this covers
        // the later conversions of a text as well as the first.
        EXPECT_EQ(composed.find('%'), std::string::npos) << code << ": " << composed;
    }
    set_message_text(&record, message_temp_file_opened, "scratch.tmp");
    EXPECT_EQ(compose(), "Opened temporary file scratch.tmp");
    // The sixth value is passed as an integer like the others and printed as a character, giving
    // the final h.
    set_message(&record, message_mismatched_sampling, {2, 1, 2, 1, 1, 'h'});
    EXPECT_EQ(compose(), "Component index 2: mismatching sampling ratio 1:2, 1:1, h");
}

TEST_F(MessageRulesTest, FormattingStaysInsideTheBuffer) {
    static const char* const addon[] = {"%190d and more text past the end of the buffer",
                                        "Name %s then number %d", "%n"};
    errors.addon_table = addon;
    errors.first_addon_code = 1000;
    errors.last_addon_code = 1002;

    // The 16 extra bytes are guards: they must still hold '#' after composing. The field of width
    // 190 plus the text behind it is longer than the buffer, so the result is cut to
    // message_buffer_size - 1 characters and a terminator.
    char buffer[message_buffer_size + 16];
    std::memset(buffer, '#', sizeof(buffer));
    set_message(&record, 1000, {1});
    errors.compose(&record, buffer);
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(message_buffer_size - 1));
    for (size_t i = message_buffer_size; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], '#');

    // Texts that cannot be formatted safely are shown as they are.
    set_message(&record, 1001, {1});
    EXPECT_EQ(compose(), "Name %s then number %d");
    // In printf, %n stores a count through a pointer argument instead of printing, so this text
    // must come back unformatted.
    set_message(&record, 1002, {});
    EXPECT_EQ(compose(), "%n");
}

TEST_F(MessageRulesTest, RaiseSetsCodeAndParametersInOrder) {
    EXPECT_EQ(test::fatal_text([&] {
                  raise_error(&record, message_bad_progression, {1, 63, 2, 1});
              }),
              "Invalid progressive parameters Ss=1 Se=63 Ah=2 Al=1");
    EXPECT_EQ(errors.message_code, 18);
    // Four values were passed, so the fifth slot must read zero.
    EXPECT_EQ(errors.message_params.integers[4], 0);
}

// Exit handlers take no arguments, so the handler below finds the record through this pointer.
CompressRecord* dying_record = nullptr;

void report_manager_state_at_exit() {
    std::fprintf(stderr, "manager %s\n", dying_record->memory_manager ? "kept" : "released");
}

// The statement runs in a child process, so its exit and exit handler leave the other tests alone.
// Using init_error_manager without the throwing override keeps the default path. The handler runs
// during exit and reports a null memory manager, which shows that the record was destroyed before
// that; the anchored pattern allows one message line and nothing else. State 100 is that of a
// newly created record.
TEST(DefaultFatalPath, PrintsOneLineDestroysAndExitsWith255) {
    EXPECT_EXIT(
        {
            static ErrorManager errors;
            static CompressRecord record;
            record.error_manager = init_error_manager(&errors);
            create_compress_record(&record, engine_api_version, sizeof(record));
            record.memory_manager->allocate_small(&record, image_pool, 100);
            dying_record = &record;
            std::atexit(report_manager_state_at_exit);
            raise_error(&record, message_bad_state, {record.state});
        },
        ::testing::ExitedWithCode(255),
        "^Improper call to JPEG library in state 100\nmanager released\n$");
}

} // namespace
} // namespace zendra::jpeg
