/*
 * Routes each modal dialog either to the backend or, when queued answers are on, to a process-wide
 * store of prepared answers. In queued mode a request takes the oldest answer of its kind; a
 * missing one, or a box result with no matching button, goes to the failure handler. The mode must
 * be switched on before the first dialog that is to be answered this way, since each Show function
 * looks at it on entry.
 */
#include "platform/ui/dialogs.h"

#include <cstdio>
#include <unistd.h>

#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

bool g_queued = false;

std::function<void(const std::string&)>& FailureHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

// Returns when a handler is installed, so callers must still give a result of their own
// afterwards.
void Fail(const std::string& what) {
    if (FailureHandler()) {
        FailureHandler()(what);
        return;
    }
    std::fprintf(stderr, "zendra: %s\n", what.c_str());
    // _exit flushes no stdio buffers and runs no static destructors, so the box lines already
    // printed have to be pushed out by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(3);
}

// Must accept the same ids that ButtonsOf offers for each type handled here. A type outside these
// four fits no answer.
bool Fits(unsigned flags, int result) {
    switch (flags & MB_TYPEMASK) {
    case MB_OK:
        return result == IDOK;
    case MB_OKCANCEL:
        return result == IDOK || result == IDCANCEL;
    case MB_YESNO:
        return result == IDYES || result == IDNO;
    case MB_YESNOCANCEL:
        return result == IDYES || result == IDNO || result == IDCANCEL;
    default:
        return false;
    }
}

const char* KindName(DialogKind kind) {
    switch (kind) {
    case DialogKind::Open:
        return "open";
    case DialogKind::Save:
        return "save";
    case DialogKind::Folder:
        return "folder";
    case DialogKind::Box:
        return "box";
    }
    return "?";
}

} // namespace

// A caption of Say "hi" becomes "Say \"hi\"", outer quotation marks included.
std::string QuoteText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

void AnswerQueue::Push(DialogKind kind, Answer answer) {
    // The enum value is the index into the four queues, so a new kind needs a larger array.
    queues_[static_cast<int>(kind)].push_back(std::move(answer));
}

// First in, first out within a kind; the order between different kinds is not kept.
std::optional<Answer> AnswerQueue::Take(DialogKind kind) {
    auto& q = queues_[static_cast<int>(kind)];
    if (q.empty())
        return std::nullopt;
    Answer a = std::move(q.front());
    q.pop_front();
    return a;
}

bool AnswerQueue::Empty() const {
    for (const auto& q : queues_)
        if (!q.empty())
            return false;
    return true;
}

void SetQueuedAnswers(bool on) {
    g_queued = on;
}
bool QueuedAnswers() {
    return g_queued;
}

AnswerQueue& Answers() {
    static AnswerQueue queue;
    return queue;
}

void SetDialogFailureHandler(std::function<void(const std::string&)> handler) {
    FailureHandler() = std::move(handler);
}

const char* BoxResultName(int result) {
    switch (result) {
    case IDOK:
        return "ok";
    case IDCANCEL:
        return "cancel";
    case IDYES:
        return "yes";
    case IDNO:
        return "no";
    default:
        return "?";
    }
}

// 0 is none of the four button ids, so it can stand for an unknown name.
int BoxResultFromName(const std::string& name) {
    if (name == "ok")
        return IDOK;
    if (name == "cancel")
        return IDCANCEL;
    if (name == "yes")
        return IDYES;
    if (name == "no")
        return IDNO;
    return 0;
}

int ShowMessageBox(const MessageBoxRequest& request) {
    if (!g_queued)
        return CurrentBackend().AskMessageBox(request);
    std::string box = "message box " + QuoteText(request.caption) + " " + QuoteText(request.text);
    auto answer = Answers().Take(DialogKind::Box);
    if (!answer) {
        Fail(box + " appeared with no answer queued");
        // Reached only when a handler returned from Fail. Cancel is given whatever buttons the box
        // has.
        return IDCANCEL;
    }
    if (!Fits(request.flags, answer->result)) {
        Fail(box + " has no button for the answer " + BoxResultName(answer->result));
        return IDCANCEL;
    }
    // Printed only for an accepted answer, and flushed so that the line is out before the program
    // goes on.
    std::printf("box %s %s -> %s\n", QuoteText(request.caption).c_str(),
                QuoteText(request.text).c_str(), BoxResultName(answer->result));
    std::fflush(stdout);
    return answer->result;
}

namespace {
// Works for file and folder requests alike, as both have a chosen field. On cancel or failure the
// request is left untouched, and a file request's filter_index does not change here in any case.
template <typename Request> bool Answered(DialogKind kind, Request& request) {
    auto answer = Answers().Take(kind);
    if (!answer) {
        Fail(std::string("the ") + KindName(kind) + " dialog appeared with no answer queued");
        return false;
    }
    if (answer->cancel)
        return false;
    request.chosen = answer->path;
    return true;
}
} // namespace

bool ShowFileDialog(FileDialogRequest& request) {
    if (!g_queued)
        return CurrentBackend().AskFile(request);
    return Answered(request.save ? DialogKind::Save : DialogKind::Open, request);
}

bool ShowFolderDialog(FolderDialogRequest& request) {
    if (!g_queued)
        return CurrentBackend().AskFolder(request);
    return Answered(DialogKind::Folder, request);
}

} // namespace zendra::ui
