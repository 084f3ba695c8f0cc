/*
 * Loads a container file in two passes over one open handle: first the fixed-size header, from
 * which a callback works out the largest permitted length, then the whole file from its start.
 * ReadVklFile and ReadVknFile differ only in the header size and the callback they pass to
 * ReadBoundedFile.
 */
#include "app/containers/container_file.h"

#include <cstdio>
#include <memory>
#include <new>

#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"

namespace zendra {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::optional<std::vector<uint8_t>> ReadBoundedFile(const std::string& path, size_t header_size,
                                                    const FileSizeLimit& limit) {
    // The handle is closed on every return path; unique_ptr does not call the closer for a null
    // file.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> header(header_size);
    if (std::fread(header.data(), 1, header_size, file.get()) != header_size)
        return std::nullopt;
    // The limit must be known before the length is used for an allocation. An empty result means
    // the header was refused.
    const std::optional<uint64_t> most = limit(header);
    if (!most || std::fseek(file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const off_t end = ftello(file.get());
    if (end < 0 || static_cast<uint64_t>(end) > *most)
        return std::nullopt;
    const size_t size = static_cast<size_t>(end);
    // Sides of up to 65535 let a VKL header permit about 27 GB, so the allocation can fail even
    // within the limit; that too gives an empty result.
    try {
        std::vector<uint8_t> bytes(size);
        if (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, size, file.get()) != size)
            return std::nullopt;
        // A file that grew while it was read is refused as well.
        if (std::fgetc(file.get()) != EOF)
            return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> ReadVklFile(const std::string& path) {
    return ReadBoundedFile(path, kVklHeaderSize,
                           [](std::span<const uint8_t> header) -> std::optional<uint64_t> {
                               const std::optional<VklHeader> parsed = ParseVklHeader(header);
                               if (!parsed)
                                   return std::nullopt;
                               // A 10 x 10 image has 600 plane bytes, so the limit is 9 + 646 =
                               // 655 bytes.
                               return VklMaxFileSize(*parsed);
                           });
}

std::optional<std::vector<uint8_t>> ReadVknFile(const std::string& path) {
    return ReadBoundedFile(path, kVknHeaderSize,
                           [](std::span<const uint8_t> header) -> std::optional<uint64_t> {
                               const std::optional<VknSize> parsed = ParseVknHeader(header);
                               if (!parsed)
                                   return std::nullopt;
                               return VknMaxFileSize(*parsed);
                           });
}

} // namespace zendra
