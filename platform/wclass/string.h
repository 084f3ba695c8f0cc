// The class library's text and file-path classes.
#pragma once

#include <cstdarg>
#include <string>

class WString {
  public:
    WString() = default;
    WString(const char* text) : text_(text ? text : "") {}
    WString(std::string text) : text_(std::move(text)) {}

    const char* GetText() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    const std::string& Str() const { return text_; }
    std::size_t GetLength() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }

    // Replaces the text by the formatted one; false when formatting fails.
    bool Sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Removes blanks (spaces and tabs) at both ends.
    WString& Trim();
    // Position of the first occurrence, or -1.
    long Position(const char* what) const;
    WString Left(std::size_t count) const { return WString(text_.substr(0, count)); }
    // The class library's text-to-integer conversion: leading blanks and a
    // sign, then decimal digits; anything else (or nothing) reads as 0.
    long ConvertToLong() const;

    WString& operator=(const char* text) {
        text_ = text ? text : "";
        return *this;
    }
    WString& operator+=(const WString& more) {
        text_ += more.text_;
        return *this;
    }
    friend WString operator+(const WString& a, const WString& b) {
        return WString(a.text_ + b.text_);
    }
    friend WString operator+(const WString& a, const char* b) {
        return WString(a.text_ + (b ? b : ""));
    }
    bool operator==(const WString& other) const { return text_ == other.text_; }

  private:
    std::string text_;
};

// A file path split the way the application builds paths: directory (with
// its trailing '/'), base name and extension (with its dot). There are no
// drive letters; the drive part is always empty.
class WFilePath : public WString {
  public:
    WFilePath() = default;
    WFilePath(const char* path) : WString(path) {}
    WFilePath(const WString& path) : WString(path) {}

    WString GetDrive() const { return WString(); }
    WString GetDirectory() const;
    WString GetBaseName() const;
    WString GetExtension() const;
    // Replaces (or adds) the extension; the dot is part of the argument.
    void SetExtension(const char* extension);
};
