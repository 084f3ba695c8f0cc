// Reading a BMP file into a bitmap section of the file's depth. The file:
//
//   offset  size  field (little-endian)
//   0       2     "BM"
//   2       4     file size (not trusted)
//   6       4     reserved
//   10      4     offset of the pixel data (0: right after the colour table)
//   14      ...   info header, masks and colour table (see dib_format.h)
//   offset  ...   rows padded to 4 bytes, bottom row first unless the height
//                 is negative; or RLE8/RLE4 data (see bmp_rle.h)
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/gdi/gdi.h"

namespace zendra::gdi {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `n` bytes at `offset` (offset + n <= Size()).
    [[nodiscard]] virtual bool Read(std::uint64_t offset, void* out, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
  public:
    MemorySource(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t n) override;

  private:
    const BYTE* data_;
    std::size_t size_;
};

// Reads an open file; the caller keeps and closes it.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(std::FILE* file);
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t n) override;

  private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
};

// A new bottom-up section of the file's depth (RLE data becomes BI_RGB), or
// null with the last error: ERROR_INVALID_DATA for a damaged file,
// ERROR_NOT_SUPPORTED for a layout not read here (OS/2 2.x headers, JPEG or
// PNG payloads, 2 or 64 bits), ERROR_NOT_ENOUGH_MEMORY for a bitmap too
// large to make, ERROR_READ_FAULT when reading fails.
HBITMAP LoadBmp(ByteSource& source);

} // namespace zendra::gdi
