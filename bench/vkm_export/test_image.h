// The benchmark's 12-megapixel image: the sample photographs tiled over
// kWidth x kHeight, or gradients with texture when they are not there.
#pragma once

#include <string>

inline constexpr int kWidth = 4000;
inline constexpr int kHeight = 3000;

// Writes the image as a 24-bit BMP file.
void WriteTestImage(const std::string& path);
