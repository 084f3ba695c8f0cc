// The main form's VKL and VKN readers and writers: the files, the Quorbis
// library (loaded by name at each call and freed at its end), the bitmaps
// and the boxes around the codecs of vkl_codec.h and vkn_codec.h.
#pragma once

#include "platform/wclass/string.h"

class Form1;

// Writes the form's shown image as a VKL file. Every failure is silent and
// writes nothing whole; the result says why, for a caller that tells the
// user (empty when the file was written).
WString WriteVkl(Form1* form, const char* path);

// Writes the form's shown image as a VKN file, through the scratch copy
// "DST_Dump.bmp" in the scratch directory (deleted again in every case). A
// failure shows an "Error" box: "DLL not found", "DLL init failed",
// "Compress failed" or "File open failed"; the failures without a box (no
// scratch copy, a write cut short) are returned as the reason, as WriteVkl
// does.
WString WriteVkn(Form1* form, const char* path);

// Reads a VKL file up to the point of showing it: the image is written as
// "org.bmp" in the scratch directory and loaded into `load_bitmap`, and
// `decode_temp_path` names it, which is what ShowImage needs; true when
// that was done. The form's `current_path` is the caller's. A file that is
// refused or fails to decode changes nothing and shows nothing.
[[nodiscard]] bool DecodeVklForShowing(Form1* form, const char* path);

// The same for VKN files; a failing Decode shows "File creation failed".
[[nodiscard]] bool DecodeVknForShowing(Form1* form, const char* path);
