/*
 * Estimates the bytes that showing an image takes and turns the image down when they pass a limit.
 * RefuseOverBudget joins the parts: it works out the cost, compares it with the budget and, when
 * over, puts both figures in an error box. A budget set by the program replaces the one measured
 * from the machine from the next call on.
 */
#include "app/image/memory_budget.h"

#include <algorithm>
#include <unistd.h>

#include "app/error_box.h"

namespace zendra {

namespace {

constexpr uint64_t kBudgetCeiling = uint64_t{4} << 30;
constexpr uint64_t kMegabyte = uint64_t{1} << 20;
constexpr uint64_t kShownCopies = 3;

// 0 means that none was chosen, so a budget of zero bytes cannot be set.
uint64_t chosen_budget = 0;

uint64_t DefaultBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell, which the casts below would turn into a huge
    // number.
    if (pages <= 0 || page_size <= 0)
        return kBudgetCeiling;
    return std::min(uint64_t(pages) * uint64_t(page_size) / 2, kBudgetCeiling);
}

// Rounded up, so a size just over the budget never reads as equal to it.
uint64_t Megabytes(uint64_t bytes) {
    return bytes / kMegabyte + (bytes % kMegabyte != 0);
}

} // namespace

uint64_t MemoryBudget() {
    static const uint64_t default_budget = DefaultBudget();
    return chosen_budget != 0 ? chosen_budget : default_budget;
}

void SetMemoryBudget(uint64_t bytes) {
    chosen_budget = bytes;
}

uint64_t ShownImageBytes(uint64_t width, uint64_t height, uint64_t reader_bytes) {
    // Sides of at most 2^32 each: the products stay below 2^64 / 2.
    const uint64_t stride = (width * 3 + 3) & ~uint64_t{3};
    // Rows are padded to 4 bytes: width 5 takes 15, padded to 16, so 5x10 costs 3 * 16 * 10 = 480
    // bytes.
    return kShownCopies * stride * height + reader_bytes;
}

std::string OverBudgetText(uint64_t width, uint64_t height, uint64_t bytes) {
    return "Image too large: " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels need " + std::to_string(Megabytes(bytes)) +
           " MB, more than the memory limit of " + std::to_string(MemoryBudget() / kMegabyte) +
           " MB";
}

bool RefuseOverBudget(Form1* form, uint64_t width, uint64_t height, uint64_t reader_bytes) {
    const uint64_t bytes = ShownImageBytes(width, height, reader_bytes);
    if (bytes <= MemoryBudget())
        return false;
    ShowErrorBox(form, OverBudgetText(width, height, bytes).c_str());
    return true;
}

} // namespace zendra
