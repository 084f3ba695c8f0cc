/*
 * Runs the program's start, run and end events, and the loop that alternates painting,
 * synchronising and input. A backend must be set before the loop starts.
 */
#include "platform/wclass/application.h"

#include "platform/ui/desktop.h"
#include "platform/ui/windows.h"

void WApplication::Quit(int exit_code) {
    quit_ = true;
    exit_code_ = exit_code;
}

int WApplication::RunMessageLoop() {
    using namespace zendra::ui;
    // Clears a Quit made before the loop began; only one made while it runs ends it.
    quit_ = false;
    while (!quit_) {
        PaintPending();
        if (TakeTouched())
            CurrentBackend().Sync();
        if (!CurrentBackend().Pump())
            break;
    }
    // Shows changes made by the last event.
    PaintPending();
    if (TakeTouched())
        CurrentBackend().Sync();
    return exit_code_;
}

int WExeApplication::Execute(WExeApplication& application, HINSTANCE instance, HINSTANCE, LPSTR,
                             int) {
    application.instance_ = instance;
    // One data object passes through all three events, so later handlers see and may change the
    // result.
    WApplicationEventData data;
    data.abort = false;
    data.result = 0;
    application.FireEvent(StartEvent, &data);
    if (!data.abort)
        application.FireEvent(RunEvent, &data);
    application.FireEvent(EndEvent, &data);
    return data.result;
}
