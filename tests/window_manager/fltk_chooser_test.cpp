// The FLTK file chooser behind the Open dialog lists the files of the
// chosen filter, also when the filter's description holds brackets of its
// own. Skipped (exit code 77) without a display.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/x.H>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/ui/fltk_dialogs.h"
#include "tests/app_shell/program_run.h"
#include "tests/support/scratch_dir.h"

// The font libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled C name and ignores leaks whose stack matches
    // one of the patterns, one to a line.
    return "leak:libfontconfig.so\nleak:libXft.so\nleak:libX11.so\n";
}

namespace zendra::test {
namespace {

// Searches depth first. The browser test must precede the group test, because Fl_File_Browser is
// itself an Fl_Group and would otherwise be searched for children.
Fl_File_Browser* FileList(Fl_Group* group) {
    for (int i = 0; i < group->children(); ++i) {
        if (auto* list = dynamic_cast<Fl_File_Browser*>(group->child(i)))
            return list;
        if (auto* inner = dynamic_cast<Fl_Group*>(group->child(i)))
            if (Fl_File_Browser* list = FileList(inner))
                return list;
    }
    return nullptr;
}

std::set<std::string> Listed(Fl_File_Chooser& chooser) {
    std::set<std::string> names;
    // The public newButton serves as the way to the chooser's window, from which the list is
    // searched.
    Fl_File_Browser* list = FileList(chooser.newButton->window());
    if (!list)
        return names;
    // FLTK browser lines count from 1. Entries ending in a slash are directories and are left out.
    for (int i = 1; i <= list->size(); ++i)
        if (const char* text = list->text(i); text && text[0] && text[strlen(text) - 1] != '/')
            names.insert(text);
    return names;
}

TEST(FltkChooser, FiltersWithBracketsInTheirDescriptionListTheirFiles) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        std::exit(77);
    fl_open_display();
    ScratchDir dir;
    for (const char* name : {"a.png", "b.vkl", "c.fax", "d.g3"})
        WriteFile(dir.file(name), "x");
    // FLTK takes a filter's pattern from brackets in its text, so "(Public)" or "(G3 FAX File)"
    // could be mistaken for one.
    const std::vector<ui::FileFilter> filters = {
        {" VKL compressed (*.vkl)", "*.vkl"},
        {" Portable (Public) Network Graphic (*.png)", "*.png"},
        {" FAX (Often a TIFF-format file) (*.fax)", "*.fax"},
        {" FAX (G3 FAX File) (*.g3)", "*.g3"},
    };
    const std::string filter = ui::ChooserFilter(filters);
    Fl_File_Chooser chooser(dir.dir().c_str(), filter.c_str(), Fl_File_Chooser::SINGLE, "t");
    chooser.show();
    Fl::check();
    const struct {
        int index;
        const char* listed;
    } cases[] = {{0, "b.vkl"}, {1, "a.png"}, {2, "c.fax"}, {3, "d.g3"}};
    for (const auto& c : cases) {
        chooser.filter_value(c.index);
        Fl::check();
        // Comparing whole sets also catches files that should be hidden: index 1 must list a.png
        // and none of the other three.
        EXPECT_EQ(Listed(chooser), (std::set<std::string>{c.listed})) << c.index << " " << filter;
    }
    chooser.hide();
    Fl::check();
}

} // namespace
} // namespace zendra::test
