// The batch's folder browser and directory count.
#pragma once

#include "platform/wclass/string.h"

class Form1;
class WWindow;

// Shows the folder browser owned by `owner`, rooted at the desktop, for
// file-system folders only; stores the chosen folder in `folder`. False
// (the path unchanged) when cancelled or the choice is no file-system path.
bool ChooseFolder(Form1* form, WWindow* owner, const char* title, WFilePath& folder);

// Entries the directory listing of the folder delivers, every kind
// included ("." and ".." too); 0 when it cannot be listed.
int CountDirEntries(Form1* form, const char* folder);
