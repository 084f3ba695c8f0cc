// Sequential Huffman encoder: codes the blocks of a sequential scan (DC
// difference category and bits, then run/size symbols of the AC coefficients
// in zig-zag order, ZRL for 16 zeros, EOB), with restart markers, and in a
// gathering pass counts the symbols and builds optimal tables from them.
//
// Suspension: an MCU is coded into a local copy of the writer state, which
// is stored back only when the whole MCU went out; a refused flush leaves no
// trace, and the same MCU is coded again from its start on the next call.
#include <bit>
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/compress/compress_init.h"
#include "jpeg/compress/huffman_bits.h"
#include "jpeg/compress/huffman_tables.h"

namespace zendra::jpeg {
namespace {

constexpr int max_dc_category = 11;
constexpr int max_ac_category = 10;
constexpr int symbol_zrl = 0xF0;
constexpr int symbol_eob = 0x00;

struct HuffmanEncoderState {
    EntropyEncoder pub;
    uint64_t bit_buffer;
    int bit_count;                    // 0..7 between MCUs
    int last_dc[max_scan_components]; // by position in the scan
    uint32_t restarts_to_go;
    int next_restart_number; // 0..7
    HuffmanEncodeTable* dc_encode_tables[table_slot_count];
    HuffmanEncodeTable* ac_encode_tables[table_slot_count];
    HuffmanCount* dc_counts[table_slot_count];
    HuffmanCount* ac_counts[table_slot_count];
};

// The working state of one MCU, stored back only when the MCU completed.
struct McuWriter {
    HuffmanBitWriter bits;
    int last_dc[max_scan_components];
};

HuffmanEncoderState* state_of(CompressRecord* record) {
    return reinterpret_cast<HuffmanEncoderState*>(record->entropy_encoder);
}

McuWriter load_writer(CompressRecord* record, const HuffmanEncoderState* state) {
    McuWriter writer;
    writer.bits = {record->destination->next_byte, record->destination->bytes_free,
                   state->bit_buffer, state->bit_count};
    for (int i = 0; i < max_scan_components; ++i)
        writer.last_dc[i] = state->last_dc[i];
    return writer;
}

void store_writer(CompressRecord* record, HuffmanEncoderState* state, const McuWriter& writer) {
    record->destination->next_byte = writer.bits.next_byte;
    record->destination->bytes_free = writer.bits.bytes_free;
    state->bit_buffer = writer.bits.bit_buffer;
    state->bit_count = writer.bits.bit_count;
    for (int i = 0; i < max_scan_components; ++i)
        state->last_dc[i] = writer.last_dc[i];
}

// The value bits of a non-zero coefficient: v itself when positive, v - 1
// (the ones' complement of |v| in its category) when negative.
inline uint32_t value_bits(int32_t v) {
    return static_cast<uint32_t>(v < 0 ? v - 1 : v);
}

inline uint32_t magnitude(int32_t v) {
    return static_cast<uint32_t>(v < 0 ? -v : v);
}

// Walks the symbols of one block in coding order: the DC category and its
// bits, then per non-zero AC coefficient the ZRLs for runs of 16 zeros, the
// run/size symbol and its bits, and EOB when zeros run to the end. The sink
// writes or counts them; false from it (suspension) ends the walk.
template <class Sink>
bool walk_block_symbols(CompressRecord* record, const Coefficient* block, int previous_dc,
                        Sink& sink) {
    const int32_t diff = block[0] - previous_dc;
    const int dc_category = magnitude_category(magnitude(diff));
    if (dc_category > max_dc_category)
        raise_error(record, message_coefficient_out_of_range);
    if (!sink.dc_symbol(dc_category, value_bits(diff)))
        return false;

    // The non-zero AC coefficients as bits by zig-zag position, visited in order.
    uint64_t nonzero = zigzag_magnitude_mask(block, 0) & ~uint64_t{1};
    int last = 0;
    while (nonzero != 0) {
        const int k = std::countr_zero(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16)
            if (!sink.ac_symbol(symbol_zrl, 0, 0))
                return false;
        const int32_t v = block[natural_order_table[k]];
        const int category = magnitude_category(magnitude(v));
        if (category > max_ac_category)
            raise_error(record, message_coefficient_out_of_range);
        if (!sink.ac_symbol((run << 4) + category, value_bits(v), category))
            return false;
        last = k;
    }
    return last == block_size - 1 || sink.ac_symbol(symbol_eob, 0, 0);
}

// Writes each symbol's code word and its value bits in one go (at most
// 16 + 11 bits).
struct SymbolWriter {
    CompressRecord* record;
    HuffmanBitWriter& writer;
    const HuffmanEncodeTable* dc_table;
    const HuffmanEncodeTable* ac_table;

    bool put(const HuffmanEncodeTable* table, int symbol, uint32_t bits, int size) {
        const int length = table->length[symbol];
        if (length == 0)
            raise_error(record, message_missing_huffman_code);
        const uint32_t value = size == 0 ? 0 : bits & ((1u << size) - 1);
        return huffman_put_bits(record, writer, (table->code[symbol] << size) | value,
                                length + size);
    }
    bool dc_symbol(int symbol, uint32_t bits) { return put(dc_table, symbol, bits, symbol); }
    bool ac_symbol(int symbol, uint32_t bits, int size) {
        return put(ac_table, symbol, bits, size);
    }
};

struct SymbolCounter {
    HuffmanCount* dc_counts;
    HuffmanCount* ac_counts;

