// The program's resources: the dialog template ID_Form1 (dialog units), the
// start picture (bitmap 100) and the window icon (icon 100). The picture
// and the icon are the files beside this one, embedded by the build.
#include "platform/entry/program.h"
#include "platform/win32/winuser.h"

// Declared outside the unnamed namespace because the arrays are defined elsewhere. Their bounds
// are unknown here, so sizeof cannot be used and each size comes as its own constant.
extern const unsigned char kStartPictureBmp[];
extern const std::size_t kStartPictureBmpSize;
extern const unsigned char kZendraIco[];
extern const std::size_t kZendraIcoSize;

namespace {

using zendra::res::DialogItem;

// In Win32 an auto radio button clears the others of its group when chosen, so the three format
// buttons need no code for that.
constexpr DWORD kRadio =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_CENTER | BS_VCENTER;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// SS_NOTIFY lets a static control report clicks, which it otherwise does not do.
constexpr DWORD kPicture = WS_CHILD | WS_VISIBLE | SS_ICON | SS_NOTIFY | SS_CENTERIMAGE;

// The scroll bars adjoin the picture: it ends at x = 0 + 276, where item 111 starts, and at y = 16
// + 196 = 212, where item 115 starts. Moving or resizing one means adjusting the others. The list
// box lacks WS_VISIBLE and so starts hidden.
const DialogItem kForm1Items[] = {
    {101, "button", "&Open", 0, 0, 40, 16, kPush | WS_GROUP, 0},
    {102, "button", "&Export", 40, 0, 40, 16, kPush, 0},
    {103, "button", "VKL", 88, 0, 32, 16, kRadio, 0},
    {104, "button", "VKM", 128, 0, 32, 16, kRadio, 0},
    {106, "button", "VKN", 168, 0, 32, 16, kRadio, 0},
    {107, "button", "&Batch", 208, 0, 40, 16, kPush, 0},
    {108, "button", "&Info", 248, 0, 40, 16, kPush, 0},
    {110, "static", "", 0, 16, 276, 196, kPicture | SS_RIGHTJUST, WS_EX_STATICEDGE},
    {111, "scrollbar", nullptr, 276, 16, 11, 196, WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_LEFTALIGN,
     0},
    {112, "listbox", nullptr, 292, 76, 60, 48,
     WS_CHILD | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, WS_EX_STATICEDGE},
    {113, "msctls_progress32", nullptr, 292, 156, 92, 13, WS_CHILD | WS_VISIBLE, WS_EX_STATICEDGE},
    {115, "scrollbar", nullptr, 0, 212, 276, 11, WS_CHILD | WS_VISIBLE | SBS_HORZ | SBS_TOPALIGN,
     0},
    {116, "static", "", 320, 20, 89, 53, kPicture | SS_REALSIZEIMAGE, 0},
};

// Dialog units scale with the font, so another font name or size resizes the whole layout.
const zendra::res::DialogTemplate kDialogs[] = {{
    "ID_Form1",
    " Zendra Image Compressor",
    "MS Sans Serif",
    8,
    WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
        DS_SETFONT | DS_3DLOOK | DS_CENTER | DS_CENTERMOUSE,
    WS_EX_ACCEPTFILES,
    727,
    154,
    288,
    238,
    kForm1Items,
}};

const zendra::res::BinaryResource kBitmaps[] = {{100, kStartPictureBmp, kStartPictureBmpSize}};
const zendra::res::BinaryResource kIcons[] = {{100, kZendraIco, kZendraIcoSize}};

} // namespace

// Outside the unnamed namespace so that other code can use it, as the export benchmark does to
// create its module.
const zendra::res::ResourceScript kProgramResources{kDialogs, kBitmaps, kIcons};
