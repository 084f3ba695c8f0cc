// Pieces shared by the form's VKL and VKN readers and writers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/containers/bgr_bitmap.h"
#include "platform/gdi/gdi.h"
#include "platform/wclass/system.h"
#include "quorbis/quorbis.h"

class Form1;

// "Quorbis.dll", loaded for the lifetime of the object.
class QuorbisLibrary {
  public:
    QuorbisLibrary() { loaded_ = module_.Load("Quorbis.dll"); }
    bool Loaded() const { return loaded_; }
    // An export by name, null when it is missing.
    QuorbisFunction Find(const char* name) const;

  private:
    WModule module_;
    bool loaded_ = false;
};

// The pixels of a bottom-up 24-bit section of exactly width x height, null
// for anything else.
const uint8_t* Bgr24Pixels(HBITMAP bitmap, int width, int height);

// The 24-bit section a decoder fills, made only once the file has decoded
// and deleted with this object.
struct DecodedSection {
    DecodedSection() = default;
    ~DecodedSection();
    DecodedSection(const DecodedSection&) = delete;
    DecodedSection& operator=(const DecodedSection&) = delete;

    zendra::BitmapAllocator Allocator();
    HBITMAP bitmap = nullptr;
};

// Decodes a file's bytes with the library's Decode into `decoded` through
// `decode_file` (DecodeVklFile or DecodeVknFile); none when the file was
// refused unread or the library or its export is missing.
template <typename Result>
std::optional<Result>
DecodeWithLibrary(const std::optional<std::vector<uint8_t>>& file, DecodedSection& decoded,
                  Result (*decode_file)(std::span<const uint8_t>, QuorbisFunction,
                                        const zendra::BitmapAllocator&)) {
    if (!file)
        return std::nullopt;
    const QuorbisLibrary quorbis;
    const QuorbisFunction decode = quorbis.Find("Decode");
    if (!decode)
        return std::nullopt;
    return decode_file(*file, decode, decoded.Allocator());
}

// Writes the decoded image as "org.bmp" in the scratch directory, loads it
// into `load_bitmap` and sets `decode_temp_path` for ShowImage.
[[nodiscard]] bool KeepForShowing(Form1* form, const DecodedSection& decoded);

// A failed write keeps the system's error in errno.
enum class WriteStatus { kWritten, kOpenFailed, kWriteFailed };
[[nodiscard]] WriteStatus WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes);
// The system's error text for a failed write (errno as the write left it),
// empty for a written file.
WString WriteFailureText(WriteStatus status);
