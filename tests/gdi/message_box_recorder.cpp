/*
 * Stands in for MessageBoxA by appending text, caption and type to one shared static list and
 * returning 1 at once.
 */
#include "tests/gdi/message_box_recorder.h"

#include "app/image/message_box_pending.h"

namespace zendra::test {

std::vector<RecordedBox>& RecordedBoxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

} // namespace zendra::test

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    zendra::test::RecordedBoxes().push_back({text ? text : "", caption ? caption : "", type});
    return 1; // IDOK
}
