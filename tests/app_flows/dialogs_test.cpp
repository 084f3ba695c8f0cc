// What the Open and Export dialogs are given, looked at in-process: the
// filters, the titles and the initial files from the settings.
#include <gtest/gtest.h>

#include "platform/ui/input.h"
#include "tests/app_flows/flow_files.h"
#include "tests/app_flows/live_program.h"

namespace zendra::test {
namespace {

// Clicks the Load and Save controls of a LiveProgram and checks the requests its file dialogs
// receive. Each test queues its answers in file_answers, then passes Run the steps that open the
// dialogs, so answers and clicks have to follow the same order. With inspect_file_dialogs set
// before Run, the requests can be read from file_dialogs afterwards, in the order the dialogs
// opened.
void Click(const char* name) {
    ui::Click(LiveProgram::Control(name));
}

TEST(Dialogs, OpenOffersTheTwentyNineFiltersAndStartsFromTheLastChosenFile) {
    LiveProgram program;
    program.inspect_file_dialogs = true;
    WriteBmp24(program.File("a.bmp"), StructuredBitmap(4, 4));
    program.file_answers = {program.File("a.bmp"), "cancel"};
    program.Run({[](Form1&) { Click("cb_Load"); }, [](Form1&) { Click("cb_Load"); }});
    ASSERT_EQ(program.file_dialogs.size(), 2u);
    const ui::FileDialogRequest& first = program.file_dialogs[0];
    EXPECT_FALSE(first.save);
    EXPECT_EQ(first.title, " Load Image");
    EXPECT_EQ(first.initial_file, "");
    // Stops the test on a wrong count, because the lines below index up to filters[28].
    ASSERT_EQ(first.filters.size(), 29u);
    EXPECT_EQ(first.filters[0].description, " VKL compressed (*.vkl)");
    EXPECT_EQ(first.filters[0].pattern, "*.vkl");
    EXPECT_EQ(first.filters[22].description, " Portable (Public) Network Graphic (*.png)");
    EXPECT_EQ(first.filters[22].pattern, "*.png");
    EXPECT_EQ(first.filters[28].description, " WAP Wireless Bitmap File Format (*.wbmp)");
    EXPECT_EQ(first.filters[28].pattern, "*.wbmp");
    // The pattern has to stand in brackets within the description, as "(*.vkl)" does in " VKL
    // compressed (*.vkl)".
    for (const ui::FileFilter& filter : first.filters) {
        EXPECT_EQ(filter.description[0], ' ');
        EXPECT_NE(filter.description.find("(" + filter.pattern + ")"), std::string::npos);
    }
    // The first answer became the stored path, so the second dialog starts from it.
    EXPECT_EQ(program.file_dialogs[1].initial_file, program.File("a.bmp"));
}

TEST(Dialogs, ExportOffersTheFormatsOwnFilterAndProposesExpImgFirst) {
    struct Case {
        const char* option;
        const char* description;
        const char* pattern;
    } const cases[] = {
        {"optb_VKL", "VKL compressed Image (*.vkl)", "*.vkl"},
        {"optb_VKM", "VKM compressed Image (*.vkm)", "*.vkm"},
        {"optb_VKN", "VKN compressed Image (*.vkn)", "*.vkn"},
    };
    for (const Case& c : cases) {
        // A new program for each format: a path stored by the previous case would take the place
        // of "Exp_Img".
        LiveProgram program;
        program.inspect_file_dialogs = true;
        WriteBmp24(program.File("a.bmp"), StructuredBitmap(4, 4));
        // The answers serve the load, the first export and the second export, in that order.
        program.file_answers = {program.File("a.bmp"), program.File("x/name.png"), "cancel"};
        program.Run({
            [](Form1&) { Click("cb_Load"); },
            [&](Form1&) {
                ui::Click(LiveProgram::Control(c.option));
                Click("cb_Save");
            },
            [](Form1&) { Click("cb_Save"); },
        });
        SCOPED_TRACE(c.option);
        ASSERT_EQ(program.file_dialogs.size(), 3u);
        // Request 0 belongs to the load, so the exports are requests 1 and 2.
        const ui::FileDialogRequest& first = program.file_dialogs[1];
        EXPECT_TRUE(first.save);
        EXPECT_EQ(first.title, "");
        EXPECT_EQ(first.initial_file, "Exp_Img");
        ASSERT_EQ(first.filters.size(), 1u);
        EXPECT_EQ(first.filters[0].description, c.description);
        EXPECT_EQ(first.filters[0].pattern, c.pattern);
        EXPECT_EQ(first.filter_index, 1);
        // The second export starts from the stored path, without extension.
        EXPECT_EQ(program.file_dialogs[2].initial_file, program.File("x/name"));
    }
}

} // namespace
} // namespace zendra::test
