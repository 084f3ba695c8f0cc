// The memory an image may take: every reader compares the size its file's
// header claims with the budget before it allocates, so a small file that
// claims a huge picture is refused at once with an "Error" box naming the
// size, and nothing is written.
#pragma once

#include <cstdint>
#include <string>

class Form1;

namespace zendra {

// The budget in bytes: the lesser of half the physical memory and 4 GiB,
// unless SetMemoryBudget chose another.
uint64_t MemoryBudget();
// A budget of `bytes`; 0 restores the default (for tests and fuzzing).
void SetMemoryBudget(uint64_t bytes);

// Bytes that showing an image of width x height takes: the loaded bitmap
// and the shown and reference sections, three 24-bit copies, plus
// `reader_bytes` that the reader holds while it decodes.
uint64_t ShownImageBytes(uint64_t width, uint64_t height, uint64_t reader_bytes = 0);

// "Image too large: WxH pixels need N MB, more than the memory limit of M MB"
std::string OverBudgetText(uint64_t width, uint64_t height, uint64_t bytes);

// True, after an "Error" box with OverBudgetText, when showing the image
// (ShownImageBytes) would pass the budget.
bool RefuseOverBudget(Form1* form, uint64_t width, uint64_t height, uint64_t reader_bytes = 0);

} // namespace zendra
