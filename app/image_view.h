// The image view: every way of getting an image on screen ends here.
#pragma once

class Form1;

// Makes the image of the BMP file at `bmp_path` the shown and the reference
// image, resets both scroll bars, names `source_path` and the size in the
// caption and draws the view. `load_bitmap` must hold the same image, so
// its size is the image's size.
void ShowImage(Form1* form, const char* source_path, const char* bmp_path);
