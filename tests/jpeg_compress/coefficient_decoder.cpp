// Reference decoder of the tests (see the header). Written from the stream
// syntax alone, independent of the encoders it checks.
#include "tests/jpeg_compress/coefficient_decoder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zendra::jpeg::test {
namespace {

// Decodes a whole Huffman-coded JPEG stream into quantised coefficients, stored per component in
// natural order; this table maps a zig-zag position to that order. Decoder::run walks the markers:
// table and frame segments fill the decoder's state, and each scan sends a BitReader through its
// blocks, adding to the same coefficient arrays. Tables and frame header must therefore precede
// the scans that use them. Predictors and the end-of-band run last for one scan at most and are
// cleared at a restart. Broken syntax throws through fail, so a result means that the stream was
// read to its last byte.
constexpr int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Because this never returns, decode_symbol can end in a call to it without a return value.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("decoder: " + why);
}

// Canonical decoding table: for each length, the first code, its count and
// where its symbols start.
struct DecodeTable {
    // Tells a slot that no DHT has filled from a real table, so its use is reported and not
    // decoded as garbage.
    bool defined = false;
    // The arrays have 17 entries so that a code length of 1 to 16 is the index; entry 0 is unused.
    int first_code[17] = {};
    int count[17] = {};
    int first_index[17] = {};
    uint8_t symbols[256] = {};
};

DecodeTable make_table(const uint8_t* counts, const uint8_t* symbols) {
    DecodeTable t;
    t.defined = true;
    int code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        t.first_code[length] = code;
        t.count[length] = counts[length - 1];
        t.first_index[length] = index;
        // With counts 0, 2, 1 the two codes of length 2 are 00 and 01, and length 3 starts at (0 +
        // 2) << 1 = 4, binary 100, with symbol index 2.
        code = (code + counts[length - 1]) << 1;
        index += counts[length - 1];
    }
    // Must come before the copy, which would otherwise run past the 256 symbols.
    if (index > 256)
        fail("DHT with more than 256 symbols");
    for (int i = 0; i < index; ++i)
        t.symbols[i] = symbols[i];
    return t;
}

class BitReader {
  public:
    BitReader(const std::vector<uint8_t>& data, size_t start) : data_(data), pos_(start) {}

    // Takes bits from the highest down and loads a byte only when the last one is used up, so a
    // marker after a finished byte is not touched.
    int bit() {
        if (bits_left_ == 0) {
            if (pos_ >= data_.size())
                fail("entropy data ran out");
            current_ = data_[pos_++];
            // Within entropy data a 0xFF is always followed by a 0x00 that carries no bits and is
            // skipped; any other follower is a marker the scan should not have reached.
            if (current_ == 0xFF) {
                if (pos_ >= data_.size() || data_[pos_] != 0x00)
                    fail("marker inside a scan");
                ++pos_;
            }
            bits_left_ = 8;
        }
        --bits_left_;
        return (current_ >> bits_left_) & 1;
    }
    // For n = 0 this reads nothing and gives 0, which callers use for size 0 and for runs without
    // extra bits.
    int bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit();
        return v;
    }
    // The fill bits of the last byte must all be 1.
    void align() {
        while (bits_left_ > 0)
            if (bit() != 1)
                fail("fill bits not 1");
    }
    // The marker is compared in the raw bytes, because bit() would reject it. That needs align
    // first, so that pos_ is at a byte boundary with no bits pending.
    void restart(int expected) {
        align();
        if (pos_ + 1 >= data_.size() || data_[pos_] != 0xFF || data_[pos_ + 1] != 0xD0 + expected)
            fail("missing RST" + std::to_string(expected));
        pos_ += 2;
    }
    // Tells where the entropy data ends only after align, since pos_ already lies past a partly
    // read byte.
    size_t position() const { return pos_; }

  private:
    const std::vector<uint8_t>& data_;
    size_t pos_;
    int current_ = 0;
    int bits_left_ = 0;
};

int decode_symbol(BitReader& in, const DecodeTable& t) {
    if (!t.defined)
        fail("undefined Huffman table");
    int code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = (code << 1) | in.bit();
        // The difference cannot be negative: a code not matched at the previous length was at
        // least first_code + count there, and doubling that gives this length's first code. One
        // comparison is therefore enough.
        if (code - t.first_code[length] < t.count[length])
            return t.symbols[t.first_index[length] + code - t.first_code[length]];
    }
    fail("bad Huffman code");
}

// The value of `size` raw bits in the coding's ones' complement form.
int extend(int bits, int size) {
    // Size 0 has no bits, and the shift by size - 1 below would be undefined for it.
    if (size == 0)
        return 0;
    // For size 3, raw 5 has its top bit set and stays 5, while raw 2 is below 4 and becomes 2 - 8
    // + 1 = -5.
    return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
}

