// What the VKM encoder and decoder share around one engine call: the error
// manager whose fatal path throws, the files of the call and the box that
// reports a failure.
#pragma once

#include <cstdio>
#include <string>

#include "jpeg/jpeg.h"

class Form1;

namespace zendra {

// Prepares `errors` for one call: the default operations, a fatal path that
// throws jpeg::EngineError, and the application's messages 1000 to 1043.
jpeg::ErrorManager* InitVkmErrorManager(jpeg::ErrorManager* errors);

// Holds the record's memory to the budget (app/image/memory_budget.h); a
// request beyond it raises kOverMemoryBudget. Call right after the create
// call.
void LimitVkmMemory(jpeg::CodecCommon* record);

// A file of one call, closed when the object goes.
class VkmFile {
  public:
    VkmFile() = default;
    ~VkmFile() { Close(); }
    VkmFile(const VkmFile&) = delete;
    VkmFile& operator=(const VkmFile&) = delete;

    // False when the file cannot be opened.
    [[nodiscard]] bool Open(const char* path, const char* mode);
    std::FILE* Get() const { return file_; }
    // Closes the file; false when data could not be written out.
    bool Close();
    // Closes the file if it is open and deletes the file it opened: a
    // partial output.
    void Discard();

  private:
    std::FILE* file_ = nullptr;
    std::string path_; // of the file opened, until it is discarded
};

// Ends a failed call: destroys the record, closes the input, deletes the
// partial output and shows `text` in an "Error" box owned by the form
// (which may be null). Returns false, the call's result.
bool FailVkmCall(Form1* form, jpeg::CodecCommon* record, VkmFile& input, VkmFile& output,
                 const char* text);

} // namespace zendra
