// The application manifest, written next to the executable on every start.
#include <cstdio>
#include <string>

#include "app/form1.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"

// Builds the text first, then finds the executable's folder and writes the file there. When the
// folder cannot be found or the file cannot be opened it ends silently, as the caller gets no
// result.
void WriteManifest() {
    const std::string product = "Zendra";
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
        "<assemblyIdentity version=\"1.0.0.0\" processorArchitecture=\"X86\" "
        "name=\"Name.ProductName." +
        product +
        "\" type=\"win32\"/>"
        "<description>" +
        product +
        ".</description>"
        "<dependency><dependentAssembly>"
        "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
        "version=\"6.0.0.0\" "
        "processorArchitecture=\"X86\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
        "</dependentAssembly></dependency>"
        "</assembly>";

    char path[4096];
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path);
    // A path too long for the buffer comes back cut, with the buffer's size as the count, and
    // would lead to a wrong folder.
    if (n == 0 || n >= sizeof path)
        return;
    // Named after the product and not the running file, so a renamed executable still gets
    // Zendra.exe.manifest.
    std::string file = WFilePath(path).GetDirectory().Str() + product + ".exe.manifest";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
