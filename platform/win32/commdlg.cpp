/*
 * Offers the Win32 file and folder dialog calls on top of the user interface layer's own dialogs.
 * Each call copies the caller's structure into a request, shows the dialog and writes the choice
 * back only on success. A chosen folder travels as a heap-allocated item list that holds just its
 * path, to be released through the shell allocator.
 */
#include "platform/win32/commdlg.h"

#include <cstring>
#include <string>

#include "platform/ui/dialogs.h"

struct ITEMIDLIST {
    std::string path;
};

namespace {

std::vector<zendra::ui::FileFilter> ParseFilters(LPCSTR list) {
    std::vector<zendra::ui::FileFilter> filters;
    if (!list)
        return filters;
    // The list must hold complete pairs and a closing empty string, since nothing else bounds the
    // walk. "Text\0*.txt\0\0" gives one filter: the pointer advances by 5, then by 6, and stops at
    // the final null.
    while (*list) {
        zendra::ui::FileFilter f;
        f.description = list;
        list += f.description.size() + 1;
        f.pattern = list;
        list += f.pattern.size() + 1;
        filters.push_back(f);
    }
    return filters;
}

BOOL RunFileDialog(OPENFILENAMEA* info, bool save) {
    if (!info || !info->lpstrFile || info->nMaxFile == 0)
        return FALSE;
    zendra::ui::FileDialogRequest request;
    request.owner = info->hwndOwner;
    request.save = save;
    request.title = info->lpstrTitle ? info->lpstrTitle : "";
    request.initial_dir = info->lpstrInitialDir ? info->lpstrInitialDir : "";
    // The buffer is both input and output: it brings the suggested name and later receives the
    // chosen path.
    request.initial_file.assign(info->lpstrFile, strnlen(info->lpstrFile, info->nMaxFile));
    request.filters = ParseFilters(info->lpstrFilter);
    request.filter_index = info->nFilterIndex ? static_cast<int>(info->nFilterIndex) : 1;
    if (!zendra::ui::ShowFileDialog(request))
        return FALSE;
    // Room is needed for the closing null, so a buffer of 260 takes at most 259 characters. A
    // longer path fails and leaves the caller's structure unchanged.
    if (request.chosen.size() >= info->nMaxFile)
        return FALSE;
    std::memcpy(info->lpstrFile, request.chosen.c_str(), request.chosen.size() + 1);
    info->nFilterIndex = static_cast<DWORD>(request.filter_index);
    size_t slash = request.chosen.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = request.chosen.find_last_of('.');
    // For "/maps/a.txt" the file offset is 6 and the extension offset 8, just past the dot. Both
    // are capped to fit a WORD, and 0 means no extension.
    info->nFileOffset = static_cast<WORD>(std::min<size_t>(name, 0xFFFF));
    info->nFileExtension = static_cast<WORD>(
        dot == std::string::npos || dot < name ? 0 : std::min<size_t>(dot + 1, 0xFFFF));
    return TRUE;
}

class ShellAllocator final : public IMalloc {
  public:
    // Accepts only item lists made by SHBrowseForFolderA, or null.
    void Free(void* block) override { delete static_cast<ITEMIDLIST*>(block); }
    DWORD Release() override { return 0; }
};

} // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* info) {
    return RunFileDialog(info, false);
}
BOOL GetSaveFileNameA(OPENFILENAMEA* info) {
    return RunFileDialog(info, true);
}

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
    if (!info)
        return nullptr;
    zendra::ui::FolderDialogRequest request;
    request.owner = info->hwndOwner;
    request.title = info->lpszTitle ? info->lpszTitle : "";
    if (!zendra::ui::ShowFolderDialog(request) || request.chosen.empty())
        return nullptr;
    if (info->pszDisplayName) {
        std::string name = request.chosen;
        // Trailing slashes go first, so "/home/maps/" shows as "maps"; the root alone gives an
        // empty name.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        name = name.substr(
            name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        // strncpy pads with nulls, so the caller's buffer must have MAX_PATH bytes even for a
        // short name. It adds no null when it cuts, hence the next line.
        std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
        info->pszDisplayName[MAX_PATH - 1] = '\0';
    }
    // The caller owns the result and frees it with the allocator from SHGetMalloc.
    return new ITEMIDLIST{request.chosen};
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
    // No buffer size is passed, so path must have room for MAX_PATH bytes.
    if (!list || !path || list->path.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, list->path.c_str(), list->path.size() + 1);
    return TRUE;
}

HRESULT SHGetMalloc(IMalloc** allocator) {
    // All callers share this one object, so its Release frees nothing.
    static ShellAllocator shell;
    if (!allocator)
        return E_FAIL;
    *allocator = &shell;
    return S_OK;
}
