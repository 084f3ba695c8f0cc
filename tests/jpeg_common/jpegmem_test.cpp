// The JPEGMEM memory limit: read at record creation and kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

// Fixes how a limit text becomes a number of bytes and when the environment is read. The table
// calls parse_memory_limit directly; the second test sets JPEGMEM, creates a record and reads the
// limit its memory manager holds.
constexpr int64_t max64 = std::numeric_limits<int64_t>::max();

TEST(MemoryLimit, ParsesThousandsOrMillions) {
    struct Case {
        const char* text;
        std::optional<int64_t> limit;
    };
    // A plain number counts thousands: 9223372036854775 gives 9223372036854775000, which still
    // fits in 64 bits, while one more would pass the maximum and is held there.
    const Case cases[] = {
        {"500", 500000},
        {"2M", 2000000},
        {"2m", 2000000},
        {"  7x", 7000},
        {"0", 0},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"9223372036854775", 9223372036854775000},
        {"9223372036854776", max64},         // the product saturates
        {"99999999999999999999999M", max64}, // the number itself saturates
        {"-3", -3000},
    };
    for (const Case& c : cases) {
        // No case yields -1, so finding it afterwards proves that a failed parse left the output
        // untouched.
        int64_t limit = -1;
        const bool read = parse_memory_limit(c.text, &limit);
        EXPECT_EQ(read, c.limit.has_value()) << c.text;
        if (c.limit)
            EXPECT_EQ(limit, *c.limit) << c.text;
        else
            EXPECT_EQ(limit, -1) << c.text;
    }
}

int64_t limit_of_new_record(const char* jpegmem) {
    if (jpegmem)
        setenv("JPEGMEM", jpegmem, 1);
    else
        unsetenv("JPEGMEM");
    ErrorManager errors;
    DecompressRecord record;
    record.error_manager = test::init_throwing_errors(&errors);
    create_decompress_record(&record, engine_api_version, sizeof(record));
    // The limit lives in the memory manager, so it is copied before the record is destroyed.
    const int64_t limit = record.memory_manager->memory_limit;
    destroy_codec(&record);
    // Records created by later tests would otherwise pick up this limit.
    unsetenv("JPEGMEM");
    return limit;
}

TEST(MemoryLimit, ReadFromTheEnvironmentAtCreation) {
    EXPECT_EQ(limit_of_new_record(nullptr), 0);
    EXPECT_EQ(limit_of_new_record("500"), 500000);
    EXPECT_EQ(limit_of_new_record("2M"), 2000000);
    EXPECT_EQ(limit_of_new_record("abc"), 0);
    EXPECT_EQ(limit_of_new_record("123456789012345678901234567890"), max64);
}

} // namespace
} // namespace zendra::jpeg
