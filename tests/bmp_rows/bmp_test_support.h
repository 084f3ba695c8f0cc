// Helpers for the BMP row tests: BMP files composed byte by byte from their
// header fields, streams over bytes in memory, and records whose fatal path
// throws and whose printed messages are kept for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/image/image_messages.h"
#include "jpeg/common/codec_common.h"
#include "jpeg/common/engine_error.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::test {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

inline void PutLe(Bytes& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline uint32_t GetLe(const Bytes& bytes, size_t offset, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes.at(offset + i);
    return value;
}

// The fields of a BMP file; BuildBmp lays them out.
struct BmpSpec {
    std::string magic = "BM";
    uint32_t header_size = 40; // 12, 40 and 64 have their layouts; others get zeros
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    int32_t x_per_metre = 0;
    int32_t y_per_metre = 0;
    int32_t colours_used = 0;
    std::vector<Rgb> map;                // written as B G R (and 0 after a 40- or 64-byte header)
    uint32_t gap = 0;                    // bytes between the map and the pixels
    std::optional<uint32_t> data_offset; // default: where the pixels start
    Bytes pixels;                        // as they stand in the file
};

inline Bytes BuildBmp(const BmpSpec& spec) {
    const uint32_t entry_size = spec.header_size == 12 ? 3 : 4;
    const uint32_t start =
        14 + spec.header_size + static_cast<uint32_t>(spec.map.size()) * entry_size + spec.gap;
    Bytes bytes(spec.magic.begin(), spec.magic.end());
    PutLe(bytes, start + spec.pixels.size(), 4);
    PutLe(bytes, 0, 4);
    PutLe(bytes, spec.data_offset.value_or(start), 4);
    PutLe(bytes, spec.header_size, 4);
    if (spec.header_size == 12) {
        PutLe(bytes, static_cast<uint16_t>(spec.width), 2);
        PutLe(bytes, static_cast<uint16_t>(spec.height), 2);
        PutLe(bytes, spec.planes, 2);
        PutLe(bytes, spec.bits, 2);
    } else if (spec.header_size >= 40) {
        PutLe(bytes, static_cast<uint32_t>(spec.width), 4);
        PutLe(bytes, static_cast<uint32_t>(spec.height), 4);
        PutLe(bytes, spec.planes, 2);
        PutLe(bytes, spec.bits, 2);
        PutLe(bytes, spec.compression, 4);
        PutLe(bytes, 0, 4); // image size
        PutLe(bytes, static_cast<uint32_t>(spec.x_per_metre), 4);
        PutLe(bytes, static_cast<uint32_t>(spec.y_per_metre), 4);
        PutLe(bytes, static_cast<uint32_t>(spec.colours_used), 4);
        PutLe(bytes, 0, 4); // important colours
    }
    bytes.resize(14 + spec.header_size, 0);
    for (const Rgb& entry : spec.map) {
        bytes.insert(bytes.end(), {entry[2], entry[1], entry[0]});
        if (entry_size == 4)
            bytes.push_back(0);
    }
    bytes.resize(bytes.size() + spec.gap, 0xA5);
    bytes.insert(bytes.end(), spec.pixels.begin(), spec.pixels.end());
    return bytes;
}

// Rows of file bytes, each padded with `pad` to a multiple of 4.
inline Bytes PaddedRows(const std::vector<Bytes>& rows, uint8_t pad = 0) {
    Bytes bytes;
    for (const Bytes& row : rows) {
        bytes.insert(bytes.end(), row.begin(), row.end());
        bytes.resize((bytes.size() + 3) / 4 * 4, pad);
    }
    return bytes;
}

// A read stream over a copy of `bytes`; closed with the object.
class MemoryFile {
  public:
    explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {
        bytes_.push_back(0); // an address to give even for an empty file
        file_ = fmemopen(bytes_.data(), bytes_.size() - 1, "rb");
    }
    ~MemoryFile() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::FILE* get() const { return file_; }

  private:
    Bytes bytes_;
    std::FILE* file_;
};

// A write stream into memory; bytes() holds what was flushed.
class MemoryOutput {
  public:
    MemoryOutput() : file_(open_memstream(&buffer_, &size_)) {}
    ~MemoryOutput() {
        std::fclose(file_);
        std::free(buffer_);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;
    std::FILE* get() const { return file_; }
    Bytes bytes() {
        std::fflush(file_);
        return Bytes(buffer_, buffer_ + size_);
    }

  private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Keeps each printed message in the vector at the record's user_data.
inline void KeepPrintedMessage(jpeg::CodecCommon* record) {
    char text[jpeg::message_buffer_size];
    record->error_manager->compose(record, text);
    static_cast<std::vector<std::string>*>(record->user_data)->push_back(text);
}

// A record with the application's messages, created before each test and
// destroyed after it.
template <class Record, void (*create)(Record*, int, size_t)>
class BmpRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jpeg::test::init_throwing_errors(&errors);
        errors.print = KeepPrintedMessage;
        InstallImageMessages(&errors);
        record.error_manager = &errors;
        record.user_data = &printed;
        create(&record, jpeg::engine_api_version, sizeof(record));
    }
    void TearDown() override { jpeg::destroy_codec(&record); }

    jpeg::MemoryManager* memory() { return record.memory_manager; }

    jpeg::ErrorManager errors{};
    Record record{};
    std::vector<std::string> printed;
};

using jpeg::test::fatal_code;
using jpeg::test::fatal_text;

} // namespace zendra::test
