// The Export click to VKM on a 12-megapixel photograph (4000 x 3000, the
// sample photographs tiled, or a synthetic stand-in), in the real form on the headless desktop: the
// whole click, and its steps one by one as the click runs them:
//   scratch BMP    the shown image written as temp.bmp, loaded and saved again
//   compress       EncodeVkm of temp.bmp
//   decompress     DecodeVkm into org.bmp
//   show decoded   org.bmp loaded and shown, temp.bmp loaded as the reference
//   PSNR           the weighted-luma PSNR of the two
// Target: the click within 1.5 s of wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkm_container.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "app/image_view.h"
#include "app/psnr.h"
#include "bench/export_click/sample_image.h"
#include "platform/entry/program.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/win32/module.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The program's main form on the headless desktop, in a scratch program
// directory, with the test image opened and shown.
class ExportSetup {
  public:
    ExportSetup() {
        setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        zendra::ui::SetBackend(zendra::ui::MakeHeadlessBackend(nullptr));
        zendra::ui::SetQueuedAnswers(true);
        module_ = zendra::res::CreateModule(dir_.file("zendra"), &kProgramResources);
        zendra::win32::SetProgramModule(module_);
        form_ = CreateMainForm();
        std::printf("image: %s\n", WriteSampleBmp(dir_.file("photo.bmp"), kWidth, kHeight).c_str());
    }

    // Opens the test image through the Open button, so that it is shown.
    void OpenPhoto() {
        Answer(zendra::ui::DialogKind::Open, dir_.file("photo.bmp"));
        Form1::OnOpenClick(form_, nullptr);
    }

    Form1* form() const { return form_; }
    std::string File(const char* name) const { return dir_.file(name); }
    void Answer(zendra::ui::DialogKind kind, const std::string& path) {
        zendra::ui::Answer answer;
        answer.path = path;
        zendra::ui::Answers().Push(kind, answer);
    }

  private:
    zendra::test::ScratchDir dir_;
    HINSTANCE module_ = nullptr;
    Form1* form_ = nullptr;
};

// The form, with the photograph shown again for each benchmark.
ExportSetup& Setup() {
    static ExportSetup setup;
    setup.OpenPhoto();
    return setup;
}

void Report(benchmark::State& state) {
    state.counters["MP"] = double(kWidth) * kHeight / 1e6;
}

void BM_ExportClick(benchmark::State& state) {
    ExportSetup& setup = Setup();
    for (auto _ : state) {
        // Each click exports the photograph, not the previous click's result.
        state.PauseTiming();
        setup.OpenPhoto();
        setup.Answer(zendra::ui::DialogKind::Save, setup.File("export"));
        state.ResumeTiming();
        Form1::OnExportClick(setup.form(), nullptr);
    }
    state.counters["bytes"] = double(fs::file_size(setup.File("export.vkm")));
    state.SetLabel(setup.form()->statb_Status->GetText(1).Str());
    Report(state);
}

void BM_ScratchBmp(benchmark::State& state) {
    ExportSetup& setup = Setup();
    Form1* form = setup.form();
    const std::string temp = setup.File("temp.bmp");
    for (auto _ : state) {
        SaveDibToBmp(temp.c_str(), form->shown_dib);
        if (form->work_bitmap.Load(temp.c_str()))
            (void)form->work_bitmap.Save(temp.c_str());
    }
    Report(state);
}

void BM_Compress(benchmark::State& state) {
    ExportSetup& setup = Setup();
    const std::string temp = setup.File("temp.bmp");
    SaveDibToBmp(temp.c_str(), setup.form()->shown_dib);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EncodeVkm(setup.form(), temp.c_str(), setup.File("step.vkm").c_str()));
    Report(state);
}

void BM_Decompress(benchmark::State& state) {
    ExportSetup& setup = Setup();
    const std::string temp = setup.File("temp.bmp");
    SaveDibToBmp(temp.c_str(), setup.form()->shown_dib);
    (void)EncodeVkm(setup.form(), temp.c_str(), setup.File("step.vkm").c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DecodeVkm(setup.form(), setup.File("step.vkm").c_str(), setup.File("org.bmp").c_str()));
    Report(state);
}

void BM_ShowDecoded(benchmark::State& state) {
    ExportSetup& setup = Setup();
    Form1* form = setup.form();
    const std::string temp = setup.File("temp.bmp");
    const std::string org = setup.File("org.bmp");
    SaveDibToBmp(temp.c_str(), form->shown_dib);
    SaveDibToBmp(org.c_str(), form->shown_dib);
    for (auto _ : state) {
        if (form->load_bitmap.Load(org.c_str()))
            ShowImage(form, setup.File("step.vkm").c_str(), org.c_str());
        HBITMAP reference = nullptr;
        HPALETTE palette = nullptr;
        LoadBmpAsDib(temp.c_str(), &reference, &palette);
        DeleteObject(reference);
        DeleteObject(palette);
    }
    Report(state);
}

void BM_Psnr(benchmark::State& state) {
    ExportSetup& setup = Setup();
    Form1* form = setup.form();
    const std::string temp = setup.File("temp.bmp");
    SaveDibToBmp(temp.c_str(), form->shown_dib);
    HBITMAP reference = nullptr;
    LoadBmpAsDib(temp.c_str(), &reference);
    const uint8_t* shown = Bgr24Pixels(form->shown_dib, form->shown_width, form->shown_height);
    const uint8_t* original = Bgr24Pixels(reference, form->shown_width, form->shown_height);
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputePsnr(form, shown, original, form->shown_width,
                                             form->shown_height, kPsnrWeightRed, kPsnrWeightGreen,
                                             kPsnrWeightBlue));
    DeleteObject(reference);
    Report(state);
}

BENCHMARK(BM_ExportClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScratchBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Psnr)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
