// The open and save file dialogs and the shell's folder browser.
#pragma once

#include "platform/win32/windef.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of zero-ended texts, closed by an empty one
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based; the chosen filter on return
    LPSTR lpstrFile;    // initial file in, chosen path out
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPVOID lCustData;
    LPVOID lpfnHook;
    LPCSTR lpTemplateName;
};

// True when the user chose a file; false when cancelled, or when the chosen
// path does not fit lpstrFile.
BOOL GetOpenFileNameA(OPENFILENAMEA* info);
BOOL GetSaveFileNameA(OPENFILENAMEA* info);

// Folder browser.
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot; // null: the desktop
    LPSTR pszDisplayName;   // MAX_PATH characters: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    LPVOID lpfn;
    LPVOID lParam;
    int iImage;
};

// The shell's allocator, which frees item lists.
struct IMalloc {
    virtual void Free(void* block) = 0;
    virtual DWORD Release() = 0;

  protected:
    ~IMalloc() = default;
};

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
// Copies the folder's path into `path` (MAX_PATH characters); false when it
// does not fit or the list is not a folder.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
HRESULT SHGetMalloc(IMalloc** allocator);
