// Fuzz target of the VKN reader: any bytes as a VKN file (see
// fuzz/support/container_fuzz.h for the first byte).
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/containers/vkn_codec.h"
#include "fuzz/support/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    const auto header = zendra::ParseVknHeader(file);
    if (header &&
        zendra::VknPixelBytesSize(header->width, header->height) > zendra::fuzz::kMaxDecodedBytes)
        return 0;
    zendra::fuzz::FuzzBitmap bitmap;
    (void)zendra::DecodeVknFile(file, zendra::fuzz::PickDecode(data[0]), bitmap.Allocator());
    return 0;
}
