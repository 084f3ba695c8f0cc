#include "quorbis/lzma_block.h"

#include <cstdlib>

namespace quorbis {
namespace {

// Two kinds of data reach the library, and each has its own best settings
// (chosen by benchmark on the sample photographs tiled to 12 MP, 8 cores):
// - planes of coded residuals, every byte below 32 (VKL): the normal mode
//   with a three-byte hash chain searched one deep and nice length 7 codes
//   the smooth photograph 7 % and the detailed one 11 % smaller than the
//   fast mode with HC4 and nice length 16, in less time; nice length 6 is
//   only 4 % smaller on the smooth one, 8 is 1 % smaller again for 1.1
//   times the time, and a deeper search gains nothing;
// - wider bytes, such as VKN's four bytes per pixel: the fast mode with HC3
//   searched one deep and nice length 8, with positions and literals in the
//   context of the byte's place in its four-byte group (which alone saves
//   4 %), codes 4.5 % smaller than the fast mode with HC4 and nice length 16
//   in 0.6 times its time; the normal mode is at most 2 % smaller again for
//   2.3 times the time.
// A 16 KiB dictionary codes both faster than 256 KiB and as small (within
// 0.5 %); 4 and 8 KiB code VKN's bytes 15 % larger.
constexpr uint32_t kDictionarySize = uint32_t{1} << 14;

// Bytes looked at to tell the kinds apart: every block of residual planes
// holds bytes below 32 only, while four-byte pixels have at least one
// larger byte in a few hundred bytes unless the image is all but black,
// which then codes well either way.
constexpr size_t kSampleBytes = size_t{1} << 12;
constexpr uint8_t kResidualLimit = 32;

bool HoldsResiduals(const uint8_t* in, size_t size) {
    const size_t sample = size < kSampleBytes ? size : kSampleBytes;
    uint8_t largest = 0;
    for (size_t i = 0; i < sample; ++i)
        largest = in[i] > largest ? in[i] : largest;
    return largest < kResidualLimit;
}

// The decoder refuses dictionaries that would need more than this.
constexpr uint64_t kDecoderMemoryLimit = uint64_t{64} << 20;

lzma_options_lzma EncoderOptions(bool residuals) {
    lzma_options_lzma options{};
    // Preset 1 fills every field, the ones that matter are set below; it
    // cannot fail for a preset in range.
    (void)lzma_lzma_preset(&options, 1);
    options.dict_size = kDictionarySize;
    options.mf = LZMA_MF_HC3;
    options.depth = 1;
    if (residuals) {
        options.lc = 4;
        options.lp = 0;
        options.pb = 0;
        options.mode = LZMA_MODE_NORMAL;
        options.nice_len = 7;
    } else {
        options.lc = 2;
        options.lp = 2;
        options.pb = 2;
        options.mode = LZMA_MODE_FAST;
        options.nice_len = 8;
    }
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
    // The dictionary is the same for both kinds of data.
    lzma_options_lzma options = EncoderOptions(true);
    const lzma_filter filter{LZMA_FILTER_LZMA2, &options};
    return lzma_properties_encode(&filter, &byte) == LZMA_OK;
}

BlockStatus BlockEncoder::Encode(const uint8_t* in, size_t size, uint8_t* out, size_t room,
                                 size_t& written) {
    written = 0;
    lzma_options_lzma options = EncoderOptions(HoldsResiduals(in, size));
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
