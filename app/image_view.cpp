// The image view: painting and scrolling the shown image.
#include "app/form1.h"

bool Form1::OnViewPaint(WObject*, WEventData*) {
    return false;
}

bool Form1::OnVScroll(WObject*, WEventData*) {
    return false;
}

bool Form1::OnHScroll(WObject*, WEventData*) {
    return false;
}

bool Form1::OnFormMaximize(WObject*, WEventData*) {
    return false;
}
