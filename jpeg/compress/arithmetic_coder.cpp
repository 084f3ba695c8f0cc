// The arithmetic encoder's coder; see the header. The byte rules:
//   t > 0xFF  a carry: the held byte + 1 goes out (after the zeros held
//             before it), the 0xFF bytes held after it become zeros
//   t = 0xFF  held back
//   t < 0xFF  the held byte and the 0xFF bytes after it go out (each FF
//             with its stuffed 00); t is held
#include "jpeg/compress/arithmetic_coder.h"

#include "jpeg/common/error_manager.h"

namespace zendra::jpeg {
namespace {

void write_stuffed_byte(int value, CompressRecord* record) {
    write_arithmetic_byte(value, record);
    if (value == 0xFF)
        write_arithmetic_byte(0x00, record);
}

void write_pending_zeros(ArithmeticCoder* coder, CompressRecord* record) {
    for (; coder->pending_zeros > 0; --coder->pending_zeros)
        write_arithmetic_byte(0x00, record);
}

// A carry out of the byte being produced: it reaches the held byte, and
// every 0xFF held after it becomes 0x00.
void propagate_carry(ArithmeticCoder* coder, CompressRecord* record) {
    if (coder->held_byte >= 0) {
        write_pending_zeros(coder, record);
        write_stuffed_byte(coder->held_byte + 1, record);
    }
    coder->pending_zeros += coder->stacked_ff;
    coder->stacked_ff = 0;
}

// No carry: the held byte and the 0xFF bytes after it are final.
void settle_held_bytes(ArithmeticCoder* coder, CompressRecord* record) {
    if (coder->held_byte == 0) {
        ++coder->pending_zeros;
    } else if (coder->held_byte > 0) {
        write_pending_zeros(coder, record);
        write_arithmetic_byte(coder->held_byte, record);
    }
    if (coder->stacked_ff > 0) {
        write_pending_zeros(coder, record);
        for (; coder->stacked_ff > 0; --coder->stacked_ff) {
            write_arithmetic_byte(0xFF, record);
            write_arithmetic_byte(0x00, record);
        }
    }
}

} // namespace

void write_arithmetic_byte(int value, CompressRecord* record) {
    DestinationManager* destination = record->destination;
    *destination->next_byte++ = static_cast<uint8_t>(value);
    if (--destination->bytes_free == 0 && !destination->flush_full_buffer(record))
        raise_error(record, message_suspension_not_allowed);
}

// Bits 19 and up of C are a byte (or a carry and a byte).
int32_t produce_arithmetic_byte_slowly(ArithmeticCoder* coder, CompressRecord* record, int32_t c) {
    const int32_t t = c >> 19;
    if (t > 0xFF) {
        propagate_carry(coder, record);
        coder->held_byte = t & 0xFF;
    } else if (t == 0xFF) {
        ++coder->stacked_ff;
    } else {
        settle_held_bytes(coder, record);
        coder->held_byte = t;
    }
    return c & 0x7FFFF;
}

void reset_arithmetic_coder(ArithmeticCoder* coder) {
    coder->c_register = 0;
    coder->a_register = 0x10000;
    coder->stacked_ff = 0;
    coder->pending_zeros = 0;
    coder->shift_counter = 11;
    coder->held_byte = -1;
}

// Ends the code stream of a scan or a restart interval with the value of
// the final interval that has the most trailing zero bits; zero bytes at
// the very end are left out.
void terminate_arithmetic_code(ArithmeticCoder* coder, CompressRecord* record) {
    const int32_t t =
        (coder->a_register - 1 + coder->c_register) & static_cast<int32_t>(0xFFFF0000);
    coder->c_register = t < coder->c_register ? t + 0x8000 : t;
    coder->c_register <<= coder->shift_counter;
    if (coder->c_register & static_cast<int32_t>(0xF8000000))
        propagate_carry(coder, record);
    else
        settle_held_bytes(coder, record);
    if (coder->c_register & 0x7FFF800) {
        write_pending_zeros(coder, record);
        write_stuffed_byte((coder->c_register >> 19) & 0xFF, record);
        if (coder->c_register & 0x7F800)
            write_stuffed_byte((coder->c_register >> 11) & 0xFF, record);
    }
}

} // namespace zendra::jpeg
