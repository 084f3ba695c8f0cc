// The headless desktop: a virtual screen of 1920 x 1080 pixels with no
// display. Frames get a 4-pixel border and a 23-pixel caption bar; every
// dialog is answered from the answer queue; input comes from the input
// step (the script runner).
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/desktop.h"

namespace zendra::ui {

constexpr int kHeadlessScreenWidth = 1920;
constexpr int kHeadlessScreenHeight = 1080;
constexpr FrameInsets kHeadlessInsets{4, 27, 4, 4};

// `step` delivers one piece of input and returns false when there is none
// left; without it the desktop has no input at all.
std::unique_ptr<Backend> MakeHeadlessBackend(std::function<bool()> step);

} // namespace zendra::ui
