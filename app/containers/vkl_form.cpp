// The form's VKL writer and reader.
#include <optional>
#include <vector>

#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkl_codec.h"
#include "app/form1.h"
#include "app/image/memory_budget.h"

// Saves the shown image as a VKL file and decodes one back for showing. Writing builds the whole
// file in memory before the path is touched, so a failed compression leaves whatever was there.
// Reading checks the header's size against the memory budget before the decoder runs.
WString WriteVkl(Form1* form, const char* path) {
    const uint8_t* pixels = Bgr24Pixels(form->shown_dib, form->shown_width, form->shown_height);
    if (!pixels)
        return "the shown image is not a 24-bit image";
    const QuorbisLibrary quorbis;
    const QuorbisFunction encode = quorbis.Find("Encode");
    if (!encode)
        return "the compression library cannot be loaded";
    const std::optional<std::vector<uint8_t>> file =
        zendra::EncodeVklFile(pixels, form->shown_width, form->shown_height, encode);
    if (!file)
        return "the compression failed";
    return WriteFailureText(WriteWholeFile(path, *file));
}

bool DecodeVklForShowing(Form1* form, const char* path) {
    const std::optional<std::vector<uint8_t>> file = zendra::ReadVklFile(path);
    if (file) {
        const std::optional<zendra::VklHeader> header = zendra::ParseVklHeader(*file);
        // A missing or refused header skips this check and is left to the decode below. A 1000 x
        // 1000 header counts 6,000,000 bytes of planes.
        if (header &&
            zendra::RefuseOverBudget(form, header->width, header->height,
                                     zendra::VklPlanesSize(header->width, header->height)))
            return false;
    }
    DecodedSection decoded;
    // No result counts as failure; the form keeps only a successful decode.
    return DecodeWithLibrary(file, decoded, zendra::DecodeVklFile).value_or(false) &&
           KeepForShowing(form, decoded);
}
