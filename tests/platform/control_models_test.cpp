// The backend-free control models: accelerator letters, the scroll thumb,
// hit tests along a bar and the position a dragged thumb stands for.
#include <gtest/gtest.h>

#include "platform/ui/control_models.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

TEST(ControlModels, AcceleratorIsTheLetterAfterTheFirstAmpersand) {
    const struct {
        const char* text;
        int letter;
    } cases[] = {{"&Load", 'l'},   {"E&xport", 'x'}, {"Save &As", 'a'}, {"No accelerator", 0},
                 {"Trailing&", 0}, {"", 0},          {"&1 copy", '1'},  {"a&B&c", 'b'}};
    for (const auto& c : cases)
        EXPECT_EQ(AcceleratorLetter(c.text), c.letter) << c.text;
}

ScrollState Range(int min, int max, int pos) {
    ScrollState s;
    s.min = min;
    s.max = max;
    s.pos = pos;
    return s;
}

TEST(ControlModels, ThumbMovesThroughTheTroughBetweenTheArrows) {
    // 200 along, 17 across: arrows of 17, a thumb of 17, a trough of 149.
    EXPECT_EQ(ScrollThumbOf(Range(0, 100, 0), 200, 17).at, 17);
    EXPECT_EQ(ScrollThumbOf(Range(0, 100, 100), 200, 17).at, 17 + 149);
    EXPECT_EQ(ScrollThumbOf(Range(0, 100, 50), 200, 17).at, 17 + 74);
    EXPECT_EQ(ScrollThumbOf(Range(0, 100, 50), 200, 17).size, 17);
    // A thin bar keeps a thumb of 8; a bar too short has no trough.
    EXPECT_EQ(ScrollThumbOf(Range(0, 100, 0), 200, 5).size, 8);
    EXPECT_EQ(ScrollThumbOf(Range(0, 100, 100), 40, 17).trough, 0);
    // An empty range leaves the thumb at the start.
    EXPECT_EQ(ScrollThumbOf(Range(5, 5, 5), 200, 17).at, 17);
}

TEST(ControlModels, PartsAlongTheBarAndTheirRequests) {
    const ScrollState s = Range(0, 100, 50); // thumb at 91..107
    const struct {
        int pos;
        ScrollPart part;
        int request;
    } cases[] = {
        {0, ScrollPart::line_up, SB_LINEUP},
        {16, ScrollPart::line_up, SB_LINEUP},
        {17, ScrollPart::page_up, SB_PAGEUP},
        {90, ScrollPart::page_up, SB_PAGEUP},
        {91, ScrollPart::thumb, 0},
        {107, ScrollPart::thumb, 0},
        {108, ScrollPart::page_down, SB_PAGEDOWN},
        {182, ScrollPart::page_down, SB_PAGEDOWN},
        {183, ScrollPart::line_down, SB_LINEDOWN},
        {199, ScrollPart::line_down, SB_LINEDOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollPartAt(s, 200, 17, c.pos), c.part) << c.pos;
        if (c.part != ScrollPart::thumb) {
            EXPECT_EQ(ScrollRequestOf(c.part), c.request) << c.pos;
        }
    }
}

TEST(ControlModels, DraggedThumbStandsForAPositionInTheRange) {
    const ScrollState s = Range(10, 110, 10);
    EXPECT_EQ(DraggedScrollPosition(s, 200, 17, 17), 10);
    EXPECT_EQ(DraggedScrollPosition(s, 200, 17, 17 + 149), 110);
    EXPECT_EQ(DraggedScrollPosition(s, 200, 17, 17 + 74), 10 + 74 * 100 / 149);
    // Beyond either end it stays in the range.
    EXPECT_EQ(DraggedScrollPosition(s, 200, 17, -50), 10);
    EXPECT_EQ(DraggedScrollPosition(s, 200, 17, 500), 110);
    // No trough: the minimum.
    EXPECT_EQ(DraggedScrollPosition(s, 40, 17, 30), 10);
}

} // namespace
} // namespace zendra::ui
