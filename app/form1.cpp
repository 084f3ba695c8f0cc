/*
 * Connects the main window's controls to their handlers, arranges the window at start-up and looks
 * after what lives as long as the form: its scratch directory and its GDI images. The base's
 * create handler calls WireFormEvents(true) and then StartUp, once the controls are bound; its
 * destroy handler calls WireFormEvents(false) before the controls are freed. The layout code
 * dereferences the control pointers, so it may run only between those two points. NoImageYet
 * decides whether a paint shows the start picture or the image.
 */
#include "app/form1.h"

#include "app/scratch_dir.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"

unsigned char NoImageYet = 0;

namespace {

WEventHandler ThunkOnCloseRequest() {
    return &Form1::OnCloseRequest;
}
WEventHandler ThunkOnDropFile() {
    return &Form1::OnDropFile;
}
WEventHandler ThunkOnFormMaximize() {
    return &Form1::OnFormMaximize;
}
WEventHandler ThunkOnFormPaint() {
    return &Form1::OnFormPaint;
}
WEventHandler ThunkOnOpenClick() {
    return &Form1::OnOpenClick;
}
WEventHandler ThunkOnExportClick() {
    return &Form1::OnExportClick;
}
WEventHandler ThunkOnBatchClick() {
    return &Form1::OnBatchClick;
}
WEventHandler ThunkOnInfoClick() {
    return &Form1::OnInfoClick;
}
WEventHandler ThunkOnFileTypeChange() {
    return &Form1::OnFileTypeChange;
}
WEventHandler ThunkOnViewPaint() {
    return &Form1::OnViewPaint;
}
WEventHandler ThunkOnVScroll() {
    return &Form1::OnVScroll;
}
WEventHandler ThunkOnHScroll() {
    return &Form1::OnHScroll;
}

// Wire passes the same table and target for registering and unregistering, so the tables have to
// last as long as the form.
const WEventMap kFormEvents[] = {
    {CloseEvent, ThunkOnCloseRequest()},
    {DropFileEvent, ThunkOnDropFile()},
    {MaximizeEvent, ThunkOnFormMaximize()},
    {PaintEvent, ThunkOnFormPaint()},
};
const WEventMap kLoadEvents[] = {{ClickEvent, ThunkOnOpenClick()}};
const WEventMap kSaveEvents[] = {{ClickEvent, ThunkOnExportClick()}};
const WEventMap kBatchEvents[] = {{ClickEvent, ThunkOnBatchClick()}};
const WEventMap kInfoEvents[] = {{ClickEvent, ThunkOnInfoClick()}};
const WEventMap kFileDialogEvents[] = {{NewFileTypeEvent, ThunkOnFileTypeChange()}};
const WEventMap kViewEvents[] = {{PaintEvent, ThunkOnViewPaint()}};
const WEventMap kVScrollEvents[] = {{ScrollEvent, ThunkOnVScroll()}};
const WEventMap kHScrollEvents[] = {{ScrollEvent, ThunkOnHScroll()}};

template <size_t N>
bool Wire(WEventGenerator* object, const WEventMap (&table)[N], WObject* target,
          bool register_tables) {
    // The control pointers are null before BuildControls and after FreeControls.
    if (!object)
        return false;
    return register_tables ? RegisterTable(*object, table, target)
                           : object->UnregisterEventTable(table, target);
}

} // namespace

Form1::Form1() {
    WriteManifest();
}

Form1::~Form1() {
    // The window goes first, while the whole form still exists for the
    // destroy handler.
    if (Exists())
        Destroy();
    // Still empty when StartUp never ran, and then there is nothing to remove.
    if (!scratch_dir.IsEmpty())
        RemoveScratchDir(scratch_dir.Str());
    // The shown and the reference image belong to the form.
    for (HGDIOBJ image : {HGDIOBJ(shown_dib), HGDIOBJ(shown_palette), HGDIOBJ(reference_dib),
                          HGDIOBJ(reference_palette)})
        if (image)
            DeleteObject(image);
}

