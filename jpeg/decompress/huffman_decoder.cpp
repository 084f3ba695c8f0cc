// The sequential Huffman decoder: one DC difference and up to 63 AC
// run/size symbols per block, with restart intervals.
#include "jpeg/decompress/huffman_decoder.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/huffman_bit_reader.h"

namespace zendra::jpeg {

namespace {

// For each value of the next symbol_bits bits, the symbol whose code they
// begin with, if it has at most symbol_bits bits: code length plus size |
// size << 5 | run << 9; 0 for a longer code, which takes the slow path.
constexpr int symbol_bits = 10;
using SymbolTable = uint16_t[1 << symbol_bits];

// Buffered bits that serve a symbol (a code of up to 16 bits) and its extra
// bits from the wide buffer with the one-word reader's refills (to 25 bits)
// before each read.
constexpr int wide_symbol_bits = huffman_refill_bits + 16;

// For each value of the next symbol_bits bits, the AC step they begin:
// one symbol whose code has at most symbol_bits bits (a coefficient, a run
// of sixteen zeros or the end of the block), or two whose codes and extra
// bits fit in the symbol_bits bits with at most 8 for each. Bytes: 0 the
// bits taken (bit 5: a code of 9 or 10 bits, bit 7: the block ends), 1 and
// 2 the one-word reader's refill (below), 3 the first run, 4 the second
// coefficient's zig-zag step beyond the first's (0: none), 5 the second
// value (int8), 6 the bits up to the end of the first value's extra bits,
// 7 their count. 0 for a longer code, which takes the one-symbol path.
using StepTable = uint64_t[1 << symbol_bits];
constexpr uint64_t step_ends_block = 0x80;
constexpr uint64_t step_long_code = 0x20; // a code of 9 or 10 bits

// Buffered bits that serve a step with the one-word reader's refill (at
// most one in a step, at most symbol_bits bits into it, to 25 bits or more)
// and its extra bits.
constexpr int wide_step_bits = huffman_refill_bits + symbol_bits;

struct HuffmanDecoder {
    EntropyDecoder pub; // first, so `entropy_decoder` points at it
    uint32_t bit_buffer;
    int bits_left;
    int last_dc[max_scan_components];
    uint32_t restarts_to_go;
    HuffmanDecodeTable* dc_tables[table_slot_count];
    HuffmanDecodeTable* ac_tables[table_slot_count];
    HuffmanDecodeTable* block_dc_tables[max_blocks_in_mcu];
    HuffmanDecodeTable* block_ac_tables[max_blocks_in_mcu];
    int coefficient_limits[max_blocks_in_mcu];
    SymbolTable dc_symbols[table_slot_count];
    SymbolTable ac_symbols[table_slot_count];
    StepTable ac_steps[table_slot_count];
    const uint16_t* block_dc_symbols[max_blocks_in_mcu];
    const uint16_t* block_ac_symbols[max_blocks_in_mcu];
    const uint64_t* block_ac_steps[max_blocks_in_mcu];
};

HuffmanDecoder* huffman_state(DecompressRecord* record) {
    return reinterpret_cast<HuffmanDecoder*>(record->entropy_decoder);
}

// Found as the slow path finds a code: the first length whose largest code
// is not below the leading bits.
void build_symbol_table(const HuffmanDecodeTable* table, SymbolTable symbols) {
    for (uint32_t look = 0; look < (1u << symbol_bits); ++look) {
        symbols[look] = 0;
        for (int length = 1; length <= symbol_bits; ++length) {
            const auto code = static_cast<int32_t>(look >> (symbol_bits - length));
            if (code > table->max_code[length])
                continue;
            const int index = code + table->value_offset[length];
            if (index >= 0 && index <= 255) {
                const int symbol = table->source_table->symbols[index];
                const int size = symbol & 15;
                symbols[look] =
                    static_cast<uint16_t>((length + size) | size << 5 | (symbol >> 4) << 9);
            }
            break;
        }
    }
}

// The signed value of the low `size` bits of `bits` (0 for none).
inline int extend_bits(uint64_t bits, int size) {
    const uint32_t mask = (1u << size) - 1;
    const uint32_t v = static_cast<uint32_t>(bits) & mask;
    return static_cast<int>(v) - static_cast<int>(v > (mask >> 1) ? 0 : mask);
}

// The one-word reader checks its bits before each lookahead (8), before
// the ninth bit of a longer code (9) and before the extra bits. Within a
// step only the first check that fails refills (to 25 bits or more, which
// the rest of the step leaves above every later check), so a step stores
// below which bit count it refills (byte 1) and the bits taken before its
// last check (byte 2: a refill there adds the same bytes as one at an
// earlier check past the first).
void build_step_table(const SymbolTable symbols, StepTable steps) {
    for (uint32_t look = 0; look < (1u << symbol_bits); ++look) {
        steps[look] = 0;
        const uint32_t first = symbols[look];
        if (first == 0)
            continue; // a longer code
        const int size = static_cast<int>(first >> 5) & 15;
        const int taken = static_cast<int>(first & 31);
        const int length = taken - size;
        const int run = static_cast<int>(first >> 9);
        const bool long_code = length > huffman_lookahead_bits;
        const int lookahead = long_code ? huffman_lookahead_bits + 1 : huffman_lookahead_bits;
        const uint64_t single = uint64_t(taken) | uint64_t(long_code ? step_long_code : 0) |
                                uint64_t(std::max(lookahead, taken)) << 8 | uint64_t(length) << 16 |
                                uint64_t(taken) << 48 | uint64_t(size) << 56;
        if (size == 0 && run != 15) {
            // The end of the block (or a symbol with no extra bits that ends
            // it as well).
            steps[look] = single | step_ends_block;
            continue;
        }
        const uint32_t second = symbols[(look << taken) & ((1u << symbol_bits) - 1)];
        const int size2 = static_cast<int>(second >> 5) & 15;
        const int taken2 = static_cast<int>(second & 31);
        const int run2 = static_cast<int>(second >> 9);
        if (second == 0 || taken > huffman_lookahead_bits || taken + taken2 > symbol_bits ||
            taken2 > huffman_lookahead_bits) {
            steps[look] = single | uint64_t(run) << 24;
            continue;
        }
        const int value2 = extend_bits(look >> (symbol_bits - taken - taken2), size2);
        const int advance = size2 != 0 ? run2 + 1 : run2 == 15 ? 16 : 0;
        const uint64_t ends = size2 == 0 && run2 != 15 ? step_ends_block : 0;
        steps[look] = uint64_t(taken + taken2) | ends | uint64_t(taken + 8) << 8 |
                      uint64_t(taken) << 16 | uint64_t(run) << 24 | uint64_t(advance) << 32 |
                      uint64_t{static_cast<uint8_t>(value2)} << 40 | uint64_t(taken) << 48 |
                      uint64_t(size) << 56;
    }
}

void begin_huffman_scan(DecompressRecord* record) {
    HuffmanDecoder* decoder = huffman_state(record);
    if (record->spectral_start != 0 || record->spectral_end != block_size - 1 ||
        record->approx_high != 0 || record->approx_low != 0)
        report_warning(record, message_bad_sequential_sos);

    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* c = record->scan_components[i];
        build_huffman_decode_table(record, true, c->dc_table_index, decoder->dc_tables);
        build_huffman_decode_table(record, false, c->ac_table_index, decoder->ac_tables);
        build_symbol_table(decoder->dc_tables[c->dc_table_index],
                           decoder->dc_symbols[c->dc_table_index]);
        build_symbol_table(decoder->ac_tables[c->ac_table_index],
                           decoder->ac_symbols[c->ac_table_index]);
        build_step_table(decoder->ac_symbols[c->ac_table_index],
                         decoder->ac_steps[c->ac_table_index]);
        decoder->last_dc[i] = 0;
    }
    for (int b = 0; b < record->mcu_block_count; ++b) {
        const ComponentInfo* c = record->scan_components[record->mcu_block_component[b]];
        decoder->block_dc_tables[b] = decoder->dc_tables[c->dc_table_index];
        decoder->block_ac_tables[b] = decoder->ac_tables[c->ac_table_index];
        decoder->block_dc_symbols[b] = decoder->dc_symbols[c->dc_table_index];
        decoder->block_ac_symbols[b] = decoder->ac_symbols[c->ac_table_index];
        decoder->block_ac_steps[b] = decoder->ac_steps[c->ac_table_index];
        if (!c->needed) {
            decoder->coefficient_limits[b] = 0;
        } else {
            // Only the coefficients a reduced-size kernel reads are stored.
            const int v = c->dct_v_size >= 1 && c->dct_v_size <= 8 ? c->dct_v_size : 8;
            const int h = c->dct_h_size >= 1 && c->dct_h_size <= 8 ? c->dct_h_size : 8;
            decoder->coefficient_limits[b] = 1 + zigzag_position(8 * (v - 1) + (h - 1));
        }
    }
    decoder->bit_buffer = 0;
    decoder->bits_left = 0;
    decoder->pub.data_exhausted = false;
    decoder->restarts_to_go = record->restart_spacing;
}

bool handle_huffman_restart(DecompressRecord* record) {
    HuffmanDecoder* decoder = huffman_state(record);
    if (!read_huffman_restart(record, &decoder->bits_left))
        return false;
    for (int i = 0; i < record->scan_component_count; ++i)
        decoder->last_dc[i] = 0;
    decoder->restarts_to_go = record->restart_spacing;
    return true;
}

// Decodes the AC symbols of a block from zig-zag position k on without
// storing them, so the bit position stays right. False = suspended.
bool skip_ac_coefficients(BitReader* reader, const HuffmanDecodeTable* table, int k) {
    for (; k < block_size; ++k) {
        int symbol, ignored;
        if (!decode_huffman_symbol(reader, table, &symbol))
            return false;
        const int r = symbol >> 4;
        const int s = symbol & 15;
        if (s != 0) {
            k += r;
            if (!read_bits(reader, s, &ignored))
                return false;
        } else if (r != 15) {
            break;
        } else {
            k += 15;
        }
    }
    return true;
}

// A symbol (run << 4 | size) and the signed value of its extra bits (0 for
// none); the reader is passed by value to the slow paths and back, so that
// the fast path keeps it in registers.
struct SlowSymbol {
    WideBitReader reader;
    int symbol;
    int value;
    bool decoded; // false = suspended
};

// The extra bits of `result.symbol` through the one-word reader.
SlowSymbol finish_on_base(SlowSymbol result) {
    const int s = result.symbol & 15;
    result.value = 0;
    if (s != 0 && !read_extended(&result.reader.base, s, &result.value))
        return result;
    take_up_base(&result.reader);
    result.decoded = true;
    return result;
}

// One symbol and its extra bits through the one-word reader, after giving
// back what the wide buffer holds beyond it.
[[gnu::noinline]] SlowSymbol decode_symbol_on_base(WideBitReader reader,
                                                   const HuffmanDecodeTable* table) {
    give_back_bytes(&reader);
    SlowSymbol result{reader, 0, 0, false};
    if (!decode_huffman_symbol(&result.reader.base, table, &result.symbol))
        return result;
    return finish_on_base(result);
}

// A code the table and the walk below do not place (a bad code), after the
// lookahead's refill: the one-word reader's slow path, with its warning.
[[gnu::noinline]] SlowSymbol decode_long_symbol(WideBitReader reader,
                                                const HuffmanDecodeTable* table) {
    give_back_bytes(&reader);
    SlowSymbol result{reader, 0, 0, false};
    result.symbol =
        decode_long_huffman_code(&result.reader.base, table, huffman_lookahead_bits + 1);
    if (result.symbol < 0)
        return result;
    return finish_on_base(result);
}

// Takes over a slow path's result.
inline bool take_slow_symbol(const SlowSymbol& result, WideBitReader* reader, int* symbol,
                             int* value) {
    *reader = result.reader;
    *symbol = result.symbol;
    *value = result.value;
    return result.decoded;
}

[[gnu::noinline]] SlowSymbol skip_rest_of_block(WideBitReader reader,
                                                const HuffmanDecodeTable* table, int k) {
    give_back_bytes(&reader);
    SlowSymbol result{reader, 0, 0, false};
    if (skip_ac_coefficients(&result.reader.base, table, k)) {
        take_up_base(&result.reader);
        result.decoded = true;
    }
    return result;
}

// Decodes a symbol (run << 4 | size) and the signed value of its extra bits
// (0 for none). From the wide buffer the one-word reader's refills are
// followed where it makes them: before the 8-bit lookahead; for a longer
// code before its ninth bit and, with none left, before a later one; and
// before the extra bits.
[[gnu::always_inline]] inline bool decode_symbol(WideBitReader* reader, const uint16_t* symbols,
                                                 const HuffmanDecodeTable* table, int* symbol,
                                                 int* value) {
    if (reader->buffered < wide_symbol_bits) {
        fill_wide_buffer(reader);
        if (reader->buffered < wide_symbol_bits)
            return take_slow_symbol(decode_symbol_on_base(*reader, table), reader, symbol, value);
    }
    refill_like_base(reader, huffman_lookahead_bits);
    const uint32_t entry = symbols[peek_wide_bits(reader, symbol_bits)];
    int length, size, run;
    if (entry != 0) {
        size = static_cast<int>(entry >> 5) & 15;
        length = static_cast<int>(entry & 31) - size;
        run = static_cast<int>(entry >> 9);
    } else {
        // A longer code, found as the slow path finds it; a bad one takes
        // that path for its warning.
        const uint32_t leading = peek_wide_bits(reader, 16);
        length = symbol_bits + 1;
        while (length <= 16 &&
               static_cast<int32_t>(leading >> (16 - length)) > table->max_code[length])
            ++length;
        const int index =
            length > 16 ? -1
                        : static_cast<int>(leading >> (16 - length)) + table->value_offset[length];
        if (index < 0 || index > 255)
            return take_slow_symbol(decode_long_symbol(*reader, table), reader, symbol, value);
        const int found = table->source_table->symbols[index];
        size = found & 15;
        run = found >> 4;
    }
    int& bits = reader->base.bits_left;
    if (length > huffman_lookahead_bits) {
        // The slow path reads nine bits, then one at a time.
        refill_like_base(reader, huffman_lookahead_bits + 1);
        if (bits < length)
            bits += 32; // refilled from no bits left
    }
    bits -= length;
    refill_like_base(reader, size);
    bits -= size;
    reader->buffered -= length + size;
    *value = extend_bits(reader->buffer >> reader->buffered, size);
    *symbol = run << 4 | size;
    return true;
}

// Stores AC symbol `symbol` (run << 4 | size) of value `value` at zig-zag
// position *k on and leaves *k at its position; false at the end of the
// block.
[[gnu::always_inline]] inline bool store_ac_symbol(int symbol, int value, int* k,
                                                   Coefficient* block) {
    const int r = symbol >> 4;
    if ((symbol & 15) != 0) {
        *k += r;
        block[natural_order_table[*k]] = static_cast<Coefficient>(value);
    } else if (r != 15) {
        return false;
    } else {
        *k += 15;
    }
    return true;
}

// The AC coefficients of a block whose coefficients are all stored: a
// step at a time from the step table, one symbol at a time where it has
// no step or the first coefficient would end the block.
[[gnu::always_inline]] inline bool decode_whole_ac(WideBitReader* reader, const uint64_t* steps,
                                                   const uint16_t* symbols,
                                                   const HuffmanDecodeTable* table,
                                                   Coefficient* block) {
    int k = 1;
    for (;;) {
        if (reader->buffered < wide_step_bits)
            fill_wide_buffer(reader);
        if (reader->buffered >= wide_step_bits) {
            const uint64_t step = steps[peek_wide_bits(reader, symbol_bits)];
            const int first = k + static_cast<int>((step >> 24) & 0xFF);
            if (step != 0 && first < block_size - 1) {
                // The one-word reader's refill, where it makes it.
                int& bits = reader->base.bits_left;
                const int taken = static_cast<int>(step & 31);
                const int lookahead = huffman_lookahead_bits + static_cast<int>((step >> 5) & 1);
                const int before = bits < lookahead ? 0 : static_cast<int>((step >> 16) & 0xFF);
                const int refill = -static_cast<int>(bits < static_cast<int>((step >> 8) & 0xFF));
                bits += ((32 - bits + before) & ~7 & refill) - taken;
                const int value = extend_bits(
                    reader->buffer >> (reader->buffered - static_cast<int>((step >> 48) & 0xFF)),
                    static_cast<int>(step >> 56));
                reader->buffered -= taken;
                const int second = first + static_cast<int>((step >> 32) & 0xFF);
                block[natural_order_table[second]] = static_cast<int8_t>(step >> 40);
                block[natural_order_table[first]] = static_cast<Coefficient>(value);
                k = second + 1;
                if ((step & step_ends_block) != 0 || k >= block_size)
                    return true;
                continue;
            }
        }
        int symbol, value;
        if (!decode_symbol(reader, symbols, table, &symbol, &value))
            return false;
        if (!store_ac_symbol(symbol, value, &k, block) || ++k >= block_size)
            return true;
    }
}

[[gnu::always_inline]] inline bool decode_block(HuffmanDecoder* decoder, WideBitReader* reader,
                                                int b, int* last_dc, Coefficient* block) {
    const int limit = decoder->coefficient_limits[b];
    int symbol, value;
    if (!decode_symbol(reader, decoder->block_dc_symbols[b], decoder->block_dc_tables[b], &symbol,
                       &value))
        return false;
    int k = 1;
    if (limit > 0) {
        // The prediction wraps like the 16-bit coefficient it becomes.
        *last_dc = static_cast<int16_t>(*last_dc + value);
        block[0] = static_cast<Coefficient>(*last_dc);
        const HuffmanDecodeTable* ac = decoder->block_ac_tables[b];
        const uint16_t* symbols = decoder->block_ac_symbols[b];
        if (limit == block_size)
            return decode_whole_ac(reader, decoder->block_ac_steps[b], symbols, ac, block);
        for (; k < limit; ++k) {
            if (!decode_symbol(reader, symbols, ac, &symbol, &value))
                return false;
            if (!store_ac_symbol(symbol, value, &k, block))
                return true;
        }
    }
    if (k >= block_size)
        return true;
    return take_slow_symbol(skip_rest_of_block(*reader, decoder->block_ac_tables[b], k), reader,
                            &symbol, &value);
}

bool decode_sequential_mcu(DecompressRecord* record, BlockRow* blocks) {
    HuffmanDecoder* decoder = huffman_state(record);
    if (record->restart_spacing != 0 && decoder->restarts_to_go == 0 &&
        !handle_huffman_restart(record))
        return false;

    if (!decoder->pub.data_exhausted) {
        WideBitReader reader = load_wide_reader(record, decoder->bit_buffer, decoder->bits_left);
        int last_dc[max_scan_components];
        for (int i = 0; i < max_scan_components; ++i)
            last_dc[i] = decoder->last_dc[i];
        for (int b = 0; b < record->mcu_block_count; ++b) {
            int* prediction = &last_dc[record->mcu_block_component[b]];
            if (!decode_block(decoder, &reader, b, prediction, *blocks[b]))
                return false;
        }
        give_back_bytes(&reader);
        store_source_position(reader.base);
        decoder->bit_buffer = reader.base.bit_buffer;
        decoder->bits_left = reader.base.bits_left;
        for (int i = 0; i < max_scan_components; ++i)
            decoder->last_dc[i] = last_dc[i];
    }
    decoder->restarts_to_go--;
    return true;
}

} // namespace

void init_huffman_decoder(DecompressRecord* record) {
    auto* decoder = static_cast<HuffmanDecoder*>(
        record->memory_manager->allocate_small(record, image_pool, sizeof(HuffmanDecoder)));
    zero_memory(decoder, sizeof(HuffmanDecoder));
    record->entropy_decoder = &decoder->pub;
    decoder->pub.begin_scan = begin_huffman_scan;
    decoder->pub.decode_mcu_blocks = decode_sequential_mcu;
    for (int slot = 0; slot < table_slot_count; ++slot) {
        decoder->dc_tables[slot] = nullptr;
        decoder->ac_tables[slot] = nullptr;
    }
}

} // namespace zendra::jpeg
