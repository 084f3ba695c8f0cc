// Hostile files on the open road: small files that claim huge pictures are
// refused before anything is allocated for them or written, with an "Error"
// box naming the size; a FIFO is refused without being opened; a WBMP file
// is checked by its own header, which the image library's reader believes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/ui/input.h"
#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/live_program.h"
#include "tests/app_shell/program_run.h"

namespace zendra::test {
namespace {

std::string Hostile(const std::string& name) {
    return std::string(ZENDRA_TEST_DATA_DIR) + "/hostile/" + name;
}

// Drops the file on the main form; returns the boxes shown.
std::vector<std::string> DropAndCollectBoxes(const std::string& path) {
    LiveProgram program;
    program.Run({[&](Form1& form) {
        ui::DropFiles(LiveProgram::Frame(), {path});
        EXPECT_FALSE(Exists(form.ScratchFile("org.bmp").Str()));
        EXPECT_EQ(form.image_shown, 0);
    }});
    return program.unanswered;
}

TEST(HostileFiles, PicturesBeyondTheMemoryBudgetAreRefusedWithTheirSize) {
    struct Case {
        const char* file;
        const char* size;
    } const cases[] = {
        {"bomb-65500x65500-grey.vkm", "65500x65500"},
        {"bomb-30000x30000-progressive.vkm", "30000x30000"},
        {"bomb-49157x27397-progressive.vkm", "49157x27397"},
        {"bomb-1x2147483647.bmp", "1x2147483647"},
        {"bomb-rle8-30x16777236.bmp", "30x16777236"},
        {"bomb-100000x100000.bmp", "100000x100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> boxes = DropAndCollectBoxes(Hostile(c.file));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(std::string("message box \"Error\" \"Image too large: ") + c.size +
                                     " pixels need ",
                                 0),
                  0u)
            << boxes[0];
    }
}

TEST(HostileFiles, AFifoIsRefusedWithoutBeingOpened) {
    ScratchDir dir;
    const std::string fifo = dir.file("x.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> boxes = DropAndCollectBoxes(fifo);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "message box \"Error\" \"Not a regular file: " + fifo +
                            "\" appeared with no answer queued");
}

// type 0, fixed header 0, then width and height as multi-byte integers.
TEST(HostileFiles, WbmpFilesShortOfTheirClaimedPixelsAreNotRead) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool shown;
    } const cases[] = {
        {"8x2", {0, 0, 8, 2, 0xf0, 0x0f}, true},
        {"8x2 short by a row", {0, 0, 8, 2, 0xf0}, false},
        {"huge claim", {0, 0, 0xff, 0xff, 0x7f, 0xff, 0xff, 0x7f, 0, 0}, false},
        {"extension headers", {0, 0x80, 0, 8, 2, 0xf0, 0x0f}, false},
        {"a side of five bytes", {0, 0, 0x81, 0x80, 0x80, 0x80, 0, 1, 0}, false},
        {"found by fuzzing",
         {0,    0xff, 0xd8, 0xff, 0xe0, 0,    0x7e, 0x41, 0xff, 0xd8, 0x14,
          0x14, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("x.wbmp");
        WriteBytes(path, c.bytes);
        LiveProgram program;
        program.Run({[&](Form1& form) {
            ui::DropFiles(LiveProgram::Frame(), {path});
            EXPECT_EQ(form.image_shown, c.shown ? 1 : 0);
        }});
        if (c.shown) {
            EXPECT_TRUE(program.unanswered.empty());
        } else {
            ASSERT_EQ(program.unanswered.size(), 1u);
            EXPECT_EQ(program.unanswered[0].rfind("message box \"Warning\" \"Cannot read ", 0), 0u)
                << program.unanswered[0];
        }
    }
}

} // namespace
} // namespace zendra::test
