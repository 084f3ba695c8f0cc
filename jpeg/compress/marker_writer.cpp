// Marker writer: every part of the stream that is not entropy-coded data.
//
// Segments, each 0xFF then a code; "len" is the big-endian segment length,
// which counts itself:
//   SOI  D8                          EOI  D9
//   APP0 E0 len=16 "JFIF\0" major minor units xdensity(2) ydensity(2) 0 0
//   APP14 EE len=14 "Adobe" 100(2) 0(2) 0(2) transform
//   DQT  DB len=67|131 (precision<<4 | slot) 64 entries in zig-zag order
//   DHT  C4 len=19+n (slot | 16 for AC) counts[1..16] n symbols
//   DAC  CC len=2+2m m pairs of (slot | 16 for AC, value)
//   DRI  DD len=4 interval(2)
//   SOFn C0/C1/C2/C9/CA len=8+3c precision height(2) width(2) c
//        c x (id, h<<4 | v, quant slot)
//   SOS  DA len=6+2c c  c x (id, dc<<4 | ac)  Ss Se (Ah<<4 | Al)
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/marker_codes.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

// The 16-bit length field counts its own two bytes, so 65535 - 2 data bytes is the most that one
// segment can describe.
constexpr uint32_t max_segment_data = 65533;

// The record holds a pointer to pub, and the methods cast it back to this type, so pub has to stay
// the first member.
struct MarkerWriterState {
    MarkerWriter pub;
    uint32_t written_restart_interval; // interval of the last DRI in this stream
};

// Needs at least one free byte on entry. The buffer is flushed as soon as its last byte is used,
// not when the next byte arrives, which keeps that condition true for the following call. A flush
// that returns false is an error, because nothing here remembers how far a segment got and it
// could not be resumed.
void emit_byte(CompressRecord* record, int value) {
    DestinationManager* dest = record->destination;
    *dest->next_byte++ = static_cast<uint8_t>(value);
    if (--dest->bytes_free == 0 && !dest->flush_full_buffer(record))
        raise_error(record, message_suspension_not_allowed);
}

void emit_marker(CompressRecord* record, int code) {
    emit_byte(record, 0xFF);
    emit_byte(record, code);
}

// High byte first: 1000 (0x03E8) goes out as 03 E8. Bits above the low 16 are dropped, so callers
// must keep the value within 65535.
void emit_2bytes(CompressRecord* record, uint32_t value) {
    emit_byte(record, static_cast<int>((value >> 8) & 0xFF));
    emit_byte(record, static_cast<int>(value & 0xFF));
}

// The length covers its own two bytes but not the marker's, so the caller must follow this with
// exactly length - 2 bytes.
void emit_segment_start(CompressRecord* record, int code, uint32_t length) {
    emit_marker(record, code);
    emit_2bytes(record, length);
}

// DQT of one slot unless already written; returns 1 for 16-bit entries.
int write_quant_table_segment(CompressRecord* record, int slot) {
    // The range test has to come first, since it guards the array access in the last condition.
    if (slot < 0 || slot >= table_slot_count || record->quant_tables[slot] == nullptr)
        raise_error(record, message_no_quant_table, {slot});
    QuantTable* table = record->quant_tables[slot];
    int precision = 0;
    // One entry above 255 makes the whole table 16-bit. This is worked out even for a table
    // already written, because write_frame_markers needs the answer to choose the frame code.
    for (uint16_t value : table->values)
        if (value > 255)
            precision = 1;
    if (!table->written) {
        // 2 length bytes, 1 precision and slot byte, then 64 entries of one byte (67) or two bytes
        // (131).
        emit_segment_start(record, marker_dqt, precision ? 131 : 67);
        emit_byte(record, precision * 16 + slot);
        for (int k = 0; k < block_size; ++k) {
            // The table is stored in natural order; k counts zig-zag positions and is mapped to
            // the natural index here.
            uint32_t value = table->values[natural_order_table[k]];
            if (precision)
                emit_byte(record, static_cast<int>(value >> 8));
            emit_byte(record, static_cast<int>(value & 0xFF));
        }
        // Components that share a slot therefore produce one DQT between them, and a table sent by
        // write_table_stream is left out of later streams until the flag is cleared.
        table->written = true;
    }
    return precision;
}

