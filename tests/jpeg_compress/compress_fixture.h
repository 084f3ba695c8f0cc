// Test support for the compressor: an error manager that throws fatal
// messages and records the others, a memory destination that can refuse
// flushes, a record wrapper that compresses a whole image, and a walker that
// splits a stream into its marker segments.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/engine_error.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_api.h"
#include "jpeg/compress/compression_parameters.h"

namespace zendra::jpeg::test {

// Fatal messages throw EngineError; warnings and traces are recorded.
struct RecordingErrors {
    ErrorManager manager; // first, so the record's error_manager points at both
    std::vector<int> warnings;
    std::vector<int> traces;

    RecordingErrors() {
        init_error_manager(&manager);
        manager.raise_fatal = throw_engine_error;
        manager.report = &RecordingErrors::report;
    }

    static void report(CodecCommon* record, int level) {
        auto* self = reinterpret_cast<RecordingErrors*>(record->error_manager);
        (level < 0 ? self->warnings : self->traces).push_back(self->manager.message_code);
    }
    bool traced(int code) const {
        for (int c : traces)
            if (c == code)
                return true;
        return false;
    }
};

// Collects the stream in memory through a small buffer. `refuse` decides,
// per flush, whether the destination cannot take the buffer now.
struct MemoryDestination {
    DestinationManager manager; // first, so `destination` points at both
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> output;
    std::function<bool()> refuse;
    int refusals = 0;
    int closes = 0;

    explicit MemoryDestination(size_t buffer_size = 4096) : buffer(buffer_size) {
        manager.next_byte = nullptr;
        manager.bytes_free = 0;
        manager.open_destination = &MemoryDestination::open;
        manager.flush_full_buffer = &MemoryDestination::flush;
        manager.close_destination = &MemoryDestination::close;
    }
    static MemoryDestination* of(CompressRecord* record) {
        return reinterpret_cast<MemoryDestination*>(record->destination);
    }
    static void open(CompressRecord* record) {
        MemoryDestination* self = of(record);
        self->output.clear();
        self->manager.next_byte = self->buffer.data();
        self->manager.bytes_free = static_cast<uint32_t>(self->buffer.size());
    }
    static bool flush(CompressRecord* record) {
        MemoryDestination* self = of(record);
        if (self->refuse && self->refuse()) {
            ++self->refusals;
            return false;
        }
        self->output.insert(self->output.end(), self->buffer.begin(), self->buffer.end());
        self->manager.next_byte = self->buffer.data();
        self->manager.bytes_free = static_cast<uint32_t>(self->buffer.size());
        return true;
    }
    static void close(CompressRecord* record) {
        MemoryDestination* self = of(record);
        const size_t used = self->buffer.size() - self->manager.bytes_free;
        self->output.insert(self->output.end(), self->buffer.begin(), self->buffer.begin() + used);
        ++self->closes;
    }
};

// A created compressor with defaults for the given input, writing to memory.
class TestCompressor {
  public:
    RecordingErrors errors;
    MemoryDestination destination;
    CompressRecord record{};

    explicit TestCompressor(ColourSpace input = ColourSpace::rgb, int components = 3,
                            size_t buffer_size = 4096)
        : destination(buffer_size) {
        record.error_manager = &errors.manager;
        create_compressor(&record, engine_api_version, sizeof(CompressRecord));
        record.input_colour_space = input;
        record.input_component_count = components;
        set_compression_defaults(&record);
        record.destination = &destination.manager;
    }
    ~TestCompressor() { destroy_compressor(&record); }
    TestCompressor(const TestCompressor&) = delete;
    TestCompressor& operator=(const TestCompressor&) = delete;

    void set_size(uint32_t width, uint32_t height) {
        record.width = width;
        record.height = height;
    }

    // Row pointers into an interleaved image of the record's size.
    std::vector<SampleRow> rows_of(std::vector<uint8_t>& pixels) const {
        std::vector<SampleRow> rows(record.height);
        const size_t stride = size_t{record.width} * record.input_component_count;
        for (uint32_t y = 0; y < record.height; ++y)
            rows[y] = pixels.data() + y * stride;
        return rows;
    }

