// The scroll-bar hooks of the window base.
#include "gui/ScrollBarHooks.h"

namespace ql {

namespace {
CScrollBarHooks& Hooks() {
  static CScrollBarHooks hooks;
  return hooks;
}
}  // namespace

void SetScrollBarHooks(const CScrollBarHooks& hooks) { Hooks() = hooks; }
const CScrollBarHooks& GetScrollBarHooks() { return Hooks(); }

}  // namespace ql
