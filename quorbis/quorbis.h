// Quorbis: lossless compression of one memory buffer with LZMA2, built as a
// shared library that the program loads by name. Both exports take the
// source, its length, the destination, its capacity and a pointer that
// receives the number of bytes written; they return 0 on success and a
// non-zero QuorbisStatus otherwise. The destination is never written past
// its capacity. Source and destination must not overlap.
//
// Encode's output always fits trunc(1.05 * length + 16) bytes. Decode
// succeeds only when it restored exactly the bytes given to Encode.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define QUORBIS_EXPORT __attribute__((visibility("default")))

enum QuorbisStatus {
    QUORBIS_OK = 0,
    QUORBIS_BAD_ARGUMENT = 1, // null pointer or negative length
    QUORBIS_NO_ROOM = 2,      // the output does not fit the capacity
    QUORBIS_BAD_DATA = 3,     // the compressed bytes are damaged or not ours
    QUORBIS_NO_MEMORY = 4,
    QUORBIS_INTERNAL = 5, // a fault of the library itself
};

QUORBIS_EXPORT int Encode(const unsigned char* source, int source_length,
                          unsigned char* destination, int capacity, int* output_length);
QUORBIS_EXPORT int Decode(const unsigned char* source, int source_length,
                          unsigned char* destination, int capacity, int* output_length);

// The type of both exports, for callers that look them up by name.
typedef int (*QuorbisFunction)(const unsigned char* source, int source_length,
                               unsigned char* destination, int capacity, int* output_length);

#ifdef __cplusplus
}
#endif
