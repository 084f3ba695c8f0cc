// Files written whole, over what an earlier write of the same name left.
#pragma once

#include <cstdio>

namespace zendra {

// Opens `path` for writing from its start, like fopen(path, "wb"), but keeps
// the file's pages until CloseRewritten cuts what is left beyond the new
// end: rewriting a file of about the same size (the scratch bitmaps, each
// written several times per export) then reuses the system's cached pages
// instead of freeing and allocating them again. Null when it cannot be
// opened.
std::FILE* OpenForRewrite(const char* path);

// Ends the file at the position written so far and closes it; false when
// either fails.
bool CloseRewritten(std::FILE* file);

} // namespace zendra
