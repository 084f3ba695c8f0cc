#include <gtest/gtest.h>

#include "platform/win32/process.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"xdg-open  file:///a", {"xdg-open", "file:///a"}},
        {"  prog\ta  b ", {"prog", "a", "b"}},
        {"", {}},
        {"\"C:/Program Files/x.exe\" arg", {"C:/Program Files/x.exe", "arg"}},
        {"\"a\\\"b", {"a\\", "b"}}, // the program name takes backslashes literally
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},     // 3 backslashes + quote: one backslash and a quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},   // 2 backslashes + quote: one backslash, quoting on
        {"p a\\\\b", {"p", "a\\\\b"}},         // backslashes not before a quote stay
        {"p \"a\"\"b\"", {"p", "a\"b"}},       // "" inside quotes is a quote
        {"p \"\"", {"p", ""}},                 // an empty argument
        {"p x;rm$(y)|z", {"p", "x;rm$(y)|z"}}, // nothing is special but blanks and quotes
        {"p \"open", {"p", "open"}},           // an unclosed quote runs to the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(zendra::win32::SplitCommandLine(c.line), c.args) << c.line;
}

} // namespace
