// The process's private scratch directory, where the open, export and batch
// flows keep their BMP scratch files (org.bmp, temp.bmp, DST_Dump.bmp): two
// running copies of the program never see each other's files, and a
// read-only program directory costs nothing.
#pragma once

#include <string>

// Makes "zendra-<pid>-XXXXXX" (mode 0700) under $XDG_RUNTIME_DIR, else
// $TMPDIR, else /tmp, after removing the ones that processes which have
// ended left there. The path ends with '/'; empty when none can be made.
std::string MakeScratchDir();

// Removes the directory and everything in it.
void RemoveScratchDir(const std::string& dir);
