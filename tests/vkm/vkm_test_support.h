// Helpers for the VKM tests: RGB images and their 24-bit BMP files, stream
// editing by marker segments, a reference decoding by the engine with the
// scale and gains given explicitly, and a headless form that records the
// boxes shown (with status-bar part 1 at that moment).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "tests/app_shell/program_run.h" // Exists, and the program runs
#include "tests/support/scratch_dir.h"

namespace zendra::test {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// Top-down RGB pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Image&) const = default;
};

// Gradients with texture: compresses like a photograph, not like a flat area.
Image PatternImage(int width, int height);
void WriteBmp24(const std::string& path, const Image& image);
// A 24-bit BMP file as the row writer writes it (40-byte header, rows
// bottom-up); none for anything else.
std::optional<Image> ReadBmp24(const std::string& path);
// Over all samples.
double Psnr(const Image& a, const Image& b);

// A marker segment of a stream: its offset, its whole size from the 0xFF on
// and its code.
struct Segment {
    size_t at;
    size_t size;
    int code;
};
// The segments from the one after SOI up to and including the first SOS.
std::vector<Segment> HeaderSegments(const Bytes& stream);
// The first header segment with this code.
Segment FindSegment(const Bytes& stream, int code);
Bytes MakeSegment(int code, const Bytes& data);
// `stream` with `remove` bytes at `at` replaced by `insert`.
Bytes Splice(const Bytes& stream, size_t at, size_t remove, const Bytes& insert);

// The stream in `path` decoded by the engine at scale numerator/8 with the
// floating-point inverse DCT and exactly these gains.
Image EngineDecode(const std::string& path, uint32_t scale_numerator,
                   std::array<uint16_t, 4> gains);

// A Form1 on the headless desktop with a status bar of three parts; boxes
// are not answered but recorded.
class VkmForm : public ::testing::Test {
  protected:
    struct Box {
        std::string what;        // "message box "Error" "text" ..."
        std::string status_text; // status-bar part 1 while it was shown
    };

    void SetUp() override;
    void TearDown() override;

    std::string Status() const;
    // The file names in the scratch directory, but the form's manifest.
    std::vector<std::string> Files() const;
    static std::string ErrorBox(const std::string& text);

    ScratchDir dir;
    std::unique_ptr<Form1> form;
    std::vector<Box> boxes;

  private:
    void* module_ = nullptr;
};

} // namespace zendra::test
