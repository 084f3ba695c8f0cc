/*
 * Measures a regular file by seeking to its end and reading the position; a null path, a directory
 * or a failed seek gives 0.
 */
#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "app/image/dib.h"

std::int32_t GetFileSize(const Form1*, const char* path) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return 0;
    // A directory opens for reading here but is no file.
    struct stat info;
    std::int64_t size = 0;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        const long here = std::ftell(file);
        if (std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
    }
    std::fclose(file);
    // ftell returns -1 on failure, which is reported as 0.
    if (size < 0)
        return 0;
    return size > INT32_MAX ? INT32_MAX : std::int32_t(size);
}
