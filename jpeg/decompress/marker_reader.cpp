// The marker reader: stream structure, frame and scan headers, tables and
// restart markers.
//
// A stream is a sequence of markers, each 0xFF and a code byte; most are
// followed by a segment whose big-endian 16-bit length counts itself:
//
//   FF D8                          SOI (the first byte may also be 0x44)
//   FF C0|C1|C2|C9|CA  len P H2 W2 N {id hv q}*N      frame header
//   FF C4  len {class<<4|slot, counts[16], symbols}*  Huffman tables
//   FF DB  len {precision<<4|slot, 64 x 1 or 2 bytes}* quantisation tables
//   FF CC  len {index, value}*                        arithmetic conditioning
//   FF DD  00 04 interval2                            restart interval
//   FF DA  len N {id, dc<<4|ac}*N Ss Se Ah<<4|Al      scan header, then data
//   FF D0..D7                      RSTn between entropy-coded intervals
//   FF D9                          EOI
//
// Inside entropy-coded data a 0xFF data byte is written as FF 00; any number
// of FF fill bytes may precede a marker code.
#include "jpeg/decompress/marker_reader.h"

#include <climits>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/marker_reader_private.h"
#include "jpeg/decompress/source_reader.h"

namespace zendra::jpeg {

namespace {

// Parses a JPEG stream's markers into the decompress record, stopping at each scan header or at
// the end of the image. The reading loop keeps the current marker code in `pending_marker` (0
// means none) and clears it once that marker's segment has been handled. Readers return false when
// input runs out; bytes not yet committed are then read again on the next call, so each reader
// must be able to start over. Between restart intervals a separate path matches the RSTn marker
// against `next_restart_number` or hands over to the source's recovery. init_marker_reader
// installs these entry points, and the reset hook prepares the state for another image.
constexpr int vkm_first_byte = 0x44; // 'D' stands for 0xFF as the very first byte

// Adds to the skipped-byte count without passing INT_MAX.
void count_skipped(MarkerReader* reader, int count) {
    // The limit is tested by subtraction because the sum itself could overflow a signed int. With
    // skipped_bytes at INT_MAX - 1 and a count of 2, the result is INT_MAX.
    reader->skipped_bytes =
        reader->skipped_bytes > INT_MAX - count ? INT_MAX : reader->skipped_bytes + count;
}

// A level-2 trace message printing eight table values.
template <class Value> void trace_eight_values(DecompressRecord* record, int code, const Value* v) {
    // A template because Huffman counts are bytes while quantisation steps are 16 bits wide.
    // Exactly eight values are read from v, so callers pass pointers with at least eight left.
    report_trace(record, 2, code, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
}

// The end of a DAC, DHT or DQT segment: its content must have used the
// length exactly.
bool end_of_table_segment(DecompressRecord* record, SourceReader* in, int remaining) {
    // The table readers subtract whole entries, so remaining can be negative as well as positive
    // here. A DAC segment with 3 content bytes ends at -1 and is rejected.
    if (remaining != 0)
        raise_error(record, message_bad_marker_length);
    // The first commit of a DAC, DHT or DQT segment, so it is consumed whole or not at all. After
    // a suspension the segment is read again from its length, and tables already stored are simply
    // written again with the same values.
    in->commit();
    return true;
}

// Unlike find_next_marker, this does not search: the first two bytes must be the SOI marker. It
// only records the code; read_start_of_image does the SOI work when the main loop processes it.
bool read_first_marker(DecompressRecord* record) {
    SourceReader in(record);
    int first, second;
    if (!in.byte(&first) || !in.byte(&second))
        return false;
    // Normalised before the check, so 44 D8 is accepted exactly like FF D8, and an error message
    // shows 0xFF as the first byte.
    if (first == vkm_first_byte)
        first = 0xFF;
    if (first != 0xFF || second != marker_soi)
        raise_error(record, message_not_a_jpeg, {first, second});
    record->pending_marker = second;
    in.commit();
    return true;
}

// Finds the next marker code. Every byte discarded on the way is committed
// at once, so a suspension keeps the count and the position in step.
bool find_next_marker(DecompressRecord* record) {
    // For the bytes 12 34 FF 00 FF FF DB, the two stray bytes and the stuffed pair give a skipped
    // count of 4, the extra FF is fill and is not counted, and the pending marker becomes DB.
    MarkerReader* reader = record->marker_reader;
    SourceReader in(record);
    int code;
    for (;;) {
        int value;
        if (!in.byte(&value))
            return false;
        if (value != 0xFF) {
            count_skipped(reader, 1);
            in.commit();
            continue;
        }
        // Fill bytes are not committed here. If input ends among them, the next call starts again
        // at the first uncommitted FF and still recognises the marker.
        do {
            if (!in.byte(&code))
                return false;
        } while (code == 0xFF);
        if (code != 0)
            break;
        count_skipped(reader, 2); // a stuffed zero: FF 00 is data
        in.commit();
    }
    // One warning covers the whole gap before the marker. The count lives in the reader, not in a
    // local, so it survives suspensions in the middle of the gap.
    if (reader->skipped_bytes != 0) {
        report_warning(record, message_extraneous_bytes, {reader->skipped_bytes, code});
        reader->skipped_bytes = 0;
    }
    record->pending_marker = code;
    in.commit();
    return true;
}

// SOI has no segment, so there is nothing to read or suspend on. It puts the values that later
// segments may override back to their defaults, so that nothing from an earlier image carries
// over.
void read_start_of_image(DecompressRecord* record) {
    MarkerReader* reader = record->marker_reader;
    report_trace(record, 1, message_start_of_image);
    // start_of_image_seen is cleared by reset_marker_state and set at the end of this function, so
    // a second SOI in the same image is an error.
    if (reader->start_of_image_seen)
        raise_error(record, message_two_soi_markers);
    // Defaults for a stream without a DAC segment: lower bound 0 and upper bound 1 for DC, which a
    // DAC value byte of 0x10 would also give, and threshold 5 for AC.
    for (int i = 0; i < arith_table_count; ++i) {
        record->arith_dc_lower[i] = 0;
        record->arith_dc_upper[i] = 1;
        record->arith_ac_threshold[i] = 5;
    }
    record->restart_spacing = 0;
    record->coded_colour_space = ColourSpace::unknown;
    record->ccir601_cosited = false;
    record->seen_jfif = false;
    record->jfif_major = 1;
    record->jfif_minor = 1;
    record->density_units = 0;
    record->density_x = 1;
    record->density_y = 1;
    record->seen_adobe = false;
    record->adobe_colour_transform = 0;
    reader->start_of_image_seen = true;
}

// The fields are written to the record as they are read, before the segment is committed. A retry
// overwrites them with the same values, and frame_header_seen is set only at the end, so the retry
// is not mistaken for a second frame header.
bool read_frame_header(DecompressRecord* record, bool progressive, bool arithmetic) {
    MarkerReader* reader = record->marker_reader;
    SourceReader in(record);
    record->progressive = progressive;
    record->arithmetic_coding = arithmetic;
    int length, precision, height, width, count;
    if (!in.two_bytes(&length) || !in.byte(&precision) || !in.two_bytes(&height) ||
        !in.two_bytes(&width) || !in.byte(&count))
        return false;
    record->sample_bits = precision;
    record->height = static_cast<uint32_t>(height);
    record->width = static_cast<uint32_t>(width);
    record->component_count = count;
    report_trace(record, 1, message_start_of_frame, {record->pending_marker, width, height, count});
    if (reader->frame_header_seen)
        raise_error(record, message_two_sof_markers);
    // A height of 0, which the standard allows when a DNL marker supplies it later, is rejected
    // too; process_marker skips DNL without reading a height from it.
    if (height == 0 || width == 0 || count == 0)
        raise_error(record, message_empty_image);
    // The fixed part takes 8 bytes: length 2, precision 1, height 2, width 2 and count 1. Each
    // component adds 3, so a three-component frame must have length 17.
    if (length - 8 != 3 * count)
        raise_error(record, message_bad_marker_length);
    // A retry after a suspension in the loop below finds the array already there and reuses it.
    // reset_marker_state must therefore null the pointer before the next image, whose component
    // count may differ.
    if (record->components == nullptr)
        record->components = static_cast<ComponentInfo*>(record->memory_manager->allocate_small(
            record, image_pool, static_cast<size_t>(count) * sizeof(ComponentInfo)));
    for (int i = 0; i < count; ++i) {
        ComponentInfo* component = &record->components[i];
        int id, sampling, table;
        if (!in.byte(&id) || !in.byte(&sampling) || !in.byte(&table))
            return false;
        component->index = i;
        component->id = id;
        // The high nibble is horizontal and the low one vertical: 0x21 means h_sampling 2 and
        // v_sampling 1.
        component->h_sampling = sampling >> 4;
        component->v_sampling = sampling & 15;
        component->quant_table_index = table;
        report_trace(record, 1, message_frame_component,
                     {id, component->h_sampling, component->v_sampling, table});
    }
    reader->frame_header_seen = true;
    in.commit();
    return true;
}

// Resolves each scan component to its entry in `components`, which is why the frame header must
// come first. The matching is redone in full if the header is read again after a suspension.
bool read_scan_header(DecompressRecord* record) {
    MarkerReader* reader = record->marker_reader;
    if (!reader->frame_header_seen)
        raise_error(record, message_sos_before_sof);
    SourceReader in(record);
    int length, count;
    if (!in.two_bytes(&length) || !in.byte(&count))
        return false;
    report_trace(record, 1, message_start_of_scan, {count});
    // The length covers itself (2), the count (1), two bytes per component and three closing
    // parameter bytes. A scan of three components has length 12.
    if (length != 2 * count + 6 || count < 1 || count > max_scan_components)
        raise_error(record, message_bad_marker_length);
    record->scan_component_count = count;
    for (int i = 0; i < count; ++i) {
        int selector, tables;
        if (!in.byte(&selector) || !in.byte(&tables))
            return false;
        ComponentInfo* found = nullptr;
        // The search stops at the first match, so if two frame components share an id, the earlier
        // one is chosen.
        for (int c = 0; c < record->component_count && found == nullptr; ++c)
            if (record->components[c].id == selector)
                found = &record->components[c];
        // A component named twice would leave the rows of another unwritten.
        for (int j = 0; j < i && found != nullptr; ++j)
            if (record->scan_components[j] == found)
                found = nullptr;
        if (found == nullptr)
            raise_error(record, message_bad_component_id, {selector});
        record->scan_components[i] = found;
        found->dc_table_index = tables >> 4;
        found->ac_table_index = tables & 15;
        report_trace(record, 1, message_scan_component,
                     {selector, found->dc_table_index, found->ac_table_index});
    }
    int start, end, approx;
    if (!in.byte(&start) || !in.byte(&end) || !in.byte(&approx))
        return false;
    record->spectral_start = start;
    record->spectral_end = end;
    record->approx_high = approx >> 4;
    record->approx_low = approx & 15;
    report_trace(record, 1, message_scan_progression,
                 {start, end, record->approx_high, record->approx_low});
    // Restart numbering starts again at RST0 in every scan.
    reader->next_restart_number = 0;
    // Incremented only once the whole header has been read, so a header retried after a suspension
    // counts as one scan.
    record->input_scan_index++;
    in.commit();
    return true;
}

bool read_arithmetic_conditioning(DecompressRecord* record) {
    SourceReader in(record);
    int remaining;
    if (!in.data_length(&remaining))
        return false;
    while (remaining > 0) {
        int index, value;
        if (!in.byte(&index) || !in.byte(&value))
            return false;
        remaining -= 2;
        report_trace(record, 1, message_define_arithmetic_table, {index, value});
        if (index < 0 || index >= 2 * arith_table_count)
            raise_error(record, message_bad_dac_index, {index});
        // Indices below arith_table_count address DC tables and the next arith_table_count address
        // AC tables. For DC the low nibble is the lower bound and the high nibble the upper, so
        // 0x52 gives 2 and 5, while 0x25 is refused because 5 exceeds 2.
        if (index < arith_table_count) {
            record->arith_dc_lower[index] = static_cast<uint8_t>(value & 15);
            record->arith_dc_upper[index] = static_cast<uint8_t>(value >> 4);
            if ((value & 15) > (value >> 4))
                raise_error(record, message_bad_dac_value, {value});
        } else {
            record->arith_ac_threshold[index - arith_table_count] = static_cast<uint8_t>(value);
        }
    }
    return end_of_table_segment(record, &in, remaining);
}

bool read_huffman_tables(DecompressRecord* record) {
    SourceReader in(record);
    int remaining;
    if (!in.data_length(&remaining))
        return false;
    // A table needs at least 17 bytes, one for the index and 16 for the counts. A leftover of 1 to
    // 16 bytes ends the loop and is rejected by end_of_table_segment.
    while (remaining > 16) {
        int index;
        if (!in.byte(&index))
            return false;
        report_trace(record, 1, message_define_huffman_table, {index});
        // counts[l] is the number of codes of length l bits. Entry 0 stays zero, so the traces
        // below start at counts + 1 and counts + 9.
        uint8_t counts[17] = {};
        int total = 0;
        for (int l = 1; l <= 16; ++l) {
            int count;
            if (!in.byte(&count))
                return false;
            counts[l] = static_cast<uint8_t>(count);
            total += count;
        }
        remaining -= 17;
        trace_eight_values(record, message_table_row, counts + 1);
        trace_eight_values(record, message_table_row, counts + 9);
        // Sixteen byte-sized counts can add up to 4080, so the total must be checked before it
        // bounds the writes into the 256-entry symbols array. It must also fit in what is left of
        // the segment.
        if (total > 256 || total > remaining)
            raise_error(record, message_bad_huffman_table);
        uint8_t symbols[256] = {};
        for (int i = 0; i < total; ++i) {
            int symbol;
            if (!in.byte(&symbol))
                return false;
            symbols[i] = static_cast<uint8_t>(symbol);
        }
        remaining -= total;
        // Bit 4 selects the AC tables: 0x11 is AC slot 1 and 0x01 is DC slot 1. Other high bits
        // stay in the slot number, so 0x20 gives slot 32 and fails the range check.
        const bool ac = (index & 0x10) != 0;
        const int slot = ac ? index - 0x10 : index;
        if (slot < 0 || slot >= table_slot_count)
            raise_error(record, message_bad_dht_index, {slot});
        // A reference to the record's pointer, so a table created below is stored in its slot. A
        // later definition of the same slot overwrites the existing table in place.
        HuffmanTable*& table =
            ac ? record->ac_huffman_tables[slot] : record->dc_huffman_tables[slot];
        if (table == nullptr)
            table = new_huffman_table(record);
        for (int l = 0; l <= 16; ++l)
            table->counts[l] = counts[l];
        // All 256 entries are copied, including the zeros after the last symbol, so nothing
        // remains from a longer table that used this slot before.
        for (int i = 0; i < 256; ++i)
            table->symbols[i] = symbols[i];
    }
    return end_of_table_segment(record, &in, remaining);
}

// One segment may define several tables, each with its own precision. They are written straight
// into the record's slots, so a scan that must keep an older definition needs its own copy.
bool read_quant_tables(DecompressRecord* record) {
    SourceReader in(record);
    int remaining;
    if (!in.data_length(&remaining))
        return false;
    while (remaining > 0) {
        int header;
        if (!in.byte(&header))
            return false;
        const int slot = header & 15;
        const int precision = header >> 4;
        report_trace(record, 1, message_define_quant_table, {slot, precision});
        if (slot >= table_slot_count)
            raise_error(record, message_bad_dqt_index, {slot});
        QuantTable*& table = record->quant_tables[slot];
        if (table == nullptr)
            table = new_quant_table(record);
        for (int i = 0; i < block_size; ++i) {
            int value;
            if (!(precision != 0 ? in.two_bytes(&value) : in.byte(&value)))
                return false;
            // The stream lists the steps in zigzag order, but the table is kept in natural order.
            // In the standard zigzag the third value (i = 2) belongs at index 8, the start of the
            // second row.
            table->values[natural_order_table[i]] = static_cast<uint16_t>(value);
        }
        if (record->error_manager->trace_threshold >= 2)
            for (int row = 0; row < block_size; row += 8)
                trace_eight_values(record, message_table_row_wide, table->values + row);
        // One header byte plus 64 values of two bytes or one: 1 + 128 = 129, or 1 + 64 = 65.
        remaining -= precision != 0 ? 129 : 65;
    }
    return end_of_table_segment(record, &in, remaining);
}

bool read_restart_interval(DecompressRecord* record) {
    SourceReader in(record);
    int length, interval;
    if (!in.two_bytes(&length))
        return false;
    // Two bytes for the length itself and two for the interval.
    if (length != 4)
        raise_error(record, message_bad_marker_length);
    if (!in.two_bytes(&interval))
        return false;
    report_trace(record, 1, message_define_restart_interval, {interval});
    record->restart_spacing = static_cast<uint32_t>(interval);
    in.commit();
    return true;
}

// Reads one segment or marker; false = suspended.
bool process_marker(DecompressRecord* record, int code) {
    // The cases that return true at once are markers without a segment. The others pass on their
    // reader's result, and on false the caller keeps the marker pending so that the same case runs
    // again.
    MarkerReaderState* state = marker_state(record);
    switch (code) {
    case marker_soi:
        read_start_of_image(record);
        return true;
    case marker_sof0:
    case marker_sof1:
        return read_frame_header(record, false, false);
    case marker_sof2:
        return read_frame_header(record, true, false);
    case marker_sof9:
        return read_frame_header(record, false, true);
    case marker_sof10:
        return read_frame_header(record, true, true);
    case marker_sof3:
    case marker_sof5:
    case marker_sof6:
    case marker_sof7:
    case marker_jpg:
    case marker_sof11:
    case marker_sof13:
    case marker_sof14:
    case marker_sof15:
        // Relies on raise_error not returning; otherwise control would run on into the DAC case.
        raise_error(record, message_unsupported_sof, {code});
    case marker_dac:
        return read_arithmetic_conditioning(record);
    case marker_dht:
        return read_huffman_tables(record);
    case marker_dqt:
        return read_quant_tables(record);
    case marker_dri:
        return read_restart_interval(record);
    case marker_com:
        return state->comment_handler(record);
    case marker_rst0:
    case marker_rst0 + 1:
    case marker_rst0 + 2:
    case marker_rst0 + 3:
    case marker_rst0 + 4:
    case marker_rst0 + 5:
    case marker_rst0 + 6:
    case marker_rst0 + 7:
    case marker_tem:
        report_trace(record, 1, message_unexpected_marker, {code});
        return true;
    case marker_dnl: // DNL: skipped like an unknown segment
        return skip_marker(record);
    default:
        // The low nibble of an APPn code picks its handler: 0xEE is entry 14. The range check must
        // come first because it bounds the index into app_handlers.
        if (code >= marker_app0 && code < marker_app0 + app_marker_count)
            return state->app_handlers[code - marker_app0](record);
        raise_error(record, message_unsupported_marker, {code});
    }
}

// Returns 0 when input ran out, 1 after a scan header and 2 at the end of the image.
int read_markers_until_scan(DecompressRecord* record) {
    for (;;) {
        // A marker left pending by a suspension skips the search, since its code bytes are already
        // consumed and only its segment has to be read again. The first pass looks for SOI;
        // processing it sets start_of_image_seen and switches later passes to find_next_marker.
        if (record->pending_marker == 0) {
            const bool found = record->marker_reader->start_of_image_seen
                                   ? find_next_marker(record)
                                   : read_first_marker(record);
            if (!found)
                return 0;
        }
        const int code = record->pending_marker;
        if (code == marker_sos) {
            if (!read_scan_header(record))
                return 0;
            record->pending_marker = 0;
            return 1;
        }
        if (code == marker_eoi) {
            report_trace(record, 1, message_end_of_image);
            record->pending_marker = 0;
            return 2;
        }
        if (!process_marker(record, code))
            return 0;
        record->pending_marker = 0;
    }
}

// A marker that is already pending is examined before more input is searched. On false,
// next_restart_number is unchanged, so a retry still expects the same restart.
bool read_restart_marker_or_resync(DecompressRecord* record) {
    MarkerReader* reader = record->marker_reader;
    if (record->pending_marker == 0 && !find_next_marker(record))
        return false;
    if (record->pending_marker == marker_rst0 + reader->next_restart_number) {
        report_trace(record, 3, message_restart_marker, {reader->next_restart_number});
        record->pending_marker = 0;
    } else if (!record->source->resync_after_restart(record, reader->next_restart_number)) {
        return false;
    }
    // Advances after a successful recovery as well, even one that left its marker pending, so the
    // count follows the intervals rather than the markers seen. After 7 it wraps to 0.
    reader->next_restart_number = (reader->next_restart_number + 1) & 7;
    return true;
}

// Clears only per-image state. The installed handlers and save limits are left alone, so they stay
// in force for the next image.
void reset_marker_state(DecompressRecord* record) {
    MarkerReaderState* state = marker_state(record);
    record->components = nullptr;
    record->input_scan_index = 0;
    record->pending_marker = 0;
    state->pub.start_of_image_seen = false;
    state->pub.frame_header_seen = false;
    state->pub.skipped_bytes = 0;
    state->saving_marker = nullptr;
    state->last_saved = nullptr;
}

bool is_restart_marker(int code) {
    return code >= marker_rst0 && code <= marker_rst7;
}

// What to do at marker m when RST<expected> was due; the number is traced.
enum RecoveryAction : int {
    take_as_expected = 1, // take it as the expected one
    discard_marker = 2,   // discard it and look at the next marker
    leave_for_later = 3,  // the rest of the interval is decoded from no data
};

// Restart numbers count modulo 8, so distance decides. With RST3 expected, RST4 and RST5 suggest
// that data was lost and are left for later, RST1 and RST2 look like stale markers and are
// discarded, and RST3, RST6, RST7 and RST0 are taken as the expected one.
RecoveryAction recovery_action(int m, int expected) {
    // Codes below SOF0 are discarded. Other non-restart markers from there up, such as EOI, stay
    // pending so that the main loop can still process them.
    if (m < marker_sof0)
        return discard_marker;
    if (!is_restart_marker(m))
        return leave_for_later;
    const int n = m - marker_rst0;
    if (n == ((expected + 1) & 7) || n == ((expected + 2) & 7))
        return leave_for_later;
    if (n == ((expected + 7) & 7) || n == ((expected + 6) & 7))
        return discard_marker;
    return take_as_expected;
}

} // namespace

// On true, pending_marker tells the outcome: 0 means the marker was taken as the expected one,
// nonzero means it lies ahead and still has to be dealt with.
bool resynchronize_at_restart(DecompressRecord* record, int expected_restart) {
    report_warning(record, message_missing_restart, {record->pending_marker, expected_restart});
    for (;;) {
        const int m = record->pending_marker;
        const RecoveryAction action = recovery_action(m, expected_restart);
        report_trace(record, 4, message_recovery_action, {m, action});
        if (action == take_as_expected) {
            record->pending_marker = 0;
            return true;
        }
        if (action == leave_for_later)
            return true;
        // The search replaces pending_marker only when it succeeds. If input runs out, the
        // discarded code stays there, and a later call reaches the same decision and resumes the
        // search.
        if (!find_next_marker(record))
            return false;
    }
}

// The state comes from the permanent pool because it must outlive single images, whereas the
// component array is allocated from the image pool for each one.
void init_marker_reader(DecompressRecord* record) {
    auto* state = static_cast<MarkerReaderState*>(
        record->memory_manager->allocate_small(record, permanent_pool, sizeof(MarkerReaderState)));
    zero_memory(state, sizeof(MarkerReaderState));
    record->marker_reader = &state->pub;
    state->pub.reset = reset_marker_state;
    state->pub.read_to_next_scan = read_markers_until_scan;
    state->pub.expect_restart = read_restart_marker_or_resync;
    state->pub.resynchronize_at_restart = resynchronize_at_restart;
    state->comment_handler = skip_marker;
    state->comment_save_limit = 0;
    // Comments and application segments are skipped by default, and the save limits start at 0.
    // The two assignments after the loop must follow it, or it would overwrite the APP0 and APP14
    // handlers.
    for (int i = 0; i < app_marker_count; ++i) {
        state->app_handlers[i] = skip_marker;
        state->app_save_limits[i] = 0;
    }
    state->app_handlers[0] = read_known_app_marker;
    state->app_handlers[marker_app14 - marker_app0] = read_known_app_marker;
    reset_marker_state(record);
}

} // namespace zendra::jpeg
