// Fuzz target of the VKL reader: any bytes as a VKL file (see
// fuzz/support/container_fuzz.h for the first byte).
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/containers/vkl_codec.h"
#include "fuzz/support/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    const auto header = zendra::ParseVklHeader(file);
    if (header &&
        zendra::VklPlanesSize(header->width, header->height) > zendra::fuzz::kMaxDecodedBytes)
        return 0;
    zendra::fuzz::FuzzBitmap bitmap;
    (void)zendra::DecodeVklFile(file, zendra::fuzz::PickDecode(data[0]), bitmap.Allocator());
    return 0;
}
