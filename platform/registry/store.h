// The user's registry (HKEY_CURRENT_USER) kept in one text file,
// $XDG_CONFIG_HOME/zendra/registry (default ~/.config/zendra/registry):
//
//   ZENDRA-REGISTRY 1
//   [Software\Zendra]
//   "Main_Sx"="120"
//
// Key and value names compare without regard to case; texts escape '\',
// '"' and control characters (\n, \t, \r, \xHH), so any byte, NUL included,
// comes back as it was stored; lines may end in LF or CR LF. The file is read
// once per process (again only when its place changes) and written once per
// change of a value, never for an unchanged one. Every write goes to a
// temporary file that is flushed and renamed over the old one, so a crash
// never leaves a half-written file. A file that does not parse reads as
// empty and is not overwritten until a value is set; keys created meanwhile
// live in memory until then.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zendra::registry {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

using Values = std::map<std::string, std::string, NoCase>;
using Keys = std::map<std::string, Values, NoCase>;

// The file's contents: false when it exists but cannot be read or parsed.
bool Parse(const std::string& text, Keys& keys);
std::string Format(const Keys& keys);

// Key paths use '\' between parts; '/' is taken as '\' as well.
std::string NormalizeKey(const std::string& path);

// Path of the registry file, or empty when neither XDG_CONFIG_HOME nor HOME
// gives a place for it.
std::string FilePath();

bool KeyExists(const std::string& key);
// Creates the key (durably, unless the file is damaged); false on failure.
bool CreateKey(const std::string& key);
std::optional<std::string> GetValue(const std::string& key, const std::string& name);
// Writes the value durably; false when the file cannot be written.
bool SetValue(const std::string& key, const std::string& name, const std::string& value);

// Forgets keys kept in memory and the file's contents read, so the next use
// reads the file again (for tests).
void ResetMemory();

} // namespace zendra::registry
