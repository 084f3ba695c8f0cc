// Modal dialogs: message boxes, file dialogs and the folder browser. When
// answers are queued (a script run, a test) the next answer of the kind is
// taken; otherwise the backend asks the user. Every message box shown under
// queued answers is written to standard output as one line.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/desktop.h"

namespace zendra::ui {

enum class DialogKind { Open, Save, Folder, Box };

struct Answer {
    bool cancel = false;
    std::string path; // open, save, folder
    int result = 0;   // box: IDOK, IDCANCEL, IDYES, IDNO
};

// Queued answers, one queue per kind of dialog.
class AnswerQueue {
  public:
    void Push(DialogKind kind, Answer answer);
    std::optional<Answer> Take(DialogKind kind);
    bool Empty() const;

  private:
    std::deque<Answer> queues_[4];
};

// When on, every dialog is answered from the queue and never shown.
void SetQueuedAnswers(bool on);
bool QueuedAnswers();
AnswerQueue& Answers();

// Called when a dialog finds no answer queued, or an answer that does not
// fit it; the text says which dialog. The default prints it and ends the
// process with exit code 3.
void SetDialogFailureHandler(std::function<void(const std::string& what)> handler);

int ShowMessageBox(const MessageBoxRequest& request);
bool ShowFileDialog(FileDialogRequest& request);
bool ShowFolderDialog(FolderDialogRequest& request);

// The text in quotation marks with '"', '\\' and line breaks escaped, so
// that it stays on one line.
std::string QuoteText(const std::string& text);

// "yes", "no", "ok", "cancel" for a result, and the reverse (0 when unknown).
const char* BoxResultName(int result);
int BoxResultFromName(const std::string& name);

} // namespace zendra::ui
