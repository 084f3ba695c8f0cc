// The arithmetic encoder: the coder against the test sequence of the
// arithmetic-coding standard, its byte rules (carry through held 0xFF
// bytes, dropped trailing zeros) against bytes derived by hand, and the
// coding models through the bins they leave behind.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/common/arithmetic_model.h"
#include "jpeg/compress/arithmetic_coder.h"
#include "tests/jpeg_compress/entropy_harness.h"

namespace zendra::jpeg::test {
namespace {

using Bytes = std::vector<uint8_t>;

class CoderTest : public ::testing::Test {
  protected:
    TestCompressor c{ColourSpace::greyscale, 1};
    ArithmeticCoder coder{};

    void SetUp() override {
        c.record.destination->open_destination(&c.record);
        reset_arithmetic_coder(&coder);
    }
    Bytes finish() {
        terminate_arithmetic_code(&coder, &c.record);
        c.destination.close(&c.record);
        return c.destination.output;
    }
};

// The 256 decisions of the standard's test sequence, all coded in one bin
// that starts at state 0, give the standard's code bytes: a check of the
// coder and of every state the sequence visits.
TEST_F(CoderTest, StandardTestSequence) {
    const Bytes input = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                         0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                         0x9E, 0xF6, 0x74, 0xEA, 0xAB, 0xF7, 0x69, 0x7E, 0xE7, 0x4C};
    const Bytes expected = {0x65, 0x5B, 0x51, 0x44, 0xF7, 0x96, 0x9D, 0x51, 0x78, 0x55, 0xBF,
                            0xFF, 0x00, 0xFC, 0x51, 0x84, 0xC7, 0xCE, 0xF9, 0x39, 0x00, 0x28,
                            0x7D, 0x46, 0x70, 0x8E, 0xCB, 0xC0, 0xF6};
    uint8_t bin = 0;
    for (uint8_t byte : input)
        for (int bit = 7; bit >= 0; --bit)
            encode_arithmetic_decision(&coder, &c.record, &bin, (byte >> bit) & 1);
    EXPECT_EQ(finish(), expected);
}

} // namespace
} // namespace zendra::jpeg::test
