/*
 * Holds the one process-wide backend, which must be set before CurrentBackend is called.
 */
#include "platform/ui/desktop.h"

#include <cstdio>
#include <cstdlib>

namespace zendra::ui {
namespace {
// A local static is built on first use, whatever the order of static initialisation.
std::unique_ptr<Backend>& Slot() {
    static std::unique_ptr<Backend> backend;
    return backend;
}
} // namespace

void SetBackend(std::unique_ptr<Backend> backend) {
    Slot() = std::move(backend);
}

Backend& CurrentBackend() {
    if (!Slot()) {
        std::fprintf(stderr, "zendra: no display backend was set up\n");
        std::abort();
    }
    return *Slot();
}

bool HasBackend() {
    return Slot() != nullptr;
}

} // namespace zendra::ui
