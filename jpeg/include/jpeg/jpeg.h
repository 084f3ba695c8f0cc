// The engine's public face: everything a caller outside the engine may use.
//
//   - the master records (CompressRecord, DecompressRecord) with their
//     ExtensionBlock, and the memory manager they carry;
//   - the error manager, its installable operations, the throwing fatal path
//     (EngineError) and the message codes;
//   - the calls that check the record's state: create and destroy, the
//     parameter setters, the file source and destination, marker saving and
//     handlers, start, rows and finish, raw and buffered-image calls, and
//     the row buffers a caller hands to the raw call;
//   - the marker codes.
//
// The engine's own modules and their records stay behind it. This header
// and the engine headers it pulls in include one another by relative paths,
// so a target that links zendra_jpeg needs no other include directory.
#pragma once

#include <cstdint>

#include "../../common/compress_record.h"
#include "../../common/decompress_record.h"
#include "../../common/engine_error.h"
#include "../../common/engine_messages.h"
#include "../../common/error_manager.h"
#include "../../common/marker_codes.h"
#include "../../common/memory_manager.h"
#include "../../compress/compress_api.h"
#include "../../compress/compression_parameters.h"
#include "../../compress/file_destination.h"
#include "../../decompress/decompress_api.h"
#include "../../decompress/file_source.h"
#include "../../decompress/raw_row_buffers.h"

namespace zendra::jpeg {

// Releases the image pool and nulls every pointer into it; the compressor
// returns to state 100, the decompressor to 200. Nothing happens when there
// is no memory manager.
void abort_codec(CodecCommon* record);

// Frees both pools and the manager, nulls every pointer into them and sets
// state 0. Harmless on a record already destroyed.
void destroy_codec(CodecCommon* record);

// Keeps up to `length_limit` bytes of each COM (0xFE) or APPn (0xE0..0xEF)
// marker in `saved_markers`; a limit of 0 stops saving. Any other code:
// message_unsupported_marker.
void set_marker_saving(DecompressRecord* record, int marker_code, uint32_t length_limit);

// Installs the caller's handler for COM or an APPn marker; any other code:
// message_unsupported_marker.
void install_marker_handler(DecompressRecord* record, int marker_code, MarkerHandler handler);

// Recovery when the marker found at a restart point is not RST<expected>;
// the file source installs it as its resync_after_restart, and a caller's
// own source may do the same.
bool resynchronize_at_restart(DecompressRecord* record, int expected_restart);

// Output size, scaled DCT block size and sample size of every component,
// output component counts (state 202, else message_bad_state).
void compute_output_dimensions(DecompressRecord* record);

// Adopts the caller's new colour map between buffered output passes
// (state 207).
void install_new_colourmap(DecompressRecord* record);

} // namespace zendra::jpeg
