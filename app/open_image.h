// Opening an image file: the readers and the choice among them.
#pragma once

#include "platform/wclass/string.h"

class Form1;

// Makes `path` the form's `current_path`, opens it with the reader that its
// lower-cased extension (with its dot) selects, and writes the file's size
// into the status bar. The caller has set `decode_temp_path`. True when the
// image is shown, or when the extension has no reader (then only the size
// is shown); false, with nothing changed on screen, when the file's reader
// could not show it, or after an "Error" box when the path names something
// other than a regular file (never opened).
bool OpenImageFile(Form1* form, const WFilePath& path);

// Decode a VKL or VKN file and make it the shown image. False, with
// nothing changed, when it cannot be shown.
bool ReadVkl(Form1* form, const char* path);
bool ReadVkn(Form1* form, const char* path);
