/*
 * Formats, trims, searches and converts text, and splits file paths at the last slash and the last
 * dot. The path methods share two helpers that find where the name starts and where its extension
 * begins, so directory, base name and extension joined together give back the same path.
 */
#include "platform/wclass/string.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <vector>

bool WString::Sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so the first pass runs on a copy and the second on the
    // original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return false;
    }
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // The text changes only after formatting is done, so an argument may point into this string's
    // own text.
    text_.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

WString& WString::Trim() {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = text_.size();
    while (b < e && blank(text_[b]))
        ++b;
    while (e > b && blank(text_[e - 1]))
        --e;
    text_ = text_.substr(b, e - b);
    return *this;
}

long WString::Position(const char* what) const {
    // A null or empty search text is found at position 0.
    auto at = text_.find(what ? what : "");
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

long WString::ConvertToLong() const {
    std::size_t i = 0;
    while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i])))
        ++i;
    bool negative = false;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-'))
        negative = text_[i++] == '-';
    long value = 0;
    for (; i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])); ++i) {
        int digit = text_[i] - '0';
        // Tests before multiplying, so the value cannot overflow. With a 32-bit long, 214748364
        // followed by 7 still fits, while a following 8 gives the limit (2147483647 - 8) / 10 =
        // 214748363 and saturates.
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX; // saturate
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {
std::size_t NameStart(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}
// Position of the extension's dot within the name part, or npos.
std::size_t DotOf(const std::string& path) {
    std::size_t start = NameStart(path);
    auto dot = path.find_last_of('.');
    // A dot in a directory name does not count: "a.b/c" has no extension. In "/data/map.tar.gz"
    // the name starts at 6 and the dot is at 13, giving "map.tar" and ".gz".
    if (dot == std::string::npos || dot < start)
        return std::string::npos;
    return dot;
}
} // namespace

WString WFilePath::GetDirectory() const {
    return WString(Str().substr(0, NameStart(Str())));
}

WString WFilePath::GetBaseName() const {
    std::size_t start = NameStart(Str());
    std::size_t dot = DotOf(Str());
    return WString(Str().substr(start, (dot == std::string::npos ? Str().size() : dot) - start));
}

WString WFilePath::GetExtension() const {
    std::size_t dot = DotOf(Str());
    return dot == std::string::npos ? WString() : WString(Str().substr(dot));
}

// A null or empty extension strips the present one.
void WFilePath::SetExtension(const char* extension) {
    std::size_t dot = DotOf(Str());
    std::string base = dot == std::string::npos ? Str() : Str().substr(0, dot);
    *this = WFilePath((base + (extension ? extension : "")).c_str());
}
