// The application runner and the message loop.
#pragma once

#include "platform/wclass/event.h"
#include "platform/win32/windef.h"

class WApplication : public WEventGenerator {
  public:
    // Asks the message loop to end with the exit code once the event being
    // handled is done.
    void Quit(int exit_code);

    // The message loop: paints what is invalid, brings the display up to
    // date and delivers input until Quit; returns the exit code. Also ends
    // when the backend has no input left to deliver.
    int RunMessageLoop();

  private:
    bool quit_ = false;
    int exit_code_ = 0;
};

class WExeApplication : public WApplication {
  public:
    // The runner: raises StartEvent, then RunEvent unless a start handler
    // set the abort flag, then always EndEvent; returns the event data's
    // result (abort flag and result start at 0).
    static int Execute(WExeApplication& application, HINSTANCE instance, HINSTANCE previous,
                       LPSTR command_line, int show);

    HINSTANCE GetInstance() const { return instance_; }

  private:
    HINSTANCE instance_ = nullptr;
};
