// Texts of the application's engine messages 1000 to 1043.
#include "app/image/image_messages.h"

namespace zendra {

namespace {

// Fills the codes without a message, so that each slot of the table points to readable text and a
// lookup of a reserved code does not meet a null pointer.
constexpr const char* kReserved = "Unexpected image file message";

} // namespace

// Position alone ties a text to its code: the entry is the code minus 1000, so kBmpTooManyColours
// (1039) is entry 39 of 44. A dropped line would shift the later texts and leave a null at the
// end. The placeholders bind the callers too: 1012 takes two unsigned numbers and 1013 two signed
// ones, so a reworded text must keep their kinds and order.
const char* const kImageMessageTable[kImageMessageCount] = {
    /* 1000 */ kReserved,
    /* 1001 */ "Unsupported BMP colour map: more than 256 colours",
    /* 1002 */ "Unsupported BMP file: %d bits per pixel (only 8 and 24 are read)",
    /* 1003 */ "Invalid BMP file: bad header size, pixel data offset or image size",
    /* 1004 */ "Invalid BMP file: %d colour planes",
    /* 1005 */ "BMP output needs greyscale or RGB colour",
    /* 1006 */ "Unsupported BMP file: compressed pixel data",
    /* 1007 */ "Not a BMP file: it does not start with \"BM\"",
    /* 1008 */ "%ux%u 24-bit BMP image",
    /* 1009 */ "%ux%u 8-bit colour-mapped BMP image",
    /* 1010 */ "%ux%u 24-bit OS/2 BMP image",
    /* 1011 */ "%ux%u 8-bit colour-mapped OS/2 BMP image",
    /* 1012 */ "Image too large for a BMP file: %ux%u",
    /* 1013 */ "Image too large: it needs %d MB, more than the memory limit of %d MB",
    /* 1014 */ kReserved,
    /* 1015 */ kReserved,
    /* 1016 */ kReserved,
    /* 1017 */ kReserved,
    /* 1018 */ kReserved,
    /* 1019 */ kReserved,
    /* 1020 */ kReserved,
    /* 1021 */ kReserved,
    /* 1022 */ kReserved,
    /* 1023 */ kReserved,
    /* 1024 */ kReserved,
    /* 1025 */ kReserved,
    /* 1026 */ kReserved,
    /* 1027 */ kReserved,
    /* 1028 */ kReserved,
    /* 1029 */ kReserved,
    /* 1030 */ kReserved,
    /* 1031 */ kReserved,
    /* 1032 */ kReserved,
    /* 1033 */ kReserved,
    /* 1034 */ kReserved,
    /* 1035 */ kReserved,
    /* 1036 */ kReserved,
    /* 1037 */ kReserved,
    /* 1038 */ kReserved,
    /* 1039 */ "Too many colours for a BMP colour map: %d",
    /* 1040 */ kReserved,
    /* 1041 */ kReserved,
    /* 1042 */ kReserved,
    /* 1043 */ kReserved,
};

void InstallImageMessages(jpeg::ErrorManager* manager) {
    // Only a pointer is stored; the table has static storage and so outlives the manager.
    manager->addon_table = kImageMessageTable;
    // Both bounds are inclusive and must match the ends of the table.
    manager->first_addon_code = kFirstImageMessage;
    manager->last_addon_code = kLastImageMessage;
}

} // namespace zendra
