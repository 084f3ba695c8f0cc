/*
 * Wraps one Quorbis call per file in size checks and buffer handling. Encoding lets the caller
 * fill a temporary block, compresses it into a second one and copies header and result into a
 * vector; decoding writes straight to the caller's memory. PayloadCapacity sets the room for
 * encoding.
 */
#include "app/containers/lzma_payload.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/memory/large_block.h"

namespace zendra {

uint64_t PayloadCapacity(uint64_t size) {
    // The cast drops the fraction: 10 bytes give 10.5 + 16 = 26.5, hence 26.
    return static_cast<uint64_t>(static_cast<double>(size) * 1.05 + 16);
}

std::optional<std::vector<uint8_t>>
EncodeContainerFile(std::span<const std::byte> header, uint64_t size,
                    const std::function<void(uint8_t* data)>& fill, QuorbisFunction encode) {
    if (!encode || size > INT_MAX)
        return std::nullopt;
    // The capacity is passed as an int, and a size that fits may still outgrow it here:
    // 2,100,000,000 bytes would ask for 2,205,000,016.
    const uint64_t capacity = std::min<uint64_t>(PayloadCapacity(size), INT_MAX);
    try {
        const LargeBlock data(size);
        // The room for the worst case is mostly never touched (each block
        // of the payload is coded into a slot of its full size), so it costs
        // only the pages Encode writes.
        const LargeBlock room(capacity, PageUse::kSparse);
        if (!data || !room)
            return std::nullopt;
        fill(data.data());
        // Starting at -1 makes an Encode that returns 0 without setting the length count as
        // failed.
        int length = -1;
        const int result = encode(data.data(), static_cast<int>(size), room.data(),
                                  static_cast<int>(capacity), &length);
        if (result != 0 || length < 0 || static_cast<uint64_t>(length) > capacity)
            return std::nullopt;
        std::vector<uint8_t> file(header.size() + static_cast<size_t>(length));
        std::memcpy(file.data(), header.data(), header.size());
        std::memcpy(file.data() + header.size(), room.data(), static_cast<size_t>(length));
        return file;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool DecodePayload(QuorbisFunction decode, std::span<const uint8_t> payload, uint8_t* out,
                   size_t size) {
    if (!decode || size > INT_MAX || payload.size() > INT_MAX)
        return false;
    int length = -1;
    const int result = decode(payload.data(), static_cast<int>(payload.size()), out,
                              static_cast<int>(size), &length);
    // A shorter result is a failure too, since the rest of `out` would not hold decoded data.
    // After false, `out` may be partly written.
    return result == 0 && length >= 0 && static_cast<size_t>(length) == size;
}

} // namespace zendra
