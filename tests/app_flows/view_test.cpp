// The image view in-process: scroll ranges and page steps, the caption, and
// the view's pixels after thumb moves and after maximising.
#include <gtest/gtest.h>

#include "app/image_view.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/input.h"
#include "platform/win32/winuser.h"
#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/live_program.h"

namespace zendra::test {
namespace {

// The pointer is used unchecked, so the name must belong to a control of the running program. The
// reference shows the bar's current state, so it is fetched afresh for each check.
const ui::ScrollState& Scroll(const char* name) {
    return LiveProgram::Control(name)->scroll;
}

// Shows `image` through a BMP file, as every reader does.
void Show(LiveProgram& program, Form1& form, const Bitmap& image, const char* source) {
    // The pixels come from this scratch file, while the caption gets `source`, which need not
    // exist. A failed assertion leaves only this helper; the caller's checks still run.
    const std::string bmp = program.File("shown.bmp");
    WriteBmp24(bmp, image);
    ASSERT_TRUE(form.load_bitmap.Load(bmp.c_str()));
    ShowImage(&form, source, bmp.c_str());
}

// The view's client area at start is 412 x 317 pixels (the view less its
// static edge).
constexpr int kViewWidth = 412;
constexpr int kViewHeight = 317;

// One image size with the largest scroll position and the enabled state expected of each bar.
struct RangeCase {
    int width, height;
    int h_max, v_max;
    bool h_enabled, v_enabled;
};

// The two bars are judged separately. A 413 x 10 image hides one column and no row, so the
// horizontal bar runs from 0 to 1 and the vertical one is disabled. At 1000 x 700 the largest
// positions are 588 and 383.
TEST(ImageView, ScrollRangesCoverExactlyTheHiddenPixels) {
    const RangeCase cases[] = {
        {kViewWidth, kViewHeight, 0, 0, false, false},
        {kViewWidth + 1, kViewHeight + 1, 1, 1, true, true},
        {kViewWidth + 1, 10, 1, 0, true, false},
        {1000, 700, 1000 - kViewWidth, 700 - kViewHeight, true, true},
        {9, 9, 0, 0, false, false},
    };
    for (const RangeCase& c : cases) {
        // A new program for each size keeps the ranges of one case from carrying over into the
        // next.
        LiveProgram program;
        program.Run({[&](Form1& form) {
            // The rectangle includes the one-pixel edge on both sides, hence the 2 taken off.
            EXPECT_EQ(form.pictb_L->GetRectangle().w - 2, kViewWidth);
            EXPECT_EQ(form.pictb_L->GetRectangle().h - 2, kViewHeight);
            Show(program, form, StructuredBitmap(c.width, c.height), "a.bmp");
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            EXPECT_EQ(Scroll("hscroll_HL").min, 0);
            EXPECT_EQ(Scroll("hscroll_HL").max, c.h_max);
            EXPECT_EQ(Scroll("vscroll_VL").max, c.v_max);
            EXPECT_EQ(LiveProgram::Control("hscroll_HL")->enabled, c.h_enabled);
            EXPECT_EQ(LiveProgram::Control("vscroll_VL")->enabled, c.v_enabled);
        }});
    }
}

// The tenth is an integer division: 9 gives a page of 0, 19 gives 1 and 705 gives 70. The line
// step stays at 1 even where the page is 0.
TEST(ImageView, PageStepsAreATenthOfTheImageAndLineStepsOnePixel) {
    const int sizes[][2] = {{9, 9}, {10, 19}, {1000, 705}};
    for (const auto& size : sizes) {
        LiveProgram program;
        program.Run({[&](Form1& form) {
            Show(program, form, StructuredBitmap(size[0], size[1]), "a.bmp");
            EXPECT_EQ(Scroll("hscroll_HL").page, size[0] / 10);
            EXPECT_EQ(Scroll("vscroll_VL").page, size[1] / 10);
            EXPECT_EQ(Scroll("hscroll_HL").line, 1);
            EXPECT_EQ(Scroll("vscroll_VL").line, 1);
        }});
    }
}

TEST(ImageView, CaptionNamesTheSourceAndTheSize) {
    LiveProgram program;
    program.Run({[&](Form1& form) {
        Show(program, form, StructuredBitmap(640, 480), "C:\\a.png");
        // The caption carries the name handed to ShowImage, not the path of the BMP the pixels
        // were loaded from.
        EXPECT_EQ(LiveProgram::Frame()->text, " Zendra :: C:\\a.png 640x480");
        EXPECT_EQ(form.image_shown, 1);
    }});
}

// The count is compared with its own starting value, so objects that were alive before do not
// matter. The inner block is needed: the program must be destroyed before the second count.
TEST(ImageView, TheShownAndReferenceImagesGoWithTheForm) {
    const std::size_t live = gdi::LiveObjectCount();
    {
        LiveProgram program;
        program.Run({[&](Form1& form) { Show(program, form, StructuredBitmap(64, 48), "a.png"); }});
    }
    EXPECT_EQ(gdi::LiveObjectCount(), live);
}

TEST(ImageView, ShowingAnImageScrollsBothBarsBackToZero) {
    LiveProgram program;
    program.Run({
        [&](Form1& form) {
            Show(program, form, StructuredBitmap(900, 900), "a.bmp");
            ui::Scroll(LiveProgram::Control("hscroll_HL"), SB_PAGEDOWN);
            ui::Scroll(LiveProgram::Control("vscroll_VL"), SB_BOTTOM);
            // One page of a 900-pixel image is 90, and the bottom is 900 - 317 = 583. Both bars
            // must be off zero here, or the next step would prove nothing.
            EXPECT_EQ(Scroll("hscroll_HL").pos, 90);
            EXPECT_EQ(Scroll("vscroll_VL").pos, 900 - kViewHeight);
        },
        [&](Form1& form) {
            // The second image is still larger than the view, with ranges of 388 and 483. Clamping
            // the old positions would leave them above zero, so only a real reset passes.
            Show(program, form, StructuredBitmap(800, 800), "b.bmp");
            EXPECT_EQ(Scroll("hscroll_HL").pos, 0);
            EXPECT_EQ(Scroll("vscroll_VL").pos, 0);
        },
    });
}

// Moves a bar's thumb without letting it go.
void Track(const char* bar, int position) {
    ui::Scroll(LiveProgram::Control(bar), SB_THUMBTRACK, position);
}

// Every checked view pixel equals the image pixel at the scroll offset.
void ExpectViewShows(const Bitmap& image, int x0, int y0, int width, int height) {
    // Samples 83 columns by 46 rows of a full-size view and stops at the first mismatch. The
    // offset plus the size must stay within the image, as the pixel is fetched without a check.
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; x += 5)
            ASSERT_EQ(ViewPixel(x, y), Rgb(image.Pixel(x0 + x, y0 + y)))
                << "view pixel " << x << "," << y << " offset " << x0 << "," << y0;
}

TEST(ImageView, ThumbDragsRedrawOnEveryMoveAndShowTheScrolledPart) {
    // Random pixels differ from their neighbours, so a view drawn even one pixel off is noticed. A
    // smooth picture could hide that.
    const Bitmap image = RandomBitmap(1200, 900, 5);
    LiveProgram program;
    program.Run({
        [&](Form1& form) {
            Show(program, form, image, "a.bmp");
            ExpectViewShows(image, 0, 0, kViewWidth, kViewHeight);
            // Tracking alone, before the thumb is let go, redraws.
            Track("hscroll_HL", 300);
            ExpectViewShows(image, 300, 0, kViewWidth, kViewHeight);
            Track("vscroll_VL", 200);
            ExpectViewShows(image, 300, 200, kViewWidth, kViewHeight);
            // 1200 - 412 = 788 is the end of the range, where the image's last column meets the
            // view's right edge.
            Track("hscroll_HL", 1200 - kViewWidth);
            // Letting go where the thumb already stands must leave the same part on show.
            ui::Scroll(LiveProgram::Control("hscroll_HL"), SB_THUMBPOSITION, 1200 - kViewWidth);
            ExpectViewShows(image, 1200 - kViewWidth, 200, kViewWidth, kViewHeight);
        },
        [&](Form1&) {
            // A line scroll moves one pixel and its end redraws.
            ui::Scroll(LiveProgram::Control("vscroll_VL"), SB_LINEDOWN);
            // The vertical bar was left at 200 by the step before, so this step depends on running
            // second.
            EXPECT_EQ(Scroll("vscroll_VL").pos, 201);
            ExpectViewShows(image, 1200 - kViewWidth, 201, kViewWidth, kViewHeight);
        },
    });
}

TEST(ImageView, MaximisingScrollsBackToTheTopLeftCorner) {
    // The image has to exceed the maximised view in both directions, or the ranges expected below,
    // 2400 - w and 1300 - h, would be negative.
    const Bitmap image = RandomBitmap(2400, 1300, 6);
    LiveProgram program;
    program.Run({
        [&](Form1& form) {
            Show(program, form, image, "a.bmp");
            Track("hscroll_HL", 500);
            Track("vscroll_VL", 400);
            ExpectViewShows(image, 500, 400, kViewWidth, kViewHeight);
            // The effects are examined in the following step, not directly after this call.
            ui::Maximize(LiveProgram::Frame());
        },
        [&](Form1& form) {
            EXPECT_EQ(Scroll("hscroll_HL").pos, 0);
            EXPECT_EQ(Scroll("vscroll_VL").pos, 0);
            // The view has grown, so its size is measured again; the start-up constants no longer
            // apply.
            const int w = form.pictb_L->GetRectangle().w - 2;
            const int h = form.pictb_L->GetRectangle().h - 2;
            EXPECT_GT(w, kViewWidth);
            EXPECT_EQ(Scroll("hscroll_HL").max, 2400 - w);
            EXPECT_EQ(Scroll("vscroll_VL").max, 1300 - h);
            ExpectViewShows(image, 0, 0, w, h);
        },
    });
}

TEST(ImageView, WithoutASectionTheViewStaysWhiteAndNothingScrolls) {
    LiveProgram program;
    program.Run({
        [&](Form1& form) {
            // A normal image comes first, so the bars have ranges of 488 and 583 to lose.
            Show(program, form, RandomBitmap(900, 900, 7), "a.bmp");
            DeleteObject(form.shown_dib);
            // Without this the form would go on holding the handle of a deleted object.
            form.shown_dib = nullptr;
            form.Repaint();
        },
        [&](Form1&) {
            EXPECT_FALSE(LiveProgram::Control("hscroll_HL")->enabled);
            EXPECT_FALSE(LiveProgram::Control("vscroll_VL")->enabled);
            EXPECT_EQ(Scroll("hscroll_HL").max, 0);
            // The steps of 11 and 13 spread the samples over the whole start-up view, which must
            // show nothing of the earlier image.
            for (int y = 0; y < kViewHeight; y += 11)
                for (int x = 0; x < kViewWidth; x += 13)
                    ASSERT_EQ(ViewPixel(x, y), 0xFFFFFFu);
        },
    });
}

} // namespace
} // namespace zendra::test
