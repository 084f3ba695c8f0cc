// A file stream over memory whose reads and writes can be made to fail
// after a given number of bytes, and which records every write it receives.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zendra::jpeg::test {

class ScriptedFile {
  public:
    std::vector<uint8_t> data;   // what reads deliver
    long fail_reads_after = -1;  // bytes delivered before reads fail; -1 never
    long fail_writes_after = -1; // bytes accepted before writes fail; -1 never
    std::vector<size_t> writes;  // size of every write that reached the file
    std::vector<uint8_t> written;

    ScriptedFile() = default;
    ScriptedFile(const ScriptedFile&) = delete;
    ScriptedFile& operator=(const ScriptedFile&) = delete;
    ~ScriptedFile() {
        if (file_)
            std::fclose(file_);
    }

    std::FILE* open_for_reading() { return open("r", true); }
    // Unbuffered by default, so every fwrite reaches the file as one write.
    std::FILE* open_for_writing(bool buffered = false) { return open("w", buffered); }

  private:
    std::FILE* file_ = nullptr;
    size_t read_position_ = 0;

    // One stream per object; it is closed with the object.
    std::FILE* open(const char* mode, bool buffered) {
        if (file_)
            std::abort();
        cookie_io_functions_t io{};
        io.read = &ScriptedFile::read;
        io.write = &ScriptedFile::write;
        file_ = fopencookie(this, mode, io);
        if (!buffered)
            std::setvbuf(file_, nullptr, _IONBF, 0);
        return file_;
    }

    static ssize_t read(void* cookie, char* buffer, size_t size) {
        auto* self = static_cast<ScriptedFile*>(cookie);
        size_t available = self->data.size() - self->read_position_;
        if (self->fail_reads_after >= 0) {
            const size_t limit = static_cast<size_t>(self->fail_reads_after);
            if (self->read_position_ >= limit)
                return -1;
            available = std::min(available, limit - self->read_position_);
        }
        const size_t count = std::min(size, available);
        if (count == 0)
            return 0;
        std::memcpy(buffer, self->data.data() + self->read_position_, count);
        self->read_position_ += count;
        return static_cast<ssize_t>(count);
    }

    static ssize_t write(void* cookie, const char* buffer, size_t size) {
        auto* self = static_cast<ScriptedFile*>(cookie);
        if (self->fail_writes_after >= 0 &&
            self->written.size() + size > static_cast<size_t>(self->fail_writes_after))
            return -1;
        self->writes.push_back(size);
        self->written.insert(self->written.end(), buffer, buffer + size);
        return static_cast<ssize_t>(size);
    }
};

} // namespace zendra::jpeg::test
