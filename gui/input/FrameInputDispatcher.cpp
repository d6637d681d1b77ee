// The frame's button and key events (see the header).
#include "gui/input/FrameInputDispatcher.h"

#include "gui/input/KeyboardState.h"
#include "gui/input/MouseState.h"

namespace ql {
namespace {
// The tick count wraps after 49 days: compare through the signed difference.
bool IsAfter(uint32_t now, uint32_t time) { return static_cast<int32_t>(now - time) > 0; }
}  // namespace

void CFrameInputDispatcher::DispatchButtons(CMouseState& mouse, uint32_t now, CFrameInputTarget& target) {
  m_Now = now;
  const int32_t x = mouse.GetX(), y = mouse.GetY();
  uint32_t down = mouse.GetButtonsDown();
  for (int32_t i = 0; i < kButtonCount; ++i) {
    const uint32_t bit = 1u << i;
    if (!mouse.ConsumeDoubleClick(bit)) continue;
    bool alsoPress = false;
    if (target.FrameDoubleClick(i, x, y, &alsoPress) && !alsoPress) down &= ~bit;
    // Not taken (or taken as a press too): a press, but only while the button
    // is still down; a release in the same frame leaves it up.
    else if (down & bit) mouse.RestoreButtons(bit);
  }
  const uint32_t pressed = down & ~m_PreviousDown;
  for (int32_t i = 0; i < kButtonCount; ++i) {
    const uint32_t bit = 1u << i;
    CAutoRepeatRecord& r = m_Records[i];
    if (pressed & bit) {
      m_CurrentButton = i;
      r.window = nullptr;
      r.repeated = false;
      target.FramePress(i, x, y);
    } else if ((down & bit) && r.window && IsAfter(now, r.nextTime)) {
      if (target.FrameWindowContains(r.window, x, y)) target.FrameRepeat(r.window, i, x, y);
      r.repeated = true;
      r.nextTime = now + r.interval;
    } else if ((m_PreviousDown & bit) && !(down & bit)) {
      m_CurrentButton = i;
      target.FrameRelease(i, x, y);
      r.window = nullptr;
    }
  }
  m_PreviousDown = down;
}

void CFrameInputDispatcher::DispatchTypedCodes(CKeyboardState& keys, CFrameInputTarget& target) {
  for (uint8_t code = keys.PopTypedCode(); code != 0; code = keys.PopTypedCode()) {
    if (keys.IsAltDown() && target.FrameShortcut(code)) continue;
    target.FrameKey(code);
  }
}

void CFrameInputDispatcher::RegisterAutoRepeat(CJWindow* window, uint32_t delayMs, uint32_t intervalMs) {
  CAutoRepeatRecord& r = m_Records[m_CurrentButton];
  if (r.window == window) return;
  if (delayMs == 0) delayMs = static_cast<uint32_t>(GetSystemRepeatDelay() * 1000);
  if (intervalMs == 0) intervalMs = static_cast<uint32_t>(GetSystemRepeatInterval() * 1000);
  r.window = window;
  r.interval = intervalMs;
  r.nextTime = m_Now + delayMs;
}

void CFrameInputDispatcher::ForgetWindow(CJWindow* window) {
  if (!window) return;
  for (CAutoRepeatRecord& r : m_Records)
    if (r.window == window) r.window = nullptr;
}

void CFrameInputDispatcher::Reset() { *this = CFrameInputDispatcher(); }

}  // namespace ql