// Points into the decoder's own tables and component list, so it is valid only while that list
// does not grow, as during a scan.
struct ScanComponent {
    DecodedComponent* component;
    const DecodeTable* dc;
    const DecodeTable* ac;
    // Sum of the DC differences before the shift by al_, so it is not the stored coefficient when
    // al_ is above 0.
    int predictor = 0;
};

class Decoder {
  public:
    explicit Decoder(const std::vector<uint8_t>& stream) : s_(stream) {}

    DecodedStream run() {
        if (s_.size() < 2 || s_[0] != 0xFF || s_[1] != 0xD8)
            fail("no SOI");
        size_t p = 2;
        for (;;) {
            if (p + 1 >= s_.size() || s_[p] != 0xFF)
                fail("expected a marker");
            const int code = s_[p + 1];
            p += 2;
            if (code == 0xD9)
                break;
            // The length counts its own two bytes, so the payload is length - 2 and the segment
            // ends at p + length.
            const size_t length = size_t{s_[p]} << 8 | s_[p + 1];
            const size_t end = p + length;
            if (length < 2 || end > s_.size())
                fail("bad segment length");
            const uint8_t* d = s_.data() + p + 2;
            switch (code) {
            case 0xDB:
                read_dqt(d, length - 2);
                break;
            case 0xC4:
                read_dht(d, length - 2);
                break;
            case 0xC0:
            case 0xC1:
            case 0xC2:
                read_sof(code, d);
                break;
            case 0xDD:
                // Counted in MCUs; 0 means that no restart markers are expected.
                restart_interval_ = d[0] << 8 | d[1];
                break;
            case 0xDA:
                // The scan returns the position after its entropy data. The continue is needed
                // because p = end would jump back to where that data starts.
                p = read_scan(d, end);
                continue;
            default:
                // Application segments are skipped; every other code not handled above is refused,
                // comments included.
                if (code < 0xE0 || code > 0xEF)
                    fail("unexpected marker " + std::to_string(code));
            }
            p = end;
        }
        if (p != s_.size())
            fail("bytes after EOI");
        return out_;
    }

  private:
    const std::vector<uint8_t>& s_;
    DecodedStream out_;
    DecodeTable dc_[4], ac_[4];
    int restart_interval_ = 0;
    int max_h_ = 1, max_v_ = 1;
    // Progressive state of the current scan.
    int ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
    // Number of coming blocks whose band is already known to hold no new coefficients.
    int eob_run_ = 0;

    void read_dqt(const uint8_t* d, size_t n) {
        size_t i = 0;
        while (i < n) {
            const int precision = d[i] >> 4, slot = d[i] & 15;
            if (slot > 3)
                fail("DQT slot");
            ++i;
            for (int k = 0; k < 64; ++k) {
                // The segment lists values in zig-zag order and the result is kept in natural
                // order. A non-zero precision means two bytes per value, high byte first.
                out_.quant_tables[slot][zigzag[k]] =
                    precision ? static_cast<uint16_t>(d[i] << 8 | d[i + 1]) : d[i];
                i += precision ? 2 : 1;
            }
        }
    }
    void read_dht(const uint8_t* d, size_t n) {
        size_t i = 0;
        while (i < n) {
            const int klass = d[i] >> 4, slot = d[i] & 15;
            if (slot > 3 || klass > 1)
                fail("DHT class or slot");
            int total = 0;
            for (int k = 0; k < 16; ++k)
                total += d[i + 1 + k];
            (klass ? ac_ : dc_)[slot] = make_table(d + i + 1, d + i + 17);
            // One byte for class and slot, 16 counts, then the symbols; the next table of the same
            // segment starts right after them.
            i += 17 + static_cast<size_t>(total);
        }
    }
    void read_sof(int code, const uint8_t* d) {
        out_.frame_code = code;
        if (d[0] != 8)
            fail("precision");
        out_.height = static_cast<uint32_t>(d[1] << 8 | d[2]);
        out_.width = static_cast<uint32_t>(d[3] << 8 | d[4]);
        const int count = d[5];
        for (int i = 0; i < count; ++i) {
            DecodedComponent c;
            c.id = d[6 + 3 * i];
            c.h = d[7 + 3 * i] >> 4;
            c.v = d[7 + 3 * i] & 15;
            c.quant_slot = d[8 + 3 * i];
            // Sizes depend on the largest factors of the whole frame, so they are computed in a
            // second loop, once every component is known.
            max_h_ = std::max(max_h_, c.h);
            max_v_ = std::max(max_v_, c.v);
            out_.components.push_back(c);
        }
        const uint32_t mcus_x = (out_.width + 8 * max_h_ - 1) / (8 * max_h_);
        const uint32_t mcus_y = (out_.height + 8 * max_v_ - 1) / (8 * max_v_);
        for (DecodedComponent& c : out_.components) {
            const uint32_t w = (out_.width * c.h + max_h_ - 1) / max_h_;
            const uint32_t h = (out_.height * c.v + max_v_ - 1) / max_v_;
            // Block columns cover the real samples and stride covers whole MCUs. At width 17 with
            // h and max_h_ both 2, 17 samples need 3 columns, but 2 MCUs of 16 give a stride of 4.
            c.block_columns = (w + 7) / 8;
            c.block_rows = (h + 7) / 8;
            c.stride = mcus_x * c.h;
            // Zero is the needed start value: the decoders store only what is coded, and
            // refinement tells old coefficients from new ones by non-zero.
            c.coefficients.assign(size_t{c.stride} * mcus_y * c.v * 64, 0);
        }
    }

