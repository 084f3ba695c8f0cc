// The image view: showing an image 1:1, painting the visible part of it and
// scrolling.
#include "app/image_view.h"

#include "app/form1.h"
#include "app/image/dib.h"
#include "platform/win32/winuser.h"

namespace {

// Replaces the section (and its palette) by the one loaded from the file,
// but only when a section of the image's size can be made at all; otherwise
// the box of MakeDibSection has been shown and the old image stays.
void LoadSection(const char* bmp_path, int width, int height, HBITMAP& section, HPALETTE& palette) {
    HBITMAP probe = MakeDibSection(width, height, 24);
    if (!probe)
        return;
    DeleteObject(probe);
    if (section)
        DeleteObject(section);
    if (palette)
        DeleteObject(palette);
    LoadBmpAsDib(bmp_path, &section, &palette);
}

// Range 0 to the hidden pixels, or 0 to 0 and disabled when nothing is
// hidden. Sizes are compared as unsigned numbers, so a view narrower than
// its edges hides everything.
void SetScrollRange(WScrollBar* bar, int visible, int image) {
    if (static_cast<unsigned>(visible) < static_cast<unsigned>(image)) {
        bar->SetRange(0, image - visible, true);
        bar->Enable();
    } else {
        bar->SetRange(0, 0, true);
        bar->Disable();
    }
}

void ResetScrollBar(WScrollBar* bar, int size) {
    bar->SetLineStep(1);
    bar->SetPageStep(static_cast<int>(static_cast<unsigned>(size) / 10u));
    bar->SetPosition(0, true);
}

} // namespace

void ShowImage(Form1* form, const char* source_path, const char* bmp_path) {
    form->shown_width = form->load_bitmap.Width();
    form->shown_height = form->load_bitmap.Height();
    // Only its size was needed: the file gives the pixels, and the form
    // need not hold the image a third time.
    form->load_bitmap.Release();
    LoadSection(bmp_path, form->shown_width, form->shown_height, form->shown_dib,
                form->shown_palette);
    LoadSection(bmp_path, form->shown_width, form->shown_height, form->reference_dib,
                form->reference_palette);

    ResetScrollBar(form->hscroll_HL, form->shown_width);
    ResetScrollBar(form->vscroll_VL, form->shown_height);

    form->caption.Sprintf(" Zendra :: %s %dx%d", source_path, form->shown_width,
                          form->shown_height);
    form->SetCaption(form->caption);

    form->image_shown = 1;
    Form1::OnViewPaint(form, nullptr);
    form->Repaint();
}

bool Form1::OnViewPaint(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    if (form->image_shown != 1)
        return false;
    const int x0 = form->hscroll_HL->GetPosition();
    const int y0 = form->vscroll_VL->GetPosition();
    const WRect view_rect = form->pictb_L->GetRectangle();
    const WRect load = form->cb_Load->GetRectangle();
    const int b = load.y + load.h;
    const int w = view_rect.w - 2;
    const int h = view_rect.h - 2;

    // Without a section (dropped after a batch, or a file the section loader
    // refused) the view keeps its white background.
    if (form->shown_dib) {
        HWND window = form->pictb_L->GetHandle();
        if (HDC view = GetDC(window)) {
            HDC memory = CreateCompatibleDC(view);
            HGDIOBJ old = SelectObject(memory, form->shown_dib);
            if (old) {
                StretchBlt(view, view_rect.x, view_rect.y - b, w, h, memory, x0, y0, w, h, SRCCOPY);
                SelectObject(memory, old);
            }
            DeleteDC(memory);
            ReleaseDC(window, view);
        }
    }

    const bool has_image = form->shown_dib != nullptr;
    SetScrollRange(form->hscroll_HL, w, has_image ? form->shown_width : 0);
    SetScrollRange(form->vscroll_VL, h, has_image ? form->shown_height : 0);
    return false;
}

namespace {

bool RedrawsView(WEventData* event) {
    const int code = event ? static_cast<WScrollEventData*>(event)->code : -1;
    return code == SB_THUMBTRACK || code == SB_THUMBPOSITION || code == SB_ENDSCROLL;
}

} // namespace

bool Form1::OnVScroll(WObject* target, WEventData* event) {
    if (RedrawsView(event))
        OnViewPaint(target, nullptr);
    return false;
}

bool Form1::OnHScroll(WObject* target, WEventData* event) {
    if (RedrawsView(event))
        OnViewPaint(target, nullptr);
    return false;
}

bool Form1::OnFormMaximize(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    form->hscroll_HL->SetPosition(0, true);
    form->vscroll_VL->SetPosition(0, true);
    return false;
}
