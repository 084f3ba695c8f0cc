// One run of the BMP row reader over a whole file in memory, as the fuzz
// target and the fixture replay both drive it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zendra::fuzz {

enum class BmpReadOutcome {
    read,    // every row was handed out
    refused, // the reader raised a fatal message
    skipped, // the input is above the harness's size cap
};

// Reads the file through a compression record with a throwing fatal path;
// everything it allocates is released before it returns.
BmpReadOutcome ReadBmpOnce(const uint8_t* data, size_t size);

} // namespace zendra::fuzz
