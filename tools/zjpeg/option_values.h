// Option values shared by the subcommands.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zendra::zjpeg {

// A whole decimal number within [low, high].
inline bool parse_number(const std::string& text, long low, long high, long& value) {
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9')))
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

} // namespace zendra::zjpeg
