// The settings key, the quit prompt and the Info button.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/error_box.h"
#include "app/form1.h"
#include "platform/wclass/system.h"
#include "platform/win32/process.h"
#include "platform/win32/winuser.h"

const char* const kSettingsKey = "Software\\Zendra";

namespace {

// A stored number as int; values beyond its range saturate.
int ToCoordinate(long value) {
    // Where long has 64 bits, 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

WString Number(long value) {
    WString text;
    text.Sprintf("%ld", value);
    return text;
}

} // namespace

void Form1::RestoreWindowRect() {
    WRegistryKey key;
    if (!key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS) &&
        !key.Create(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS)) {
        WMessageBox::Show(this, " Reg Init fail", "Error", MB_ICONHAND | MB_OK | MB_TASKMODAL);
        return;
    }
    // Without a stored left edge the window keeps the rectangle it has. Despite their names,
    // Main_Ex and Main_Ey hold the width and height, not the right and bottom edges.
    if (!key.GetStringValue("Main_Sx").IsEmpty()) {
        int x = ToCoordinate(key.GetStringValue("Main_Sx").ConvertToLong());
        int w = ToCoordinate(key.GetStringValue("Main_Ex").ConvertToLong());
        int y = ToCoordinate(key.GetStringValue("Main_Sy").ConvertToLong());
        int h = ToCoordinate(key.GetStringValue("Main_Ey").ConvertToLong());
        if (x < 0)
            x = 0;
        if (y < 0)
            y = 0;
        if (w < 1)
            w = 480;
        if (h < 1)
            h = 462;
        // The whole window on the desktop, whatever the file says.
        RECT area{};
        // The size is limited before the position, since std::clamp needs its lower bound not to
        // exceed the upper. On a work area from 0 to 1920, a width of 2500 becomes 1920 and x is
        // then held to 0; a width of 480 with x = 1800 moves x to 1440.
        if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
            w = std::min(w, static_cast<int>(area.right - area.left));
            h = std::min(h, static_cast<int>(area.bottom - area.top));
            x = std::clamp(x, static_cast<int>(area.left), static_cast<int>(area.right) - w);
            y = std::clamp(y, static_cast<int>(area.top), static_cast<int>(area.bottom) - h);
        }
        SetRectangle(WRect{x, y, w, h});
    }
    key.Close();
}

bool Form1::OnCloseRequest(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    // Answering No returns before anything is saved or deleted.
    if (WMessageBox::Show(form, "Quit Zendra?", " Warning",
                          MB_ICONEXCLAMATION | MB_YESNO | MB_SYSTEMMODAL) == IDNO)
        return true;
    WRegistryKey key;
    key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS);
    RECT r{};
    GetWindowRect(form->GetHandle(), &r);
    // Stored as decimal text under the names RestoreWindowRect reads, with sizes in place of the
    // far edges.
    key.SetStringValue("Main_Sx", Number(r.left));
    key.SetStringValue("Main_Ex", Number(r.right - r.left));
    key.SetStringValue("Main_Sy", Number(r.top));
    key.SetStringValue("Main_Ey", Number(r.bottom - r.top));
    key.Close();
    std::remove(form->ScratchFile("temp.bmp").GetText());
    std::remove(form->ScratchFile("org.bmp").GetText());
    return false;
}

// Bytes outside the plain set become '%' and two hex digits: a space (0x20) gives "%20". Since no
// space survives, a program folder with spaces in its path stays one word on the browser's command
// line. The loop variable is unsigned, so c >> 4 stays within 0 to 15 and is a valid index into
// hex.
WString FileUrl(const WString& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.Str()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return WString(url);
}

// A stored address takes precedence; when the key cannot be opened or the value is empty, the page
// in the program's folder is used.
WString SupportPageAddress(const WFilePath& program_dir) {
    WRegistryKey key;
    WString address;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS))
        address = key.GetStringValue("SupportPageAddress");
    key.Close();
    if (address.IsEmpty())
        address = FileUrl(program_dir + "support.html");
    return address;
}

WString BuildBrowserCommand(const WString& open_command, const WString& address) {
    WString command = open_command;
    long p = command.Position("%1");
    // Position counts from 1, so p - 1 characters come before the placeholder. "browser %1" has it
    // at 9 and keeps the 8 characters "browser "; anything after the placeholder is dropped too. A
    // command without "%1" is kept whole.
    if (p >= 1)
        command = command.Left(static_cast<size_t>(p - 1));
    return command + " " + address;
}

// True when a word of the address starts with '-', which the browser would take as an option.
// "page.html --new" gives the words "x", "page.html" and "--new", so it is refused; "my-page.html"
// passes. The leading "x" ensures there is a first word to skip.
bool AddressHasOption(const WString& address) {
    // Split as the command line will be, behind a stand-in program name.
    const std::vector<std::string> words = zendra::win32::SplitCommandLine("x " + address.Str());
    return std::any_of(words.begin() + 1, words.end(),
                       [](const std::string& word) { return word.starts_with('-'); });
}

namespace {

// Without a program for ".html" pages there is nothing to start.
bool NoBrowser(Form1* form, const WString& address) {
    // The false returned after the message is the click handler's own result, so callers can
    // report and leave in one statement.
    WMessageBox::Show(form, WString("No web browser is set up to open ") + address, "Warning",
                      MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
    return false;
}

} // namespace

bool Form1::OnInfoClick(WObject* target, WEventData*) {
    auto* form = static_cast<Form1*>(target);
    WString address = SupportPageAddress(form->program_dir);
    address.Trim();
    // Checked before the registry is read, so a refused address never becomes part of a command.
    if (AddressHasOption(address)) {
        ShowErrorBox(form, (WString("Invalid support page address: ") + address).GetText());
        return false;
    }
    WRegistryKey key;
    if (!key.Open(HKEY_CLASSES_ROOT, ".html", KEY_READ))
        return NoBrowser(form, address);
    // A null name reads the key's default value, here the class registered for ".html". A class
    // "htmlfile" leads to "htmlfile\shell\open\command", whose default value is the command to
    // run.
    WString html_class = key.GetStringValue(nullptr);
    key.Close();
    if (!key.Open(HKEY_CLASSES_ROOT, (html_class + "\\shell\\open\\command").GetText(), KEY_READ))
        return NoBrowser(form, address);
    WString command = key.GetStringValue(nullptr);
    if (!WProcess::Create(BuildBrowserCommand(command, address)))
        WMessageBox::Show(form, WString("Web browser execution failed : ") + address, "Error",
                          MB_ICONHAND | MB_OK | MB_TASKMODAL);
    key.Close();
    return false;
}