// Wire stands left of && so that it runs for each table even after an earlier one failed; the
// result is true only if all succeeded.
bool Form1::WireFormEvents(bool register_tables) {
    bool ok = Wire(this, kFormEvents, this, register_tables);
    ok = Wire(cb_Load, kLoadEvents, this, register_tables) && ok;
    ok = Wire(cb_Save, kSaveEvents, this, register_tables) && ok;
    ok = Wire(cb_Batch, kBatchEvents, this, register_tables) && ok;
    ok = Wire(cb_Exit, kInfoEvents, this, register_tables) && ok;
    ok = Wire(fdlg_Image, kFileDialogEvents, this, register_tables) && ok;
    ok = Wire(pictb_L, kViewEvents, this, register_tables) && ok;
    ok = Wire(vscroll_VL, kVScrollEvents, this, register_tables) && ok;
    ok = Wire(hscroll_HL, kHScrollEvents, this, register_tables) && ok;
    return ok;
}

// The view fills what the button row, scroll bars and status bar leave, less one pixel each way.
// With a 640 x 480 client at x 0, buttons ending at 30, 16-pixel scroll bars and a 20-pixel status
// bar, it is 623 wide and 413 high.
void Form1::LayoutView() {
    WRect client = GetClientRectangle();
    WRect load = cb_Load->GetRectangle();
    int b = load.y + load.h;
    WRect view{client.x, b, client.w - vscroll_VL->GetRectangle().w - 1,
               client.h - b - hscroll_HL->GetRectangle().h -
                   (statb_Status ? statb_Status->GetRectangle().h : 0) - 1};
    pictb_L->SetRectangle(view);
    pictb_1->SetRectangle(view);
    pictb_1->Show();
}

WFilePath Form1::ScratchFile(const char* name) const {
    return (scratch_dir.IsEmpty() ? program_dir : scratch_dir) + name;
}

bool Form1::StartUp(WEventData*) {
    NoImageYet = 1;
    char path[4096];
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path);
    // GetModuleFileNameA returns 0 on failure and the buffer size for a path that was cut off;
    // neither result is used.
    program_dir = WFilePath(n > 0 && n < sizeof path ? path : "").GetDirectory();
    // A directory that is already there is kept, since the destructor removes just the one named
    // here.
    if (scratch_dir.IsEmpty())
        scratch_dir = WFilePath(MakeScratchDir().c_str());

    if (HDC dc = GetDC(pictb_L->GetHandle())) {
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof version;
        if (GetVersionExA(&version)) {
            if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
                SetStretchBltMode(dc, HALFTONE);
            else if (version.dwPlatformId != 0)
                SetStretchBltMode(dc, COLORONCOLOR);
        }
        ReleaseDC(pictb_L->GetHandle(), dc);
    }

    WRect window = GetRectangle();
    WRect client = GetClientRectangle();
    WRect info = cb_Exit->GetRectangle();
    // Ends the client area at the Info button's right edge and adds the frame. A button at 500, 80
    // wide, in a 640 window with a 632 client gives 580 + 8 = 588, which is also the minimum
    // width.
    window.w = (info.x + info.w) + (window.w - client.w);
    SetRectangle(window);
    SetMinimumTrackingSize(window.w, 320);

    // Has to precede LayoutView, which measures the client area.
    RestoreWindowRect();

    progb_Progress->SetRange(0, 100);
    progb_Progress->SetPosition(0);

    // LayoutView subtracts the status bar's height only once this pointer is set.
    statb_Status = GetStatusBar();
    statb_Status->SetSimple(false);
    statb_Status->SetParts({100, 220, -1});
    progb_Progress->SetParent(statb_Status);
    WRect bar = progb_Progress->GetRectangle();
    // From x 1 with width 98 the bar ends at 99, inside the first status part, which ends at 100.
    progb_Progress->SetRectangle(WRect{1, 1, 98, bar.h});

    LayoutView();

    WRect view = pictb_L->GetRectangle();
    WRect hscroll = hscroll_HL->GetRectangle();
    // Read again because the window may have been resized twice since the first reading.
    client = GetClientRectangle();
    hscroll_HL->SetRectangle(
        WRect{client.x, view.y + view.h, client.w - vscroll_VL->GetRectangle().w - 1, hscroll.h});

    image_shown = 0;
    vscroll_VL->Disable();
    hscroll_HL->Disable();

    Show();
    Repaint();
    return false;
}

bool Form1::OnFormPaint(WObject* target, WEventData* event) {
    auto* form = static_cast<Form1*>(target);
    // LayoutView also shows pictb_1 again, so the start picture stays up until NoImageYet changes;
    // after that it is hidden on each paint.
    if (NoImageYet == 1) {
        form->LayoutView();
        form->hscroll_HL->Repaint();
        if (form->statb_Status)
            form->statb_Status->Repaint();
    } else {
        OnViewPaint(target, event);
        form->pictb_1->Hide();
    }
    return false;
}
