// Fuzz target of the settings file parser and the command-line splitter. An
// even first byte sends the rest through the parser: a text that parses must
// come back from its own formatting as the same keys and values, and format
// the same again. An odd first byte sends the rest through the splitter.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/store.h"
#include "platform/win32/process.h"

namespace {

using zendra::registry::Keys;

// Equal keys and values, names compared with their case.
bool SameKeys(const Keys& a, const Keys& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || i->second.size() != j->second.size() ||
            !std::equal(i->second.begin(), i->second.end(), j->second.begin()))
            return false;
    return true;
}

void RoundTrip(const std::string& text) {
    Keys keys;
    if (!zendra::registry::Parse(text, keys))
        return;
    const std::string formatted = zendra::registry::Format(keys);
    Keys again;
    if (!zendra::registry::Parse(formatted, again) || !SameKeys(keys, again) ||
        zendra::registry::Format(again) != formatted)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        (void)zendra::win32::SplitCommandLine(text);
    else
        RoundTrip(text);
    return 0;
}
