/*
 * Builds the main form's controls when its window is created and frees them when it is destroyed.
 * CreateFormFromDialog creates the window, whose create event builds the control objects, binds
 * them to dialog items, sets their properties, wires the events and ends in StartUp. Closing
 * destroys the window, and the destroy event unwires and frees the controls. The handlers cast
 * their target to Form1, so the object behind this base must be a Form1.
 */
#include "app/form1_base.h"

#include "app/application.h"
#include "app/form1.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"

namespace {

WEventHandler ThunkOnFormCreate() {
    return &__Form1_Base::OnFormCreate;
}
WEventHandler ThunkOnBaseClose() {
    return &__Form1_Base::OnBaseClose;
}
WEventHandler ThunkOnBaseDestroy() {
    return &__Form1_Base::OnBaseDestroy;
}

// CloseEvent also appears in the form's own table, which WireFormEvents registers later on the
// same object.
const WEventMap kBaseEvents[] = {
    {CreateEvent, ThunkOnFormCreate()},
    {CloseEvent, ThunkOnBaseClose()},
    {DestroyEvent, ThunkOnBaseDestroy()},
};

// The dialog items in dialog order.
constexpr int kDialogOrder[] = {101, 102, 103, 104, 106, 107, 108, 110, 111, 112, 113, 115, 116};

} // namespace

// The null pointers let Wire recognise controls that are not built yet. The table is registered
// here, ahead of any window, so that the create event finds its handler.
__Form1_Base::__Form1_Base()
    : cb_Load(nullptr), cb_Save(nullptr), optb_VKL(nullptr), optb_VKM(nullptr),
      msgb_Message(nullptr), optb_VKN(nullptr), cb_Batch(nullptr), cb_Exit(nullptr),
      fdlg_Image(nullptr), pictb_L(nullptr), vscroll_VL(nullptr), lb_List(nullptr),
      progb_Progress(nullptr), hscroll_HL(nullptr), pictb_1(nullptr) {
    RegisterTable(*this, kBaseEvents, this);
}

// The table comes off only after Destroy, because the destroy handler that frees the controls is
// reached through it. When Form1's destructor has already destroyed the window, only the
// unregistering is left.
__Form1_Base::~__Form1_Base() {
    if (Exists())
        Destroy();
    UnregisterEventTable(kBaseEvents, this);
}