    int16_t* block_at(DecodedComponent& c, uint32_t row, uint32_t column) {
        return c.coefficients.data() + (size_t{row} * c.stride + column) * 64;
    }

    size_t read_scan(const uint8_t* d, size_t entropy_start) {
        const int count = d[0];
        std::vector<ScanComponent> scan;
        for (int i = 0; i < count; ++i) {
            const int id = d[1 + 2 * i], tables = d[2 + 2 * i];
            DecodedComponent* found = nullptr;
            for (DecodedComponent& c : out_.components)
                if (c.id == id)
                    found = &c;
            if (!found)
                fail("SOS names an unknown component");
            scan.push_back({found, &dc_[tables >> 4], &ac_[tables & 15]});
        }
        ss_ = d[1 + 2 * count];
        se_ = d[2 + 2 * count];
        ah_ = d[3 + 2 * count] >> 4;
        al_ = d[3 + 2 * count] & 15;
        const bool progressive = out_.frame_code == 0xC2;
        // A sequential scan must name the full band and no bit shifts.
        if (!progressive && (ss_ != 0 || se_ != 63 || ah_ != 0 || al_ != 0))
            fail("sequential SOS");
        ++out_.scans;
        eob_run_ = 0;

        BitReader in(s_, entropy_start);
        uint32_t mcus_x, mcus_y;
        // A scan of one component is not interleaved: its unit is a single block, and the blocks
        // that only pad out an MCU are not coded.
        if (count == 1) {
            mcus_x = scan[0].component->block_columns;
            mcus_y = scan[0].component->block_rows;
        } else {
            mcus_x = (out_.width + 8 * max_h_ - 1) / (8 * max_h_);
            mcus_y = (out_.height + 8 * max_v_ - 1) / (8 * max_v_);
        }
        int restarts_to_go = restart_interval_;
        int next_restart = 0;
        for (uint32_t my = 0; my < mcus_y; ++my) {
            for (uint32_t mx = 0; mx < mcus_x; ++mx) {
                if (restart_interval_ != 0) {
                    // The marker is read before the MCU that needs it and not after a full
                    // interval, so none is expected behind the last MCU.
                    if (restarts_to_go == 0) {
                        in.restart(next_restart);
                        ++out_.restart_markers;
                        // Restart numbers go from 0 to 7 and begin again at 0.
                        next_restart = (next_restart + 1) & 7;
                        restarts_to_go = restart_interval_;
                        // Each interval can be decoded on its own, so predictions and a pending
                        // end-of-band run end here.
                        for (ScanComponent& sc : scan)
                            sc.predictor = 0;
                        eob_run_ = 0;
                    }
                    --restarts_to_go;
                }
                for (ScanComponent& sc : scan) {
                    DecodedComponent& c = *sc.component;
                    const int bh = count == 1 ? 1 : c.h, bv = count == 1 ? 1 : c.v;
                    for (int by = 0; by < bv; ++by)
                        for (int bx = 0; bx < bh; ++bx)
                            decode_block(in, sc, block_at(c, my * bv + by, mx * bh + bx),
                                         progressive);
                }
            }
        }
        in.align();
        return in.position();
    }

    // A sequential block holds its DC and AC parts together. A progressive scan carries either DC
    // or AC: ss_ tells which, and ah_ whether it is a first or a refining pass.
    void decode_block(BitReader& in, ScanComponent& sc, int16_t* block, bool progressive) {
        if (!progressive) {
            decode_dc_first(in, sc, block);
            decode_ac_first(in, sc, block);
            return;
        }
        if (ss_ == 0)
            ah_ == 0 ? decode_dc_first(in, sc, block) : decode_dc_refine(in, block);
        else
            ah_ == 0 ? decode_ac_first(in, sc, block) : decode_ac_refine(in, sc, block);
    }