    bool dc_symbol(int symbol, uint32_t) {
        ++dc_counts[symbol];
        return true;
    }
    bool ac_symbol(int symbol, uint32_t, int) {
        ++ac_counts[symbol];
        return true;
    }
};

// Restart bookkeeping after a completed MCU: the first interval of a scan has
// no marker, later ones begin with RST0, RST1, ... RST7, RST0, ...
void count_restart_interval(const CompressRecord* record, HuffmanEncoderState* state) {
    if (record->restart_spacing == 0)
        return;
    if (state->restarts_to_go == 0) {
        state->restarts_to_go = record->restart_spacing;
        state->next_restart_number = (state->next_restart_number + 1) & 7;
    }
    --state->restarts_to_go;
}

bool encode_sequential_mcu(CompressRecord* record, BlockRow* blocks) {
    HuffmanEncoderState* state = state_of(record);
    McuWriter writer = load_writer(record, state);
    if (record->restart_spacing != 0 && state->restarts_to_go == 0) {
        if (!huffman_emit_restart(record, writer.bits, state->next_restart_number))
            return false;
        for (int& dc : writer.last_dc)
            dc = 0;
    }
    for (int i = 0; i < record->mcu_block_count; ++i) {
        const int c = record->mcu_block_component[i];
        const ComponentInfo* component = record->scan_components[c];
        const Coefficient* block = blocks[i][0];
        SymbolWriter sink{record, writer.bits, state->dc_encode_tables[component->dc_table_index],
                          state->ac_encode_tables[component->ac_table_index]};
        if (!walk_block_symbols(record, block, writer.last_dc[c], sink))
            return false;
        writer.last_dc[c] = block[0];
    }
    if (!huffman_settle_bits(record, writer.bits))
        return false;
    store_writer(record, state, writer);
    count_restart_interval(record, state);
    return true;
}

void complete_huffman_pass(CompressRecord* record) {
    HuffmanEncoderState* state = state_of(record);
    McuWriter writer = load_writer(record, state);
    if (!huffman_flush_bits(record, writer.bits))
        raise_error(record, message_suspension_not_allowed);
    store_writer(record, state, writer);
}

bool gather_sequential_mcu(CompressRecord* record, BlockRow* blocks) {
    HuffmanEncoderState* state = state_of(record);
    if (record->restart_spacing != 0) {
        if (state->restarts_to_go == 0) {
            for (int& dc : state->last_dc)
                dc = 0;
            state->restarts_to_go = record->restart_spacing;
        }
        --state->restarts_to_go;
    }
    for (int i = 0; i < record->mcu_block_count; ++i) {
        const int c = record->mcu_block_component[i];
        const ComponentInfo* component = record->scan_components[c];
        const Coefficient* block = blocks[i][0];
        SymbolCounter sink{state->dc_counts[component->dc_table_index],
                           state->ac_counts[component->ac_table_index]};
        walk_block_symbols(record, block, state->last_dc[c], sink);
        state->last_dc[c] = block[0];
    }
    return true;
}

void complete_huffman_gather_pass(CompressRecord* record) {
    HuffmanEncoderState* state = state_of(record);
    bool dc_done[table_slot_count] = {};
    bool ac_done[table_slot_count] = {};
    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* component = record->scan_components[i];
        const int dc = component->dc_table_index;
        const int ac = component->ac_table_index;
        if (!dc_done[dc]) {
            if (record->dc_huffman_tables[dc] == nullptr)
                record->dc_huffman_tables[dc] = new_huffman_table(record);
            build_optimal_huffman_table(record, record->dc_huffman_tables[dc],
                                        state->dc_counts[dc]);
            dc_done[dc] = true;
        }
        if (!ac_done[ac]) {
            if (record->ac_huffman_tables[ac] == nullptr)
                record->ac_huffman_tables[ac] = new_huffman_table(record);
            build_optimal_huffman_table(record, record->ac_huffman_tables[ac],
                                        state->ac_counts[ac]);
            ac_done[ac] = true;
        }
    }
}

void begin_huffman_pass(CompressRecord* record, bool gather_statistics) {
    HuffmanEncoderState* state = state_of(record);
    if (gather_statistics) {
        state->pub.encode_mcu_blocks = gather_sequential_mcu;
        state->pub.complete_pass = complete_huffman_gather_pass;
    } else {
        state->pub.encode_mcu_blocks = encode_sequential_mcu;
        state->pub.complete_pass = complete_huffman_pass;
    }
    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* component = record->scan_components[i];
        const int dc = checked_huffman_table_number(record, component->dc_table_index);
        const int ac = checked_huffman_table_number(record, component->ac_table_index);
        if (gather_statistics) {
            reset_huffman_counts(record, state->dc_counts[dc]);
            reset_huffman_counts(record, state->ac_counts[ac]);
        } else {
            build_huffman_encode_table(record, true, dc, &state->dc_encode_tables[dc]);
            build_huffman_encode_table(record, false, ac, &state->ac_encode_tables[ac]);
        }
        state->last_dc[i] = 0;
    }
    state->bit_buffer = 0;
    state->bit_count = 0;
    state->restarts_to_go = record->restart_spacing;
    state->next_restart_number = 0;
}

} // namespace

void init_huffman_encoder(CompressRecord* record) {
    auto* state = allocate_module<HuffmanEncoderState>(record);
    record->entropy_encoder = &state->pub;
    state->pub.begin_pass = begin_huffman_pass;
}

} // namespace zendra::jpeg
