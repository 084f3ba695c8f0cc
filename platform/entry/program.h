// What a program built on the platform provides: its entry hook and its
// compiled resources. The start-up code (platform/entry/main.cpp) calls the
// hook once with the program's module, 0, the command line and
// SW_SHOWDEFAULT, and ends the process with its result.
#pragma once

#include "platform/resource/resource.h"
#include "platform/win32/windef.h"

int ProgramEntry(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);

extern const zendra::res::ResourceScript kProgramResources;
