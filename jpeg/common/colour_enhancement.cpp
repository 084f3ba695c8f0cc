// Per-pixel colour enhancement driven by the ExtensionBlock: two brightness
// curves, channel gains, band multipliers, a balance correction, a grey mode
// and a third curve, in that fixed order. Working values are floats; every
// "stored as float" point below is an explicit conversion, everything in
// between is computed in double.
#include "jpeg/common/colour_enhancement.h"

#include <cmath>
#include <cstdint>

#include "jpeg/common/engine_types.h"

namespace zendra::jpeg {

namespace {

// Carries one pixel through the enabled enhancement stages as three floats and writes the result
// back as bytes. enhance_pixel derives the weights, gains and pair sum from the untouched input,
// then each stage rewrites the shared Channels in place and clamps it, so a stage sees what the
// one before it left. The pair sum is not refreshed between stages: the band windows and grey mode
// 4 still judge the input pixel.
struct Channels {
    float v[3];
};

// Exactly 1 enables a stage; any other value, nonzero ones included, leaves it off.
bool on(int enable) {
    return enable == 1;
}

// Clamp compared as double; a NaN passes unchanged.
float enhance_clamp(float x, double low) {
    if (static_cast<double>(x) < low)
        return static_cast<float>(low);
    if (static_cast<double>(x) > 255.0)
        return 255.0f;
    return x;
}

void enhance_clamp_all(Channels& c, double low) {
    for (float& x : c.v)
        x = enhance_clamp(x, low);
}

bool any_not_positive(const Channels& c) {
    return c.v[0] <= 0.0f || c.v[1] <= 0.0f || c.v[2] <= 0.0f;
}

// (3/442)^(1/4) x^(5/4) built from square roots.
double enhance_root_5_4(double x) {
    double s1 = std::sqrt(((0.5 * x) * (0.5 * x) * 12.0 * x) / 442.0);
    return std::sqrt(s1 * x);
}

// Curve A, power 9/8, or curve B, power 5/4, blended with the value itself.
void enhance_curve(Channels& c, bool nine_eighths, float w, float v) {
    for (float& f : c.v) {
        double x = f;
        double s = enhance_root_5_4(x);
        // The geometric mean of x and the 5/4 curve has power 9/8 and the same crossing point, but
        // bends less: 100 gives about 95.3.
        if (nine_eighths)
            s = std::sqrt(x * s);
        f = static_cast<float>(s * w + v * x);
    }
    // The floor is 1 here, not 0, so a single zero channel leaves as 1 and does not by itself trip
    // the positivity tests of later stages.
    enhance_clamp_all(c, 1.0);
}

void enhance_band(Channels& c, const ExtensionBlock& e, float pair_sum) {
    // One channel at or below zero blackens the whole pixel, even when no band window matches.
    if (any_not_positive(c)) {
        c = Channels{{0.0f, 0.0f, 0.0f}};
    } else {
        const double r0 = c.v[0], g0 = c.v[1], b0 = c.v[2];
        // Each formula below takes the other two channels back out of mix and so recovers its own
        // channel, apart from rounding, before scaling it. For 100, 50, 20 mix is 130, and red is
        // 130 - 50 + 20 = 100.
        const double mix = static_cast<float>((g0 - b0) + r0);
        const double s = pair_sum;
        auto in_window = [s](int enable, int low, int high) {
            return on(enable) && low <= s && s <= high;
        };
        if (in_window(e.band_enable_red, e.band_red_low, e.band_red_high))
            c.v[0] = static_cast<float>(((mix - g0) + b0) * e.band_red_factor);
        if (in_window(e.band_enable_green, e.band_green_low, e.band_green_high))
            c.v[1] = static_cast<float>(((mix - r0) + b0) * e.band_green_factor);
        if (in_window(e.band_enable_blue, e.band_blue_low, e.band_blue_high))
            c.v[2] = static_cast<float>(((g0 - mix) + r0) * e.band_blue_factor);
    }
    enhance_clamp_all(c, 0.0);
}

// Solves each channel so that the pair sum would reach the target.
void enhance_balance(Channels& c, float twice_target) {
    if (any_not_positive(c)) {
        c = Channels{{0.0f, 0.0f, 0.0f}};
    } else {
        const double r = c.v[0], g = c.v[1], b = c.v[2], k = twice_target;
        // Solves rg + gb + rb = k for one channel with the other two at their old values. Since
        // all three are replaced, the new triple need not meet the target: three channels of 100
        // with k = 60000 each become 250. The positivity test above keeps the divisors above zero,
        // and a negative result is clamped to 0.
        c.v[0] = static_cast<float>((k - g * b) / (g + b));
        c.v[1] = static_cast<float>((k - r * b) / (r + b));
        c.v[2] = static_cast<float>((k - r * g) / (r + g));
    }
    enhance_clamp_all(c, 0.0);
}

void enhance_grey(Channels& c, const ExtensionBlock& e, float pair_sum) {
    const double r = c.v[0], g = c.v[1], b = c.v[2];
    const float q1 = static_cast<float>(g * r / 2.0);
    const float q2 = static_cast<float>(g * b / 2.0);
    const float q3 = static_cast<float>(b * r / 2.0);
    auto set_all = [&c](float x) { c = Channels{{x, x, x}}; };
    // Modes 1, 2 and 3 reduce to copying red, green or blue into all channels. When the product
    // they test is zero the pixel keeps its colour, and the test also prevents a division by zero.
    switch (e.grey_mode) {
    case 1:
        if (q1 > 0.0f)
            set_all(static_cast<float>((2.0 * q1) / g));
        break;
    case 2:
        if (q2 > 0.0f)
            set_all(static_cast<float>((2.0 * q2) / b));
        break;
    case 3:
        if (q3 > 0.0f)
            set_all(static_cast<float>((2.0 * q3) / r));
        break;
    case 4:
        if (any_not_positive(c))
            set_all(0.0f);
        else
            set_all(static_cast<float>(static_cast<double>(pair_sum) / e.grey_divisor));
        break;
    default:
        break;
    }
    enhance_clamp_all(c, 0.0);
}

// Curve G, power 5/2: 2^(1/4) / 2040 x^(5/2) built from square roots.
void enhance_curve_g(Channels& c, float w, float v) {
    const double h = static_cast<float>(std::sqrt(2.0));
    for (float& f : c.v) {
        // Values near zero are lifted to 1 before the blend, so with a curve weight of 0 a black
        // channel comes out as 1.
        if (static_cast<double>(f) < 0.1)
            f = 1.0f;
        double x = f;
        double u = std::sqrt(x * (x * x * (x / 255.0)) * 0.015625);
        // u is x squared over 8 sqrt(255), which makes t the 5/2 power: 100 gives about 58.3,
        // while 255 gives about 605 and relies on the clamp below.
        double t = std::sqrt((u * u / 255.0) * (x * h));
        f = static_cast<float>(t * w + v * x);
    }
    enhance_clamp_all(c, 0.0);
}

// Truncation toward zero, low 8 bits; a NaN is written as 0. The clamps
// leave every other value in 0..255.
uint8_t enhance_to_byte(float x) {
    if (std::isnan(x))
        return 0;
    return static_cast<uint8_t>(static_cast<long long>(x) & 0xFF);
}

} // namespace

int enhance_pixel(const CodecCommon* record, const uint8_t in[3], uint8_t out[3]) {
    const ExtensionBlock& e = record->extension;
    Channels c{{static_cast<float>(in[0]), static_cast<float>(in[1]), static_cast<float>(in[2])}};
    // With two zero channels every pairwise product is zero; past this test the pair sum is at
    // least 0.5.
    if ((in[0] == 0) + (in[1] == 0) + (in[2] == 0) >= 2) {
        for (int i = 0; i < 3; ++i)
            out[i] = in[i];
        return 0;
    }

    const double r = c.v[0], g = c.v[1], b = c.v[2];
    const float pair_sum = static_cast<float>((r * g + g * b + r * b) / 2.0);
    const double k = 1.0 / (100.0 * static_cast<double>(e.gain_scale));
    // A setting of 100 with gain_scale 1 gives a gain of 1.0, and a setting of 0 gives 0.5, not 0.
    const float gain[3] = {static_cast<float>(0.5 * (k * e.gain_red + 1.0)),
                           static_cast<float>(0.5 * (k * e.gain_green + 1.0)),
                           static_cast<float>(0.5 * (k * e.gain_blue + 1.0))};
    const double pa = e.curve_a_percent, pb = e.curve_b_percent, pg = e.curve_g_permille;
    const float wa = static_cast<float>(pa / 100.0), va = static_cast<float>((100.0 - pa) / 100.0);
    const float wb = static_cast<float>(pb / 100.0), vb = static_cast<float>((100.0 - pb) / 100.0);
    // This curve's weight is in thousandths, unlike the percentages of the other two: 250 means a
    // quarter curve and three quarters original value.
    const float wg = static_cast<float>(pg / 1000.0);
    const float vg = static_cast<float>((1000.0 - pg) / 1000.0);
    const float twice_target = static_cast<float>(2.0 * e.balance_target);

    if (on(e.curve_a_enable))
        enhance_curve(c, true, wa, va);
    if (on(e.curve_b_enable))
        enhance_curve(c, false, wb, vb);
    if (on(e.gain_enable)) {
        for (int i = 0; i < 3; ++i)
            c.v[i] = static_cast<float>(static_cast<double>(c.v[i]) * gain[i]);
        enhance_clamp_all(c, 0.0);
    }
    if (on(e.band_enable))
        enhance_band(c, e, pair_sum);
    if (on(e.balance_enable))
        enhance_balance(c, twice_target);
    if (on(e.grey_enable))
        enhance_grey(c, e, pair_sum);
    if (on(e.curve_g_enable))
        enhance_curve_g(c, wg, vg);

    // Output is written only after the last use of the input, which lets both be the same triple.
    for (int i = 0; i < 3; ++i)
        out[i] = enhance_to_byte(c.v[i]);
    return 1;
}

} // namespace zendra::jpeg