// Places each item directly behind the one before it: 101 goes to the top, 102 behind 101, and so
// on to 116. The moves are collected and applied together at the end.
bool __Form1_Base::SetControlOrder() {
    HDWP batch = BeginDeferWindowPos(static_cast<int>(std::size(kDialogOrder)));
    if (!batch)
        return false;
    HWND after = HWND_TOP;
    for (int id : kDialogOrder) {
        HWND item = GetDlgItem(GetHandle(), id);
        // The call may return a different handle, which the next call must use. After a null the
        // batch is abandoned, and EndDeferWindowPos must not be called.
        batch = DeferWindowPos(batch, item, after, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (!batch)
            return false;
        after = item;
    }
    return EndDeferWindowPos(batch) != FALSE;
}

// Overwrites the pointers without freeing them, so it may run only while they are null, as after
// the constructor or FreeControls.
void __Form1_Base::BuildControls() {
    cb_Load = new WCommandButton;
    cb_Save = new WCommandButton;
    optb_VKL = new WOptionButton;
    optb_VKM = new WOptionButton;
    msgb_Message = new WMessageBox;
    optb_VKN = new WOptionButton;
    cb_Batch = new WCommandButton;
    cb_Exit = new WCommandButton;
    fdlg_Image = new WFileDialog;
    pictb_L = new WPictureBox;
    vscroll_VL = new WVScrollBar;
    lb_List = new WListBox;
    progb_Progress = new WProgressBar;
    hscroll_HL = new WHScrollBar;
    pictb_1 = new WPictureBox;
}

void __Form1_Base::FreeControls() {
    delete cb_Load;
    delete cb_Save;
    delete optb_VKL;
    delete optb_VKM;
    delete msgb_Message;
    delete optb_VKN;
    delete cb_Batch;
    delete cb_Exit;
    delete fdlg_Image;
    delete pictb_L;
    delete vscroll_VL;
    delete lb_List;
    delete progb_Progress;
    delete hscroll_HL;
    delete pictb_1;
    // Clearing the pointers makes Wire refuse the freed controls and lets a repeated call delete
    // nothing.
    cb_Load = cb_Save = cb_Batch = cb_Exit = nullptr;
    optb_VKL = optb_VKM = optb_VKN = nullptr;
    msgb_Message = nullptr;
    fdlg_Image = nullptr;
    pictb_L = pictb_1 = nullptr;
    vscroll_VL = nullptr;
    lb_List = nullptr;
    progb_Progress = nullptr;
    hscroll_HL = nullptr;
}

bool __Form1_Base::OnFormCreate(WObject* target, WEventData* event) {
    auto* form = static_cast<Form1*>(target);
    HINSTANCE module = GetModuleHandleA(nullptr);
    form->Center();
    form->BuildControls();

    auto* bar = new WStatusBar;
    // A status bar works out its own size and position, so an empty rectangle is enough.
    bar->Create(form, WRect{0, 0, 0, 0}, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM);
    // StartUp fetches the bar back through GetStatusBar, so it must be set before that call.
    form->SetStatusBar(bar);

    form->SetIcon(module, MAKEINTRESOURCEA(100));
    form->SetFont("8.MS Sans Serif", true);
    form->SetBackColor(WColor::Default());
    form->SetForeColor(WColor::Default());
    form->SetName("Form1");

    // These are the same 13 ids as in kDialogOrder; a new dialog item needs an entry in both
    // places. The message box and the file dialog have no item and are not bound.
    form->cb_Load->Bind(form, 101);
    form->cb_Save->Bind(form, 102);
    form->optb_VKL->Bind(form, 103);
    form->optb_VKM->Bind(form, 104);
    form->optb_VKN->Bind(form, 106);
    form->cb_Batch->Bind(form, 107);
    form->cb_Exit->Bind(form, 108);
    form->pictb_L->Bind(form, 110);
    form->vscroll_VL->Bind(form, 111);
    form->lb_List->Bind(form, 112);
    form->progb_Progress->Bind(form, 113);
    form->hscroll_HL->Bind(form, 115);
    form->pictb_1->Bind(form, 116);

    form->cb_Load->SetPushed(false);
    form->cb_Load->SetName("cb_Load");
    form->cb_Save->SetPushed(false);
    form->cb_Save->SetName("cb_Save");
    form->optb_VKL->SetResizePercentages(50, 0, 0, 0);
    form->optb_VKL->SetName("optb_VKL");
    form->optb_VKM->SetResizePercentages(50, 0, 0, 0);
    form->optb_VKM->SetName("optb_VKM");
    // CheckedFormat counts on one option being checked, so one is chosen before the user can
    // export.
    form->optb_VKM->SetChecked(true);
    form->optb_VKN->SetResizePercentages(50, 0, 0, 0);
    form->optb_VKN->SetName("optb_VKN");
    form->cb_Batch->SetPushed(false);
    form->cb_Batch->SetResizePercentages(100, 0, 0, 0);
    form->cb_Batch->SetName("cb_Batch");
    form->cb_Exit->SetPushed(false);
    form->cb_Exit->SetResizePercentages(100, 0, 0, 0);
    form->cb_Exit->SetName("cb_Exit");
    form->fdlg_Image->SetOwner(form);
    form->fdlg_Image->SetFlags(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
    form->fdlg_Image->SetInitialDirectory("/");
    form->pictb_L->SetResizePercentages(0, 0, 100, 100);
    form->pictb_L->SetName("pictb_L");
    form->pictb_L->SetBackColor(WColor::White());
    form->pictb_L->SetForeColor(WColor::White());
    form->vscroll_VL->SetResizePercentages(100, 0, 0, 100);
    form->vscroll_VL->SetName("vscroll_VL");
    form->lb_List->SetResizePercentages(100, 100, 0, 0);
    form->lb_List->SetName("lb_List");
    form->progb_Progress->SetResizePercentages(0, 100, 100, 0);
    form->progb_Progress->SetName("progb_Progress");
    // Only a passing value: StartUp sets the position to 0 before this handler returns.
    form->progb_Progress->SetPosition(50);
    form->progb_Progress->ShowPercentage(false);
    form->hscroll_HL->SetResizePercentages(0, 100, 100, 0);
    form->hscroll_HL->SetName("hscroll_HL");
    form->pictb_1->SetName("pictb_1");
    form->pictb_1->SetBackColor(WColor::White());
    form->pictb_1->SetForeColor(WColor::White());
    // Icon and bitmap resources are numbered separately, so this 100 is not the icon loaded above.
    form->pictb_1->SetBitmap(module, MAKEINTRESOURCEA(100));

    // Needs the built controls, and comes before StartUp so that the paint events it causes reach
    // their handlers.
    form->WireFormEvents(true);
    // Must precede StartUp, which moves the progress bar into the status bar: GetDlgItem finds
    // only direct children of the form and would then miss item 113.
    form->SetControlOrder();
    bool result = form->StartUp(event);
    form->Show();
    return result;
}

bool __Form1_Base::OnBaseClose(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    // The program goes on when the window could not be destroyed or when the form is not MainForm.
    if (form->Destroy() && form == MainForm)
        ApplicationObject.Quit(0);
    return true;
}

bool __Form1_Base::OnBaseDestroy(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    // Unregistering goes through the control objects, so they must still exist; after FreeControls
    // Wire would meet null pointers and skip them.
    form->WireFormEvents(false);
    form->FreeControls();
    return false;
}

bool CreateFormFromDialog(__Form1_Base* form, WWindow* parent) {
    return form->Create(GetModuleHandleA(nullptr), "ID_Form1", parent) && form->Exists();
}
