/*
 * Sets up an engine call and unwinds a failed one, with the output's path remembered past closing
 * so that it can still be deleted.
 */
#include "app/containers/vkm_call.h"

#include "app/error_box.h"
#include "app/form1.h"
#include "app/image/image_messages.h"
#include "app/image/memory_budget.h"
#include "jpeg/jpeg.h"
#include "platform/wclass/dialogs.h"
#include "platform/win32/winuser.h"

namespace zendra {

jpeg::ErrorManager* InitVkmErrorManager(jpeg::ErrorManager* errors) {
    jpeg::init_error_manager(errors);
    // Set after init_error_manager, whose defaults would otherwise replace it.
    errors->raise_fatal = jpeg::throw_engine_error;
    InstallImageMessages(errors);
    return errors;
}

bool VkmFile::Open(const char* path, const char* mode) {
    file_ = std::fopen(path, mode);
    if (file_ == nullptr)
        return false;
    path_ = path;
    return true;
}

bool VkmFile::Close() {
    if (file_ == nullptr)
        return true;
    // Buffered data is flushed here, so a full disk may show only now.
    const bool closed = std::fclose(file_) == 0;
    // Cleared even on failure, so the destructor cannot close it twice.
    file_ = nullptr;
    return closed;
}

void VkmFile::Discard() {
    // Windows refuses to delete a file still open here.
    Close();
    if (!path_.empty())
        std::remove(path_.c_str());
    path_.clear();
}

void LimitVkmMemory(jpeg::CodecCommon* record) {
    record->memory_manager->caller_limit = MemoryBudget();
    record->memory_manager->limit_message = kOverMemoryBudget;
}

bool FailVkmCall(Form1* form, jpeg::CodecCommon* record, VkmFile& input, VkmFile& output,
                 const char* text) {
    jpeg::destroy_codec(record);
    input.Close();
    output.Discard();
    ShowErrorBox(form, text);
    return false;
}

} // namespace zendra
