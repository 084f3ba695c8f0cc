// Quorbis frame, the whole output of Encode. Multi-byte numbers are
// little-endian; a varint is unsigned LEB128 (7 bits a byte, low group
// first, high bit set on every byte but the last, at most 5 bytes, no
// superfluous zero groups).
//
//   field              size   content
//   format             1      0x01
//   length             varint n, the number of uncompressed bytes
//   -- nothing follows when n = 0 --
//   block size         1      b (16..26): blocks of 2^b bytes, the last one
//                             holds the rest
//   dictionary         1      LZMA2 dictionary-size byte (0..40) for every
//                             compressed block
//   table              per block, in order:
//                        varint  stored size << 1 | raw flag
//                        4       CRC32 of the block's uncompressed bytes
//   head check         4      CRC32 of every byte above
//   blocks             the blocks' stored bytes, in order, with no gaps and
//                      nothing after the last one: with the raw flag the
//                      block itself (stored size = its length), otherwise a
//                      raw LZMA2 stream ending with its end marker, shorter
//                      than the block
//
// Every block is coded on its own, so blocks are encoded and decoded on
// several threads. The head takes at most 17 bytes for n < 2^20, so with raw
// blocks as the fallback the frame always fits 1.05 n + 16 bytes.
#include "quorbis/frame.h"

#include <lzma.h>

namespace quorbis {
namespace {

constexpr unsigned kMaxVarintBytes = 5;
constexpr uint8_t kMaxDictionaryByte = 40;

size_t VarintSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

uint8_t* PutVarint(uint8_t* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<uint8_t>(value);
    return out;
}

// Reads one varint below 2^32 from [pos, end); no overlong forms.
bool GetVarint(const uint8_t*& pos, const uint8_t* end, uint64_t& value) {
    value = 0;
    for (unsigned i = 0; i < kMaxVarintBytes; ++i) {
        if (pos == end)
            return false;
        const uint8_t byte = *pos++;
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            return (byte != 0 || i == 0) && value <= UINT32_MAX;
    }
    return false;
}

void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

} // namespace

uint64_t BlockCount(uint64_t length, unsigned block_log) {
    return (length + (uint64_t{1} << block_log) - 1) >> block_log;
}

uint64_t BlockLength(const Frame& frame, size_t index) {
    const uint64_t start = static_cast<uint64_t>(index) << frame.block_log;
    const uint64_t full = uint64_t{1} << frame.block_log;
    return frame.length - start < full ? frame.length - start : full;
}

size_t MaxHeadSize(uint64_t length, unsigned block_log) {
    const uint64_t largest_block =
        length < (uint64_t{1} << block_log) ? length : uint64_t{1} << block_log;
    const size_t entry = VarintSize(largest_block << 1 | 1) + 4;
    return 1 + VarintSize(length) + 2 + BlockCount(length, block_log) * entry + 4;
}

size_t WriteHead(const Frame& frame, uint8_t* out) {
    uint8_t* pos = out;
    *pos++ = kFrameFormat;
    pos = PutVarint(pos, frame.length);
    if (frame.length == 0)
        return static_cast<size_t>(pos - out);
    *pos++ = static_cast<uint8_t>(frame.block_log);
    *pos++ = frame.dictionary_byte;
    for (const BlockEntry& block : frame.blocks) {
        pos = PutVarint(pos, uint64_t{block.stored_size} << 1 | (block.raw ? 1 : 0));
        PutLe32(pos, block.crc);
        pos += 4;
    }
    PutLe32(pos, lzma_crc32(out, static_cast<size_t>(pos - out), 0));
    pos += 4;
    return static_cast<size_t>(pos - out);
}

bool ParseFrame(const uint8_t* data, size_t size, Frame& frame) {
    const uint8_t* pos = data;
    const uint8_t* const end = data + size;
    frame = Frame{};
    if (pos == end || *pos++ != kFrameFormat)
        return false;
    if (!GetVarint(pos, end, frame.length))
        return false;
    if (frame.length == 0) {
        frame.data_offset = static_cast<size_t>(pos - data);
        return pos == end;
    }
    if (end - pos < 2)
        return false;
    frame.block_log = *pos++;
    frame.dictionary_byte = *pos++;
    if (frame.block_log < kMinBlockLog || frame.block_log > kMaxBlockLog ||
        frame.dictionary_byte > kMaxDictionaryByte)
        return false;
    const uint64_t count = BlockCount(frame.length, frame.block_log);
    // Each entry takes at least 5 bytes, so a count the frame cannot hold is
    // refused before anything is allocated for it.
    if (count > static_cast<uint64_t>(end - pos) / 5)
        return false;
    frame.blocks.resize(count);
    uint64_t stored_total = 0;
    for (size_t i = 0; i < count; ++i) {
        uint64_t field = 0;
        if (!GetVarint(pos, end, field) || end - pos < 4)
            return false;
        BlockEntry& block = frame.blocks[i];
        block.raw = field & 1;
        block.stored_size = static_cast<uint32_t>(field >> 1);
        block.crc = GetLe32(pos);
        pos += 4;
        const uint64_t length = BlockLength(frame, i);
        if (block.raw ? block.stored_size != length : block.stored_size >= length)
            return false;
        if (block.stored_size == 0)
            return false;
        stored_total += block.stored_size;
    }
    if (end - pos < 4 || GetLe32(pos) != lzma_crc32(data, static_cast<size_t>(pos - data), 0))
        return false;
    pos += 4;
    frame.data_offset = static_cast<size_t>(pos - data);
    return stored_total == static_cast<uint64_t>(end - pos);
}

} // namespace quorbis
