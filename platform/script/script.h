// The script runner behind `zendra --script FILE`: it drives the program
// line by line through the same input paths as a user. One command a line;
// a blank separates arguments; a text argument (a path, an expected text)
// is the rest of the line after the blank that ends the argument before it;
// a line whose first non-blank character is '#' is a comment, and so is
// the rest of a line from " #" on, where no text argument is taken.
//
//   answer open PATH|cancel     answer save PATH|cancel
//   answer folder PATH|cancel   answer box yes|no|ok|cancel
//   click NAME   check NAME   drop PATH [PATH ...]   size W H   maximize
//   scroll NAME line-up|line-down|page-up|page-down|top|bottom|thumb POS
//   close   wait maximized|restored|MS
//   print status N | print caption | print rect | print control NAME
//   expect status N TEXT | expect caption TEXT
//   screenshot FILE.png
//
// The answer lines at the top of the script are queued before the program
// starts, for dialogs shown while it starts up. `wait` holds the script
// (the program keeps handling input) until the main window is maximised
// or no longer maximised, by the window manager or a line before (after
// ten seconds it fails), or for MS milliseconds.
//
// A failed expectation, an unknown line, a dialog with no answer queued and
// a script that ends while the program still runs end the run with exit
// code 3 and a message naming the line.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zendra::script {

constexpr int kScriptFailure = 3;

class ScriptRunner {
  public:
    explicit ScriptRunner(std::vector<std::string> lines, std::FILE* out = stdout);

    // Reads the file; false when it cannot be read.
    static bool ReadLines(const std::string& path, std::vector<std::string>& lines);

    // Queues the answers the script starts with, before the program runs,
    // so that dialogs of the start-up find them.
    void QueueLeadingAnswers();
    // Runs the next command; at the end of the script it reports that the
    // program still runs. Returns false only after a failure was reported.
    bool Step();

    // Called with the message of a failure; the default prints it to
    // standard error and ends the process with exit code 3.
    void SetFailureHandler(std::function<void(const std::string&)> handler) {
        on_failure_ = std::move(handler);
    }
    void Fail(const std::string& message);

  private:
    void Run(const std::string& line);
    // True while a `wait` line holds the script.
    bool Waiting();

    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;
    std::FILE* out_;
    std::function<void(const std::string&)> on_failure_;
    static constexpr int kWaitForTime = 2;
    int wait_for_maximized_ = -1; // -1: no wait; 0 or 1 the state waited for, or kWaitForTime
    std::chrono::steady_clock::time_point wait_deadline_;
};

} // namespace zendra::script
