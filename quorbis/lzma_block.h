// One block of Quorbis as a raw LZMA2 stream through liblzma. Each coder
// keeps its liblzma stream between blocks so that a thread reuses the
// allocated match finder and dictionary; the destructor ends it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lzma.h>

namespace quorbis {

enum class BlockStatus {
    kDone,
    kNoRoom,   // encoder: the stream would not be shorter than the room given
    kBadData,  // decoder: not a valid stream of exactly the block's bytes
    kNoMemory, // liblzma could not allocate, or the memory limit was hit
    kInternal, // liblzma refused our own options: a fault of ours
};

// The dictionary-size byte that the encoder's settings put in the frame.
[[nodiscard]] bool EncoderDictionaryByte(uint8_t& byte);

class BlockEncoder {
  public:
    BlockEncoder() = default;
    ~BlockEncoder() { lzma_end(&stream_); }
    BlockEncoder(const BlockEncoder&) = delete;
    BlockEncoder& operator=(const BlockEncoder&) = delete;

    // Compresses `size` bytes into at most `room` bytes at `out`.
    [[nodiscard]] BlockStatus Encode(const uint8_t* in, size_t size, uint8_t* out, size_t room,
                                     size_t& written);

  private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

class BlockDecoder {
  public:
    BlockDecoder() = default;
    ~BlockDecoder() { lzma_end(&stream_); }
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // Decodes the whole stream `in` of `in_size` bytes, which must yield
    // exactly `out_size` bytes, with the dictionary of `dictionary_byte`.
    [[nodiscard]] BlockStatus Decode(uint8_t dictionary_byte, const uint8_t* in, size_t in_size,
                                     uint8_t* out, size_t out_size);

  private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

} // namespace quorbis
