// Reading VKL and VKN files whole, with their length bounded by their own
// header, so a reader never allocates or reads more than a valid file of
// that header's size can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zendra {

// The most bytes a file with this header may have; none to refuse the header.
using FileSizeLimit = std::function<std::optional<uint64_t>(std::span<const uint8_t> header)>;

// The whole file, or none when it does not open, is shorter than
// `header_size`, its header is refused, or it is longer than the limit.
[[nodiscard]] std::optional<std::vector<uint8_t>>
ReadBoundedFile(const std::string& path, size_t header_size, const FileSizeLimit& limit);

[[nodiscard]] std::optional<std::vector<uint8_t>> ReadVklFile(const std::string& path);
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadVknFile(const std::string& path);

} // namespace zendra
