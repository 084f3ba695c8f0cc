// What a message box shows and where a dialog opens.
#include <gtest/gtest.h>

#include "platform/ui/dialog_layout.h"
#include "platform/win32/winuser.h"

namespace {

using namespace zendra::ui;

// The flags pack separate fields into one number, and the modality bits change none of the four
// results. The default is an index from 0, so MB_DEFBUTTON2 gives 1; a third default falls back to
// 0 with two buttons but gives 2 with three. Escape answers Cancel if there is such a button,
// otherwise No, or OK when it stands alone.
TEST(MessageBoxLayout, TheIconFlagNamesTheIconAndTheTypeTheButtons) {
    struct Case {
        unsigned flags;
        BoxIcon icon;
        std::vector<int> buttons;
        int default_index, escape;
    } const cases[] = {
        {MB_ICONHAND | MB_OK | MB_TASKMODAL, BoxIcon::Stop, {IDOK}, 0, IDOK},
        {MB_ICONEXCLAMATION | MB_YESNO | MB_SYSTEMMODAL,
         BoxIcon::Exclamation,
         {IDYES, IDNO},
         0,
         IDNO},
        // The batch prompt names a third default button it does not have.
        {MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON3, BoxIcon::Question, {IDYES, IDNO}, 0, IDNO},
        {MB_ICONASTERISK | MB_OKCANCEL | MB_DEFBUTTON2,
         BoxIcon::Information,
         {IDOK, IDCANCEL},
         1,
         IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, BoxIcon::Absent, {IDYES, IDNO, IDCANCEL}, 2, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconOf(c.flags), c.icon) << c.flags;
        EXPECT_EQ(ButtonsOf(c.flags), c.buttons) << c.flags;
        EXPECT_EQ(DefaultButtonOf(c.flags), c.default_index) << c.flags;
        EXPECT_EQ(EscapeAnswerOf(c.flags), c.escape) << c.flags;
    }
}

TEST(DialogPlace, CentredOverTheOwnerAndKeptOnTheWorkArea) {
    const Rect work{0, 0, 1920, 1080};
    const Rect owner{700, 300, 400, 300};
    // x is 700 + (400 - 200) / 2 = 800 and y is 300 + (300 - 100) / 2 = 400.
    EXPECT_EQ(CentredOver(&owner, 200, 100, work), (Rect{800, 400, 200, 100}));
    // Without an owner the work area takes its place: (1920 - 200) / 2 = 860.
    EXPECT_EQ(CentredOver(nullptr, 200, 100, work), (Rect{860, 490, 200, 100}));
    const Rect corner{1800, -50, 100, 100};
    // Centring gives 1700, -100; x is pulled back to 1920 - 300 = 1620 and y raised to 0.
    EXPECT_EQ(CentredOver(&corner, 300, 200, work), (Rect{1620, 0, 300, 200}));
}

} // namespace
