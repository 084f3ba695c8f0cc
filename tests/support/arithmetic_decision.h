// One decision of the arithmetic encoder's coder kept in memory, for tests
// that code decisions by hand.
#pragma once

#include "jpeg/compress/arithmetic_coder.h"

namespace zendra::jpeg::test {

inline void code_decision(ArithmeticCoder* coder, CompressRecord* record, uint8_t* bin, int value) {
    ArithmeticRegisters r = load_arithmetic_registers(coder);
    encode_arithmetic_decision(r, coder, record, bin, value);
    store_arithmetic_registers(coder, r);
}

} // namespace zendra::jpeg::test
