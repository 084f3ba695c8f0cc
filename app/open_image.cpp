// Opening images: the Open button, dropped files and the file dialog's
// filter choice.
#include "app/form1.h"

bool Form1::OnOpenClick(WObject*, WEventData*) {
    return false;
}

bool Form1::OnDropFile(WObject*, WEventData*) {
    return false;
}

bool Form1::OnFileTypeChange(WObject*, WEventData*) {
    return false;
}
