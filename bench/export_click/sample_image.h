// The benchmark's image, kept apart from the GDI headers.
#pragma once

#include <string>

// Writes a width x height 24-bit BMP file of the two sample photographs
// tiled side by side (from ZENDRA_IMAGE_DIR, else the shared sample folder),
// or of a synthetic photograph-like image when they are missing. Returns a
// description of what it wrote, empty when the file cannot be written.
std::string WriteSampleBmp(const std::string& path, int width, int height);
