// Reading the sampling-factor text. Each entry is scanned as "%d%c%d%c"
// would scan it: blanks before a number are skipped, a number has an
// optional sign and at least one digit, and the two characters are taken
// as they are.
#include "app/image/sampling_factors.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace zendra {

namespace {

constexpr int kMaxSamplingFactor = 4;

// Reads a number at *text and moves past it; false when there is none.
// Values beyond 100000 are kept at 100000: any of them is out of range.
bool ScanSamplingNumber(const char** text, int* value) {
    const char* p = *text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        number = number >= 100000 ? number : number * 10 + (*p - '0');
    *value = negative ? -number : number;
    *text = p;
    return true;
}

bool IsSamplingFactor(int value) {
    return value >= 1 && value <= kMaxSamplingFactor;
}

} // namespace

bool ParseSamplingFactors(jpeg::CompressRecord* record, const char* text) {
    if (record->components == nullptr)
        return false;
    for (int c = 0; c < jpeg::max_components; ++c) {
        jpeg::ComponentInfo& component = record->components[c];
        if (*text == '\0') {
            component.h_sampling = 1;
            component.v_sampling = 1;
            continue;
        }
        const char* p = text;
        int h = 0;
        int v = 0;
        if (!ScanSamplingNumber(&p, &h) || *p == '\0')
            return false;
        const char times = *p++;
        if (!ScanSamplingNumber(&p, &v))
            return false;
        const char separator = *p != '\0' ? *p : ',';
        if ((times != 'x' && times != 'X') || separator != ',')
            return false;
        if (!IsSamplingFactor(h) || !IsSamplingFactor(v)) {
            std::fputs("JPEG sampling factors must be 1..4\n", stderr);
            return false;
        }
        component.h_sampling = h;
        component.v_sampling = v;
        const char* comma = std::strchr(text, ',');
        text = comma != nullptr ? comma + 1 : text + std::strlen(text);
    }
    return true;
}

} // namespace zendra
