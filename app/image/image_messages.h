// The application's own engine messages, codes 1000 to 1043: the texts the
// BMP row reader and writer raise through the record's error manager. The
// VKM container installs the table on every error manager it creates, right
// after init_error_manager.
#pragma once

#include "jpeg/jpeg.h"

namespace zendra {

inline constexpr int kFirstImageMessage = 1000;
inline constexpr int kLastImageMessage = 1043;
inline constexpr int kImageMessageCount = kLastImageMessage - kFirstImageMessage + 1;

// The codes in use; the others are reserved.
enum ImageMessage : int {
    kBmpBadColourMap = 1001,     // more than 256 colours
    kBmpBadDepth = 1002,         // bits per pixel
    kBmpBadHeader = 1003,        // header size, data offset or image size
    kBmpBadPlanes = 1004,        // planes other than 1
    kBmpBadOutputColours = 1005, // output neither greyscale nor RGB
    kBmpCompressed = 1006,       // compression other than 0
    kBmpNotBmp = 1007,           // no "BM" at the start
    kBmpTrace24Bit = 1008,       // trace level 1: width, height
    kBmpTrace8Bit = 1009,        // trace level 1: width, height
    kBmpTraceOs2_24Bit = 1010,   // trace level 1: width, height
    kBmpTraceOs2_8Bit = 1011,    // trace level 1: width, height
    kBmpTooLargeToWrite = 1012,  // width, height: the header fields cannot hold them
    kOverMemoryBudget = 1013,    // megabytes asked for, megabytes allowed
    kBmpTooManyColours = 1039,   // the number of colours
};

extern const char* const kImageMessageTable[kImageMessageCount];

// Hangs the table on `manager` as its add-on table.
void InstallImageMessages(jpeg::ErrorManager* manager);

} // namespace zendra
