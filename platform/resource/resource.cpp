/*
 * Looks up dialogs, bitmaps and icons in the tables a module handle points to, and converts dialog
 * units to pixels. Lookups are linear, return the first match as a pointer into those tables, and
 * give null for a missing module, table or name.
 */
#include "platform/resource/resource.h"

#include <cstdint>
#include <cstring>

namespace zendra::res {
namespace {

// Moves the product half a denominator away from zero before the truncating division: 3 units
// across give 18 / 4, computed as 20 / 4 = 5, and -3 give -5.
int MulDivRound(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

const BinaryResource* FindIn(std::span<const BinaryResource> list, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr; // only numbered bitmaps and icons exist
    auto id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
    for (const BinaryResource& r : list)
        if (r.id == id)
            return &r;
    return nullptr;
}

} // namespace

int DialogXToPixels(int units) {
    return MulDivRound(units, kBaseUnitX, 4);
}
int DialogYToPixels(int units) {
    return MulDivRound(units, kBaseUnitY, 8);
}

const DialogTemplate* FindDialog(HINSTANCE module, LPCSTR name) {
    // Numeric ids are turned away here, before strcmp would read them as addresses.
    if (!module || !module->resources || !name || IS_INTRESOURCE(name))
        return nullptr;
    for (const DialogTemplate& d : module->resources->dialogs)
        if (std::strcmp(d.name, name) == 0)
            return &d;
    return nullptr;
}

const BinaryResource* FindBitmap(HINSTANCE module, LPCSTR name) {
    if (!module || !module->resources)
        return nullptr;
    return FindIn(module->resources->bitmaps, name);
}

const BinaryResource* FindIcon(HINSTANCE module, LPCSTR name) {
    if (!module || !module->resources)
        return nullptr;
    return FindIn(module->resources->icons, name);
}

HINSTANCE CreateModule(const std::string& path, const ResourceScript* resources) {
    auto* module = new HINSTANCE__;
    module->path = path;
    // Just the pointer is kept: the script must outlive the module, and DestroyModule does not
    // free it.
    module->resources = resources;
    return module;
}

void DestroyModule(HINSTANCE module) {
    delete module;
}

} // namespace zendra::res
