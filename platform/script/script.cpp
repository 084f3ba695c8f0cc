/*
 * Runs a list of text commands against the program's main window, at most one command per Step.
 * Step first asks Waiting whether a wait is pending, otherwise it picks the next line that is not
 * blank or a comment, and Run parses it and carries it out through ui calls. QueueLeadingAnswers
 * belongs before the first Step, since both advance the same next_ position. Problems go to Fail,
 * which returns when a handler is set, so the code that calls it has to stop by itself.
 */
#include "platform/script/script.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/ui/compose.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

namespace zendra::script {
namespace {

// The first word of `rest` and what follows the blank after it.
std::string TakeWord(std::string& rest) {
    // Splits at one blank, so further blanks stay in the rest: "0  Ready" gives "0" and " Ready".
    // With no blank the whole text is the word and the rest becomes empty.
    size_t blank = rest.find(' ');
    std::string word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return word;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t blank = text.find(' ', at);
        std::string w =
            text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        // Blanks in a row yield empty pieces, which are dropped, so "10  20" still gives two
        // words.
        if (!w.empty())
            words.push_back(w);
        if (blank == std::string::npos)
            break;
        at = blank + 1;
    }
    return words;
}

// Drops a trailing comment from a line that takes no text argument.
std::string WithoutComment(const std::string& text) {
    // The blank is part of the mark: "a#b" is left whole, while "5 # pause" becomes "5".
    size_t hash = text.find(" #");
    return hash == std::string::npos ? text : text.substr(0, hash);
}

bool ToInt(const std::string& s, int& value) {
    if (s.empty())
        return false;
    // strtol reports overflow through errno, so it is cleared first. The test of *end rejects
    // trailing text such as "12px", and the range limits keep the cast to int exact.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < -1000000000L || v > 1000000000L)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Commands act on the first live, visible frame. When there is none, the first listed frame stands
// in, so the result is null when the list is empty.
HWND MainFrame() {
    for (HWND f : ui::Frames())
        if (ui::IsLive(f) && f->visible)
            return f;
    return ui::Frames().empty() ? nullptr : ui::Frames().front();
}

const char* KindName(ui::WindowKind kind) {
    switch (kind) {
    case ui::WindowKind::Frame:
        return "form";
    case ui::WindowKind::PushButton:
        return "button";
    case ui::WindowKind::RadioButton:
        return "option";
    case ui::WindowKind::Static:
        return "picture";
    case ui::WindowKind::ScrollBar:
        return "scrollbar";
    case ui::WindowKind::ListBox:
        return "listbox";
    case ui::WindowKind::ProgressBar:
        return "progress";
    case ui::WindowKind::StatusBar:
        return "statusbar";
    }
    return "?";
}

std::string Describe(HWND c) {
    ui::Rect r = ui::RectInFrame(c);
    std::string line =
        "control " + c->name + " " + KindName(c->kind) + " x=" + std::to_string(r.x) +
        " y=" + std::to_string(r.y) + " w=" + std::to_string(r.w) + " h=" + std::to_string(r.h) +
        (c->visible ? " visible" : " hidden") + (c->enabled ? " enabled" : " disabled");
    switch (c->kind) {
    case ui::WindowKind::RadioButton:
        line += c->checked ? " checked" : " unchecked";
        break;
    case ui::WindowKind::ScrollBar:
        line += " pos=" + std::to_string(c->scroll.pos) +
                " range=" + std::to_string(c->scroll.min) + ".." + std::to_string(c->scroll.max);
        break;
    case ui::WindowKind::ProgressBar:
        line += " pos=" + std::to_string(c->progress.pos) +
                " range=" + std::to_string(c->progress.min) + ".." +
                std::to_string(c->progress.max);
        if (c->parent && c->parent->kind == ui::WindowKind::StatusBar)
            line += " in=statusbar";
        break;
    case ui::WindowKind::ListBox:
        line += " items=" + std::to_string(c->items.size());
        break;
    default:
        break;
    }
    return line;
}

int ScrollCode(const std::string& request) {
    if (request == "line-up")
        return SB_LINEUP;
    if (request == "line-down")
        return SB_LINEDOWN;
    if (request == "page-up")
        return SB_PAGEUP;
    if (request == "page-down")
        return SB_PAGEDOWN;
    if (request == "top")
        return SB_TOP;
    if (request == "bottom")
        return SB_BOTTOM;
    if (request == "thumb")
        return SB_THUMBTRACK;
    return -1;
}

std::string StatusText(HWND frame, int part) {
    HWND bar = frame ? frame->status_bar : nullptr;
    if (!ui::IsLive(bar))
        return std::string();
    // In simple mode one text replaces the parts, so the part number is ignored. Otherwise a
    // missing bar or part reads as empty text, which a caller cannot tell from an empty part.
    if (bar->status.simple)
        return bar->status.simple_text;
    if (part < 0 || part >= static_cast<int>(bar->status.texts.size()))
        return std::string();
    return bar->status.texts[static_cast<size_t>(part)];
}

} // namespace

ScriptRunner::ScriptRunner(std::vector<std::string> lines, std::FILE* out)
    : lines_(std::move(lines)), out_(out) {}

bool ScriptRunner::ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends keep a '\r' after getline; left in, it would become part of
        // names and expected texts.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank and comment lines are kept too, so that positions in the list match the line
        // numbers of the file.
        lines.push_back(line);
    }
    return !in.bad();
}

