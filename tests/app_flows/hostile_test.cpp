// Hostile files on the open road: small files that claim huge pictures are
// refused before anything is allocated for them or written, with an "Error"
// box naming the size; a FIFO is refused without being opened.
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

} // namespace
} // namespace zendra::test
