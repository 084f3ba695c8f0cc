/*
 * Makes test images, moves them through BMP files, takes VKM streams apart by marker segment,
 * decodes them directly with the engine, and runs a form on the headless desktop. WriteBmp24 and
 * ReadBmp24 keep the same top-down RGB layout in memory, so Psnr can compare a decoded file with
 * its source sample by sample. HeaderSegments supplies the offsets that FindSegment returns and
 * that Splice takes for an edit. VkmForm::SetUp installs process-wide state (UI backend, dialog
 * failure handler, program module), which TearDown removes once the form is gone.
 */
#include "tests/vkm/vkm_test_support.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "jpeg/common/engine_error.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/decompress/decompress_api.h"
#include "jpeg/decompress/file_source.h"
#include "platform/resource/resource.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/ui/windows.h"
#include "platform/wclass/controls.h"
#include "platform/win32/module.h"
#include "platform/win32/winuser.h"

namespace zendra::test {

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Image PatternImage(int width, int height) {
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    // The fixed seed makes the pixels the same in each run; the unsigned multiplication wraps by
    // definition.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            // The top four bits give 0 to 15, so the grain lies between -8 and 7.
            const int grain = int(noise >> 28) - 8;
            uint8_t* p = &image.rgb[(size_t(y) * width + x) * 3];
            // The inner max keeps a one-pixel-wide image from dividing by zero. The clamp is
            // needed because the ramp already reaches 0 and 255 before the grain is added.
            p[0] = uint8_t(std::clamp(x * 255 / std::max(width - 1, 1) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / std::max(height - 1, 1) + grain, 0, 255));
            // Needs no clamp: the extremes are 128 - 90 - 8 = 30 and 128 + 90 + 7 = 225.
            p[2] = uint8_t(128 + 90 * std::sin(x / 7.0) * std::cos(y / 9.0) + grain);
        }
    return image;
}

namespace {

void PutLe(Bytes& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Starts at the highest byte so that each shift makes room for the next lower one. The caller must
// make sure that at + size lies within the bytes.
uint32_t GetLe(const Bytes& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// BMP rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels and a
// stride of 18 / 4 * 4 = 16.
size_t Stride(int width) {
    return (size_t(width) * 3 + 3) / 4 * 4;
}

} // namespace

void WriteBmp24(const std::string& path, const Image& image) {
    const size_t stride = Stride(image.width);
    Bytes file{'B', 'M'};
    PutLe(file, uint32_t(54 + stride * image.height), 4);
    PutLe(file, 0, 4);
    PutLe(file, 54, 4);
    PutLe(file, 40, 4);
    PutLe(file, uint32_t(image.width), 4);
    // A positive height declares bottom-up rows, which is why the loop below starts at the last
    // row.
    PutLe(file, uint32_t(image.height), 4);
    PutLe(file, 1, 2);
    PutLe(file, 24, 2);
    // Six zero fields of four bytes complete the 40-byte info header: 16 bytes are written before
    // them, 24 here.
    for (int i = 0; i < 6; ++i)
        PutLe(file, 0, 4);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            file.insert(file.end(), {p[2], p[1], p[0]});
        }
        // Fills the row up to its stride with zeros; a width of 5 gets one byte, a width of 320
        // none.
        file.resize(file.size() + stride - size_t(image.width) * 3, 0);
    }
    WriteBytes(path, file);
}

std::optional<Image> ReadBmp24(const std::string& path) {
    const Bytes file = ReadBytes(path);
    // The size test comes first because the header reads that follow use fixed offsets below 54.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || GetLe(file, 14, 4) != 40 ||
        GetLe(file, 28, 2) != 24)
        return std::nullopt;
    Image image;
    image.width = int(GetLe(file, 18, 4));
    image.height = int(GetLe(file, 22, 4));
    const size_t offset = GetLe(file, 10, 4);
    const size_t stride = Stride(image.width);
    // The pixel loop relies on this exact match; a truncated file or one with extra bytes at the
    // end gives no image.
    if (file.size() != offset + stride * image.height)
        return std::nullopt;
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Turns the rows over: in an image 200 high, y = 0 reads file row 199.
            const uint8_t* p = &file[offset + (image.height - 1 - y) * stride + x * 3];
            uint8_t* q = &image.rgb[(size_t(y) * image.width + x) * 3];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    return image;
}

// A size mismatch fails the test but does not stop the function, so the loop ends at the shorter
// image.
double Psnr(const Image& a, const Image& b) {
    EXPECT_EQ(a.rgb.size(), b.rgb.size());
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - b.rgb[i];
        sum += d * d;
    }
    const double mse = sum / double(a.rgb.size());
    // Equal images would divide by zero and get 100 dB instead. A mean squared error of 1 gives
    // 48.13 dB.
    return mse == 0 ? 100.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<Segment> HeaderSegments(const Bytes& stream) {
    std::vector<Segment> segments;
    // The first two bytes are skipped unread: a VKM export starts with 44 D8, which would not pass
    // the 0xFF test.
    size_t at = 2;
    while (at + 4 <= stream.size() && stream[at] == 0xFF) {
        // The big-endian length counts itself but not the two marker bytes, so a length of 00 43
        // makes a segment of 69 bytes.
        const size_t size = 2 + (size_t(stream[at + 2]) << 8 | stream[at + 3]);
        segments.push_back({at, size, stream[at + 1]});
        // Entropy-coded data follows SOS, and it cannot be walked by segment lengths.
        if (stream[at + 1] == 0xDA)
            break;
        at += size;
    }
    return segments;
}

