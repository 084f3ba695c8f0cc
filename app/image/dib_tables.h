// The built-in colour tables of the bitmap helpers.
#pragma once

#include "platform/gdi/gdi.h"

// Entry i of the 3-3-2 palette: red 32 * (i mod 8), green 32 * ((i div 8)
// mod 8), blue 64 * (i div 64).
constexpr RGBQUAD Rgb332Entry(int i) {
    return RGBQUAD{BYTE(64 * (i / 64)), BYTE(32 * ((i / 8) % 8)), BYTE(32 * (i % 8)), 0};
}

// The 16 colours of a 4-bit section, as (blue, green, red) triples.
inline constexpr BYTE kSixteenColors[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
