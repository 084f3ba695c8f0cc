// Hand-made JPEG streams for the input-side tests: marker segments, and
// entropy-coded data written with a bit writer and a Huffman encoder built
// from a table's counts and symbols (the canonical code assignment).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/standard_tables.h"

namespace zendra::jpeg::test {

using Bytes = std::vector<uint8_t>;

// Writes bits most significant first, stuffing a zero after every 0xFF
// byte; `finish` pads the last byte with 1 bits.
class BitWriter {
  public:
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = (current_ << 1) | ((value >> i) & 1);
            if (++filled_ == 8)
                flush_byte();
        }
    }
    Bytes finish() {
        while (filled_ != 0)
            put(1, 1);
        return bytes_;
    }

  private:
    void flush_byte() {
        bytes_.push_back(static_cast<uint8_t>(current_));
        if (current_ == 0xFF)
            bytes_.push_back(0);
        current_ = 0;
        filled_ = 0;
    }
    Bytes bytes_;
    uint32_t current_ = 0;
    int filled_ = 0;
};

// A Huffman table as its DHT segment holds it, with its codes.
struct TestHuffmanTable {
    uint8_t counts[17] = {};
    std::vector<uint8_t> symbols;
    uint32_t code[256] = {};
    int length[256] = {};

    TestHuffmanTable(std::initializer_list<int> counts_1_to_16, std::vector<uint8_t> syms)
        : symbols(std::move(syms)) {
        int l = 1;
        for (int c : counts_1_to_16)
            counts[l++] = static_cast<uint8_t>(c);
        assign_codes();
    }
    explicit TestHuffmanTable(const HuffmanTableSpec& spec)
        : symbols(spec.symbols, spec.symbols + spec.symbol_count) {
        for (int l = 0; l < 17; ++l)
            counts[l] = spec.counts[l];
        assign_codes();
    }

    void put(BitWriter& out, int symbol) const { out.put(code[symbol], length[symbol]); }

  private:
    void assign_codes() {
        uint32_t next = 0;
        size_t p = 0;
        for (int l = 1; l <= 16; ++l) {
            for (int i = 0; i < counts[l] && p < symbols.size(); ++i, ++p) {
                code[symbols[p]] = next++;
                length[symbols[p]] = l;
            }
            next <<= 1;
        }
    }
};

inline const TestHuffmanTable& standard_dc_table() {
    static const TestHuffmanTable table(standard_huffman_specs[huffman_dc_luma]);
    return table;
}
inline const TestHuffmanTable& standard_ac_table() {
    static const TestHuffmanTable table(standard_huffman_specs[huffman_ac_luma]);
    return table;
}

// The size category of a value and its s extra bits.
inline int magnitude_bits(int value) {
    int magnitude = value < 0 ? -value : value;
    int s = 0;
    while (magnitude != 0) {
        ++s;
        magnitude >>= 1;
    }
    return s;
}
inline uint32_t extra_bits(int value, int s) {
    return static_cast<uint32_t>(value < 0 ? value + (1 << s) - 1 : value) & ((1u << s) - 1);
}

// Codes one block (natural order) of a sequential scan.
inline void encode_block(BitWriter& out, const TestHuffmanTable& dc, const TestHuffmanTable& ac,
                         const int* block, int* last_dc) {
    const int difference = block[0] - *last_dc;
    *last_dc = block[0];
    const int s = magnitude_bits(difference);
    dc.put(out, s);
    out.put(extra_bits(difference, s), s);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int value = block[natural_order_table[k]];
        if (value == 0) {
            ++run;
            continue;
        }
        while (run > 15) {
            ac.put(out, 0xF0);
            run -= 16;
        }
        const int size = magnitude_bits(value);
        ac.put(out, (run << 4) | size);
        out.put(extra_bits(value, size), size);
        run = 0;
    }
    if (run > 0)
        ac.put(out, 0x00);
}

struct FrameComponent {
    int id, h, v, quant;
};
struct ScanComponent {
    int id, dc, ac;
};

class StreamBuilder {
  public:
    StreamBuilder& raw(const Bytes& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    StreamBuilder& marker(int code) { return raw({0xFF, static_cast<uint8_t>(code)}); }
    StreamBuilder& soi() { return marker(0xD8); }
    StreamBuilder& eoi() { return marker(0xD9); }
    StreamBuilder& restart(int n) { return marker(0xD0 + n); }

    // A segment whose length field counts itself and `payload`.
    StreamBuilder& segment(int code, const Bytes& payload) {
        marker(code);
        const size_t length = payload.size() + 2;
        raw({static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        return raw(payload);
    }

    // A DQT of 8-bit entries, all equal to `value`.
    StreamBuilder& dqt(int slot, int value = 1) {
        Bytes payload{static_cast<uint8_t>(slot)};
        payload.insert(payload.end(), 64, static_cast<uint8_t>(value));
        return segment(0xDB, payload);
    }

    StreamBuilder& dht(int index, const TestHuffmanTable& table) {
        Bytes payload{static_cast<uint8_t>(index)};
        payload.insert(payload.end(), table.counts + 1, table.counts + 17);
        payload.insert(payload.end(), table.symbols.begin(), table.symbols.end());
        return segment(0xC4, payload);
    }
    // The standard luminance tables as DC slot 0 and AC slot 0.
    StreamBuilder& standard_dht() {
        return dht(0x00, standard_dc_table()).dht(0x10, standard_ac_table());
    }

    StreamBuilder& sof(int code, int width, int height, const std::vector<FrameComponent>& comps,
                       int precision = 8) {
        Bytes payload{static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8),
                      static_cast<uint8_t>(height),    static_cast<uint8_t>(width >> 8),
                      static_cast<uint8_t>(width),     static_cast<uint8_t>(comps.size())};
        for (const FrameComponent& c : comps)
            payload.insert(payload.end(),
                           {static_cast<uint8_t>(c.id), static_cast<uint8_t>((c.h << 4) | c.v),
                            static_cast<uint8_t>(c.quant)});
        return segment(code, payload);
    }

    StreamBuilder& sos(const std::vector<ScanComponent>& comps, int ss = 0, int se = 63, int ah = 0,
                       int al = 0) {
        Bytes payload{static_cast<uint8_t>(comps.size())};
        for (const ScanComponent& c : comps)
            payload.insert(payload.end(),
                           {static_cast<uint8_t>(c.id), static_cast<uint8_t>((c.dc << 4) | c.ac)});
        payload.insert(payload.end(), {static_cast<uint8_t>(ss), static_cast<uint8_t>(se),
                                       static_cast<uint8_t>((ah << 4) | al)});
        return segment(0xDA, payload);
    }

    StreamBuilder& dri(int interval) {
        return segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
    }

    // SOI, a DQT for slot 0, the standard tables and a baseline greyscale
    // frame with its scan header.
    StreamBuilder& grey_baseline_header(int width, int height) {
        return soi()
            .dqt(0)
            .standard_dht()
            .sof(0xC0, width, height, {{1, 1, 1, 0}})
            .sos({{1, 0, 0}});
    }

    Bytes bytes;
};

} // namespace zendra::jpeg::test
