// Win32 types and constants of the windowing side, on top of the shared
// basic types. Handles to windows and modules point to our own objects;
// strings are narrow (the "A" calls).
#pragma once

#include "platform/gdi/win_types.h"

using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

struct HICON__;
using HICON = HICON__*;

struct POINT {
    LONG x;
    LONG y;
};

// A resource named by number travels in a name pointer, as on Win32.
inline LPCSTR MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

// Error codes beyond the ones of platform/gdi/win_types.h.
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_CANCELLED = 1223;
