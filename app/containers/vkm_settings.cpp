/*
 * Puts the program-wide VKM settings onto a compression record in two passes, between which the
 * stream colour space has to be chosen. The gains take their own path: SetVkmGains copies them
 * into the record, and WriteVkmMarker reads them from there and not from the globals, so the gains
 * have to be set first. SetVkmCompression runs both passes and the gains in the right order for a
 * caller that has already filled in its input fields.
 */
#include "app/containers/vkm_settings.h"

#include "app/containers/mxlq_marker.h"
#include "app/image/sampling_factors.h"

using namespace zendra;

int VkmLumaQuality = 100;
int VkmChromaQuality = 100;
bool VkmOptimizeCoding = true;
bool VkmProgressive = true;
bool VkmFloatDct = true;
bool VkmIntegerDct = false;
bool VkmGrayscale = false;
bool VkmSmoothing = true;
int VkmSmoothingFactor = 10;
bool VkmStoreGains = true;
int VkmScaleDenominator = 8;
// All zero until InitMainModuleGlobals runs during static initialisation.
int VkmQuantGains[kVkmGainCount];
std::string VkmSamplingFactors;

void InitMainModuleGlobals() {
    VkmSamplingFactors = "2x2,1x1,1x1";
    for (int& gain : VkmQuantGains)
        gain = DefaultQuantGain;
}

namespace {
// Program start: this file is linked whenever the container is, and the
// globals above are defined before this line in the same file.
[[maybe_unused]] const bool kGlobalsReady = (InitMainModuleGlobals(), true);
} // namespace

namespace {

// Exactly the length of three one-digit pairs such as "2x2,1x1,1x1"; blanks between the pairs
// count too, so "2x2, 1x1, 1x1" is cut to "2x2, 1x1, 1".
constexpr size_t kSamplingTextLimit = 11;
constexpr const char* kDefaultSamplingText = "1x1,1x1,1x1";

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    // For "  2x2 " first is 2 and the last non-blank is 4, so 4 - 2 + 1 = 3 characters are kept.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// VkmSamplingFactors trimmed, cut to 11 characters and trimmed again.
std::string SamplingText() {
    // The inner trim keeps leading blanks from using up the 11 characters; the outer one drops a
    // blank that the cut leaves at the end.
    const std::string text =
        TrimBlanks(TrimBlanks(VkmSamplingFactors).substr(0, kSamplingTextLimit));
    return text.empty() ? kDefaultSamplingText : text;
}

} // namespace

// The record needs its error manager before this call, since the first line writes through that
// pointer.
bool ApplyVkmSettings(jpeg::CompressRecord* record, int pass) {
    record->error_manager->trace_threshold = 0;
    if (VkmIntegerDct)
        record->dct_kind = jpeg::DctMethod::accurate_integer;
    if (VkmFloatDct)
        record->dct_kind = jpeg::DctMethod::floating_point;
    if (VkmGrayscale)
        jpeg::set_jpeg_colour_space(record, jpeg::ColourSpace::greyscale);
    if (VkmOptimizeCoding)
        record->optimise_huffman = true;
    record->scale_numerator = 8;
    record->scale_denominator = static_cast<uint32_t>(VkmScaleDenominator);
    // A factor outside 1 to 100 leaves the record's smoothing as it was.
    if (VkmSmoothing && VkmSmoothingFactor >= 1 && VkmSmoothingFactor <= 100)
        record->smoothing = VkmSmoothingFactor;
    if (pass == 0)
        return true;

    jpeg::set_quality_both(record, VkmLumaQuality, false);
    jpeg::set_quality_luma(record, VkmLumaQuality, false);
    jpeg::set_quality_chroma(record, VkmChromaQuality, false);
    if (!ParseSamplingFactors(record, SamplingText().c_str()))
        return false;
    // Comes last, when the colour space and the sampling factors are already in the record.
    if (VkmProgressive)
        jpeg::set_progressive_script(record);
    return true;
}

void SetVkmGains(jpeg::CompressRecord* record) {
    // Every slot is written, so no earlier gain survives: slots past the third get 0, and so do
    // all of them when VkmStoreGains is off.
    uint16_t* gains = record->extension.quant_gain;
    for (int i = 0; i < jpeg::table_slot_count; ++i)
        gains[i] = VkmStoreGains && i < kVkmGainCount ? static_cast<uint16_t>(VkmQuantGains[i])
                                                      : uint16_t{0};
}

void WriteVkmMarker(jpeg::CompressRecord* record) {
    // With gains off the marker is still written, with the size and the scale but a count of 0.
    const int count = VkmStoreGains ? kVkmGainCount : 0;
    const MxlqData data = BuildMxlqData(record->width, record->height, record->scale_denominator,
                                        record->extension.quant_gain, count);
    jpeg::write_special_marker(record, kMxlqMarkerCode, data.bytes, data.length);
}

bool SetVkmCompression(jpeg::CompressRecord* record) {
    (void)ApplyVkmSettings(record, 0);
    jpeg::set_default_jpeg_colour_space(record);
    if (!ApplyVkmSettings(record, 1))
        return false;
    SetVkmGains(record);
    return true;
}

void ApplyVkmDecodeSettings(jpeg::DecompressRecord* record) {
    record->scale_numerator = 8;
    record->scale_denominator = 8;
    record->dct_kind = jpeg::DctMethod::floating_point;
}
