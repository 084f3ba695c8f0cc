// Forms: top-level windows with a status bar, centring, a minimum tracking
// size and an icon; modeless dialogs made from a dialog template.
#pragma once

#include "platform/wclass/window.h"

class WStatusBar;

class WForm : public WWindow {
  public:
    ~WForm() override;

    // Hands the status bar to the form, which owns it from then on.
    bool SetStatusBar(WStatusBar* bar);
    WStatusBar* GetStatusBar() const { return status_bar_; }

    // Centres the window on the work area of the screen.
    bool Center();
    // Smallest outer size the user can drag the window to.
    bool SetMinimumTrackingSize(int width, int height);
    // Window icon from an icon resource of the program module.
    bool SetIcon(HINSTANCE module, LPCSTR name);
    bool SetCaption(const WString& caption) { return SetText(caption); }
    WString GetCaption() const { return GetText(); }

  private:
    WStatusBar* status_bar_ = nullptr;
};

class WModelessDialog : public WForm {
  public:
    // Creates the window and its controls from the named dialog template of
    // the module, raises CreateEvent and shows the window when the template
    // asks for it. True when the window exists afterwards. A dialog with a
    // parent is still a top-level window of its own.
    bool Create(HINSTANCE module, LPCSTR template_name, WWindow* parent);
};
