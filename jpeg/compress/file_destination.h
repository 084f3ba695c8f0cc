// A destination that writes the compressed stream to a file stream the
// caller opened, through a 4096-byte buffer.
#pragma once

#include <cstdio>

#include "../common/compress_record.h"

namespace zendra::jpeg {

inline constexpr int file_destination_buffer_size = 4096;

struct FileDestination {
    DestinationManager manager; // first, so `destination` points at it
    std::FILE* file;            // the caller's; never opened, closed or moved here
    uint8_t* buffer;            // image pool, from open_destination on
};

// Installs a FileDestination on `file` as the record's destination. A file
// destination already installed is reused; a destination of another kind is
// replaced. Checks no state.
void use_file_destination(CompressRecord* record, std::FILE* file);

} // namespace zendra::jpeg
