// Test double of the platform's MessageBoxA: records each box instead of
// showing it, so tests can check the boxes a helper shows.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/win_types.h"

namespace zendra::test {

struct RecordedBox {
    std::string text;
    std::string caption;
    UINT type = 0;
};

std::vector<RecordedBox>& RecordedBoxes();

} // namespace zendra::test
