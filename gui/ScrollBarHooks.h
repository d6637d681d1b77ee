// How the window base reaches the scroll bar, which lives in a toolkit folder
// above it: the bar's maker and the few operations a window's own scroll bars
// need, registered at load by the scroll bar itself.
#pragma once

#include <cstdint>

namespace ql {

class CJWindow;

struct CScrollBarHooks {
  // A new bar (1 vertical, 0 horizontal) whose target is the owner; not yet a child.
  CJWindow* (*make)(CJWindow* owner, int32_t orientation) = nullptr;
  void (*setRange)(CJWindow* bar, float minimum, float maximum) = nullptr;
  void (*setPosition)(CJWindow* bar, float value, bool silent) = nullptr;
  float (*getMaximum)(CJWindow* bar) = nullptr;
  int32_t (*thickness)() = nullptr;
};

void SetScrollBarHooks(const CScrollBarHooks& hooks);
// Empty hooks (null members) until the scroll bar registers them.
const CScrollBarHooks& GetScrollBarHooks();

}  // namespace ql
