/*
 * Builds and runs the modal message box, file chooser and folder chooser, each in its own event
 * loop that returns when the window is hidden. The message box is laid out from measured text and
 * the rules in the dialog layout code; its callbacks write the answer into a state object on the
 * caller's stack and hide the window. The choosers use FLTK's own dialog, moved into place after
 * it is shown, and their value is read once the loop ends. An empty value counts as cancelled.
 */
#include "platform/ui/fltk_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <algorithm>
#include <memory>

#include "platform/ui/dialog_layout.h"

namespace zendra::ui {
namespace {

constexpr int kIconSize = 32;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

// The box's icon: a red disc with a cross, a blue disc with "?" or "i", or a
// yellow triangle with "!".
class BoxIconView : public Fl_Widget {
  public:
    BoxIconView(int x, int y, BoxIcon icon) : Fl_Widget(x, y, kIconSize, kIconSize), icon_(icon) {}
    void draw() override {
        const int cx = x(), cy = y(), d = kIconSize;
        const char* glyph = "";
        Fl_Color glyph_colour = FL_WHITE;
        switch (icon_) {
        // Absent and Stop return early; the other icons go on to the shared glyph drawing below.
        case BoxIcon::Absent:
            return;
        case BoxIcon::Stop:
            fl_color(fl_rgb_color(204, 32, 32));
            fl_pie(cx, cy, d, d, 0, 360);
            fl_color(FL_WHITE);
            fl_line_style(FL_SOLID, 4);
            fl_line(cx + 10, cy + 10, cx + d - 10, cy + d - 10);
            fl_line(cx + d - 10, cy + 10, cx + 10, cy + d - 10);
            // Line style is global to FLTK's drawing, so the default is put back for whatever is
            // drawn next.
            fl_line_style(0);
            return;
        case BoxIcon::Question:
        case BoxIcon::Information:
            fl_color(fl_rgb_color(32, 96, 200));
            fl_pie(cx, cy, d, d, 0, 360);
            glyph = icon_ == BoxIcon::Question ? "?" : "i";
            break;
        case BoxIcon::Exclamation:
            fl_color(fl_rgb_color(240, 200, 32));
            fl_polygon(cx + d / 2, cy, cx + d, cy + d - 2, cx, cy + d - 2);
            glyph = "!";
            glyph_colour = FL_BLACK;
            break;
        }
        fl_color(glyph_colour);
        fl_font(FL_HELVETICA_BOLD, 22);
        fl_draw(glyph, cx, cy + 3, d, d, FL_ALIGN_CENTER);
    }

  private:
    BoxIcon icon_;
};

// Lives on the stack of RunFltkMessageBox, which outlasts the window's event loop and so each
// callback that uses it.
struct BoxState {
    int answer = 0;
    Fl_Window* window = nullptr;
};

// A button's argument is its answer; the window's user data the state.
void OnBoxButton(Fl_Widget* button, void* answer) {
    // The user data was set together with the window's close callback, so both kinds of callback
    // reach the same state.
    auto* state = static_cast<BoxState*>(button->window()->user_data());
    // The id travels inside the pointer value itself and nothing is dereferenced; long is the step
    // between int and pointer width.
    state->answer = static_cast<int>(reinterpret_cast<long>(answer));
    state->window->hide();
}

// Leaves the answer alone, so closing gives the Escape answer stored before the loop began.
void OnBoxClose(Fl_Widget*, void* data) {
    static_cast<BoxState*>(data)->window->hide();
}

void RunModal(Fl_Window& window) {
    window.set_modal();
    window.show();
    // Hiding the window is what ends the loop, so the button and close callbacks only have to hide
    // it.
    while (window.shown())
        Fl::wait();
}

// Directory and name of the initial file; a bare name keeps the directory.
void SplitInitialFile(const FileDialogRequest& request, std::string& dir, std::string& name) {
    // An initial file with a path overrides initial_dir: "/tmp/x.txt" gives "/tmp/" and "x.txt".
    // The slash stays with the directory.
    dir = request.initial_dir;
    name = request.initial_file;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        dir = name.substr(0, slash + 1);
        name = name.substr(slash + 1);
    }
}

// Shows the chooser centred over the owner (its own show puts it under the
// mouse) and waits until it is closed.
void RunChooser(Fl_File_Chooser& chooser, const Rect* owner, const Rect& work_area) {
    chooser.preview(0);
    chooser.show();
    // The chooser offers no access to its window, so it is reached through one of its public
    // buttons.
    Fl_Window* window = chooser.newButton->window();
    const Rect r = CentredOver(owner, window->w(), window->h(), work_area);
    window->position(r.x, r.y);
    // The chooser hides itself on OK and on Cancel alike; callers tell them apart by its value.
    while (chooser.shown())
        Fl::wait();
}

} // namespace

