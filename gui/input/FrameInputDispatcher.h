// CFrameInputDispatcher: turns the input records into the frame's button and
// key events, once per frame: double clicks, presses, auto-repeats, releases
// and typed codes. The screen owns one and answers the events through
// CFrameInputTarget. Nothing here allocates.
#pragma once

#include <cstdint>

namespace ql {

class CJWindow;
class CKeyboardState;
class CMouseState;

// The frame's events, in the order the dispatcher raises them.
class CFrameInputTarget {
 public:
  virtual ~CFrameInputTarget() = default;
  // True when a window took the double click; *alsoPress (false on entry) asks
  // for the click to be handled as a press too.
  virtual bool FrameDoubleClick(int32_t button, int32_t x, int32_t y, bool* alsoPress) = 0;
  virtual void FramePress(int32_t button, int32_t x, int32_t y) = 0;
  // The window's visible rectangle holds the point.
  virtual bool FrameWindowContains(CJWindow* window, int32_t x, int32_t y) = 0;
  virtual void FrameRepeat(CJWindow* window, int32_t button, int32_t x, int32_t y) = 0;
  virtual void FrameRelease(int32_t button, int32_t x, int32_t y) = 0;
  // Asked only while an Alt key is down; true when a shortcut letter took the code.
  virtual bool FrameShortcut(uint8_t code) = 0;
  virtual void FrameKey(uint8_t code) = 0;
};

// One per mouse button; lives from a press that asks for repeats to the
// release or the next press of that button.
struct CAutoRepeatRecord {
  CJWindow* window = nullptr;  // not owned; ForgetWindow clears it
  uint32_t nextTime = 0;       // tick count in ms
  uint32_t interval = 0;       // ms
  bool repeated = false;       // a repeat was due since the press
};

class CFrameInputDispatcher {
 public:
  static constexpr int32_t kButtonCount = 5;

  // Double clicks, then per button: a press, a due repeat or a release. now is
  // the frame's tick count in ms.
  void DispatchButtons(CMouseState& mouse, uint32_t now, CFrameInputTarget& target);
  // Every waiting typed code: with Alt down the shortcut letters first, else
  // (or when none took it) the key routing.
  void DispatchTypedCodes(CKeyboardState& keys, CFrameInputTarget& target);

  // Asked from inside FramePress: repeats for the button being pressed. A delay
  // or interval of 0 takes the system's keyboard timing. Nothing changes when
  // the record already names this window.
  void RegisterAutoRepeat(CJWindow* window, uint32_t delayMs, uint32_t intervalMs);
  // Every record naming the window is emptied (a window being destroyed).
  void ForgetWindow(CJWindow* window);
  // Records emptied and the previous frame's buttons forgotten.
  void Reset();

  int32_t GetCurrentButton() const { return m_CurrentButton; }
  const CAutoRepeatRecord& GetAutoRepeatRecord(int32_t button) const { return m_Records[button]; }
  uint32_t GetPreviousButtonsDown() const { return m_PreviousDown; }

 private:
  CAutoRepeatRecord m_Records[kButtonCount];
  uint32_t m_PreviousDown = 0;
  uint32_t m_Now = 0;
  int32_t m_CurrentButton = 0;
};

}  // namespace ql
