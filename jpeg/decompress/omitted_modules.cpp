// Modules this build does not have yet: selecting one is message 50
// ("Requested feature was omitted at compile time"). Each goes when its
// module lands.
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/colour_quantizers.h"

namespace zendra::jpeg {

namespace {

constexpr int message_feature_omitted = 50;

} // namespace

void init_one_pass_quantizer(DecompressRecord* record) {
    raise_error(record, message_feature_omitted);
}

void init_two_pass_quantizer(DecompressRecord* record) {
    raise_error(record, message_feature_omitted);
}

} // namespace zendra::jpeg
