/*
 * Opens without O_TRUNC and cuts on closing, so old bytes beyond the new end stay until then.
 */
#include "platform/files/rewrite_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace zendra {

std::FILE* OpenForRewrite(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
}

bool CloseRewritten(std::FILE* file) {
    const bool flushed = std::fflush(file) == 0;
    const off_t end = ftello(file);
    const bool cut = flushed && end >= 0 && ftruncate(fileno(file), end) == 0;
    // fclose stands first so the stream is closed even when the cut failed.
    return std::fclose(file) == 0 && cut;
}

} // namespace zendra