Segment FindSegment(const Bytes& stream, int code) {
    for (const Segment& s : HeaderSegments(stream))
        if (s.code == code)
            return s;
    ADD_FAILURE() << "no segment with code " << code;
    return {0, 0, 0};
}

Bytes MakeSegment(int code, const Bytes& data) {
    // The length field includes its own two bytes: 300 data bytes give 302, stored as 01 2E. It
    // holds at most 65533 data bytes.
    Bytes segment{0xFF, uint8_t(code), uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    segment.insert(segment.end(), data.begin(), data.end());
    return segment;
}

// A remove of 0 only inserts and an empty insert only deletes; at + remove must not pass the end
// of the stream.
Bytes Splice(const Bytes& stream, size_t at, size_t remove, const Bytes& insert) {
    Bytes out(stream.begin(), stream.begin() + at);
    out.insert(out.end(), insert.begin(), insert.end());
    out.insert(out.end(), stream.begin() + at + remove, stream.end());
    return out;
}

Image EngineDecode(const std::string& path, uint32_t scale_numerator,
                   std::array<uint16_t, 4> gains) {
    using namespace zendra::jpeg;
    ErrorManager errors;
    init_error_manager(&errors);
    // Fatal errors reach the catch below as exceptions, so the decompressor and the file are still
    // released after it.
    errors.raise_fatal = throw_engine_error;
    DecompressRecord record{};
    record.error_manager = &errors;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    Image image;
    try {
        create_decompressor(&record, engine_api_version, sizeof record);
        use_file_source(&record, file);
        read_stream_header(&record, true);
        // A numerator of 8 asks for full size, 4 for half. The output size is read only after
        // begin_decompression, when these settings have taken effect.
        record.scale_numerator = scale_numerator;
        record.scale_denominator = 8;
        record.dct_kind = DctMethod::floating_point;
        for (int i = 0; i < 4; ++i)
            record.extension.quant_gain[i] = gains[i];
        begin_decompression(&record);
        image.width = int(record.out_width);
        image.height = int(record.out_height);
        image.rgb.resize(size_t(image.width) * image.height * 3);
        while (record.output_row < record.out_height) {
            Sample* row = &image.rgb[size_t(record.output_row) * image.width * 3];
            decompress_rows(&record, &row, 1);
        }
        finish_decompression(&record);
    } catch (const EngineError& error) {
        // The test fails here, yet the caller still receives the image as far as it was filled, or
        // an empty one if the header could not be read.
        ADD_FAILURE() << error.what();
    }
    destroy_decompressor(&record);
    std::fclose(file);
    return image;
}

void VkmForm::SetUp() {
    ui::SetBackend(ui::MakeHeadlessBackend(nullptr));
    // The handler captures this fixture, so TearDown has to clear it. It reads the status text at
    // once, before later code can change it.
    ui::SetDialogFailureHandler([this](const std::string& what) {
        boxes.push_back({what, Status()});
    });
    // The manifest the form writes goes beside this module, into the
    // scratch directory.
    static const res::ResourceScript kNoResources{};
    HINSTANCE module = res::CreateModule(dir.file("zendra"), &kNoResources);
    module_ = module;
    win32::SetProgramModule(module);
    form = std::make_unique<Form1>();
    form->program_dir = WFilePath(dir.dir().c_str());
    form->AttachWindow(ui::CreateWindowModel(ui::WindowKind::Frame, nullptr, "", WS_VISIBLE, 0,
                                             ui::Rect{0, 0, 440, 418}, 0));
    auto* bar = new WStatusBar;
    ASSERT_TRUE(bar->Create(form.get(), WRect{}, WS_CHILD | WS_VISIBLE));
    form->SetStatusBar(bar);
    bar->SetSimple(false);
    bar->SetParts({100, 220, -1});
    form->statb_Status = bar;
}

void VkmForm::TearDown() {
    // The form goes first, while its module, the handler and the backend still exist.
    form.reset();
    win32::SetProgramModule(nullptr);
    if (module_)
        res::DestroyModule(static_cast<HINSTANCE>(module_));
    ui::SetDialogFailureHandler(nullptr);
    ui::SetBackend(nullptr);
}

std::string VkmForm::Status() const {
    return form && form->statb_Status ? form->statb_Status->GetText(1).Str() : std::string();
}

std::vector<std::string> VkmForm::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "Zendra.exe.manifest")
            names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Must match the failure handler's text character for character, since tests compare it with
// Box::what.
std::string VkmForm::ErrorBox(const std::string& text) {
    return "message box \"Error\" \"" + text + "\" appeared with no answer queued";
}

} // namespace zendra::test
