// The compressed payload of VKL and VKN files: one call of Quorbis's Encode
// or Decode, passed in by the caller, which looks the export up by name at
// each use. Both refuse sizes the int arguments cannot carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quorbis/quorbis.h"

namespace zendra {

// The room Encode gets for `size` bytes: trunc(size * 1.05 + 16), computed
// in double precision. No valid payload is longer.
uint64_t PayloadCapacity(uint64_t size);

// A whole file: `header`, then Encode's output for the `size` bytes that
// `fill` writes into a buffer of that size. None when `size` is beyond an
// int, memory runs out or Encode fails.
[[nodiscard]] std::optional<std::vector<uint8_t>>
EncodeContainerFile(std::span<const std::byte> header, uint64_t size,
                    const std::function<void(uint8_t* data)>& fill, QuorbisFunction encode);

// Decodes `payload` into exactly `size` bytes at `out`; fails unless Decode
// succeeds and reports exactly that many bytes.
[[nodiscard]] bool DecodePayload(QuorbisFunction decode, std::span<const uint8_t> payload,
                                 uint8_t* out, size_t size);

} // namespace zendra
