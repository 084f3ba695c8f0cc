/*
 * Ties the program's life to three application events: start creates the main form, run enters the
 * message loop, end deletes the form. ApplicationObject's constructor registers the static
 * handlers, and ProgramEntry hands that object to WExeApplication::Execute. The handlers share
 * MainForm with the two free functions, and a null there is how a failed creation reaches
 * OnAppStart.
 */
#include "app/application.h"

#include <new>

#include "app/form1.h"
#include "platform/entry/program.h"
#include "platform/win32/module.h"

Form1* MainForm = nullptr;

namespace {

WEventHandler ThunkOnAppStart() {
    return &ApplicationClass::OnAppStart;
}
WEventHandler ThunkOnAppStartDefault() {
    return &ApplicationClass::OnAppStartDefault;
}
WEventHandler ThunkOnAppRun() {
    return &ApplicationClass::OnAppRun;
}
WEventHandler ThunkOnAppRunDefault() {
    return &ApplicationClass::OnAppRunDefault;
}
WEventHandler ThunkOnAppEnd() {
    return &ApplicationClass::OnAppEnd;
}
WEventHandler ThunkOnAppEndDefault() {
    return &ApplicationClass::OnAppEndDefault;
}

WApplicationEventData& Data(WEventData* event) {
    return *static_cast<WApplicationEventData*>(event);
}

} // namespace

ApplicationClass::ApplicationClass() {
    // Each entry goes ahead of those already registered for its event, so
    // for each event the default handler, listed second, runs first.
    static const WEventMap table[] = {
        {StartEvent, ThunkOnAppStart()}, {StartEvent, ThunkOnAppStartDefault()},
        {RunEvent, ThunkOnAppRun()},     {RunEvent, ThunkOnAppRunDefault()},
        {EndEvent, ThunkOnAppEnd()},     {EndEvent, ThunkOnAppEndDefault()},
    };
    RegisterTable(*this, table, this);
}

ApplicationClass::~ApplicationClass() = default;

bool ApplicationClass::OnAppStart(WObject*, WEventData* event) {
    CreateMainForm();
    // The pointer CreateMainForm returns is dropped, so MainForm alone tells failure. These values
    // replace the 0 and false that OnAppStartDefault has already set.
    if (!MainForm) {
        Data(event).result = -1;
        Data(event).abort = true;
    }
    return true;
}

bool ApplicationClass::OnAppStartDefault(WObject*, WEventData* event) {
    Data(event).abort = false;
    Data(event).result = 0;
    return false;
}

bool ApplicationClass::OnAppRun(WObject* target, WEventData* event) {
    // The cast needs the target to be an ApplicationClass.
    Data(event).result = static_cast<ApplicationClass*>(target)->RunMessageLoop();
    return true;
}

bool ApplicationClass::OnAppRunDefault(WObject*, WEventData*) {
    return false;
}

bool ApplicationClass::OnAppEnd(WObject*, WEventData*) {
    DestroyMainForm();
    MainForm = nullptr;
    return true;
}

bool ApplicationClass::OnAppEndDefault(WObject*, WEventData*) {
    return false;
}

Form1* CreateMainForm() {
    Form1* form = new (std::nothrow) Form1;
    // Set before CreateFormFromDialog, so code that reads MainForm during creation finds the form.
    // The failure path must clear it after the delete, or OnAppStart would take a dangling pointer
    // for success.
    MainForm = form;
    if (!form)
        return nullptr;
    if (!CreateFormFromDialog(form, nullptr)) {
        delete form;
        MainForm = nullptr;
        return nullptr;
    }
    return form;
}

void DestroyMainForm() {
    // Deleting null does nothing, so this may follow a failed creation or an earlier call.
    delete MainForm;
    MainForm = nullptr;
}

// Constructed before the entry hook runs; destroyed at process exit.
ApplicationClass ApplicationObject;

int ProgramEntry(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    return WExeApplication::Execute(ApplicationObject, instance, previous, command_line, show);
}
