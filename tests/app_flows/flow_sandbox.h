// The real program run through scripts in a program directory of its own,
// with the Quorbis library beside it.
#pragma once

#include <filesystem>
#include <string>

#include "tests/app_flows/flow_files.h"
#include "tests/app_shell/program_run.h"

namespace zendra::test {

class FlowSandbox : public ProgramSandbox {
  public:
    FlowSandbox() {
        std::filesystem::copy_file(std::string(ZENDRA_BUILT_PROGRAM_DIR) + "/libQuorbis.so",
                                   ProgramDir() + "libQuorbis.so");
    }
    void RemoveQuorbis() { std::filesystem::remove(ProgramDir() + "libQuorbis.so"); }
    // A folder for the images of a test.
    std::string Folder(const std::string& name) const {
        std::filesystem::create_directories(File(name));
        return File(name) + "/";
    }
    // The text of a stored setting as the registry file holds it.
    std::string Setting(const std::string& name) const {
        const std::string text = ReadFile(RegistryFile());
        const std::string tag = "\"" + name + "\"=\"";
        const size_t at = text.find(tag);
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + tag.size();
        return text.substr(start, text.find('"', start) - start);
    }
};

// The quit prompt answered Yes.
inline const std::string kQuit = "answer box yes\nclose\n";

// Whether `text` holds `line` as a whole line.
inline bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The top-left part of the view in a screenshot of the main window, of the
// image's size: the view's client area starts at (1, 27) of the client area.
inline std::optional<Bitmap> ViewInScreenshot(const std::string& png, const Bitmap& image) {
    return ReadPngRegion(png, 1, 27, image.width, image.height);
}

} // namespace zendra::test
