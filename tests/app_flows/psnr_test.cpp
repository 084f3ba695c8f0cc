// The PSNR of the quality report against values computed here
// independently, with the padding of 24-bit rows.
#include <gtest/gtest.h>

#include <cmath>

#include "app/psnr.h"
#include "tests/containers/test_bitmap.h"

namespace zendra::test {
namespace {

// Takes both sizes from the decoded image, so the two must have equal dimensions. The weights go
// in as red, green, blue although the pixel bytes lie blue first.
float Psnr(const Bitmap& decoded, const Bitmap& reference) {
    return ComputePsnr(nullptr, decoded.pixels.data(), reference.pixels.data(), decoded.width,
                       decoded.height, kPsnrWeightRed, kPsnrWeightGreen, kPsnrWeightBlue);
}

// The same measure written out plainly, pixel by pixel in image order.
double ReferencePsnr(const Bitmap& a, const Bitmap& b) {
    // These are the single-precision weights widened to double, digit for digit. Plain 0.257 here
    // would give slightly different sums from the measured code.
    const double wr = 0.25699999928474426, wg = 0.5040000081062317, wb = 0.09799999743700027;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.Pixel(x, y);
            const uint8_t* q = b.Pixel(x, y);
            const double d =
                (p[1] * wg + p[0] * wb + p[2] * wr) - (q[1] * wg + q[0] * wb + q[2] * wr);
            sum += d * d;
        }
    // Equal images make the mean square zero and the result infinite, so this helper suits only
    // pairs that differ.
    return 10.0 * std::log10(255.0 * 255.0 / (sum / (a.width * a.height)));
}

TEST(Psnr, WeightsAreTheSinglePrecisionConstants) {
    EXPECT_EQ(static_cast<double>(kPsnrWeightRed), 0.25699999928474426);
    EXPECT_EQ(static_cast<double>(kPsnrWeightGreen), 0.5040000081062317);
    EXPECT_EQ(static_cast<double>(kPsnrWeightBlue), 0.09799999743700027);
}

// Row padding at these widths is 1, 2, 3, 0, 1 and 3 bytes, so every possible amount occurs.
TEST(Psnr, IdenticalImagesGiveOneHundredWhateverThePaddingHolds) {
    for (int width : {1, 2, 3, 4, 5, 7}) {
        Bitmap a = RandomBitmap(width, 3, 1);
        Bitmap b = a;
        // Padding bytes differ between the two, and must not count.
        for (size_t i = 0; i < b.pixels.size(); ++i)
            if (i % BgrStride(width) >= 3 * static_cast<size_t>(width))
                b.pixels[i] = static_cast<uint8_t>(i);
        // With no error the formula has no finite value; 100 is the fixed result reported instead,
        // hence the exact comparison.
        EXPECT_EQ(Psnr(a, b), 100.0f) << width;
    }
}

// A green difference of 2 everywhere: rmse 2 * wG exactly.
TEST(Psnr, AUniformGreenDifferenceGivesTheClosedForm) {
    for (int width : {3, 4}) {
        Bitmap a(width, 2);
        Bitmap b(width, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) {
                a.Set(x, y, 10, 100, 30);
                b.Set(x, y, 10, 102, 30);
            }
        // Each pixel is off by 2 * 0.504 = 1.008, so the root mean square is 1.008 too, and 20 *
        // log10(255 / 1.008) is about 48.06.
        const double expected = 20.0 * std::log10(255.0 / (2 * 0.5040000081062317));
        EXPECT_FLOAT_EQ(Psnr(a, b), static_cast<float>(expected)) << width;
    }
}

TEST(Psnr, MatchesAnIndependentComputationOnNoise) {
    for (int width : {3, 4, 5, 64, 333}) {
        const Bitmap a = RandomBitmap(width, 17, 2);
        const Bitmap b = RandomBitmap(width, 17, 3);
        EXPECT_NEAR(Psnr(a, b), ReferencePsnr(a, b), 1e-4) << width;
    }
}

TEST(Psnr, ANoisyCopyAgreesWithTheIndependentValue) {
    const Bitmap a = StructuredBitmap(101, 33);
    Bitmap b = a;
    // One channel of every third pixel changes by one level, the channel going by the row. The
    // result is near 62.4, well inside the bounds below.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; x += 3)
            b.Pixel(x, y)[y % 3] ^= 1;
    const float psnr = Psnr(a, b);
    EXPECT_NEAR(psnr, ReferencePsnr(a, b), 1e-4);
    EXPECT_GT(psnr, 40.0f);
    EXPECT_LT(psnr, 100.0f);
}

// Rows equal to the reference add exactly nothing: the result is the same
// float as summing every pixel of the image in order.
TEST(Psnr, RowsEqualToTheReferenceLeaveTheSumExactlyAsItWas) {
    const Bitmap a = RandomBitmap(37, 9, 4);
    Bitmap b = a;
    // x + y lies between 2 and 42, so the XOR changes the byte in every pixel of these rows. Rows
    // 5 and 6 are neighbours and row 2 stands alone, with equal rows before, between and after.
    for (int x = 0; x < b.width; ++x)
        for (int y : {2, 5, 6})
            b.Pixel(x, y)[x % 3] ^= static_cast<uint8_t>(x + y);
    const double wr = kPsnrWeightRed, wg = kPsnrWeightGreen, wb = kPsnrWeightBlue;
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = b.Pixel(x, y);
            const uint8_t* q = a.Pixel(x, y);
            // Green, blue, then red: floating-point sums depend on their order, and the final
            // comparison allows no tolerance.
            const double yd = (p[1] * wg + p[0] * wb) + p[2] * wr;
            const double yr = (q[1] * wg + q[0] * wb) + q[2] * wr;
            sum += (yd - yr) * (yd - yr);
        }
    const double rmse = std::sqrt(sum / (37.0 * 9.0));
    // Natural logarithms are divided here because log10 may round differently in the last bit.
    EXPECT_EQ(Psnr(b, a), static_cast<float>(20.0 * std::log(255.0 / rmse) / std::log(10.0)));
}

} // namespace
} // namespace zendra::test
