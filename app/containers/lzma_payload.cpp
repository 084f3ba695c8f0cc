#include "app/containers/lzma_payload.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace zendra {

uint64_t PayloadCapacity(uint64_t size) {
    return static_cast<uint64_t>(static_cast<double>(size) * 1.05 + 16);
}

std::optional<std::vector<uint8_t>>
EncodeContainerFile(std::span<const std::byte> header, uint64_t size,
                    const std::function<void(uint8_t* data)>& fill, QuorbisFunction encode) {
    if (!encode || size > INT_MAX)
        return std::nullopt;
    const uint64_t capacity = std::min<uint64_t>(PayloadCapacity(size), INT_MAX);
    try {
        std::vector<uint8_t> data(size);
        fill(data.data());
        // Encode writes straight behind the header, into the file itself.
        std::vector<uint8_t> file(header.size() + capacity);
        std::memcpy(file.data(), header.data(), header.size());
        int length = -1;
        const int result = encode(data.data(), static_cast<int>(size), file.data() + header.size(),
                                  static_cast<int>(capacity), &length);
        if (result != 0 || length < 0 || static_cast<uint64_t>(length) > capacity)
            return std::nullopt;
        file.resize(header.size() + static_cast<size_t>(length));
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
    return result == 0 && length >= 0 && static_cast<size_t>(length) == size;
}

} // namespace zendra
