// The program's main form for fuzz targets that drive the application: made
// once per process on the headless desktop, in a private program directory
// (removed at exit) with the Quorbis library linked in beside it and kept
// loaded, with boxes
// that nobody answers, and a small memory budget so that the fuzzer's
// memory cap is never the first to refuse a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Form1;

namespace zendra::fuzz {

Form1& HeadlessMainForm();

// A path in the program directory.
std::string ProgramFile(const std::string& name);

void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size);

} // namespace zendra::fuzz
