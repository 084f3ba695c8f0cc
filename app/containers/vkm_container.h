// The VKM container: a 24-bit BMP file compressed into a VKM file, and a VKM
// file decoded into a BMP file. Both run on the user-interface thread inside
// the calling handler.
#pragma once

class Form1;

// Compresses the 24-bit BMP file at `bmp_path` into the VKM file at
// `out_path`; true when the file was written.
[[nodiscard]] bool EncodeVkm(Form1* form, const char* bmp_path, const char* out_path);

// Decodes the VKM file at `vkm_path` into a 24-bit BMP file at `bmp_path`;
// true when the file was written. The form is used for its status bar.
[[nodiscard]] bool DecodeVkm(Form1* form, const char* vkm_path, const char* bmp_path);
