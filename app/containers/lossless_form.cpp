// What the VKL and VKN readers and writers of the form share: the library,
// the shown image's pixels, the decoded bitmap and the scratch file.
#include "app/containers/lossless_form_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/form1.h"
#include "app/image/dib.h"

QuorbisFunction QuorbisLibrary::Find(const char* name) const {
    return reinterpret_cast<QuorbisFunction>(module_.GetProcAddress(name));
}

const uint8_t* Bgr24Pixels(HBITMAP bitmap, int width, int height) {
    DIBSECTION section{};
    if (!bitmap || GetObject(bitmap, sizeof section, &section) != sizeof section)
        return nullptr;
    // Only a bottom-up 24-bit section of the stated size has the layout the
    // codecs read.
    const BITMAPINFOHEADER& header = section.dsBmih;
    if (header.biBitCount != 24 || header.biWidth != width || header.biHeight != height)
        return nullptr;
    return static_cast<const uint8_t*>(section.dsBm.bmBits);
}

DecodedSection::~DecodedSection() {
    if (bitmap)
        DeleteObject(bitmap);
}

zendra::BitmapAllocator DecodedSection::Allocator() {
    return [this](int width, int height) -> uint8_t* {
        bitmap = MakeDibSection(width, height, 24);
        return bitmap ? static_cast<uint8_t*>(GetDibBits(bitmap)) : nullptr;
    };
}

bool KeepForShowing(Form1* form, const DecodedSection& decoded) {
    const WFilePath scratch = form->ScratchFile("org.bmp");
    if (!SaveDibToBmp(scratch, decoded.bitmap) || !form->load_bitmap.Load(scratch))
        return false;
    // Re-saved through the class library as a plain 24-bit file.
    (void)form->load_bitmap.Save(scratch);
    form->decode_temp_path = scratch;
    return true;
}

WriteStatus WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return WriteStatus::kOpenFailed;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written)
        errno = write_error;
    return closed && written ? WriteStatus::kWritten : WriteStatus::kWriteFailed;
}

WString WriteFailureText(WriteStatus status) {
    return status == WriteStatus::kWritten ? WString() : WString(std::strerror(errno));
}
