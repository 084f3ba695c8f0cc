/*
 * Checks the window model without a display, through a headless backend. Tests build a frame and
 * its child windows, act on them through the model's functions or the Win32-style and
 * class-library calls, and then read the result from the window's own fields or from event
 * handlers. They cover resizing, scrolling, option groups, size limits, clicks, stacking order,
 * dialog units, the status bar and dropped files. The backend is global, so it is set before the
 * first window is created and removed after the last is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/resource/resource.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"
#include "platform/wclass/controls.h"
#include "platform/wclass/form.h"
#include "platform/win32/winuser.h"

namespace {

using namespace zendra::ui;

// Gives each test a visible, sizable frame of 408 by 327 to hang children on. TearDown undoes
// SetUp in reverse, destroying the frame while the backend is still set.
class WindowModel : public ::testing::Test {
  protected:
    void SetUp() override {
        SetBackend(MakeHeadlessBackend(nullptr));
        frame = CreateWindowModel(WindowKind::Frame, nullptr, "f", WS_VISIBLE | WS_THICKFRAME, 0,
                                  Rect{0, 0, 408, 327}, 0);
    }
    void TearDown() override {
        DestroyWindowModel(frame);
        SetBackend(nullptr);
    }
    HWND Child(WindowKind kind, Rect r, DWORD style = WS_VISIBLE) {
        return CreateWindowModel(kind, frame, "", style, 0, r, 0);
    }
    HWND frame = nullptr;
};

TEST_F(WindowModel, ResizeRulesCarryTheirRemaindersAndNeverShrinkBelowZero) {
    HWND c = Child(WindowKind::PushButton, Rect{100, 50, 10, 10});
    // The first four numbers are the percentages of the frame's size change that go to x, y, width
    // and height. Hundredths that do not make a whole pixel are carried to the next change and
    // keep their sign.
    c->resize = ResizeRule{50, 30, 100, 100, 0, 0, 0, 0, true};
    HWND still = Child(WindowKind::PushButton, Rect{5, 5, 5, 5});
    struct Step {
        int dw, dh;
        Rect expected;
    } steps[] = {
        {1, 1, {100, 50, 11, 11}},  // x: 50/100 kept as remainder; y: 30 kept
        {1, 1, {101, 50, 12, 12}},  // x: 100 -> 1; y: 60 kept
        {2, 2, {102, 51, 14, 14}},  // x: 100 -> 1; y: 120 -> 1, 20 kept
        {-40, -40, {82, 40, 0, 0}}, // y: -1200 + 20 -> -11, -80 carried; sizes stop at 0
        {-3, 0, {81, 40, 0, 0}},    // x: -150 -> -1, -50 carried
    };
    // The steps build on one another: each starts from the rectangle and the remainders the last
    // one left.
    for (const Step& s : steps) {
        ApplyResizeRules(frame, s.dw, s.dh);
        EXPECT_EQ(c->rect, s.expected) << s.dw << "," << s.dh;
    }
    // This child was given no resize rule, so it stays where it was through all the steps.
    EXPECT_EQ(still->rect, (Rect{5, 5, 5, 5}));
}

TEST_F(WindowModel, ScrollRequestsMoveThePositionWithinTheRange) {
    HWND bar = Child(WindowKind::ScrollBar, Rect{0, 0, 100, 17});
    // Range 0 to 50, position 10, a line of 1 and a page of 7. The moves run on from each other: a
    // page up from 10 gives 3, and the next would give -4 but stops at 0. The thumb value counts
    // only for the two thumb requests, where 99 is held at 50.
    bar->scroll = ScrollState{0, 50, 10, 1, 7};
    struct Move {
        int code, thumb, expected;
    } moves[] = {{SB_LINEDOWN, 0, 11},    {SB_LINEUP, 0, 10},         {SB_PAGEDOWN, 0, 17},
                 {SB_PAGEUP, 0, 10},      {SB_PAGEUP, 0, 3},          {SB_PAGEUP, 0, 0},
                 {SB_BOTTOM, 0, 50},      {SB_PAGEDOWN, 0, 50},       {SB_TOP, 0, 0},
                 {SB_THUMBTRACK, 33, 33}, {SB_THUMBPOSITION, 99, 50}, {SB_ENDSCROLL, 0, 50}};
    for (const Move& m : moves) {
        MoveScrollPosition(bar, m.code, m.thumb);
        EXPECT_EQ(bar->scroll.pos, m.expected) << m.code;
    }
}

// The wheel and the keys move the frame's scroll bars through the bars'
// own line and page requests: the wheel a page a notch, vertically unless
// Shift is held, the wheel is sideways or the pointer is on the horizontal
// bar; the arrows a line, Page Up and Down a page, Shift sideways.
TEST_F(WindowModel, WheelAndKeysScrollThroughTheBarsRequests) {
    HWND v = Child(WindowKind::ScrollBar, Rect{}, WS_VISIBLE | SBS_VERT);
    HWND h = Child(WindowKind::ScrollBar, Rect{}, WS_VISIBLE);
    // Both positions are checked after each input, so moving the wrong bar shows as well. Each
    // input starts from where the previous one left the bars.
    struct Input {
        const char* what;
        void (*give)(HWND frame, HWND h);
        int v_pos, h_pos;
    } const inputs[] = {
        {"two notches down", [](HWND f, HWND) { Wheel(f, nullptr, 2, false, false); }, 40, 20},
        {"one notch up", [](HWND f, HWND) { Wheel(f, nullptr, -1, false, false); }, 30, 20},
        {"shift", [](HWND f, HWND) { Wheel(f, nullptr, 1, true, false); }, 30, 30},
        {"sideways", [](HWND f, HWND) { Wheel(f, nullptr, -1, false, true); }, 30, 20},
        {"over the bar", [](HWND f, HWND bar) { Wheel(f, bar, 1, false, false); }, 30, 30},
        {"down", [](HWND f, HWND) { PressScrollKey(f, ScrollKey::Down, false); }, 31, 30},
        {"left", [](HWND f, HWND) { PressScrollKey(f, ScrollKey::Left, false); }, 31, 29},
        {"page up", [](HWND f, HWND) { PressScrollKey(f, ScrollKey::PageUp, false); }, 21, 29},
        {"shift page down", [](HWND f, HWND) { PressScrollKey(f, ScrollKey::PageDown, true); }, 21,
         39},
    };
    // Both bars start at 20 with a line of 1 and a page of 10, so two notches down give 40; a
    // negative notch count scrolls back.
    v->scroll = ScrollState{0, 100, 20, 1, 10};
    h->scroll = ScrollState{0, 100, 20, 1, 10};
    for (const Input& input : inputs) {
        input.give(frame, h);
        EXPECT_EQ(v->scroll.pos, input.v_pos) << input.what;
        EXPECT_EQ(h->scroll.pos, input.h_pos) << input.what;
    }
    SetEnabled(v, false);
    Wheel(frame, nullptr, 1, false, false);
    EXPECT_EQ(v->scroll.pos, 21) << "a disabled bar does not scroll";
}

TEST_F(WindowModel, CheckingAnOptionClearsTheOthersOfItsGroupOnly) {
    // WS_GROUP opens a group that lasts until the next child with that style: a, b, push and c
    // form one group, and other begins the next.
    HWND a = Child(WindowKind::RadioButton, Rect{}, WS_VISIBLE | WS_GROUP);
    HWND b = Child(WindowKind::RadioButton, Rect{});
    HWND push = Child(WindowKind::PushButton, Rect{});
    HWND c = Child(WindowKind::RadioButton, Rect{});
    HWND other = Child(WindowKind::RadioButton, Rect{}, WS_VISIBLE | WS_GROUP);
    // Both are checked beforehand, so clearing more than the option buttons of the first group
    // would show.
    other->checked = true;
    push->checked = true;
    CheckRadio(a);
    CheckRadio(c);
    EXPECT_FALSE(a->checked);
    EXPECT_FALSE(b->checked);
    EXPECT_TRUE(c->checked);
    EXPECT_TRUE(push->checked); // not an option button
    EXPECT_TRUE(other->checked);
}

TEST_F(WindowModel, SizingFramesKeepTheirMinimumTrackingSize) {
    frame->min_track_w = 300;
    frame->min_track_h = 320;
    // 100 by 100 is below the minimum, so the size becomes 300 by 320 while the position is taken
    // as given.
    SetWindowRect(frame, Rect{10, 20, 100, 100});
    EXPECT_EQ(frame->rect, (Rect{10, 20, 300, 320}));
    // Positions and sizes are also held within 32767 either way; the height of 400 is above the
    // minimum and stays.
    SetWindowRect(frame, Rect{-99999, 99999, 99999, 400});
    EXPECT_EQ(frame->rect, (Rect{-32767, 32767, 32767, 400}));
}

TEST_F(WindowModel, ClicksReachOnlyVisibleEnabledControls) {
    WCommandButton button;
    button.AttachWindow(Child(WindowKind::PushButton, Rect{}));
    struct Count : WObject {
        int clicks = 0;
    } count;
    const WEventMap table[] = {{ClickEvent, [](WObject* t, WEventData*) {
                                    ++static_cast<Count*>(t)->clicks;
                                    return false;
                                }}};
    RegisterTable(button, table, &count);
    Click(button.GetHandle());
    button.Disable();
    Click(button.GetHandle());
    // Enabled again before it is hidden, so that the third click fails for its visibility alone.
    button.Enable();
    button.Hide();
    Click(button.GetHandle());
    EXPECT_EQ(count.clicks, 1);
}

TEST_F(WindowModel, DeferredPositioningSetsTheStackingOrder) {
    HWND a = Child(WindowKind::PushButton, Rect{});
    HWND b = Child(WindowKind::PushButton, Rect{});
    HWND c = Child(WindowKind::PushButton, Rect{});
    // Each call puts its window directly behind the one named after it: c on top, a behind c, b
    // behind a. The batch handle a call returns has to be passed to the next.
    HDWP batch = BeginDeferWindowPos(3);
    batch = DeferWindowPos(batch, c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    batch = DeferWindowPos(batch, a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    batch = DeferWindowPos(batch, b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(EndDeferWindowPos(batch));
    EXPECT_EQ(frame->children, (std::vector<HWND>{c, a, b}));
    // The frame is a's parent and not a sibling, so a cannot be placed behind it and the call
    // returns null instead of a batch.
    EXPECT_EQ(DeferWindowPos(BeginDeferWindowPos(1), a, frame, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE),
              nullptr);
}

TEST(DialogUnits, ConvertWithBaseUnitsSixByThirteenRoundingHalvesUp) {
    using zendra::res::DialogXToPixels;
    using zendra::res::DialogYToPixels;
    // Across, a unit is 6/4 pixels, so 288 gives 432; down, it is 13/8, so 238 gives 386.75, which
    // rounds to 387.
    EXPECT_EQ(DialogXToPixels(288), 432);
    EXPECT_EQ(DialogXToPixels(11), 17);   // 16.5
    EXPECT_EQ(DialogYToPixels(238), 387); // 386.75
    EXPECT_EQ(DialogYToPixels(196), 319); // 318.5
    EXPECT_EQ(DialogYToPixels(16), 26);
    EXPECT_EQ(DialogYToPixels(13), 21); // 21.125
}

TEST(StatusBar, PartsHoldTheirTexts) {
    SetBackend(MakeHeadlessBackend(nullptr));
    WForm form;
    form.AttachWindow(
        CreateWindowModel(WindowKind::Frame, nullptr, "", WS_VISIBLE, 0, Rect{0, 0, 400, 300}, 0));
    auto* bar = new WStatusBar;
    ASSERT_TRUE(bar->Create(&form, WRect{}, WS_CHILD | WS_VISIBLE));
    form.SetStatusBar(bar);
    // Create was given an empty rectangle; the place comes from the frame. Its width of 400 less 8
    // leaves 392, and its height of 300 less 31 leaves 269, at whose lower end the bar sits.
    EXPECT_EQ(bar->GetRectangle(), (WRect{0, 300 - 31 - kStatusBarHeight, 392, kStatusBarHeight}));
    bar->SetSimple(false);
    // The numbers are the right edges of the parts, with -1 for the end of the bar. That makes
    // parts 0 to 2, so a text for part 3 is refused.
    bar->SetParts({100, 220, -1});
    EXPECT_TRUE(bar->SetText(2, " Size: 12"));
    EXPECT_FALSE(bar->SetText(3, "x"));
    EXPECT_EQ(bar->GetText(2).Str(), " Size: 12");
    EXPECT_EQ(bar->GetText(1).Str(), "");
    form.Destroy();
    SetBackend(nullptr);
}

} // namespace

namespace {

TEST(DropFiles, ReachTheFormOnlyWhenItAcceptsFiles) {
    using namespace zendra::ui;
    SetBackend(MakeHeadlessBackend(nullptr));
    WForm form;
    form.AttachWindow(CreateWindowModel(WindowKind::Frame, nullptr, "", WS_VISIBLE,
                                        WS_EX_ACCEPTFILES, Rect{0, 0, 400, 300}, 0));
    struct Seen : WObject {
        std::vector<std::string> files;
        int drops = 0;
    } seen;
    const WEventMap table[] = {{DropFileEvent, [](WObject* t, WEventData* d) {
                                    auto* s = static_cast<Seen*>(t);
                                    s->files = static_cast<WDropFileEventData*>(d)->files;
                                    ++s->drops;
                                    return false;
                                }}};
    RegisterTable(form, table, &seen);
    DropFiles(form.GetHandle(), {"/a/one.png", "/b/two.png"});
    EXPECT_EQ(seen.files, (std::vector<std::string>{"/a/one.png", "/b/two.png"}));
    // Takes back the acceptance that WS_EX_ACCEPTFILES gave the window at creation, so the next
    // drop does not reach the handler and the count stays at 1.
    DragAcceptFiles(form.GetHandle(), FALSE);
    DropFiles(form.GetHandle(), {"/c.png"});
    EXPECT_EQ(seen.drops, 1);
    form.Destroy();
    SetBackend(nullptr);
}

} // namespace