    // Begins, feeds every row in pieces of `chunk` rows, finishes.
    const std::vector<uint8_t>& compress(std::vector<uint8_t> pixels, uint32_t chunk = 7) {
        begin_compression(&record, true);
        if (before_rows)
            before_rows();
        std::vector<SampleRow> rows = rows_of(pixels);
        while (record.rows_accepted < record.height) {
            const uint32_t left = record.height - record.rows_accepted;
            compress_rows(&record, rows.data() + record.rows_accepted, left < chunk ? left : chunk);
        }
        finish_compression(&record);
        return destination.output;
    }
    std::function<void()> before_rows;
};

// An image of the given size filled by f(x, y, channel).
inline std::vector<uint8_t> make_image(uint32_t width, uint32_t height, int channels,
                                       const std::function<int(uint32_t, uint32_t, int)>& f) {
    std::vector<uint8_t> pixels(size_t{width} * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t{y} * width + x) * channels + c] = static_cast<uint8_t>(f(x, y, c));
    return pixels;
}

// A natural-looking test image: smooth gradients with some texture.
inline std::vector<uint8_t> make_photo(uint32_t width, uint32_t height, int channels) {
    return make_image(width, height, channels, [](uint32_t x, uint32_t y, int c) {
        const uint32_t texture = (x * 7919u + y * 104729u + static_cast<uint32_t>(c) * 31u) % 23u;
        return static_cast<int>((x * (2 + c) + y * (3 - c) + texture * 3) % 256);
    });
}

// One marker segment of a stream; for SOS, `entropy` holds the coded data
// that follows it up to the next marker other than RSTn.
struct Segment {
    int code;
    size_t offset;
    std::vector<uint8_t> data; // the segment's payload after its length
    std::vector<uint8_t> entropy;
};

// Splits a stream into segments; throws on anything malformed, including a
// 0xFF in coded data that is neither stuffed nor a restart marker.
inline std::vector<Segment> walk_markers(const std::vector<uint8_t>& stream) {
    std::vector<Segment> segments;
    size_t p = 0;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error(why + " at offset " + std::to_string(p));
    };
    while (p < stream.size()) {
        if (stream[p] != 0xFF || p + 1 >= stream.size())
            fail("expected a marker");
        Segment segment{stream[p + 1], p, {}, {}};
        p += 2;
        const int code = segment.code;
        const bool standalone = code == 0xD8 || code == 0xD9 || (code >= 0xD0 && code <= 0xD7);
        if (!standalone) {
            if (p + 2 > stream.size())
                fail("truncated length");
            const size_t length = size_t{stream[p]} << 8 | stream[p + 1];
            if (length < 2 || p + length > stream.size())
                fail("bad length");
            segment.data.assign(stream.begin() + static_cast<long>(p + 2),
                                stream.begin() + static_cast<long>(p + length));
            p += length;
        }
        if (code == 0xDA) {
            while (p < stream.size()) {
                if (stream[p] == 0xFF) {
                    if (p + 1 >= stream.size())
                        fail("0xFF at the end");
                    const uint8_t next = stream[p + 1];
                    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                        segment.entropy.push_back(0xFF);
                        segment.entropy.push_back(next);
                        p += 2;
                        continue;
                    }
                    break;
                }
                segment.entropy.push_back(stream[p++]);
            }
        }
        segments.push_back(std::move(segment));
        if (code == 0xD9)
            break;
    }
    if (p != stream.size())
        fail("bytes after EOI");
    return segments;
}

inline std::vector<int> marker_codes(const std::vector<Segment>& segments) {
    std::vector<int> codes;
    for (const Segment& s : segments)
        codes.push_back(s.code);
    return codes;
}

// Runs f and returns the code of the fatal message it raised, or -1.
inline int fatal_code(const std::function<void()>& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e.code();
    }
    return -1;
}

} // namespace zendra::jpeg::test
