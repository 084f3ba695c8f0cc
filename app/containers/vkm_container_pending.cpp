// Until the VKM container is built, both directions refuse with an "Error"
// box and write nothing.
#include "app/containers/vkm_container.h"

#include "app/form1.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/winuser.h"

namespace {

bool RefuseVkm(Form1* form) {
    WMessageBox::Show(form, "VKM is not available yet", "Error",
                      MB_ICONHAND | MB_OK | MB_TASKMODAL);
    return false;
}

} // namespace

bool EncodeVkm(Form1* form, const char*, const char*) {
    return RefuseVkm(form);
}

bool DecodeVkm(Form1* form, const char*, const char*) {
    return RefuseVkm(form);
}
