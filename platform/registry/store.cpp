/*
 * Holds keys and their text values in memory and mirrors them to one text file. Lookups and
 * changes go through Stored, which reads the file by way of Load and Parse; a change is made to
 * that copy, then Save writes the whole of it as Format lays it out. The load state decides
 * whether CreateKey may write or must park the key in MemoryKeys, which SetValue later merges.
 * This state lives in function statics without a lock, so calls must not overlap between threads.
 */
#include "platform/registry/store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zendra::registry {
namespace {

constexpr const char* kMagic = "ZENDRA-REGISTRY 1";

// Keys created while the file could not take them.
std::set<std::string, NoCase>& MemoryKeys() {
    static std::set<std::string, NoCase> keys;
    return keys;
}

// Escaping line breaks keeps each entry on one line, which Parse relies on. The bytes are taken as
// unsigned so that those from 0x80 up, as in UTF-8 text, pass through unchanged instead of
// comparing below 0x20.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Room for a backslash, x, two digits and the terminator.
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[at]; advances at past it.
bool Unquote(const std::string& line, size_t& at, std::string& out) {
    if (at >= line.size() || line[at] != '"')
        return false;
    ++at;
    out.clear();
    while (at < line.size()) {
        char c = line[at++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= line.size())
            return false;
        char e = line[at++];
        switch (e) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Both hex digits must be there: for \x1F, at now points to the 1 and moves on by two.
            if (at + 2 > line.size())
                return false;
            int hi = HexDigit(line[at]), lo = HexDigit(line[at + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            at += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

enum class LoadState { Missing, Good, Damaged };

LoadState Load(const std::string& path, Keys& keys) {
    keys.clear();
    if (path.empty())
        return LoadState::Missing;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // With no file there is nothing to lose, so writes may go ahead. Any other failure, such as a
    // denied permission, counts as Damaged, which keeps CreateKey from replacing a file that could
    // not be read.
    if (!f)
        return errno == ENOENT || errno == ENOTDIR ? LoadState::Missing : LoadState::Damaged;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool read_ok = !std::ferror(f);
    std::fclose(f);
    // Parse may have filled in some keys before it met a bad line, so they are dropped here.
    if (!read_ok || !Parse(text, keys)) {
        keys.clear();
        return LoadState::Damaged;
    }
    return LoadState::Good;
}

// The file's contents as this process knows them: read on first use (and
// again only when the file's place changes), then kept up to date by our
// own writes.
struct Store {
    // Needed beside path, because an empty path is also what FilePath gives when there is no place
    // for the file.
    bool loaded = false;
    std::string path;
    LoadState state = LoadState::Missing;
    Keys keys;
};

Store& Stored(bool forget = false) {
    static Store store;
    if (forget) {
        store = Store{};
        return store;
    }
    const std::string path = FilePath();
    if (!store.loaded || store.path != path) {
        store.loaded = true;
        store.path = path;
        store.state = Load(path, store.keys);
    }
    return store;
}

// Creates each parent in turn: /a/b makes /a, then /a/b. Starting at 1 skips the root, and a
// directory that already exists is no error.
bool MakeDirs(const std::string& dir) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    // A single write may take only part of the text or be interrupted by a signal, so the loop
    // goes on from what is done.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Save(const Keys& keys) {
    std::string path = FilePath();
    if (path.empty())
        return false;
    std::string dir = path.substr(0, path.find_last_of('/'));
    if (!MakeDirs(dir))
        return false;
    // The temporary file sits in the same directory because rename replaces a file atomically only
    // within one file system. mkstemp puts the real name into tmp.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    bool ok = WriteAll(fd, Format(keys)) && fsync(fd) == 0;
    // close comes first so that it runs even after a failed write, and its own error counts too.
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    // Flushing the directory makes the rename itself last through a crash. Its result is ignored,
    // since the new file is already in place.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

} // namespace

// Orders the maps, so Main_Sx and MAIN_SX are one entry, which keeps the spelling it was first
// added with.
bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Drops leading, doubled and trailing separators, so /Software//Zendra/ becomes Software\Zendra.
std::string NormalizeKey(const std::string& path) {
    std::string out;
    for (char c : path) {
        char d = c == '/' ? '\\' : c;
        if (d == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += d;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// A repeated section adds to the same key, and for a repeated name the last value wins. On false,
// keys may hold the entries read so far.
bool Parse(const std::string& text, Keys& keys) {
    keys.clear();
    size_t at = 0;
    bool first = true;
    Values* current = nullptr;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // Lines may end in CR LF; a CR inside a text is always escaped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            if (line != kMagic)
                return false;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2)
                return false;
            // The pointer stays good while more sections are added, because std::map does not move
            // its elements.
            current = &keys[NormalizeKey(line.substr(1, line.size() - 2))];
            continue;
        }
        if (!current)
            return false;
        size_t pos = 0;
        std::string name, value;
        if (!Unquote(line, pos, name) || pos >= line.size() || line[pos] != '=')
            return false;
        ++pos;
        // Nothing may follow the closing quote, not even a space.
        if (!Unquote(line, pos, value) || pos != line.size())
            return false;
        (*current)[name] = value;
    }
    // An empty text never showed the magic line, so it fails.
    return !first;
}

// A key without values still gets its bracket line, so it survives a reload.
std::string Format(const Keys& keys) {
    std::string out = std::string(kMagic) + "\n";
    for (const auto& [key, values] : keys) {
        out += "[" + key + "]\n";
        for (const auto& [name, value] : values)
            out += "\"" + Escape(name) + "\"=\"" + Escape(value) + "\"\n";
    }
    return out;
}

std::string FilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative path is passed over, so the file's place never depends on the working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.config";
    }
    return base + "/zendra/registry";
}

bool KeyExists(const std::string& key) {
    const std::string k = NormalizeKey(key);
    return Stored().keys.count(k) > 0 || MemoryKeys().count(k) > 0;
}

bool CreateKey(const std::string& key) {
    Store& store = Stored();
    const std::string k = NormalizeKey(key);
    if (store.keys.count(k))
        return true;
    // Writing now would replace the damaged file with an almost empty one, so the key waits in
    // memory.
    if (store.state == LoadState::Damaged) {
        MemoryKeys().insert(k);
        return true;
    }
    store.keys[k];
    if (!Save(store.keys))
        return false;
    store.state = LoadState::Good;
    MemoryKeys().erase(k);
    return true;
}

std::optional<std::string> GetValue(const std::string& key, const std::string& name) {
    const Keys& keys = Stored().keys;
    auto k = keys.find(NormalizeKey(key));
    if (k == keys.end())
        return std::nullopt;
    auto v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

// The shortcut for an unchanged value also needs a Good file and no pending keys; otherwise there
// is still something to write.
bool SetValue(const std::string& key, const std::string& name, const std::string& value) {
    Store& store = Stored();
    Values& values = store.keys[NormalizeKey(key)];
    auto v = values.find(name);
    // An unchanged value costs no write.
    if (v != values.end() && v->second == value && store.state == LoadState::Good &&
        MemoryKeys().empty())
        return true;
    values[name] = value;
    // Pending keys join the same write, and a key already present keeps its values. They are
    // cleared only once Save succeeds, so a failed write loses none.
    for (const std::string& pending : MemoryKeys())
        store.keys[pending];
    if (!Save(store.keys))
        return false;
    store.state = LoadState::Good;
    MemoryKeys().clear();
    return true;
}

void ResetMemory() {
    MemoryKeys().clear();
    Stored(true);
}

} // namespace zendra::registry
