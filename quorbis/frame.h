// The frame around Quorbis's compressed blocks: its head (length, block size,
// dictionary byte, one table entry per block) written and parsed. The byte
// layout is described at the top of frame.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorbis {

inline constexpr uint8_t kFrameFormat = 0x01;
inline constexpr unsigned kMinBlockLog = 16;
inline constexpr unsigned kMaxBlockLog = 26;

struct BlockEntry {
    uint32_t stored_size = 0; // bytes of the block inside the frame
    bool raw = false;         // stored as it is, not as an LZMA2 stream
    uint32_t crc = 0;         // CRC32 of the block's uncompressed bytes
};

struct Frame {
    uint64_t length = 0; // uncompressed bytes
    unsigned block_log = kMinBlockLog;
    uint8_t dictionary_byte = 0;
    std::vector<BlockEntry> blocks;
    size_t data_offset = 0; // where the first block's bytes begin
};

uint64_t BlockCount(uint64_t length, unsigned block_log);
// Uncompressed bytes of block `index`; every block but the last is full.
uint64_t BlockLength(const Frame& frame, size_t index);
// An upper bound of the head's size for any blocks of this length.
size_t MaxHeadSize(uint64_t length, unsigned block_log);
// Writes the head of `frame` (blocks filled in) to `out`, which has room for
// MaxHeadSize bytes; returns the bytes written.
size_t WriteHead(const Frame& frame, uint8_t* out);
// Parses and checks a whole frame of `size` bytes: every field in range and
// the blocks' stored sizes adding up to exactly the rest of the frame.
[[nodiscard]] bool ParseFrame(const uint8_t* data, size_t size, Frame& frame);

} // namespace quorbis
