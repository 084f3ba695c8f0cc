// Batch export of a folder.
#include "app/form1.h"

bool Form1::OnBatchClick(WObject*, WEventData*) {
    return false;
}