    void decode_dc_first(BitReader& in, ScanComponent& sc, int16_t* block) {
        const int size = decode_symbol(in, *sc.dc);
        if (size > 11)
            fail("DC category");
        sc.predictor += extend(in.bits(size), size);
        // Multiplies because the predictor can be negative: -2 with al_ 1 becomes -4.
        block[0] = static_cast<int16_t>(sc.predictor * (1 << al_));
    }
    // The bit comes raw, without a Huffman code. Setting it in two's complement is right for
    // negative values too: -4 with al_ 1 becomes -2.
    void decode_dc_refine(BitReader& in, int16_t* block) {
        if (in.bit())
            block[0] = static_cast<int16_t>(block[0] | (1 << al_));
    }
    void decode_ac_first(BitReader& in, ScanComponent& sc, int16_t* block) {
        if (eob_run_ > 0) {
            --eob_run_;
            return;
        }
        // Sequential scans have ss_ 0, but position 0 was already decoded as DC, so their AC part
        // starts at 1.
        const int first = out_.frame_code == 0xC2 ? ss_ : 1;
        const int last = out_.frame_code == 0xC2 ? se_ : 63;
        for (int k = first; k <= last; ++k) {
            const int rs = decode_symbol(in, *sc.ac);
            const int r = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (r == 15) {
                    // This symbol stands for 16 zeros; the loop's own step adds the sixteenth.
                    k += 15;
                    continue;
                }
                // The run includes this block, hence the - 1: r = 2 with extra bits 01 gives 4 - 1
                // + 1 = 4 further blocks.
                eob_run_ = (1 << r) - 1 + in.bits(r);
                return;
            }
            k += r;
            // Checked before the store, since k could otherwise index past the zig-zag table.
            if (k > last)
                fail("AC run past the band");
            block[zigzag[k]] = static_cast<int16_t>(extend(in.bits(size), size) * (1 << al_));
        }
    }
    void decode_ac_refine(BitReader& in, ScanComponent& sc, int16_t* block) {
        const int p1 = 1 << al_, m1 = -1 * (1 << al_);
        int k = ss_;
        if (eob_run_ == 0) {
            for (; k <= se_; ++k) {
                const int rs = decode_symbol(in, *sc.ac);
                int r = rs >> 4;
                const int size = rs & 15;
                int value = 0;
                if (size == 0) {
                    if (r != 15) {
                        // Unlike the first pass nothing is subtracted here: the rest of this block
                        // still needs its correction bits, and the loop below counts the block off
                        // afterwards.
                        eob_run_ = (1 << r) + in.bits(r);
                        break;
                    }
                } else {
                    if (size != 1)
                        fail("refinement size");
                    // The sign bit stands before the correction bits of the coefficients passed on
                    // the way, so it has to be read now and stored later.
                    value = in.bit() ? p1 : m1;
                }
                while (k <= se_) {
                    int16_t& coef = block[zigzag[k]];
                    if (coef != 0) {
                        // Every non-zero coefficient owns one bit in the stream, so the bit must
                        // be read before the second test. That test keeps a coefficient which
                        // already has this bit from being corrected twice.
                        if (in.bit() && (coef & p1) == 0)
                            coef = static_cast<int16_t>(coef + (coef >= 0 ? p1 : m1));
                    } else {
                        // Only zero coefficients use up the run. For the symbol of 16 zeros r
                        // starts at 15 and value is 0, so the sixteenth zero ends the walk and
                        // stays zero.
                        if (r == 0) {
                            if (value != 0)
                                coef = static_cast<int16_t>(value);
                            break;
                        }
                        --r;
                    }
                    ++k;
                }
            }
        }
        if (eob_run_ > 0) {
            // No new coefficients can appear from k on, but the old ones still get their bits; a
            // block wholly inside a run starts at ss_.
            for (; k <= se_; ++k) {
                int16_t& coef = block[zigzag[k]];
                if (coef != 0 && in.bit() && (coef & p1) == 0)
                    coef = static_cast<int16_t>(coef + (coef >= 0 ? p1 : m1));
            }
            --eob_run_;
        }
    }
};

} // namespace

DecodedStream decode_coefficients(const std::vector<uint8_t>& stream) {
    // The decoder keeps only a reference to the stream, which is enough because it lives no longer
    // than this call.
    return Decoder(stream).run();
}

} // namespace zendra::jpeg::test