void ScriptRunner::Fail(const std::string& message) {
    // _exit does not flush stdio, so without this flush lines already printed could be lost.
    std::fflush(out_);
    // After a handler returns the process lives on. next_ has already moved past the failed line,
    // so a later Step goes on with the one after it.
    if (on_failure_) {
        on_failure_(message);
        return;
    }
    std::fprintf(stderr, "zendra: script line %zu: %s\n", current_, message.c_str());
    std::fflush(stderr);
    _exit(kScriptFailure);
}

// Stops at the first line that is not blank, a comment or an answer and leaves next_ on it, so
// Step resumes there. Answer lines further down are queued when Step reaches them.
void ScriptRunner::QueueLeadingAnswers() {
    while (next_ < lines_.size()) {
        const std::string& line = lines_[next_];
        size_t start = line.find_first_not_of(" \t");
        bool skip = start == std::string::npos || line[start] == '#';
        if (!skip && line.compare(start, 7, "answer ") != 0)
            return;
        // next_ is an index from 0 and current_ a line number from 1: for the first line next_
        // goes from 0 to 1 and current_ becomes 1. Both are set before Run so that Fail names this
        // line.
        current_ = ++next_;
        if (!skip)
            Run(line.substr(start));
    }
}

// Polls instead of blocking: a true result ends the Step after a 10 ms sleep, which gives the
// caller a turn to handle the events that bring the change about. A wait for time that has run out
// resets the field to -1 and falls through to the next test.
bool ScriptRunner::Waiting() {
    if (wait_for_maximized_ == kWaitForTime) {
        if (std::chrono::steady_clock::now() < wait_deadline_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        }
        wait_for_maximized_ = -1;
    }
    if (wait_for_maximized_ < 0)
        return false;
    HWND frame = MainFrame();
    // The field is 0 or 1 here, because kWaitForTime was dealt with above.
    if (frame && frame->maximized == (wait_for_maximized_ == 1)) {
        wait_for_maximized_ = -1;
        return false;
    }
    if (std::chrono::steady_clock::now() > wait_deadline_) {
        // The wait is cleared before Fail, so a handler that returns does not leave the runner
        // timing out again at the next Step.
        wait_for_maximized_ = -1;
        Fail("the window did not become " +
             std::string(frame && !frame->maximized ? "maximized" : "restored"));
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

bool ScriptRunner::Step() {
    if (Waiting())
        return true;
    while (next_ < lines_.size()) {
        current_ = ++next_;
        std::string line = lines_[current_ - 1];
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        Run(line.substr(start));
        std::fflush(out_);
        return true;
    }
    // Makes the message name the last line. next_ stays at the end, so another Step would report
    // the same failure again.
    current_ = lines_.size();
    Fail("the script ended while the program still runs");
    return false;
}

void ScriptRunner::Run(const std::string& line) {
    std::string rest = line;
    std::string command = TakeWord(rest);
    HWND frame = MainFrame();
    auto control = [&](const std::string& name) -> HWND {
        HWND c = ui::FindByName(frame, name);
        if (!c)
            Fail("there is no control named " + ui::QuoteText(name));
        return c;
    };

    // Answers are handled before the window check, as they may be queued before a window exists.
    if (command == "answer") {
        std::string kind = TakeWord(rest);
        ui::Answer answer;
        if (kind == "box") {
            answer.result = ui::BoxResultFromName(WithoutComment(rest));
            if (!answer.result)
                return Fail("a box answer is yes, no, ok or cancel");
            ui::Answers().Push(ui::DialogKind::Box, answer);
            return;
        }
        ui::DialogKind dk;
        if (kind == "open")
            dk = ui::DialogKind::Open;
        else if (kind == "save")
            dk = ui::DialogKind::Save;
        else if (kind == "folder")
            dk = ui::DialogKind::Folder;
        else
            return Fail("unknown answer kind " + ui::QuoteText(kind));
        if (rest.empty())
            return Fail("the answer needs a path or cancel");
        // The match is exact and the text keeps any " #", so "cancel # x" counts as a path.
        answer.cancel = rest == "cancel";
        answer.path = rest;
        ui::Answers().Push(dk, answer);
        return;
    }

    // These words serve the commands without free text; expect and screenshot read rest itself, so
    // blanks and " #" survive there. A dropped path that contains a blank arrives as two.
    std::vector<std::string> args = Words(WithoutComment(rest));
    if (!frame && command != "expect" && command != "print")
        return Fail("there is no window");

    if (command == "click" || command == "check") {
        if (args.size() != 1)
            return Fail(command + " needs one control name");
        HWND c = control(args[0]);
        if (!c)
            return;
        bool radio = c->kind == ui::WindowKind::RadioButton;
        // The command must fit the kind: check passes for an option button, click for a push
        // button. The first test catches a mix of the two, the second a click on another kind such
        // as a list box.
        if ((command == "check") != radio || (!radio && c->kind != ui::WindowKind::PushButton))
            return Fail(ui::QuoteText(args[0]) + " is not " +
                        (command == "check" ? "an option button" : "a command button"));
        ui::Click(c);
    } else if (command == "drop") {
        if (args.empty())
            return Fail("drop needs at least one path");
        ui::DropFiles(frame, args);
    } else if (command == "size") {
        int w, h;
        if (args.size() != 2 || !ToInt(args[0], w) || !ToInt(args[1], h) || w < 0 || h < 0)
            return Fail("size needs a width and a height in pixels");
        ui::ResizeByUser(frame, w, h);
    } else if (command == "maximize" && args.empty()) {
        ui::Maximize(frame);
    } else if (command == "close" && args.empty()) {
        ui::Close(frame);
    } else if (command == "wait" && args.size() == 1 &&
               (args[0] == "maximized" || args[0] == "restored")) {
        // This just notes the state and the deadline; Waiting does the polling from the next Step
        // on. The two words are matched here, before the branch that expects a number.
        wait_for_maximized_ = args[0] == "maximized" ? 1 : 0;
        wait_deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    } else if (command == "wait" && args.size() == 1) {
        int ms;
        if (!ToInt(args[0], ms) || ms < 0 || ms > 60000)
            return Fail("wait needs maximized, restored or a time of 0 to 60000 ms");
        wait_for_maximized_ = kWaitForTime;
        wait_deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    } else if (command == "scroll") {
        int code = args.size() >= 2 ? ScrollCode(args[1]) : -1;
        int pos = 0;
        bool thumb = code == SB_THUMBTRACK;
        // Thumb takes three arguments, the other requests two. The count is tested before ToInt,
        // so args[2] is read when it is known to exist.
        if (code < 0 || args.size() != (thumb ? 3u : 2u) || (thumb && !ToInt(args[2], pos)))
            return Fail("scroll needs a scroll bar and line-up, line-down, page-up, page-down, "
                        "top, bottom or thumb POS");
        HWND c = control(args[0]);
        if (!c)
            return;
        if (c->kind != ui::WindowKind::ScrollBar)
            return Fail(ui::QuoteText(args[0]) + " is not a scroll bar");
        if (thumb) {
            // Dragging the thumb: track to the place, then let go there.
            ui::Scroll(c, SB_THUMBTRACK, pos);
            ui::Scroll(c, SB_THUMBPOSITION, pos);
            ui::Scroll(c, SB_ENDSCROLL, 0);
        } else {
            ui::Scroll(c, code);
        }
    } else if (command == "print") {
        if (args.empty())
            return Fail("print what?");
        int part;
        if (args[0] == "status" && args.size() == 2 && ToInt(args[1], part)) {
            std::fprintf(out_, "status %d %s\n", part,
                         ui::QuoteText(StatusText(frame, part)).c_str());
        } else if (args[0] == "caption" && args.size() == 1) {
            std::fprintf(out_, "caption %s\n", ui::QuoteText(frame ? frame->text : "").c_str());
        } else if (args[0] == "rect" && args.size() == 1 && frame) {
            std::fprintf(out_, "rect x=%d y=%d w=%d h=%d client w=%d h=%d%s\n", frame->rect.x,
                         frame->rect.y, frame->rect.w, frame->rect.h, frame->ClientWidth(),
                         frame->ClientHeight(), frame->maximized ? " maximized" : "");
        } else if (args[0] == "control" && args.size() == 2) {
            if (HWND c = control(args[1]))
                std::fprintf(out_, "%s\n", Describe(c).c_str());
        } else {
            return Fail("print status N, print caption, print rect or print control NAME");
        }
    } else if (command == "expect") {
        std::string what = TakeWord(rest);
        std::string actual;
        std::string label;
        if (what == "status") {
            std::string number = TakeWord(rest);
            int part;
            if (!ToInt(number, part))
                return Fail("expect status needs a part number");
            actual = StatusText(frame, part);
            label = "status " + number;
        } else if (what == "caption") {
            actual = frame ? frame->text : "";
            label = "caption";
        } else {
            return Fail("expect status N TEXT or expect caption TEXT");
        }
        // Compares all that follows the blank after the label, byte for byte: for "expect status 0
        // Ready" rest is "Ready", and a trailing blank in the script would make it fail.
        if (actual != rest)
            return Fail(label + " is " + ui::QuoteText(actual) + ", expected " +
                        ui::QuoteText(rest));
    } else if (command == "screenshot") {
        if (rest.empty())
            return Fail("screenshot needs a file name");
        // Painting still due is done first, or the capture could show old contents.
        ui::PaintPending();
        ui::Picture picture;
        if (!ui::CurrentBackend().Capture(frame, picture) || !ui::WritePng(rest, picture))
            return Fail("cannot write the screenshot " + ui::QuoteText(rest));
    } else {
        Fail("unknown command " + ui::QuoteText(line));
    }
}

} // namespace zendra::script
