// The global allocator. A fixed block's handle is its address, as in Win32; a
// moveable block gets a handle of its own that GlobalLock turns into the
// address. Blocks are always zero-filled.
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "platform/gdi/dib_format.h"

namespace {

struct Block {
    void* data = nullptr;
    bool moveable = false;
    int locks = 0;
    ~Block() { std::free(data); }
};

// Never destroyed, like the GDI object table.
std::unordered_map<void*, std::unique_ptr<Block>>& Blocks() {
    static auto* blocks = new std::unordered_map<void*, std::unique_ptr<Block>>;
    return *blocks;
}

Block* FindBlock(HGLOBAL memory) {
    auto it = Blocks().find(memory);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > zendra::gdi::kMaxPixelBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->data = std::calloc(bytes ? bytes : 1, 1);
    if (!block->data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->moveable = (flags & GMEM_MOVEABLE) != 0;
    HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block.get()) : block->data;
    Blocks().emplace(handle, std::move(block));
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
    Block* block = FindBlock(memory);
    if (!block)
        return nullptr;
    if (block->moveable)
        ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    Block* block = FindBlock(memory);
    if (!block || !block->moveable || block->locks == 0)
        return FALSE;
    return --block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory)
        return nullptr;
    if (!FindBlock(memory))
        return memory;
    Blocks().erase(memory);
    return nullptr;
}
