// Shared pieces of the VKL and VKN fuzz targets. The first input byte picks
// how the payload is decoded: even values go through Quorbis (frames, checks,
// lengths), odd ones through a stand-in Decode that copies the payload as
// the decoded bytes, so that crafted planes reach the pixel decoders past
// Quorbis's checksums. The rest of the input is the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/containers/bgr_bitmap.h"
#include "quorbis/quorbis.h"

namespace zendra::fuzz {

// Decoded sizes above this are skipped, to stay within the fuzzer's memory.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t{64} << 20;

// Copies the payload, zero-padded or cut to the capacity, and reports the
// payload's own length, so short and long payloads hit the length check.
inline int CopyingDecode(const unsigned char* source, int source_length, unsigned char* destination,
                         int capacity, int* output_length) {
    const int copied = source_length < capacity ? source_length : capacity;
    std::memcpy(destination, source, static_cast<size_t>(copied));
    std::memset(destination + copied, 0, static_cast<size_t>(capacity - copied));
    *output_length = source_length;
    return 0;
}

inline QuorbisFunction PickDecode(uint8_t selector) {
    return selector & 1 ? &CopyingDecode : &::Decode;
}

// Holds the bitmap a decoder makes.
struct FuzzBitmap {
    std::vector<uint8_t> pixels;
    BitmapAllocator Allocator() {
        return [this](int width, int height) {
            pixels.assign(BgrStride(width) * static_cast<size_t>(height), 0);
            return pixels.data();
        };
    }
};

} // namespace zendra::fuzz
