// The FLTK widgets of the FLTK backend: one widget class that draws any
// control model, and the frame window.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>
#include <memory>
#include <vector>

#include "platform/ui/window.h"

namespace zendra::ui {

class ControlView : public Fl_Widget {
  public:
    ControlView() : Fl_Widget(0, 0, 1, 1) {}
    void Show(HWND model) { model_ = model; }
    HWND Model() const { return model_; }
    void draw() override;
    int handle(int event) override;

  private:
    void DrawScrollBar(HWND m);
    // Along and across the bar, and the pointer's position along it.
    int Length(HWND m) const;
    int Thick(HWND m) const;
    int PointerAlong(HWND m) const;

    HWND model_ = nullptr;
    bool pressed_ = false;
    int drag_offset_ = 0;
    bool dragging_ = false;
};

class FrameWindow : public Fl_Double_Window {
  public:
    explicit FrameWindow(HWND model);
    HWND Model() const { return model_; }
    void resize(int x, int y, int w, int h) override;
    int handle(int event) override;
    // Brings the widgets up to date with the models below the frame.
    void SyncChildren();
    // Set while the backend moves the window to the model's place.
    bool syncing = false;
    std::unique_ptr<Fl_RGB_Image> icon_image;
    std::vector<unsigned char> icon_pixels;
    const Picture* icon_shown = nullptr;

  private:
    HWND model_;
    std::vector<ControlView*> views_;
};

// Whether the window manager shows the window maximised.
bool WindowManagerMaximized(Fl_Window* window);

} // namespace zendra::ui