// Builds the list FLTK expects: "Name (pattern)" entries separated by tabs. A description that
// already ends with its pattern has it cut off first, so "Text (*.txt)" does not show it twice.
std::string ChooserFilter(const std::vector<FileFilter>& filters) {
    std::string out;
    for (const FileFilter& f : filters) {
        std::string name = f.description;
        const std::string repeat = " (" + f.pattern + ")";
        if (name.size() >= repeat.size() &&
            name.compare(name.size() - repeat.size(), repeat.size(), repeat) == 0)
            name.erase(name.size() - repeat.size());
        // FLTK takes the text in parentheses as the pattern, so others in the name become
        // brackets: "Maps (old)" with *.map turns into "Maps [old] (*.map)".
        std::replace(name.begin(), name.end(), '(', '[');
        std::replace(name.begin(), name.end(), ')', ']');
        if (!out.empty())
            out += '\t';
        out += name + " (" + f.pattern + ")";
    }
    return out;
}

int RunFltkMessageBox(const MessageBoxRequest& request, const Rect* owner, const Rect& work_area) {
    const BoxIcon icon = IconOf(request.flags);
    const std::vector<int> buttons = ButtonsOf(request.flags);
    // Measuring uses the current font, so it must be the same face and size as the label set
    // further down.
    fl_font(FL_HELVETICA, 14);
    int text_w = 0, text_h = 0;
    // A starting width of 0 means no wrapping: the box grows as wide as its longest line.
    fl_measure(request.text.c_str(), text_w, text_h, 0);
    const int icon_w = icon == BoxIcon::Absent ? 0 : kIconSize + kMargin;
    // One gap fewer than there are buttons: three take 3 * 92 - 12 = 264 pixels. With a shorter
    // text and no icon the window is then 264 + 24 = 288 wide.
    const int buttons_w = static_cast<int>(buttons.size()) * (kButtonWidth + kMargin) - kMargin;
    const int w = std::max(icon_w + text_w, buttons_w) + 2 * kMargin;
    const int body_h = std::max(icon == BoxIcon::Absent ? 0 : kIconSize, text_h);
    const int h = kMargin + body_h + kMargin + kButtonHeight + kMargin;

    const Rect place = CentredOver(owner, w, h, work_area);
    Fl_Double_Window window(place.x, place.y, w, h);
    window.copy_label(request.caption.c_str());
    // A fixed size: the window manager offers no maximise box for it.
    window.size_range(w, h, w, h);
    BoxState state;
    state.window = &window;
    // Set before the loop, so that closing the window without pressing a button still gives a
    // valid answer.
    state.answer = EscapeAnswerOf(request.flags);
    window.callback(OnBoxClose, &state);
    // Widgets made between the window's constructor and end() become its children, and the window
    // deletes them. That is why none is deleted here.
    if (icon != BoxIcon::Absent)
        new BoxIconView(kMargin, kMargin, icon);
    // As tall as the larger of icon and text, so a single line sits level with the middle of the
    // icon.
    auto* text = new Fl_Box(kMargin + icon_w, kMargin, text_w, body_h);
    text->copy_label(request.text.c_str());
    text->labelfont(FL_HELVETICA);
    text->labelsize(14);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    int x = (w - buttons_w) / 2;
    const int default_index = DefaultButtonOf(request.flags);
    Fl_Button* focus = nullptr;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const int by = h - kMargin - kButtonHeight;
        // A return button also reacts to Enter, which makes it the box's default.
        Fl_Button* button =
            static_cast<int>(i) == default_index
                ? new Fl_Return_Button(x, by, kButtonWidth, kButtonHeight, ButtonLabel(buttons[i]))
                : new Fl_Button(x, by, kButtonWidth, kButtonHeight, ButtonLabel(buttons[i]));
        button->callback(OnBoxButton, reinterpret_cast<void*>(static_cast<long>(buttons[i])));
        if (static_cast<int>(i) == default_index)
            focus = button;
        x += kButtonWidth + kMargin;
    }
    window.end();
    if (focus)
        focus->take_focus();
    RunModal(window);
    return state.answer;
}

bool RunFltkFileChooser(FileDialogRequest& request, const Rect* owner, const Rect& work_area) {
    std::string dir, name;
    SplitInitialFile(request, dir, name);
    const std::string filter = ChooserFilter(request.filters);
    Fl_File_Chooser chooser(dir.empty() ? "." : dir.c_str(), filter.empty() ? "*" : filter.c_str(),
                            request.save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE,
                            request.title.empty() ? (request.save ? "Save As" : "Open")
                                                  : request.title.c_str());
    if (!filter.empty())
        chooser.filter_value(std::max(0, request.filter_index - 1));
    if (!name.empty())
        chooser.value((dir + name).c_str());
    RunChooser(chooser, owner, work_area);
    const char* chosen = chooser.value();
    // On cancel the request keeps its old chosen and filter_index.
    if (!chosen || !*chosen)
        return false;
    request.chosen = chosen;
    if (!filter.empty())
        request.filter_index = chooser.filter_value() + 1;
    return true;
}

bool RunFltkFolderChooser(FolderDialogRequest& request, const Rect* owner, const Rect& work_area) {
    // Starts in the current directory, as a folder request carries no initial one.
    Fl_File_Chooser chooser(".", "*", Fl_File_Chooser::DIRECTORY,
                            request.title.empty() ? "Select Directory" : request.title.c_str());
    RunChooser(chooser, owner, work_area);
    const char* chosen = chooser.value();
    if (!chosen || !*chosen)
        return false;
    // Copies the text out, because the chooser that holds it is destroyed on return.
    request.chosen = chosen;
    return true;
}

} // namespace zendra::ui