void write_huffman_table_segment(CompressRecord* record, int slot, bool is_ac) {
    // Bit 4 marks an AC table: AC slot 1 becomes 17. The same number identifies the table in the
    // error below.
    int class_and_slot = is_ac ? slot + 16 : slot;
    HuffmanTable* table = nullptr;
    // A slot out of range leaves the pointer null, so it ends in the same error as an empty slot.
    if (slot >= 0 && slot < table_slot_count)
        table = is_ac ? record->ac_huffman_tables[slot] : record->dc_huffman_tables[slot];
    if (table == nullptr)
        raise_error(record, message_no_huffman_table, {class_and_slot});
    if (table->written)
        return;
    uint32_t symbol_count = 0;
    for (int length = 1; length <= 16; ++length)
        symbol_count += table->counts[length];
    // A table built by the caller may claim more symbols than it can hold.
    if (symbol_count > 256)
        raise_error(record, message_bad_huffman_table);
    // 19 is 2 length bytes, the class and slot byte and 16 counts; a table of 12 symbols gives 31.
    emit_segment_start(record, marker_dht, 19 + symbol_count);
    emit_byte(record, class_and_slot);
    for (int length = 1; length <= 16; ++length)
        emit_byte(record, table->counts[length]);
    for (uint32_t i = 0; i < symbol_count; ++i)
        emit_byte(record, table->symbols[i]);
    table->written = true;
}

// DAC with the conditioning of every table the scan's components name.
void write_arithmetic_conditioning_segment(CompressRecord* record) {
    // Flags rather than a list, so that a table named by several components is written once. With
    // one component on tables 0 and two on tables 1, four pairs result and the length is 2 + 2 * 4
    // = 10.
    bool dc_used[arith_table_count] = {};
    bool ac_used[arith_table_count] = {};
    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* component = record->scan_components[i];
        if (component->dc_table_index < 0 || component->dc_table_index >= arith_table_count)
            raise_error(record, message_bad_dac_index, {component->dc_table_index});
        if (component->ac_table_index < 0 || component->ac_table_index >= arith_table_count)
            raise_error(record, message_bad_dac_index, {component->ac_table_index});
        dc_used[component->dc_table_index] = true;
        ac_used[component->ac_table_index] = true;
    }
    // The length precedes the pairs in the segment, so they are counted before anything is
    // emitted.
    uint32_t pairs = 0;
    for (int j = 0; j < arith_table_count; ++j)
        pairs += dc_used[j] + ac_used[j];
    // Conditioning values have no written flag, unlike the other tables, so this segment goes out
    // again with each arithmetic-coded scan.
    emit_segment_start(record, marker_dac, 2 + 2 * pairs);
    for (int j = 0; j < arith_table_count; ++j) {
        if (dc_used[j]) {
            emit_byte(record, j);
            // Lower bound in the low four bits, upper bound in the high four: 0 and 1 give 16.
            // Both must be at most 15 to fit.
            emit_byte(record, record->arith_dc_lower[j] + (record->arith_dc_upper[j] << 4));
        }
        if (ac_used[j]) {
            emit_byte(record, j + 16);
            emit_byte(record, record->arith_ac_threshold[j]);
        }
    }
}

// The length 16 is 2 length bytes, 5 of identifier with its zero, 2 of version, 1 of units, 4 of
// density and 2 of thumbnail size.
void write_jfif_segment(CompressRecord* record) {
    emit_segment_start(record, marker_app0, 16);
    for (char c : {'J', 'F', 'I', 'F', '\0'})
        emit_byte(record, c);
    emit_byte(record, record->jfif_major);
    emit_byte(record, record->jfif_minor);
    emit_byte(record, record->density_units);
    emit_2bytes(record, record->density_x);
    emit_2bytes(record, record->density_y);
    emit_byte(record, 0); // no thumbnail
    emit_byte(record, 0);
}

