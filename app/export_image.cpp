// Export of the shown image with the quality report.
#include "app/form1.h"

bool Form1::OnExportClick(WObject*, WEventData*) {
    return false;
}
