// The class library's controls. Each works on its window model; the
// backends draw them and report input through platform/ui/input.h.
#pragma once

#include <vector>

#include "platform/wclass/window.h"

class WCommandButton : public WControl {
  public:
    bool SetPushed(bool pushed);
    bool IsPushed() const;
};

class WOptionButton : public WControl {
  public:
    // Checking one clears the other option buttons of its group.
    bool SetChecked(bool checked = true);
    bool IsChecked() const;
};

class WPictureBox : public WControl {
  public:
    // Shows a bitmap resource of the program module, centred.
    bool SetBitmap(HINSTANCE module, LPCSTR name);
};

class WScrollBar : public WControl {
  public:
    bool SetRange(int min, int max, bool redraw = true);
    int GetMinimum() const;
    int GetMaximum() const;
    bool SetPosition(int position, bool redraw = true);
    int GetPosition() const;
    bool SetLineStep(int step);
    bool SetPageStep(int step);
};

class WHScrollBar : public WScrollBar {};
class WVScrollBar : public WScrollBar {};

class WListBox : public WControl {
  public:
    bool Clear();
    // Adds at the end (the list is not sorted); the new index or -1.
    int AddString(const WString& text);
    int GetCount() const;
    WString GetString(int index) const;
};

class WProgressBar : public WControl {
  public:
    bool SetRange(int min, int max);
    int GetMinimum() const;
    int GetMaximum() const;
    bool SetPosition(int position);
    int GetPosition() const;
    // Moves the position on by `step`, never beyond the range.
    bool Advance(int step = 1);
    bool ShowPercentage(bool show);
};

class WStatusBar : public WControl {
  public:
    // Creates the status-bar window as a child of the parent.
    bool Create(WWindow* parent, const WRect& rect, DWORD style);
    bool SetSimple(bool simple);
    // Right edges of the parts; -1 reaches the right edge of the window.
    bool SetParts(const std::vector<int>& right_edges);
    bool SetText(int part, const WString& text);
    WString GetText(int part) const;
};
