// Fuzz target of the VKM container. An even first byte decodes the rest as
// a VKM file with DecodeVkm. An odd one takes the container's settings from
// the bytes after it, then a picture (width, height, samples repeated to
// fill it) written as a 24-bit BMP file, and encodes that with EncodeVkm: a
// file the encoder finishes must decode again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/containers/vkm_container.h"
#include "app/containers/vkm_settings.h"
#include "app/form1.h"
#include "fuzz/support/headless_program.h"

namespace {

// Covers every byte read before the samples: eight single ones, width and height included, plus
// two per entry of VkmQuantGains, so four gains give 8 + 2 * 4 = 16. Adding a setting means
// raising this, because Bytes does no bounds checking.
constexpr size_t kSettingsBytes = 16;

// Used when the sampling byte is below their count; larger bytes build a text of their own in
// SetSettings.
const char* const kSamplingTexts[] = {
    "2x2,1x1,1x1", "1x1,1x1,1x1", "2x1,1x1,1x1", "1x2", "4x4,1x1,1x1", "", " 3x3 , 1x1 "};

// A forward cursor without an end: the caller must make sure enough bytes are there before
// reading.
struct Bytes {
    const uint8_t* data;
    size_t at = 0;
    uint8_t Next() { return data[at++]; }
    int Next16() { return Next() | Next() << 8; }
};

// Assigns variables that outlive the call, so the values stay in force for later inputs in the
// same process.
void SetSettings(Bytes& in) {
    // Runs from -10 to 109, so negative qualities and ones above 100 are tried too: byte 125 gives
    // 5 - 10 = -5.
    VkmLumaQuality = in.Next() % 120 - 10;
    VkmChromaQuality = in.Next() % 120 - 10;
    const uint8_t flags = in.Next();
    // One bit per switch lets the switches combine freely: 0x12 turns on progressive and grayscale
    // together.
    VkmOptimizeCoding = flags & 1;
    VkmProgressive = flags & 2;
    VkmFloatDct = flags & 4;
    VkmIntegerDct = flags & 8;
    VkmGrayscale = flags & 16;
    VkmSmoothing = flags & 32;
    VkmStoreGains = flags & 64;
    VkmSmoothingFactor = in.Next() % 120;
    // Gives 0 to 16, zero included.
    VkmScaleDenominator = in.Next() % 17;
    for (int& gain : VkmQuantGains)
        gain = in.Next16();
    const uint8_t sampling = in.Next();
    const size_t presets = sizeof kSamplingTexts / sizeof kSamplingTexts[0];
    // Past the presets, the ones digit comes first and the tens digit second: byte 42 gives "2x4",
    // and byte 7 gives "7x0", so zero factors occur as well.
    VkmSamplingFactors = sampling < presets
                             ? kSamplingTexts[sampling]
                             : std::string(1, static_cast<char>('0' + sampling % 10)) + "x" +
                                   std::to_string(sampling / 10 % 10);
}

// A bottom-up 24-bit BMP with a 40-byte header.
std::vector<uint8_t> Bmp(int width, int height, const uint8_t* samples, size_t count) {
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes, and (15 + 3) & ~3
    // makes 16.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
    const uint32_t image = static_cast<uint32_t>(stride * size_t(height));
    // 54 is the 14-byte file header plus the 40-byte info header. The vector starts zeroed, so
    // fields not set below, such as the compression type, stay 0.
    std::vector<uint8_t> file(54 + image);
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height is what marks the rows as bottom-up.
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    put32(34, image);
    // The samples repeat across row padding too, so they don't restart at each row. With no
    // samples the fill is a constant, which also avoids a modulo by zero.
    for (size_t i = 0; i < image; ++i)
        file[54 + i] = count == 0 ? 0x80 : samples[i % count];
    return file;
}

void EncodeAndDecode(Form1& form, const uint8_t* data, size_t size) {
    // Too short an input is dropped before any setting changes.
    if (size < kSettingsBytes)
        return;
    Bytes in{data};
    SetSettings(in);
    // Both sides stay within 1 to 64, so the picture is never empty and its file is at most 54 +
    // 192 * 64 = 12342 bytes.
    const int width = 1 + in.Next() % 64;
    const int height = 1 + in.Next() % 64;
    const std::vector<uint8_t> bmp = Bmp(width, height, data + in.at, size - in.at);
    const std::string bmp_path = zendra::fuzz::ProgramFile("input.bmp");
    const std::string vkm_path = zendra::fuzz::ProgramFile("output.vkm");
    const std::string back_path = zendra::fuzz::ProgramFile("back.bmp");
    zendra::fuzz::WriteFileBytes(bmp_path, bmp.data(), bmp.size());
    // A refused encode is an acceptable outcome, since the settings may be out of range; only an
    // encode that succeeds obliges the decoder to succeed.
    if (EncodeVkm(&form, bmp_path.c_str(), vkm_path.c_str()) &&
        !DecodeVkm(&form, vkm_path.c_str(), back_path.c_str()))
        std::abort();
    // Some of these may not exist after a refused encode; std::remove then just reports failure.
    for (const std::string& path : {bmp_path, vkm_path, back_path})
        std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Form1& form = zendra::fuzz::HeadlessMainForm();
    if (data[0] & 1) {
        EncodeAndDecode(form, data + 1, size - 1);
        return 0;
    }
    const std::string vkm_path = zendra::fuzz::ProgramFile("input.vkm");
    const std::string bmp_path = zendra::fuzz::ProgramFile("decoded.bmp");
    // The bytes are arbitrary, so a refusal by DecodeVkm is expected and its result is ignored.
    zendra::fuzz::WriteFileBytes(vkm_path, data + 1, size - 1);
    (void)DecodeVkm(&form, vkm_path.c_str(), bmp_path.c_str());
    std::remove(vkm_path.c_str());
    std::remove(bmp_path.c_str());
    return 0;
}
