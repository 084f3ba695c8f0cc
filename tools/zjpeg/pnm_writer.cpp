// Binary PNM writer:
//   "P5\nW H\n255\n" or "P6\nW H\n255\n", then the samples;
//   "P7\nWIDTH W\nHEIGHT H\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n",
//   then the samples.
#include "tools/zjpeg/pnm_writer.h"

#include <cstdio>

namespace zendra::zjpeg {

bool write_pnm(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok;
    if (picture.channels == 4)
        ok = std::fprintf(file,
                          "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n",
                          picture.width, picture.height) > 0;
    else
        ok = std::fprintf(file, "%s\n%u %u\n255\n", picture.channels == 1 ? "P5" : "P6",
                          picture.width, picture.height) > 0;
    ok = std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file) ==
             picture.pixels.size() &&
         ok;
    return std::fclose(file) == 0 && ok;
}

} // namespace zendra::zjpeg
