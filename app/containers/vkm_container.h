// The VKM container: a JPEG stream of the engine with the fixed settings of
// vkm_settings.h, an APP9 "MXLQ" marker holding the per-table gains
// (mxlq_marker.h), and 'D' in place of the 0xFF of its first marker.
//
// EncodeVkm and DecodeVkm own the engine record and its error manager for
// the length of one call. A fatal engine message (a damaged file, a BMP the
// reader refuses, a full disk) does not end the program: the call is ended,
// the record destroyed, both files closed, the partial output deleted, and
// an "Error" box shows the engine's message. Warnings go to the standard
// error stream as the engine reports them.
#pragma once

#include "jpeg/jpeg.h"

class Form1;

// Compresses the 24-bit BMP file at bmp_path into a VKM file at out_path.
// False when a file cannot be opened (silently) or after an "Error" box;
// out_path is then deleted. The export flows hand it a pending file that
// they rename over the target once it is complete (app/pending_file.h).
[[nodiscard]] bool EncodeVkm(Form1* form, const char* bmp_path, const char* out_path);

// Decodes the VKM file at vkm_path into a BMP file at bmp_path, with the
// progress words "Processing..." and "Closing..." in status-bar part 1 and
// the part emptied at the end. False when a file cannot be opened
// (silently) or after an "Error" box; bmp_path is then deleted. The form
// is used for its status bar and as the owner of the box; it may be null.
[[nodiscard]] bool DecodeVkm(Form1* form, const char* vkm_path, const char* bmp_path);

// The settings onto a compression record; pass 0 before the BMP headers
// are read, pass 1 after the stream colour space is chosen. False when the
// sampling-factor text does not parse (pass 1 only).
[[nodiscard]] bool ApplyVkmOptions(Form1* form, zendra::jpeg::CompressRecord* record, int pass);

// Output at scale 8/8 with the floating-point inverse DCT.
void ApplyVkmDecodeOptions(Form1* form, zendra::jpeg::DecompressRecord* record);

// Marker handler for COM and APP12: reads the segment's length and skips
// its payload byte by byte (a length below 2 skips nothing). A source that
// cannot refill raises message_suspension_not_allowed.
bool ConsumeTextMarker(zendra::jpeg::DecompressRecord* record);
