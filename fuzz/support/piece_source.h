// A decompressor source over bytes in memory, as the fuzz targets feed the
// engine: `piece` bytes arrive per refill, suspending once before each piece
// (a piece of 0 hands out all the data at once and never suspends); after
// the data an end-of-image marker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/jpeg.h"

namespace zendra::fuzz {

using jpeg::DecompressRecord;
using jpeg::SourceManager;

struct PieceSource {
    SourceManager manager; // first, so `source` points at it
    const uint8_t* data;
    size_t size;
    size_t arrived;
    size_t piece;
    const uint8_t end_marker[2] = {0xFF, 0xD9};

    // Sets the source up over `bytes`; the record's `source` is then
    // &manager.
    void Install(const uint8_t* bytes, size_t count, size_t piece_size) {
        data = bytes;
        size = count;
        piece = piece_size == 0 ? count + 1 : piece_size;
        arrived = piece_size == 0 ? count : 0;
        manager.open_source = open;
        manager.refill = refill;
        manager.skip_bytes = skip;
        manager.resync_after_restart = jpeg::resynchronize_at_restart;
        manager.close_source = close;
    }

    static PieceSource* of(DecompressRecord* record) {
        return reinterpret_cast<PieceSource*>(record->source);
    }
    size_t next_offset() const {
        if (manager.next_byte == nullptr)
            return 0;
        if (manager.next_byte >= end_marker && manager.next_byte <= end_marker + 2)
            return size;
        return static_cast<size_t>(manager.next_byte - data) + manager.bytes_left;
    }
    static void open(DecompressRecord*) {}
    static bool refill(DecompressRecord* record) {
        PieceSource* src = of(record);
        const size_t start = src->next_offset();
        if (start >= src->arrived && src->arrived < src->size) {
            src->arrived =
                src->size - src->arrived < src->piece ? src->size : src->arrived + src->piece;
            return false;
        }
        if (start >= src->size) {
            src->manager.next_byte = src->end_marker;
            src->manager.bytes_left = 2;
            return true;
        }
        src->manager.next_byte = src->data + start;
        src->manager.bytes_left = static_cast<uint32_t>(src->arrived - start);
        return true;
    }
    static void skip(DecompressRecord* record, int count) {
        PieceSource* src = of(record);
        while (count > 0) {
            if (src->manager.bytes_left == 0) {
                src->arrived = src->size; // skipping cannot suspend
                refill(record);
            }
            const uint32_t n = static_cast<uint32_t>(count) < src->manager.bytes_left
                                   ? static_cast<uint32_t>(count)
                                   : src->manager.bytes_left;
            src->manager.next_byte += n;
            src->manager.bytes_left -= n;
            count -= static_cast<int>(n);
        }
    }
    static void close(DecompressRecord*) {}
};

} // namespace zendra::fuzz
