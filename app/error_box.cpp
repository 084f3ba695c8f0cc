/*
 * Shows a failure text in a task-modal box titled "Error".
 */
#include "app/error_box.h"

#include "app/form1.h"
#include "platform/win32/winuser.h"

void ShowErrorBox(Form1* form, const char* text) {
    WMessageBox::Show(form, text, "Error", MB_OK | MB_ICONHAND | MB_TASKMODAL);
}
