// The form's VKL and VKN readers and writers on the headless desktop, with
// the Quorbis library present, missing or without its exports.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/containers/container_file.h"
#include "app/containers/lossless_form.h"
#include "app/containers/lossless_form_support.h"
#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"
#include "app/form1.h"
#include "app/image/dib.h"
#include "platform/resource/resource.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless.h"
#include "platform/win32/module.h"
#include "tests/containers/test_bitmap.h"
#include "tests/support/scratch_dir.h"

namespace {

using zendra::test::Bitmap;
namespace fs = std::filesystem;

// Runs WriteVkl, WriteVkn, DecodeVklForShowing and DecodeVknForShowing on a real Form1 with no
// screen. SetUpForm must come first: it installs the headless backend, points the program
// directory at a scratch directory and puts the chosen kind of library there. Show then gives the
// form an image, the writers turn it into files, and the readers leave their result in
// load_bitmap, from which Loaded copies it for comparison. Message boxes that the code raises on
// the way collect in `boxes`, so a test can check the exact messages or their absence.
enum class Library { kQuorbis, kMissing, kWithoutExports };

class LosslessForm : public ::testing::Test {
  protected:
    // Called by each test instead of overriding SetUp, because the library to install differs. It
    // returns void, as the ASSERT macro inside requires.
    void SetUpForm(Library library) {
        // No answers are queued, so a message box counts as a dialog failure and its description
        // goes to the handler below.
        zendra::ui::SetBackend(zendra::ui::MakeHeadlessBackend(nullptr));
        zendra::ui::SetDialogFailureHandler(
            [this](const std::string& what) { boxes.push_back(what); });
        // The program directory is the scratch directory: the library is
        // found there, and the manifest and scratch files go there.
        static const zendra::res::ResourceScript kNoResources{};
        // The module's path lies inside the scratch directory. The resource script is static, so
        // it outlives the module that points to it.
        module_ = zendra::res::CreateModule(dir.file("zendra"), &kNoResources);
        zendra::win32::SetProgramModule(module_);
        if (library == Library::kQuorbis)
            fs::create_symlink(std::string(std::getenv("ZENDRA_PROGRAM_DIR")) + "/libQuorbis.so",
                               dir.file("libQuorbis.so"));
        if (library == Library::kWithoutExports) {
            Dl_info info{};
            // Looks up the shared library that holds printf. Linked under the Quorbis name, it is
            // a file that loads properly but lacks the expected exports, which is a different
            // failure from a missing file.
            ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &info), 0);
            fs::create_symlink(info.dli_fname, dir.file("libQuorbis.so"));
        }
        form = std::make_unique<Form1>();
        form->program_dir = WFilePath(dir.dir().c_str());
    }
    void TearDown() override {
        // The form may be null if a test stopped early. The image made by Show is released here,
        // while the form that holds its handle still exists.
        if (form && form->shown_dib)
            DeleteObject(form->shown_dib);
        form.reset();
        // The global module pointer is cleared before the module is destroyed, so it does not
        // dangle.
        zendra::win32::SetProgramModule(nullptr);
        if (module_)
            zendra::res::DestroyModule(module_);
        // The handler captures this fixture and has to be removed before the fixture is destroyed.
        zendra::ui::SetDialogFailureHandler(nullptr);
        zendra::ui::SetBackend(nullptr);
    }

    // Makes `image` the form's shown image.
    void Show(const Bitmap& image) {
        form->shown_dib = MakeDibSection(image.width, image.height, 24);
        ASSERT_NE(form->shown_dib, nullptr);
        auto* bits = static_cast<uint8_t*>(GetDibBits(form->shown_dib));
        // Bitmap uses the shown-image layout, padding included, so one copy of the whole buffer is
        // enough.
        std::memcpy(bits, image.pixels.data(), image.pixels.size());
        form->shown_width = image.width;
        form->shown_height = image.height;
    }

    // The image that `load_bitmap` holds.
    Bitmap Loaded() const {
        Bitmap image(form->load_bitmap.Width(), form->load_bitmap.Height());
        const uint8_t* bits = Bgr24Pixels(form->load_bitmap.Handle(), image.width, image.height);
        // Without pixels the image keeps its 0xAB filling, and a comparison with the test image
        // fails instead of reading through null.
        if (bits)
            std::memcpy(image.pixels.data(), bits, image.pixels.size());
        return image;
    }

    // Builds the full text that the headless backend reports for an unanswered error box. It is
    // compared as a whole, so a change in the backend's wording must be repeated here.
    static std::string Box(const char* text) {
        return std::string("message box \"Error\" \"") + text + "\" appeared with no answer queued";
    }

    zendra::test::ScratchDir dir;
    std::unique_ptr<Form1> form;
    std::vector<std::string> boxes;

  private:
    // Stays null until SetUpForm has made the module, which is how TearDown knows whether there is
    // one to destroy.
    HINSTANCE module_ = nullptr;
};

