// Modules this build does not have yet: selecting one is message 50
// ("Requested feature was omitted at compile time"). Each goes when its
// module lands.
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/arithmetic_decoder.h"

namespace zendra::jpeg {

namespace {

constexpr int message_feature_omitted = 50;

} // namespace

void init_arithmetic_decoder(DecompressRecord* record) {
    raise_error(record, message_feature_omitted);
}

} // namespace zendra::jpeg
