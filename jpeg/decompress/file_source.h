// A source that reads the compressed stream from a file stream the caller
// opened ("rb"), through a 4096-byte buffer.
#pragma once

#include <cstdio>

#include "../common/decompress_record.h"

namespace zendra::jpeg {

inline constexpr int file_source_buffer_size = 4096;

struct FileSource {
    SourceManager manager; // first, so `source` points at it
    std::FILE* file;       // the caller's; closed by the caller
    uint8_t* buffer;       // permanent pool
    bool at_start;         // nothing read since open_source
};

// Installs a FileSource on `file` as the record's source. A file source
// already installed is reused with its buffer; a source of another kind is
// replaced. Reads nothing and checks no state.
void use_file_source(DecompressRecord* record, std::FILE* file);

} // namespace zendra::jpeg