TEST_F(LosslessForm, VklWrittenAndReadBackIsReadyToShow) {
    SetUpForm(Library::kQuorbis);
    const Bitmap image = zendra::test::StructuredBitmap(37, 11);
    Show(image);
    WriteVkl(form.get(), dir.file("a.vkl").c_str());
    ASSERT_TRUE(fs::exists(dir.file("a.vkl")));
    // A marker value, used to show that the reader leaves the current path alone.
    form->current_path = "shown before";
    ASSERT_TRUE(DecodeVklForShowing(form.get(), dir.file("a.vkl").c_str()));
    EXPECT_TRUE(Loaded().SamePixelsAs(image));
    // Which file is current is the caller's to say.
    EXPECT_STREQ(form->current_path, "shown before");
    EXPECT_STREQ(form->decode_temp_path, dir.file("org.bmp").c_str());
    EXPECT_TRUE(fs::exists(dir.file("org.bmp")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LosslessForm, VknWrittenAndReadBackIsReadyToShowWithoutItsScratchCopy) {
    SetUpForm(Library::kQuorbis);
    // A row of 5 pixels has 15 bytes, so this image also has a padding byte in each row.
    const Bitmap image = zendra::test::RandomBitmap(5, 7, 3);
    Show(image);
    WriteVkn(form.get(), dir.file("a.vkn").c_str());
    // The scratch dump must not remain once the writer has returned.
    EXPECT_FALSE(fs::exists(dir.file("DST_Dump.bmp")));
    form->current_path = "shown before";
    ASSERT_TRUE(DecodeVknForShowing(form.get(), dir.file("a.vkn").c_str()));
    EXPECT_TRUE(Loaded().SamePixelsAs(image));
    EXPECT_STREQ(form->current_path, "shown before");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LosslessForm, WithoutTheLibraryNothingIsWrittenOrRead) {
    SetUpForm(Library::kMissing);
    const Bitmap image = zendra::test::StructuredBitmap(8, 8);
    Show(image);
    // Valid files, written with the library linked into the test.
    for (const auto& [name, file] :
         {std::pair{"a.vkl", *zendra::EncodeVklFile(image.pixels.data(), 8, 8, &Encode)},
          std::pair{"a.vkn", *zendra::EncodeVknFile(image.pixels.data(), 8, 8, &Encode)}})
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), file.size());
    // The form looks for the library in the program directory, so the copy linked into the test
    // does not help it.
    WriteVkl(form.get(), dir.file("b.vkl").c_str());
    WriteVkn(form.get(), dir.file("b.vkn").c_str());
    EXPECT_FALSE(fs::exists(dir.file("b.vkl")));
    EXPECT_FALSE(fs::exists(dir.file("b.vkn")));
    EXPECT_FALSE(fs::exists(dir.file("DST_Dump.bmp")));
    // Both writers ran, yet a single box is expected.
    EXPECT_EQ(boxes, std::vector<std::string>{Box("DLL not found")});
    EXPECT_FALSE(DecodeVklForShowing(form.get(), dir.file("a.vkl").c_str()));
    EXPECT_FALSE(DecodeVknForShowing(form.get(), dir.file("a.vkn").c_str()));
    EXPECT_EQ(boxes.size(), 1u); // the readers stay silent
    // A width of 0 shows that no image was loaded.
    EXPECT_EQ(form->load_bitmap.Width(), 0);
    EXPECT_FALSE(fs::exists(dir.file("org.bmp")));
}

