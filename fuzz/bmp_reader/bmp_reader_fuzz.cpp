// libFuzzer entry for the BMP row reader: the input is the whole file. The
// reader has no options, so no input bytes are set aside to choose any.
#include <cstddef>
#include <cstdint>

#include "fuzz/bmp_reader/bmp_reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zendra::fuzz::ReadBmpOnce(data, size);
    return 0;
}
