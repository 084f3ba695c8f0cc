#include "app/containers/vkm_settings.h"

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
