// The quality report's PSNR of a weighted luma between two images.
#pragma once

#include <cstdint>

class Form1;

// The luma weights, as single-precision constants.
inline constexpr float kPsnrWeightRed = 0.257f;
inline constexpr float kPsnrWeightGreen = 0.504f;
inline constexpr float kPsnrWeightBlue = 0.098f;

// PSNR in decibels of the luma (g * wG + b * wB) + r * wR of `decoded`
// against `reference`, both 24-bit pixel rows (bytes B, G, R, rows padded
// to 4 bytes) of width x height pixels; 100 for identical images (and for
// an empty one). The form is not used.
float ComputePsnr(const Form1* form, const uint8_t* decoded, const uint8_t* reference, int width,
                  int height, float weight_red, float weight_green, float weight_blue);