TEST_F(LosslessForm, ALibraryWithoutTheExportsIsNotCalled) {
    SetUpForm(Library::kWithoutExports);
    Show(zendra::test::StructuredBitmap(4, 4));
    WriteVkl(form.get(), dir.file("a.vkl").c_str());
    WriteVkn(form.get(), dir.file("a.vkn").c_str());
    EXPECT_FALSE(fs::exists(dir.file("a.vkl")));
    EXPECT_FALSE(fs::exists(dir.file("a.vkn")));
    // The library was found, so the message differs from the one for a missing library. Again two
    // writers give one box.
    EXPECT_EQ(boxes, std::vector<std::string>{Box("DLL init failed")});
}

TEST_F(LosslessForm, DamagedFilesChangeNothingAndOnlyAFailingVknDecodeSaysSo) {
    SetUpForm(Library::kQuorbis);
    Show(zendra::test::StructuredBitmap(16, 9));
    WriteVkl(form.get(), dir.file("a.vkl").c_str());
    WriteVkn(form.get(), dir.file("a.vkn").c_str());
    for (const char* name : {"a.vkl", "a.vkn"}) {
        // The callback ignores the header and allows 1 << 20 bytes, so the file is read back
        // without being interpreted.
        std::vector<uint8_t> bytes = *zendra::ReadBoundedFile(
            dir.file(name), 0, [](auto) { return std::optional<uint64_t>(1 << 20); });
        // The second-to-last byte lies in the payload, so the header stays valid and the damage
        // first shows in decoding.
        bytes[bytes.size() - 2] ^= 0x40;
        std::ofstream(dir.file(std::string("bad-") + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The x makes the header itself invalid, so this file is refused without a message, unlike the
    // damaged VKN payload below.
    std::ofstream(dir.file("digits.vkn")) << "VKN00000016000000x9";
    EXPECT_FALSE(DecodeVklForShowing(form.get(), dir.file("bad-a.vkl").c_str()));
    EXPECT_FALSE(DecodeVknForShowing(form.get(), dir.file("digits.vkn").c_str()));
    EXPECT_FALSE(DecodeVklForShowing(form.get(), dir.file("missing.vkl").c_str()));
    // Checked before the one read that does raise a box, to prove that the three before it were
    // silent.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(DecodeVknForShowing(form.get(), dir.file("bad-a.vkn").c_str()));
    EXPECT_EQ(boxes, std::vector<std::string>{Box("File creation failed")});
    EXPECT_EQ(form->load_bitmap.Width(), 0);
    EXPECT_FALSE(fs::exists(dir.file("org.bmp")));
}

TEST_F(LosslessForm, VknToAFolderThatDoesNotExistSaysFileOpenFailed) {
    SetUpForm(Library::kQuorbis);
    Show(zendra::test::StructuredBitmap(3, 3));
    WriteVkn(form.get(), dir.file("no/such/folder/a.vkn").c_str());
    EXPECT_EQ(boxes, std::vector<std::string>{Box("File open failed")});
    // The scratch dump must be gone on this failure path too.
    EXPECT_FALSE(fs::exists(dir.file("DST_Dump.bmp")));
}

// Show is not called, so the form has nothing to write; the writers must then leave no file and
// raise no box.
TEST_F(LosslessForm, NoShownImageWritesNothing) {
    SetUpForm(Library::kQuorbis);
    WriteVkl(form.get(), dir.file("a.vkl").c_str());
    WriteVkn(form.get(), dir.file("a.vkn").c_str());
    EXPECT_FALSE(fs::exists(dir.file("a.vkl")));
    EXPECT_FALSE(fs::exists(dir.file("a.vkn")));
    EXPECT_TRUE(boxes.empty());
}

} // namespace
