// Modules this build does not have yet: selecting one is message_feature_omitted
// ("Requested feature was omitted at compile time"). Each goes when its
// module lands.
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/arithmetic_decoder.h"

namespace zendra::jpeg {

namespace {


} // namespace

void init_arithmetic_decoder(DecompressRecord* record) {
    raise_error(record, message_feature_omitted);
}

} // namespace zendra::jpeg