// The identifier has no closing zero here, so the length is 2 + 5 + 6 + 1 = 14.
void write_adobe_segment(CompressRecord* record) {
    emit_segment_start(record, marker_app14, 14);
    for (char c : {'A', 'd', 'o', 'b', 'e'})
        emit_byte(record, c);
    emit_2bytes(record, 100); // version
    emit_2bytes(record, 0);   // flags 0
    emit_2bytes(record, 0);   // flags 1
    // 0 tells a decoder that no colour transform was applied, and it stays in force for colour
    // spaces other than the two tested here.
    int transform = 0;
    if (record->coded_colour_space == ColourSpace::ycbcr)
        transform = 1;
    if (record->coded_colour_space == ColourSpace::ycck)
        transform = 2;
    emit_byte(record, transform);
}

// The layout is the same for each SOF code, so the caller passes the code in. The fixed part takes
// 8 bytes including the length; three components give 17.
void write_frame_header(CompressRecord* record, int code) {
    emit_segment_start(record, code, 8 + 3 * static_cast<uint32_t>(record->component_count));
    emit_byte(record, record->sample_bits);
    emit_2bytes(record, record->frame_height);
    emit_2bytes(record, record->frame_width);
    emit_byte(record, record->component_count);
    for (int i = 0; i < record->component_count; ++i) {
        const ComponentInfo& component = record->components[i];
        emit_byte(record, component.id);
        // Factors 2 across and 1 down give 0x21. Each factor has four bits, so neither may exceed
        // 15.
        emit_byte(record, (component.h_sampling << 4) + component.v_sampling);
        emit_byte(record, component.quant_table_index);
    }
}

void write_scan_header(CompressRecord* record) {
    emit_segment_start(record, marker_sos,
                       6 + 2 * static_cast<uint32_t>(record->scan_component_count));
    emit_byte(record, record->scan_component_count);
    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* component = record->scan_components[i];
        int dc = component->dc_table_index;
        int ac = component->ac_table_index;
        // A progressive scan codes either DC or AC coefficients, and a table selector it does not
        // use is written as 0. A Huffman DC refinement scan sends plain bits and needs no table at
        // all, while an arithmetic one keeps its DC selector. Only local copies change; the
        // component's own indexes stay as they are.
        if (record->progressive) {
            if (record->spectral_start == 0) {
                ac = 0;
                if (record->approx_high != 0 && !record->arithmetic_coding)
                    dc = 0;
            } else {
                dc = 0;
            }
        }
        emit_byte(record, component->id);
        emit_byte(record, (dc << 4) + ac);
    }
    emit_byte(record, record->spectral_start);
    emit_byte(record, record->spectral_end);
    // A first scan with Ah 0 and Al 1 gives 0x01; the refinement with Ah 1 and Al 0 gives 0x10.
    emit_byte(record, (record->approx_high << 4) + record->approx_low);
}

void write_stream_start(CompressRecord* record) {
    auto* writer = reinterpret_cast<MarkerWriterState*>(record->marker_writer);
    emit_marker(record, marker_soi);
    // A decoder starts a stream with restarts off, so the remembered interval must return to 0;
    // otherwise the first scan could skip a DRI that the decoder needs.
    writer->written_restart_interval = 0;
    // JFIF expects its APP0 directly after SOI, so it goes ahead of the Adobe segment.
    if (record->write_jfif)
        write_jfif_segment(record);
    if (record->write_adobe)
        write_adobe_segment(record);
}

void write_frame_markers(CompressRecord* record) {
    // Counts components whose table has 16-bit entries. A shared table is counted more than once,
    // which does no harm as only zero or non-zero matters.
    int wide_tables = 0;
    for (int i = 0; i < record->component_count; ++i)
        wide_tables += write_quant_table_segment(record, record->components[i].quant_table_index);

    // Baseline means sequential Huffman coding of 8-bit samples, table slots 0 and 1 only, and
    // 8-bit quantisation entries. The entries are tested last, so the trace message appears only
    // when they alone rule baseline out.
    bool baseline = !record->arithmetic_coding && !record->progressive && record->sample_bits == 8;
    for (int i = 0; i < record->component_count && baseline; ++i) {
        const ComponentInfo& component = record->components[i];
        if (component.dc_table_index < 0 || component.dc_table_index > 1 ||
            component.ac_table_index < 0 || component.ac_table_index > 1)
            baseline = false;
    }
    if (baseline && wide_tables != 0) {
        baseline = false;
        report_trace(record, 0, message_coarse_quant_tables);
    }

    int code;
    if (record->arithmetic_coding)
        code = record->progressive ? marker_sof10 : marker_sof9;
    else if (record->progressive)
        code = marker_sof2;
    else
        code = baseline ? marker_sof0 : marker_sof1;
    // Comes after the tables because the frame code depends on the precision found while writing
    // them.
    write_frame_header(record, code);
}

