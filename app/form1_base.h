// The generated base of the main form: it owns the control objects, builds
// them when the window is created and frees them when it is destroyed.
#pragma once

#include "platform/wclass/controls.h"
#include "platform/wclass/dialogs.h"
#include "platform/wclass/form.h"

class __Form1_Base : public WModelessDialog {
  public:
    __Form1_Base();
    ~__Form1_Base() override;

    // Puts the dialog's controls into dialog order in the window stacking.
    virtual bool SetControlOrder();

    static bool OnFormCreate(WObject* target, WEventData* event);
    static bool OnBaseClose(WObject* target, WEventData* event);
    static bool OnBaseDestroy(WObject* target, WEventData* event);

    WCommandButton* cb_Load;
    WCommandButton* cb_Save;
    WOptionButton* optb_VKL;
    WOptionButton* optb_VKM;
    WMessageBox* msgb_Message;
    WOptionButton* optb_VKN;
    WCommandButton* cb_Batch;
    WCommandButton* cb_Exit;
    WFileDialog* fdlg_Image;
    WPictureBox* pictb_L;
    WVScrollBar* vscroll_VL;
    WListBox* lb_List;
    WProgressBar* progb_Progress;
    WHScrollBar* hscroll_HL;
    WPictureBox* pictb_1;

  private:
    void BuildControls();
    void FreeControls();
};

// Creates the form's window from the dialog template "ID_Form1" of the
// program's module; true when the window exists.
bool CreateFormFromDialog(__Form1_Base* form, WWindow* parent);
