// A decompression record for the input-side tests: fatal messages throw
// their code and parameters, warnings and trace messages are collected,
// and the compressed bytes come from memory through a source that can hand
// them out in small pieces and suspend between them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/decompress_api.h"
#include "jpeg/decompress/marker_reader.h"

namespace zendra::jpeg::test {

struct FatalMessage {
    int code;
    std::vector<int> params;
};

struct Message {
    int code;
    std::vector<int> params;
};

struct Messages {
    std::vector<Message> warnings;
    std::vector<Message> traces;
    int count(int code) const {
        return static_cast<int>(std::count_if(warnings.begin(), warnings.end(),
                                              [code](const Message& m) { return m.code == code; }));
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const Message& m : warnings)
            out.push_back(m.code);
        return out;
    }
};

inline std::vector<int> current_params(const CodecCommon* record) {
    const int* p = record->error_manager->message_params.integers;
    return std::vector<int>(p, p + message_param_count);
}

// An in-memory source. The bytes "arrive" `piece` at a time when `suspend`
// is set: a refill with nothing new returns false (the reader suspends) and
// lets the next piece arrive. After the data it inserts EOI markers with
// warning 124, as the file source does.
struct MemorySource {
    SourceManager manager; // first, so `source` points at it
    std::vector<uint8_t> data;
    size_t arrived = 0; // bytes available to hand out
    size_t piece = 1 << 20;
    bool suspend = false;
    int suspensions = 0;
    const uint8_t end_marker[2] = {0xFF, 0xD9};

    static MemorySource* of(DecompressRecord* record) {
        return reinterpret_cast<MemorySource*>(record->source);
    }

    // Where the bytes after the current buffer begin.
    size_t committed_end() const {
        if (manager.next_byte == nullptr)
            return 0;
        if (manager.next_byte >= end_marker && manager.next_byte <= end_marker + 2)
            return data.size();
        return static_cast<size_t>(manager.next_byte - data.data()) + manager.bytes_left;
    }

    static void open(DecompressRecord* record) {
        MemorySource* src = of(record);
        src->manager.next_byte = nullptr;
        src->manager.bytes_left = 0;
        src->arrived = src->suspend ? 0 : src->data.size();
    }

    static bool refill(DecompressRecord* record) {
        MemorySource* src = of(record);
        const size_t start = src->committed_end();
        if (src->suspend && start >= src->arrived && src->arrived < src->data.size()) {
            src->arrived = std::min(src->data.size(), src->arrived + src->piece);
            src->suspensions++;
            return false;
        }
        if (start >= src->data.size()) {
            report_warning(record, message_premature_end);
            src->manager.next_byte = src->end_marker;
            src->manager.bytes_left = 2;
            return true;
        }
        const size_t end = src->suspend ? src->arrived : src->data.size();
        src->manager.next_byte = src->data.data() + start;
        src->manager.bytes_left = static_cast<uint32_t>(end - start);
        return true;
    }

    // Skipping cannot suspend: the skipped bytes are taken as arrived.
    static void skip(DecompressRecord* record, int count) {
        if (count <= 0)
            return;
        MemorySource* src = of(record);
        uint32_t remaining = static_cast<uint32_t>(count);
        while (remaining > src->manager.bytes_left) {
            remaining -= src->manager.bytes_left;
            const size_t start = src->committed_end();
            src->manager.next_byte += src->manager.bytes_left;
            src->manager.bytes_left = 0;
            src->arrived = std::max(src->arrived, std::min(src->data.size(), start + remaining));
            refill(record);
        }
        src->manager.next_byte += remaining;
        src->manager.bytes_left -= remaining;
    }

    static void close(DecompressRecord*) {}

    void install(DecompressRecord* record) {
        manager = SourceManager{};
        manager.open_source = open;
        manager.refill = refill;
        manager.skip_bytes = skip;
        manager.resync_after_restart = resynchronize_at_restart;
        manager.close_source = close;
        record->source = &manager;
    }
};

inline void throw_fatal(CodecCommon* record) {
    throw FatalMessage{record->error_manager->message_code, current_params(record)};
}

inline void collect_report(CodecCommon* record, int level) {
    auto* messages = static_cast<Messages*>(record->user_data);
    Message m{record->error_manager->message_code, current_params(record)};
    if (level < 0)
        messages->warnings.push_back(std::move(m));
    else
        messages->traces.push_back(std::move(m));
}

// Runs `call`, which must raise `code`; returns the message's parameters.
template <class Call> std::vector<int> expect_fatal(int code, Call&& call) {
    try {
        call();
    } catch (const FatalMessage& message) {
        EXPECT_EQ(message.code, code);
        return message.params;
    }
    ADD_FAILURE() << "message " << code << " was not raised";
    return {};
}

// The code of the fatal message `call` raises, or -1.
template <class Call> int fatal_code(Call&& call) {
    try {
        call();
    } catch (const FatalMessage& message) {
        return message.code;
    }
    return -1;
}

class DecoderTest : public ::testing::Test {
  protected:
    ErrorManager errors{};
    Messages messages;
    DecompressRecord record{};
    MemorySource source;

    void SetUp() override {
        init_error_manager(&errors);
        errors.raise_fatal = throw_fatal;
        errors.report = collect_report;
        record.error_manager = &errors;
        record.user_data = &messages;
        create_decompressor(&record, engine_api_version, sizeof(record));
    }
    void TearDown() override { destroy_decompressor(&record); }

    void use_stream(std::vector<uint8_t> bytes, size_t piece = 1 << 20, bool suspend = false) {
        source.data = std::move(bytes);
        source.piece = piece;
        source.suspend = suspend;
        source.install(&record);
    }

    // read_stream_header, repeated while it suspends.
    int read_header(bool image_required = true) {
        for (int tries = 0; tries < 1000000; ++tries) {
            const int result = read_stream_header(&record, image_required);
            if (result != header_suspended)
                return result;
        }
        ADD_FAILURE() << "read_stream_header never completed";
        return header_suspended;
    }

    // Reads markers to the end of the stream without decoding any scan.
    int read_markers() { return record.marker_reader->read_to_next_scan(&record); }
};

} // namespace zendra::jpeg::test
