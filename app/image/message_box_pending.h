// TEMPORARY: the message box of the platform layer, declared here until the
// platform header that provides MessageBoxA is merged; replace this file's
// use by that header then.
#pragma once

#include "platform/gdi/win_types.h"

constexpr UINT MB_OK = 0x00000000;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