// Tables and restart interval must reach the decoder before the SOS that relies on them, so the
// scan header goes last; entropy-coded data follows it directly.
void write_scan_markers(CompressRecord* record) {
    auto* writer = reinterpret_cast<MarkerWriterState*>(record->marker_writer);
    if (record->arithmetic_coding) {
        write_arithmetic_conditioning_segment(record);
    } else {
        for (int i = 0; i < record->scan_component_count; ++i) {
            const ComponentInfo* component = record->scan_components[i];
            if (record->progressive) {
                // The same split as in write_scan_header: a first DC scan needs its DC tables, a
                // DC refinement scan none, an AC scan its AC tables. Asking for more would raise
                // an error when an unused slot is empty.
                if (record->spectral_start == 0) {
                    if (record->approx_high == 0)
                        write_huffman_table_segment(record, component->dc_table_index, false);
                } else {
                    write_huffman_table_segment(record, component->ac_table_index, true);
                }
            } else {
                write_huffman_table_segment(record, component->dc_table_index, false);
                write_huffman_table_segment(record, component->ac_table_index, true);
            }
        }
    }
    // DRI stays in force until the next one, so it is written only on a change. Going from 8 back
    // to 0 also writes one, which turns restarts off.
    if (record->restart_spacing != writer->written_restart_interval) {
        emit_segment_start(record, marker_dri, 4);
        emit_2bytes(record, record->restart_spacing);
        writer->written_restart_interval = record->restart_spacing;
    }
    write_scan_header(record);
}

void write_stream_end(CompressRecord* record) {
    emit_marker(record, marker_eoi);
}

// Produces a stream of tables without a frame. The null tests skip empty slots, which the segment
// writers would treat as errors. Tables already marked written are left out as well, and those
// sent here become marked.
void write_table_stream(CompressRecord* record) {
    emit_marker(record, marker_soi);
    for (int slot = 0; slot < table_slot_count; ++slot)
        if (record->quant_tables[slot] != nullptr)
            write_quant_table_segment(record, slot);
    // Arithmetic conditioning is chosen by a scan's components, and there is no scan here, so no
    // DAC is written.
    if (!record->arithmetic_coding) {
        for (int slot = 0; slot < table_slot_count; ++slot) {
            if (record->dc_huffman_tables[slot] != nullptr)
                write_huffman_table_segment(record, slot, false);
            if (record->ac_huffman_tables[slot] != nullptr)
                write_huffman_table_segment(record, slot, true);
        }
    }
    emit_marker(record, marker_eoi);
}

// data_length leaves out the length field, hence the 2 added. The caller must then pass exactly
// data_length bytes through put_marker_byte, as nothing counts them.
void begin_marker(CompressRecord* record, int marker_code, uint32_t data_length) {
    if (data_length > max_segment_data)
        raise_error(record, message_bad_marker_length);
    emit_segment_start(record, marker_code, data_length + 2);
}

} // namespace

// Must run before write_stream_start is called through the record; select_compress_modules does
// both in that order.
void init_marker_writer(CompressRecord* record) {
    auto* writer = allocate_module<MarkerWriterState>(record);
    writer->pub.write_stream_start = write_stream_start;
    writer->pub.write_frame_markers = write_frame_markers;
    writer->pub.write_scan_markers = write_scan_markers;
    writer->pub.write_stream_end = write_stream_end;
    writer->pub.write_table_stream = write_table_stream;
    writer->pub.begin_marker = begin_marker;
    writer->pub.put_marker_byte = emit_byte;
    writer->written_restart_interval = 0;
    record->marker_writer = &writer->pub;
}

} // namespace zendra::jpeg
