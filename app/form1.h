// The main form: the state of the shown image and the paths and bitmaps
// that the flows work on, and the handlers of its events.
#pragma once

#include "app/form1_base.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/wbitmap.h"
#include "platform/wclass/string.h"

class Form1 : public __Form1_Base {
  public:
    Form1();
    ~Form1() override;

    // Registers (or unregisters) the handler tables of the form and its
    // controls, each with the form as target.
    bool WireFormEvents(bool register_tables);
    bool StartUp(WEventData* event);

    // Handlers, each reached through its Thunk accessor.
    static bool OnCloseRequest(WObject* target, WEventData* event);
    static bool OnDropFile(WObject* target, WEventData* event);
    static bool OnFormMaximize(WObject* target, WEventData* event);
    static bool OnFormPaint(WObject* target, WEventData* event);
    static bool OnOpenClick(WObject* target, WEventData* event);
    static bool OnExportClick(WObject* target, WEventData* event);
    static bool OnBatchClick(WObject* target, WEventData* event);
    static bool OnInfoClick(WObject* target, WEventData* event);
    static bool OnFileTypeChange(WObject* target, WEventData* event);
    static bool OnViewPaint(WObject* target, WEventData* event);
    static bool OnVScroll(WObject* target, WEventData* event);
    static bool OnHScroll(WObject* target, WEventData* event);

    WStatusBar* statb_Status = nullptr;
    WBitmap load_bitmap;
    WBitmap work_bitmap;
    int file_type_index = 0;
    WFilePath current_path;
    WFilePath decode_temp_path;
    unsigned char image_shown = 0;
    WString caption;
    int shown_width = 0;
    int shown_height = 0;
    HBITMAP shown_dib = nullptr;
    HPALETTE shown_palette = nullptr;
    HBITMAP reference_dib = nullptr;
    HPALETTE reference_palette = nullptr;
    WFilePath program_dir;
    // This process's private scratch directory (app/scratch_dir.h), made at
    // start-up and removed with the form; empty until then.
    WFilePath scratch_dir;
    // A scratch file: in scratch_dir, or in program_dir while there is none.
    WFilePath ScratchFile(const char* name) const;

  private:
    // Lays the view and the start picture out below the button row.
    void LayoutView();
    // Restores the saved window rectangle from the settings key.
    void RestoreWindowRect();
};

// 1 from start-up until the first open has run to its end.
extern unsigned char NoImageYet;

// The settings key below HKEY_CURRENT_USER.
extern const char* const kSettingsKey;

// Writes the application manifest next to the executable.
void WriteManifest();

// The address the Info button opens: the SupportPageAddress setting, or the
// file URL of the support page beside the executable.
WString SupportPageAddress(const WFilePath& program_dir);
// A file URL for a path: bytes other than letters, digits and -._~/ are
// written as %XX.
WString FileUrl(const WString& path);
// The browser's command line: the class's open command cut before the
// character ahead of its first "%1" (when there is one past the start),
// then a blank and the address.
WString BuildBrowserCommand(const WString& open_command, const WString& address);
// Whether a word of the address, split as the browser's command line is,
// starts with '-' and would reach the browser as an option; the Info button
// refuses such an address with an "Error" box.
bool AddressHasOption(const WString& address);
