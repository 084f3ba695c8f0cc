// Layout facts of the engine records that callers and modules rely on.
#include <gtest/gtest.h>

#include <cstddef>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {
namespace {

// Pins sizes, offsets and enumeration values that a new or reordered field could shift. The checks
// call no engine function and use only sizeof, offsetof and value-initialised records, so a
// failure points at a declaration.
TEST(RecordLayout, ExtensionBlockIs120BytesAndFollowsTheCommonFields) {
    EXPECT_EQ(sizeof(ExtensionBlock), 120u);
    EXPECT_EQ(offsetof(ExtensionBlock, quant_gain), 0u);
    EXPECT_EQ(offsetof(ExtensionBlock, enhance_mode), 8u);
    // Equality means that neither a field nor tail padding follows the extension.
    EXPECT_EQ(offsetof(CodecCommon, extension) + sizeof(ExtensionBlock), sizeof(CodecCommon));
}

TEST(RecordLayout, BothMasterRecordsBeginWithTheCommonHead) {
    CompressRecord compress{};
    DecompressRecord decompress{};
    // Both sides are raw addresses, so a head placed at a non-zero offset would show up.
    EXPECT_EQ(static_cast<void*>(static_cast<CodecCommon*>(&compress)),
              static_cast<void*>(&compress));
    EXPECT_EQ(static_cast<void*>(static_cast<CodecCommon*>(&decompress)),
              static_cast<void*>(&decompress));
}

TEST(RecordLayout, EnumerationsAreStoredIn32Bits) {
    EXPECT_EQ(sizeof(ColourSpace), 4u);
    EXPECT_EQ(sizeof(DctMethod), 4u);
    EXPECT_EQ(sizeof(DitherMode), 4u);
    EXPECT_EQ(sizeof(BufferMode), 4u);
    EXPECT_EQ(static_cast<int>(ColourSpace::ycck), 5);
    EXPECT_EQ(static_cast<int>(BufferMode::save_and_pass), 3);
}

} // namespace
} // namespace zendra::jpeg
