// Resources of a program module: dialog templates, bitmaps and icons. A
// program links one ResourceScript (its compiled resources); the start-up
// code hangs it on the module handle that ProgramEntry receives.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "platform/win32/windef.h"

namespace zendra::res {

// One control of a dialog template; coordinates in dialog units.
struct DialogItem {
    int id;
    const char* window_class; // "button", "static", "scrollbar", "listbox", "msctls_progress32"
    const char* caption;      // null: none
    int x, y, width, height;
    DWORD style;
    DWORD ex_style;
};

struct DialogTemplate {
    const char* name;
    const char* caption;
    const char* font;
    int point_size;
    DWORD style;
    DWORD ex_style;
    int x, y, width, height; // dialog units; the size is that of the client area
    std::span<const DialogItem> items;
};

// A resource stored as the bytes of its file (.bmp, .ico).
struct BinaryResource {
    WORD id;
    const unsigned char* data;
    std::size_t size;
};

struct ResourceScript {
    std::span<const DialogTemplate> dialogs;
    std::span<const BinaryResource> bitmaps;
    std::span<const BinaryResource> icons;
};

const DialogTemplate* FindDialog(HINSTANCE module, LPCSTR name);
const BinaryResource* FindBitmap(HINSTANCE module, LPCSTR name);
const BinaryResource* FindIcon(HINSTANCE module, LPCSTR name);

// Dialog units to pixels. The dialog font (8-point MS Sans Serif at 96 dots
// per inch) has the base units 6 x 13 pixels: x pixels = x * 6 / 4,
// y pixels = y * 13 / 8, each rounded to the nearest pixel (halves away
// from zero), as MapDialogRect does.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
int DialogXToPixels(int units);
int DialogYToPixels(int units);

// The module handle of a program: its file and its resources.
HINSTANCE CreateModule(const std::string& path, const ResourceScript* resources);
void DestroyModule(HINSTANCE module);

} // namespace zendra::res

struct HINSTANCE__ {
    std::string path;
    const zendra::res::ResourceScript* resources = nullptr;
};
