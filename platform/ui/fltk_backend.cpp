#include "platform/ui/fltk_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <map>

#include "platform/ui/fltk_widgets.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

void OnCloseBox(Fl_Widget* widget, void*) {
    // Escape also lands here; only the close box closes a frame.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    auto* frame = static_cast<FrameWindow*>(widget);
    if (IsLive(frame->Model()))
        Close(frame->Model());
}

std::string Patterns(const std::vector<FileFilter>& filters) {
    std::string out;
    for (const FileFilter& f : filters)
        out += f.description + "\t" + f.pattern + "\n";
    return out;
}

class Fltk : public Backend {
  public:
    explicit Fltk(std::function<bool()> step) : step_(std::move(step)) {}
    ~Fltk() override {
        for (auto& [model, window] : windows_)
            delete window;
    }

    Rect WorkArea() override {
        int x, y, w, h;
        Fl::screen_work_area(x, y, w, h);
        return Rect{x, y, w, h};
    }
    FrameInsets Insets() override { return FrameInsets{}; }

    void Sync() override {
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (IsLive(it->first)) {
                ++it;
                continue;
            }
            it->second->hide();
            Fl::delete_widget(it->second);
            it = windows_.erase(it);
        }
        for (HWND model : Frames()) {
            if (!IsLive(model))
                continue;
            FrameWindow*& window = windows_[model];
            if (!window) {
                window = new FrameWindow(model);
                window->callback(OnCloseBox);
            }
            SyncFrame(model, window);
        }
        Fl::flush();
    }

    bool Pump() override {
        if (step_) {
            // Let the window system catch up, then run the next line.
            for (int i = 0; i < 3; ++i)
                Fl::wait(0.0);
            return step_();
        }
        if (windows_.empty())
            return false;
        Fl::wait(1e20);
        return true;
    }

    int AskMessageBox(const MessageBoxRequest& request) override {
        fl_message_title(request.caption.c_str());
        switch (request.flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return fl_choice("%s", "Cancel", "OK", nullptr, request.text.c_str()) == 1 ? IDOK
                                                                                       : IDCANCEL;
        case MB_YESNO:
            return fl_choice("%s", "No", "Yes", nullptr, request.text.c_str()) == 1 ? IDYES : IDNO;
        case MB_YESNOCANCEL: {
            int r = fl_choice("%s", "Cancel", "Yes", "No", request.text.c_str());
            return r == 1 ? IDYES : r == 2 ? IDNO : IDCANCEL;
        }
        default:
            fl_choice("%s", "OK", nullptr, nullptr, request.text.c_str());
            return IDOK;
        }
    }

    bool AskFile(FileDialogRequest& request) override {
        Fl_Native_File_Chooser chooser(request.save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                                    : Fl_Native_File_Chooser::BROWSE_FILE);
        if (!request.title.empty())
            chooser.title(request.title.c_str());
        std::string patterns = Patterns(request.filters);
        if (!patterns.empty()) {
            chooser.filter(patterns.c_str());
            chooser.filter_value(std::max(0, request.filter_index - 1));
        }
        std::string dir = request.initial_dir, file = request.initial_file;
        size_t slash = file.find_last_of('/');
        if (slash != std::string::npos) {
            dir = file.substr(0, slash + 1);
            file = file.substr(slash + 1);
        }
        if (!dir.empty())
            chooser.directory(dir.c_str());
        if (!file.empty())
            chooser.preset_file(file.c_str());
        if (chooser.show() != 0 || !chooser.filename())
            return false;
        request.chosen = chooser.filename();
        if (!patterns.empty())
            request.filter_index = chooser.filter_value() + 1;
        return true;
    }

    bool AskFolder(FolderDialogRequest& request) override {
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        if (!request.title.empty())
            chooser.title(request.title.c_str());
        if (chooser.show() != 0 || !chooser.filename())
            return false;
        request.chosen = chooser.filename();
        return true;
    }

    bool Capture(HWND frame, Picture& out) override {
        auto it = windows_.find(frame);
        if (it == windows_.end() || !it->second->shown())
            return false;
        FrameWindow* window = it->second;
        // Wait (up to two seconds) until the window is on the screen.
        for (int i = 0; i < 100; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(fl_display, fl_xid(window), &attributes) &&
                attributes.map_state == IsViewable)
                break;
            Fl::wait(0.02);
        }
        Fl::flush();
        XSync(fl_display, False);
        window->make_current();
        int w = window->w(), h = window->h();
        unsigned char* rgb = fl_read_image(nullptr, 0, 0, w, h);
        if (!rgb)
            return false;
        out.width = w;
        out.height = h;
        out.pixels.resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = (std::uint32_t(rgb[3 * i]) << 16) |
                            (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
        delete[] rgb;
        return true;
    }

  private:
    void SyncFrame(HWND model, FrameWindow* window) {
        window->syncing = true;
        if (window->label() == nullptr || model->text != window->label())
            window->copy_label(model->text.c_str());
        window->size_range(std::max(1, model->min_track_w), std::max(1, model->min_track_h));
        Rect r = model->rect;
        if (r.x != window->x() || r.y != window->y() || r.w != window->w() || r.h != window->h())
            window->resize(r.x, r.y, std::max(1, r.w), std::max(1, r.h));
        if (model->icon && window->icon_shown != model->icon.get()) {
            const Picture& p = *model->icon;
            window->icon_pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
            for (size_t i = 0; i < p.pixels.size(); ++i) {
                window->icon_pixels[4 * i] = static_cast<unsigned char>(p.pixels[i] >> 16);
                window->icon_pixels[4 * i + 1] = static_cast<unsigned char>(p.pixels[i] >> 8);
                window->icon_pixels[4 * i + 2] = static_cast<unsigned char>(p.pixels[i]);
                window->icon_pixels[4 * i + 3] = static_cast<unsigned char>(p.pixels[i] >> 24);
            }
            window->icon_image =
                std::make_unique<Fl_RGB_Image>(window->icon_pixels.data(), p.width, p.height, 4);
            window->icon(window->icon_image.get());
            window->icon_shown = model->icon.get();
        }
        window->SyncChildren();
        if (model->visible && !window->shown())
            window->show();
        else if (!model->visible && window->shown())
            window->hide();
        window->syncing = false;
    }

    std::function<bool()> step_;
    std::map<HWND, FrameWindow*> windows_;
};

} // namespace

std::unique_ptr<Backend> MakeFltkBackend(std::function<bool()> step) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    fl_open_display(display);
    Fl::visual(FL_RGB);
    Fl::scheme("gtk+");
    return std::make_unique<Fltk>(std::move(step));
}

} // namespace zendra::ui
