// The application's message table: one text per code 1000 to 1043, found
// through the add-on range, each formatting with its parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/bmp_rows/bmp_test_support.h"

namespace zendra::test {
namespace {

using ImageMessagesTest = BmpRecordTest<jpeg::CompressRecord, jpeg::create_compress_record>;

TEST_F(ImageMessagesTest, EveryCodeHasItsOwnText) {
    EXPECT_EQ(errors.first_addon_code, 1000);
    EXPECT_EQ(errors.last_addon_code, 1043);
    for (int code = kFirstImageMessage; code <= kLastImageMessage; ++code) {
        SCOPED_TRACE(code);
        const std::string text = fatal_text([&] { jpeg::raise_error(&record, code, {640, 480}); });
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("Bogus message code"), std::string::npos);
        EXPECT_EQ(text.find('%'), std::string::npos);
    }
    EXPECT_EQ(fatal_text([&] {
                  jpeg::raise_error(&record, 1008, {640, 480});
              }),
              "640x480 24-bit BMP image");
    EXPECT_EQ(fatal_text([&] { jpeg::raise_error(&record, 1044); }), "Bogus message code 1044");
}

} // namespace
} // namespace zendra::test
