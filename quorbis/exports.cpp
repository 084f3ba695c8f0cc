// The two exports: Encode splits the source into blocks, compresses them on
// several threads straight into the destination and packs them behind the
// frame head; Decode checks the frame, then restores and checks the blocks
// on several threads. Frame layout: frame.cpp.
#include "quorbis/quorbis.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <lzma.h>

#include "platform/threads/parallel_jobs.h"
#include "quorbis/frame.h"
#include "quorbis/lzma_block.h"

namespace quorbis {
namespace {

using zendra::Job;
using zendra::RunJobs;

constexpr unsigned kBlockLog = 20; // 1 MiB blocks

int ToStatus(BlockStatus status) {
    switch (status) {
    case BlockStatus::kDone:
        return QUORBIS_OK;
    case BlockStatus::kNoRoom:
        return QUORBIS_NO_ROOM;
    case BlockStatus::kBadData:
        return QUORBIS_BAD_DATA;
    case BlockStatus::kNoMemory:
        return QUORBIS_NO_MEMORY;
    case BlockStatus::kInternal:
        break;
    }
    return QUORBIS_INTERNAL;
}

// The status of the first block that failed; with none, a worker could not
// be set up.
int FailureStatus(const std::vector<BlockStatus>& statuses) {
    for (BlockStatus status : statuses)
        if (status != BlockStatus::kDone)
            return ToStatus(status);
    return QUORBIS_NO_MEMORY;
}

// A buffer may be null only when it is empty.
bool ValidArguments(const uint8_t* source, int source_length, const uint8_t* destination,
                    int capacity, const int* output_length) {
    return output_length && source_length >= 0 && capacity >= 0 && (source || source_length == 0) &&
           (destination || capacity == 0);
}

// Encodes into `work`, which has room for the head and every block at full
// length: block i is first coded at its own slot behind the largest possible
// head, then all are moved down to close the gaps. Returns the frame size.
int EncodeInto(const uint8_t* source, uint64_t length, uint8_t* work, size_t& frame_size) {
    Frame frame;
    frame.length = length;
    frame.block_log = kBlockLog;
    if (length > 0 && !EncoderDictionaryByte(frame.dictionary_byte))
        return QUORBIS_INTERNAL;
    frame.blocks.resize(BlockCount(length, kBlockLog));
    const size_t slots = MaxHeadSize(length, kBlockLog);
    std::vector<BlockStatus> statuses(frame.blocks.size(), BlockStatus::kDone);
    const bool coded = RunJobs(frame.blocks.size(), [&]() -> Job {
        auto encoder = std::make_shared<BlockEncoder>();
        return [&, encoder](size_t i) {
            const size_t offset = i << kBlockLog;
            const size_t size = BlockLength(frame, i);
            uint8_t* slot = work + slots + offset;
            BlockEntry& block = frame.blocks[i];
            block.crc = lzma_crc32(source + offset, size, 0);
            size_t written = 0;
            statuses[i] = encoder->Encode(source + offset, size, slot, size - 1, written);
            if (statuses[i] == BlockStatus::kNoRoom) {
                std::memcpy(slot, source + offset, size);
                block.raw = true;
                block.stored_size = static_cast<uint32_t>(size);
                statuses[i] = BlockStatus::kDone;
            } else {
                block.stored_size = static_cast<uint32_t>(written);
            }
            return statuses[i] == BlockStatus::kDone;
        };
    });
    if (!coded)
        return FailureStatus(statuses);
    size_t pos = WriteHead(frame, work);
    for (size_t i = 0; i < frame.blocks.size(); ++i) {
        // pos never passes the slot: the head and every earlier block are at
        // most as long as their room.
        std::memmove(work + pos, work + slots + (i << kBlockLog), frame.blocks[i].stored_size);
        pos += frame.blocks[i].stored_size;
    }
    frame_size = pos;
    return QUORBIS_OK;
}

int EncodeFrame(const uint8_t* source, int source_length, uint8_t* destination, int capacity,
                int* output_length) {
    if (!ValidArguments(source, source_length, destination, capacity, output_length))
        return QUORBIS_BAD_ARGUMENT;
    *output_length = 0;
    const uint64_t length = static_cast<uint64_t>(source_length);
    const uint64_t needed = MaxHeadSize(length, kBlockLog) + length;
    size_t frame_size = 0;
    if (needed <= static_cast<uint64_t>(capacity)) {
        if (int status = EncodeInto(source, length, destination, frame_size); status != QUORBIS_OK)
            return status;
    } else {
        // Less room than the worst case: code aside, keep the frame if it fits.
        std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[needed]);
        if (!work)
            return QUORBIS_NO_MEMORY;
        if (int status = EncodeInto(source, length, work.get(), frame_size); status != QUORBIS_OK)
            return status;
        if (frame_size > static_cast<size_t>(capacity))
            return QUORBIS_NO_ROOM;
        std::memcpy(destination, work.get(), frame_size);
    }
    *output_length = static_cast<int>(frame_size);
    return QUORBIS_OK;
}

int DecodeFrame(const uint8_t* source, int source_length, uint8_t* destination, int capacity,
                int* output_length) {
    if (!ValidArguments(source, source_length, destination, capacity, output_length))
        return QUORBIS_BAD_ARGUMENT;
    *output_length = 0;
    Frame frame;
    if (!ParseFrame(source, static_cast<size_t>(source_length), frame))
        return QUORBIS_BAD_DATA;
    if (frame.length > static_cast<uint64_t>(capacity))
        return QUORBIS_NO_ROOM;
    std::vector<size_t> offsets(frame.blocks.size());
    for (size_t i = 0, pos = frame.data_offset; i < frame.blocks.size(); ++i) {
        offsets[i] = pos;
        pos += frame.blocks[i].stored_size;
    }
    std::vector<BlockStatus> statuses(frame.blocks.size(), BlockStatus::kDone);
    const bool decoded = RunJobs(frame.blocks.size(), [&]() -> Job {
        auto decoder = std::make_shared<BlockDecoder>();
        return [&, decoder](size_t i) {
            const BlockEntry& block = frame.blocks[i];
            const uint8_t* in = source + offsets[i];
            uint8_t* out = destination + (i << frame.block_log);
            const size_t size = BlockLength(frame, i);
            if (block.raw)
                std::memcpy(out, in, size);
            else
                statuses[i] =
                    decoder->Decode(frame.dictionary_byte, in, block.stored_size, out, size);
            if (statuses[i] == BlockStatus::kDone && lzma_crc32(out, size, 0) != block.crc)
                statuses[i] = BlockStatus::kBadData;
            return statuses[i] == BlockStatus::kDone;
        };
    });
    if (!decoded)
        return FailureStatus(statuses);
    *output_length = static_cast<int>(frame.length);
    return QUORBIS_OK;
}

// Nothing may escape a C export: an exception becomes a status.
template <typename Function>
int Guarded(Function function, const unsigned char* source, int source_length,
            unsigned char* destination, int capacity, int* output_length) {
    try {
        return function(source, source_length, destination, capacity, output_length);
    } catch (const std::bad_alloc&) {
        return QUORBIS_NO_MEMORY;
    } catch (...) {
        return QUORBIS_INTERNAL;
    }
}

} // namespace
} // namespace quorbis

extern "C" int Encode(const unsigned char* source, int source_length, unsigned char* destination,
                      int capacity, int* output_length) {
    return quorbis::Guarded(quorbis::EncodeFrame, source, source_length, destination, capacity,
                            output_length);
}

extern "C" int Decode(const unsigned char* source, int source_length, unsigned char* destination,
                      int capacity, int* output_length) {
    return quorbis::Guarded(quorbis::DecodeFrame, source, source_length, destination, capacity,
                            output_length);
}
