// Replays files through the BMP row reader without libFuzzer. Arguments are
// files or directories of files. A file named good-... must be read whole,
// one named bad-... must be refused with a fatal message; any other file
// (a corpus entry, a crash found by the fuzzer) must merely end without a
// crash. Exits 1 when an expectation fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/bmp_reader/bmp_reader_target.h"

namespace {

using zendra::fuzz::BmpReadOutcome;

bool ReplayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const BmpReadOutcome outcome = zendra::fuzz::ReadBmpOnce(bytes.data(), bytes.size());
    const std::string name = path.filename().string();
    bool ok = true;
    if (name.starts_with("good-"))
        ok = outcome == BmpReadOutcome::read;
    else if (name.starts_with("bad-"))
        ok = outcome == BmpReadOutcome::refused;
    if (!ok)
        std::printf("FAILED %s\n", path.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file() && entry.path().extension() != ".md")
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    int passed = 0;
    int failed = 0;
    for (const auto& file : files)
        ++(ReplayFile(file) ? passed : failed);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
