// Fuzz target of the application's open road: the first byte picks the
// extension (and so the reader: the VKM, VKL and VKN containers, the image
// library's readers, or none), the rest is the file, opened by the main form
// as the Open button opens it. Formats whose readers may hand data to a
// system JPEG decoder are left out.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/form1.h"
#include "app/open_image.h"
#include "fuzz/support/headless_program.h"

namespace {

const char* const kExtensions[] = {".vkm",  ".vkl", ".vkn", ".bmp", ".png", ".gif", ".pcx", ".ppm",
                                   ".pgm",  ".pbm", ".tga", ".ico", ".ras", ".xpm", ".xbm", ".sgi",
                                   ".wbmp", ".iff", ".lbm", ".pcd", ".g3",  ".txt"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Form1& form = zendra::fuzz::HeadlessMainForm();
    const char* extension = kExtensions[data[0] % kExtensionCount];
    const std::string path = zendra::fuzz::ProgramFile(std::string("input") + extension);
    zendra::fuzz::WriteFileBytes(path, data + 1, size - 1);
    form.decode_temp_path = form.ScratchFile("org.bmp");
    (void)OpenImageFile(&form, WFilePath(path.c_str()));
    std::remove(path.c_str());
    std::remove(form.decode_temp_path);
    return 0;
}
