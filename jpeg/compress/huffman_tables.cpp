// Huffman table builders: canonical code words from a table's counts and symbols,
// and optimal code lengths (at most 16 bits, no code of 1-bits only) from
// symbol statistics.
#include <cstring>

#include "jpeg/common/codec_common.h"
#include "jpeg/compress/huffman_tables.h"

namespace zendra::jpeg {
namespace {

constexpr int reserved_symbol = 256;
// The merge search never takes a count above this bound.
constexpr HuffmanCount count_bound = 1000000000;
constexpr int max_code_length = 32;

// Halves every count (keeping non-zero ones at least 1) until all of them,
// the reserved code point included, add up to at most the bound: every merged
// count then stays within it.
void scale_counts_within_bound(HuffmanCount* counts) {
    for (;;) {
        HuffmanCount total = 1;
        for (int i = 0; i < reserved_symbol; ++i)
            total += counts[i];
        if (total <= count_bound)
            return;
        for (int i = 0; i < reserved_symbol; ++i)
            if (counts[i] != 0)
                counts[i] = counts[i] > 1 ? counts[i] >> 1 : 1;
    }
}

// The symbol with the smallest non-zero count, the highest number winning
// ties; -1 when there is none.
int smallest_count(const HuffmanCount* counts, int excluded) {
    int found = -1;
    HuffmanCount bound = count_bound;
    for (int i = 0; i <= reserved_symbol; ++i) {
        if (counts[i] != 0 && counts[i] <= bound && i != excluded) {
            bound = counts[i];
            found = i;
        }
    }
    return found;
}

} // namespace

void reset_huffman_counts(CompressRecord* record, HuffmanCount*& counts) {
    if (counts == nullptr)
        counts = static_cast<HuffmanCount*>(record->memory_manager->allocate_small(
            record, image_pool, huffman_count_entries * sizeof(HuffmanCount)));
    std::memset(counts, 0, huffman_count_entries * sizeof(HuffmanCount));
}

void build_huffman_encode_table(CompressRecord* record, bool is_dc, int table_number,
                                HuffmanEncodeTable** slot) {
    checked_huffman_table_number(record, table_number);
    const HuffmanTable* spec =
        is_dc ? record->dc_huffman_tables[table_number] : record->ac_huffman_tables[table_number];
    if (spec == nullptr)
        raise_error(record, message_no_huffman_table, {table_number});
    if (*slot == nullptr)
        *slot = static_cast<HuffmanEncodeTable*>(
            record->memory_manager->allocate_small(record, image_pool, sizeof(HuffmanEncodeTable)));
    HuffmanEncodeTable* table = *slot;

    uint8_t sizes[257];
    int count = 0;
    for (int length = 1; length <= 16; ++length) {
        const int codes = spec->counts[length];
        if (count + codes > 256)
            raise_error(record, message_bad_huffman_table);
        for (int i = 0; i < codes; ++i)
            sizes[count++] = static_cast<uint8_t>(length);
    }

    uint32_t codes[256];
    uint32_t code = 0;
    int length = count > 0 ? sizes[0] : 0;
    for (int p = 0; p < count;) {
        while (p < count && sizes[p] == length)
            codes[p++] = code++;
        // The next code must still fit its length; a code of all 1-bits is refused.
        if (code >= (uint32_t{1} << length))
            raise_error(record, message_bad_huffman_table);
        code <<= 1;
        ++length;
    }

    std::memset(table->length, 0, sizeof(table->length));
    const int max_symbol = is_dc ? 15 : 255;
    for (int p = 0; p < count; ++p) {
        const int symbol = spec->symbols[p];
        if (symbol > max_symbol || table->length[symbol] != 0)
            raise_error(record, message_bad_huffman_table);
        table->code[symbol] = codes[p];
        table->length[symbol] = sizes[p];
    }
}

void build_optimal_huffman_table(CompressRecord* record, HuffmanTable* table,
                                 HuffmanCount* counts) {
    bool any_symbol = false;
    for (int i = 0; i < reserved_symbol; ++i)
        any_symbol = any_symbol || counts[i] != 0;
    if (!any_symbol)
        raise_error(record, message_bad_huffman_table); // nothing to build a code from
    scale_counts_within_bound(counts);

    int bits[max_code_length + 1] = {};
    int code_size[huffman_count_entries] = {};
    int others[huffman_count_entries];
    for (int& next : others)
        next = -1;
    counts[reserved_symbol] = 1; // keeps real symbols off the all-1-bits code

    for (;;) {
        int c1 = smallest_count(counts, -1);
        int c2 = smallest_count(counts, c1);
        if (c2 < 0)
            break;
        counts[c1] += counts[c2];
        counts[c2] = 0;
        ++code_size[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++code_size[c1];
        }
        others[c1] = c2;
        ++code_size[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++code_size[c2];
        }
    }

    for (int i = 0; i <= reserved_symbol; ++i) {
        if (code_size[i] == 0)
            continue;
        if (code_size[i] > max_code_length)
            raise_error(record, message_huffman_size_overflow);
        ++bits[code_size[i]];
    }

    // Lengths above 16: move pairs up to a shorter length, splitting a
    // shorter code into two.
    for (int i = max_code_length; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int longest = 16;
    while (bits[longest] == 0)
        --longest;
    --bits[longest]; // the reserved code point

    for (int i = 0; i <= 16; ++i)
        table->counts[i] = static_cast<uint8_t>(bits[i]);
    int p = 0;
    for (int length = 1; length <= max_code_length; ++length)
        for (int symbol = 0; symbol < reserved_symbol; ++symbol)
            if (code_size[symbol] == length)
                table->symbols[p++] = static_cast<uint8_t>(symbol);
    table->written = false;
}

} // namespace zendra::jpeg
