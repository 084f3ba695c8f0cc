#include "quorbis/lzma_block.h"

#include <cstdlib>

namespace quorbis {
namespace {

// Chosen by benchmark on the VKL planes of the sample photographs tiled to
// 12 MP (bench/lossless, 8 cores): the normal mode with a three-byte hash
// chain searched two deep and nice length 8 codes 8.5 % (smooth photograph)
// to 11 % (detailed one) smaller than the fast mode with HC4 and nice length
// 16 did, for about the same processor time in all: a fifth more on the
// smooth image, a fifth less on the detailed one. Nice length 12 is 2 %
// smaller again for 1.15 times the time; a deeper search costs up to half
// as much again for under 0.2 %; the literal context, blocks of 512 KiB to
// 2 MiB and dictionaries beyond 256 KiB change the size by less than 0.5 %.
constexpr uint32_t kDictionarySize = uint32_t{1} << 18;
constexpr uint32_t kLiteralContextBits = 4;
constexpr uint32_t kLiteralPositionBits = 0;
constexpr uint32_t kPositionBits = 0;
constexpr uint32_t kNiceLength = 8;
constexpr uint32_t kSearchDepth = 2;
constexpr lzma_match_finder kMatchFinder = LZMA_MF_HC3;
constexpr lzma_mode kMode = LZMA_MODE_NORMAL;

// The decoder refuses dictionaries that would need more than this.
constexpr uint64_t kDecoderMemoryLimit = uint64_t{64} << 20;

lzma_options_lzma EncoderOptions() {
    lzma_options_lzma options{};
    // Preset 1 fills every field, the ones that matter are set below; it
    // cannot fail for a preset in range.
    (void)lzma_lzma_preset(&options, 1);
    options.dict_size = kDictionarySize;
    options.lc = kLiteralContextBits;
    options.lp = kLiteralPositionBits;
    options.pb = kPositionBits;
    options.mode = kMode;
    options.mf = kMatchFinder;
    options.nice_len = kNiceLength;
    options.depth = kSearchDepth;
    return options;
}

BlockStatus FromInitResult(lzma_ret ret) {
    switch (ret) {
    case LZMA_OK:
        return BlockStatus::kDone;
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return BlockStatus::kNoMemory;
    default: // LZMA_OPTIONS_ERROR, LZMA_PROG_ERROR: our options are wrong
        return BlockStatus::kInternal;
    }
}

} // namespace

bool EncoderDictionaryByte(uint8_t& byte) {
    lzma_options_lzma options = EncoderOptions();
    const lzma_filter filter{LZMA_FILTER_LZMA2, &options};
    return lzma_properties_encode(&filter, &byte) == LZMA_OK;
}

BlockStatus BlockEncoder::Encode(const uint8_t* in, size_t size, uint8_t* out, size_t room,
                                 size_t& written) {
    written = 0;
    lzma_options_lzma options = EncoderOptions();
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (BlockStatus status = FromInitResult(lzma_raw_encoder(&stream_, filters));
        status != BlockStatus::kDone)
        return status;
    stream_.next_in = in;
    stream_.avail_in = size;
    stream_.next_out = out;
    stream_.avail_out = room;
    for (;;) {
        const lzma_ret ret = lzma_code(&stream_, LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret == LZMA_MEM_ERROR)
            return BlockStatus::kNoMemory;
        if (ret != LZMA_OK)
            return BlockStatus::kInternal;
        if (stream_.avail_out == 0)
            return BlockStatus::kNoRoom;
    }
    written = room - stream_.avail_out;
    return BlockStatus::kDone;
}

BlockStatus BlockDecoder::Decode(uint8_t dictionary_byte, const uint8_t* in, size_t in_size,
                                 uint8_t* out, size_t out_size) {
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, &dictionary_byte, 1) != LZMA_OK)
        return BlockStatus::kBadData;
    // liblzma allocated the options with malloc; they are freed on every path.
    struct OptionsOwner {
        void* options;
        ~OptionsOwner() { std::free(options); }
    } owner{filters[0].options};
    if (lzma_raw_decoder_memusage(filters) > kDecoderMemoryLimit)
        return BlockStatus::kNoMemory;
    if (BlockStatus status = FromInitResult(lzma_raw_decoder(&stream_, filters));
        status != BlockStatus::kDone)
        return status;
    stream_.next_in = in;
    stream_.avail_in = in_size;
    stream_.next_out = out;
    stream_.avail_out = out_size;
    for (;;) {
        const lzma_ret ret = lzma_code(&stream_, LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret == LZMA_MEM_ERROR)
            return BlockStatus::kNoMemory;
        if (ret == LZMA_PROG_ERROR)
            return BlockStatus::kInternal;
        // LZMA_DATA_ERROR, or LZMA_BUF_ERROR when input ends or output is full
        if (ret != LZMA_OK)
            return BlockStatus::kBadData;
    }
    if (stream_.avail_in != 0 || stream_.avail_out != 0)
        return BlockStatus::kBadData;
    return BlockStatus::kDone;
}

} // namespace quorbis
