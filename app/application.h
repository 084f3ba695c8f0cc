// The application object and the life of the main form.
#pragma once

#include "platform/wclass/application.h"

class Form1;

class ApplicationClass : public WExeApplication {
  public:
    ApplicationClass();
    ~ApplicationClass() override;

    static bool OnAppStart(WObject* target, WEventData* event);
    static bool OnAppStartDefault(WObject* target, WEventData* event);
    static bool OnAppRun(WObject* target, WEventData* event);
    static bool OnAppRunDefault(WObject* target, WEventData* event);
    static bool OnAppEnd(WObject* target, WEventData* event);
    static bool OnAppEndDefault(WObject* target, WEventData* event);
};

extern ApplicationClass ApplicationObject;
// The main form, or null.
extern Form1* MainForm;

Form1* CreateMainForm();
void DestroyMainForm();
