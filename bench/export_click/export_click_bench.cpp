// The Export click on a 4000 x 3000 image, whole and step by step, for VKL
// (format 1) and VKN (format 3), in wall time:
//   ExportClick          the click handler, save dialog answered at once
//   TempBmpWrite         the shown image written to temp.bmp
//   TempBmpResave        temp.bmp loaded into work_bitmap and written again
//   Encode               WriteVkl / WriteVkn (VKN: with its DST_Dump.bmp copy)
//   Decode               decoding the written file in memory; the export
//                        does it twice: once to check the file before it
//                        replaces the target, once to show it
//   DecodeScratch        the decoded image written to org.bmp, loaded and
//                        written again at 24 bits
//   Show                 ShowImage: org.bmp loaded as shown and reference
//                        image, the view painted
//   Reference            temp.bmp loaded as the reference image
//   Psnr                 ComputePsnr over the whole image
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "app/image_view.h"
#include "app/psnr.h"
#include "bench/export_click/sample_image.h"
#include "platform/entry/program.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/win32/module.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::string g_dir;
Form1* g_form = nullptr;

std::string File(const char* name) {
    return g_dir + name;
}

const char* Extension(int format) {
    return format == 1 ? ".vkl" : ".vkn";
}

std::string Output(int format) {
    return File("export") + Extension(format);
}

void Encode(int format, const std::string& path) {
    if (format == 1)
        WriteVkl(g_form, path.c_str());
    else
        WriteVkn(g_form, path.c_str());
}

void ExportClick(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    (format == 1 ? g_form->optb_VKL : g_form->optb_VKN)->SetChecked(true);
    for (auto _ : state) {
        zendra::ui::Answer answer;
        answer.path = File("export");
        zendra::ui::Answers().Push(zendra::ui::DialogKind::Save, answer);
        Form1::OnExportClick(g_form, nullptr);
    }
    state.SetLabel(g_form->statb_Status->GetText(1).Str() + g_form->statb_Status->GetText(2).Str());
}
BENCHMARK(ExportClick)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void TempBmpWrite(benchmark::State& state) {
    for (auto _ : state)
        SaveDibToBmp(File("temp.bmp").c_str(), g_form->shown_dib);
}
BENCHMARK(TempBmpWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void TempBmpResave(benchmark::State& state) {
    SaveDibToBmp(File("temp.bmp").c_str(), g_form->shown_dib);
    for (auto _ : state) {
        g_form->work_bitmap.Load(File("temp.bmp").c_str());
        (void)g_form->work_bitmap.Save(File("temp.bmp").c_str());
    }
}
BENCHMARK(TempBmpResave)->Unit(benchmark::kMillisecond)->UseRealTime();

void EncodeStep(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    for (auto _ : state)
        Encode(format, Output(format));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(Output(format)));
}
BENCHMARK(EncodeStep)->Name("Encode")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeStep(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    Encode(format, Output(format));
    const QuorbisLibrary quorbis;
    const QuorbisFunction decode = quorbis.Find("Decode");
    std::vector<uint8_t> pixels;
    const zendra::BitmapAllocator into_memory = [&pixels](int width, int height) {
        pixels.resize(zendra::BgrStride(width) * static_cast<size_t>(height));
        return pixels.data();
    };
    for (auto _ : state) {
        const auto file =
            format == 1 ? zendra::ReadVklFile(Output(format)) : zendra::ReadVknFile(Output(format));
        const bool decoded = format == 1 ? zendra::DecodeVklFile(*file, decode, into_memory)
                                         : zendra::DecodeVknFile(*file, decode, into_memory) ==
                                               zendra::VknReadResult::kDecoded;
        if (!decoded)
            state.SkipWithError("the file does not decode");
    }
}
BENCHMARK(DecodeStep)->Name("Decode")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeScratch(benchmark::State& state) {
    const std::string org = File("org.bmp");
    for (auto _ : state) {
        SaveDibToBmp(org.c_str(), g_form->shown_dib);
        g_form->load_bitmap.Load(org.c_str());
        (void)g_form->load_bitmap.Save(org.c_str());
    }
}
BENCHMARK(DecodeScratch)->Unit(benchmark::kMillisecond)->UseRealTime();

void Show(benchmark::State& state) {
    const std::string org = File("org.bmp");
    SaveDibToBmp(org.c_str(), g_form->shown_dib);
    for (auto _ : state) {
        // ShowImage takes the size from load_bitmap and lets it go; the
        // click loads it in the DecodeScratch step.
        state.PauseTiming();
        g_form->load_bitmap.Load(org.c_str());
        state.ResumeTiming();
        ShowImage(g_form, org.c_str(), org.c_str());
    }
}
BENCHMARK(Show)->Unit(benchmark::kMillisecond)->UseRealTime();

void Reference(benchmark::State& state) {
    SaveDibToBmp(File("temp.bmp").c_str(), g_form->shown_dib);
    for (auto _ : state) {
        HBITMAP reference = nullptr;
        HPALETTE palette = nullptr;
        LoadBmpAsDib(File("temp.bmp").c_str(), &reference, &palette);
        DeleteObject(reference);
        DeleteObject(palette);
    }
}
BENCHMARK(Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

void Psnr(benchmark::State& state) {
    const auto* shown = static_cast<const uint8_t*>(GetDibBits(g_form->shown_dib));
    const auto* reference = static_cast<const uint8_t*>(GetDibBits(g_form->reference_dib));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputePsnr(g_form, shown, reference, kWidth, kHeight,
                                             kPsnrWeightRed, kPsnrWeightGreen, kPsnrWeightBlue));
}
BENCHMARK(Psnr)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's form on the headless desktop, in a scratch program
// directory with the library, showing the sample image.
bool SetUp() {
    char dir[] = "/tmp/zendra-export-bench-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    g_dir = std::string(dir) + "/";
    std::filesystem::create_symlink(std::string(ZENDRA_BUILT_PROGRAM_DIR) + "/libQuorbis.so",
                                    File("libQuorbis.so"));
    setenv("XDG_CONFIG_HOME", File("config").c_str(), 1);
    const std::string what = WriteSampleBmp(File("sample.bmp"), kWidth, kHeight);
    if (what.empty())
        return false;
    std::printf("image: %dx%d, %s\n", kWidth, kHeight, what.c_str());
    zendra::ui::SetBackend(zendra::ui::MakeHeadlessBackend(nullptr));
    zendra::ui::SetDialogFailureHandler([](const std::string& what_failed) {
        std::fprintf(stderr, "unexpected dialog: %s\n", what_failed.c_str());
        std::abort();
    });
    zendra::win32::SetProgramModule(zendra::res::CreateModule(File("zendra"), &kProgramResources));
    g_form = CreateMainForm();
    if (!g_form || !g_form->load_bitmap.Load(File("sample.bmp").c_str()))
        return false;
    g_form->current_path = WFilePath(File("sample.bmp").c_str());
    ShowImage(g_form, File("sample.bmp").c_str(), File("sample.bmp").c_str());
    return g_form->shown_dib != nullptr;
}

void TearDown() {
    DestroyMainForm();
    zendra::ui::SetDialogFailureHandler(nullptr);
    zendra::ui::SetBackend(nullptr);
    std::filesystem::remove_all(g_dir);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!SetUp()) {
        std::fprintf(stderr, "export_click_bench: cannot set up the form and its image\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TearDown();
    return 0;
}
