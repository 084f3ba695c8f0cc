// The application's "Error" box: a failure told in one line, owned by the
// form (which may be null).
#pragma once

class Form1;

void ShowErrorBox(Form1* form, const char* text);
