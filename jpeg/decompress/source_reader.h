// A working copy of the source position for the marker segment readers.
//
// Bytes are taken from the copy; when it runs dry the source is refilled,
// and a refill that returns false suspends the reader. The copy reaches the
// source only through `commit`; a suspension puts the last committed
// position back into the source, so a suspended segment is read again from
// there on the next call. (A source that suspends therefore keeps its bytes
// from the last committed position on, even across refills that succeed.)
#pragma once

#include <cstdint>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

class SourceReader {
  public:
    explicit SourceReader(DecompressRecord* record)
        : record_(record), next_(record->source->next_byte), left_(record->source->bytes_left),
          committed_next_(next_), committed_left_(left_) {}

    // Next byte into *value; false = suspended.
    [[nodiscard]] bool byte(int* value) {
        if (left_ == 0 && !refill())
            return false;
        *value = *next_++;
        --left_;
        return true;
    }

    // Big-endian 16-bit value; false = suspended.
    [[nodiscard]] bool two_bytes(int* value) {
        int high, low;
        if (!byte(&high) || !byte(&low))
            return false;
        *value = (high << 8) | low;
        return true;
    }

    // A segment's length field less its own two bytes: the data length,
    // negative for a length field below 2. False = suspended.
    [[nodiscard]] bool data_length(int* remaining) {
        int length;
        if (!two_bytes(&length))
            return false;
        *remaining = length - 2;
        return true;
    }

    // Copies up to `count` bytes that are already buffered; refills first
    // when none are. Returns the bytes copied, 0 = suspended.
    uint32_t copy_some(uint8_t* target, uint32_t count) {
        if (left_ == 0 && !refill())
            return 0;
        uint32_t n = count < left_ ? count : left_;
        for (uint32_t i = 0; i < n; ++i)
            target[i] = next_[i];
        next_ += n;
        left_ -= n;
        return n;
    }

    // Stores the working position back into the source.
    void commit() {
        record_->source->next_byte = committed_next_ = next_;
        record_->source->bytes_left = committed_left_ = left_;
    }

  private:
    bool refill() {
        SourceManager* src = record_->source;
        if (!src->refill(record_)) {
            src->next_byte = committed_next_;
            src->bytes_left = committed_left_;
            return false;
        }
        next_ = src->next_byte;
        left_ = src->bytes_left;
        return true;
    }

    DecompressRecord* record_;
    const uint8_t* next_;
    uint32_t left_;
    const uint8_t* committed_next_;
    uint32_t committed_left_;
};

} // namespace zendra::jpeg
