// Room left in a caller's output rows, for the row operations of the
// decompression output side.
#pragma once

#include <cstdint>

namespace zendra::jpeg {

// Rows still free when `counter` rows of `available` are filled; 0 when the
// counter has reached or passed them.
inline uint32_t rows_of_room(uint32_t counter, uint32_t available) {
    return counter < available ? available - counter : 0;
}

} // namespace zendra::jpeg
