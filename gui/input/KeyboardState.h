// CKeyboardState: which keys are down and the ring of typed key codes, filled
// from the game's key messages and read once per frame by the screen; the
// auto-repeat timing taken from the system's keyboard settings; the clipboard
// keys the screen falls back to.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/input/KeyCodes.h"

namespace ql {

class CKeyboardState {
 public:
  static constexpr uint32_t kKeyStateCount = 512;
  static constexpr uint32_t kRingSize = 10;  // at most kRingSize - 1 codes wait

  // Offered each typed code before it is stored; true consumes it.
  using TypedCodeHook = bool (*)(uintptr_t userValue, uint8_t code);

  // Index 0 always counts as down; indexes outside the table are never down
  // and are ignored by KeyDown and KeyUp.
  void KeyDown(uint32_t index);
  void KeyUp(uint32_t index);
  bool IsKeyDown(uint32_t index) const;
  bool IsCtrlDown() const { return IsKeyDown(kScanLeftCtrl) || IsKeyDown(kScanRightCtrl); }
  bool IsShiftDown() const { return IsKeyDown(kScanLeftShift) || IsKeyDown(kScanRightShift); }
  bool IsAltDown() const { return IsKeyDown(kScanLeftAlt) || IsKeyDown(kScanRightAlt); }

  // Code 0 is ignored; else the hooks are offered it in order, else it joins
  // the ring, where a tenth waiting code drops the oldest.
  void PushTypedCode(uint8_t code);
  uint8_t PopTypedCode();  // 0 when none waits
  uint32_t GetTypedCodeCount() const { return m_Count; }

  void ClearKeys();         // the down bits of indexes 1 to 511
  void ClearTypedCodes();   // the ring, both indexes and the count
  void ClearAll();

  // The key code of a key-down message; Tab and the digits only with Ctrl.
  uint8_t TranslateVirtualKey(uint32_t virtualKey) const;

  void AddTypedCodeHook(TypedCodeHook hook, uintptr_t userValue);
  void RemoveTypedCodeHook(TypedCodeHook hook, uintptr_t userValue);

 private:
  struct Hook {
    TypedCodeHook callback;
    uintptr_t userValue;
  };
  uint32_t m_KeyStates[kKeyStateCount] = {};
  uint8_t m_Ring[kRingSize] = {};
  uint32_t m_Count = 0;
  uint32_t m_WriteIndex = 0;
  uint32_t m_ReadIndex = 0;
  std::vector<Hook> m_Hooks;
};

// Created cleared on first use, kept to the end of the process.
CKeyboardState& GetKeyboardStateInstance();

// Seconds before the first repeat (0.25 to 1.0) and between repeats (0.4 down
// to 1/30), from the system's keyboard delay and speed.
float GetSystemRepeatDelay();
float GetSystemRepeatInterval();

// The clipboard operation a typed code nobody took stands for.
enum class ClipboardKeyAction { None, Copy, Paste, Cut, Delete };
ClipboardKeyAction GetClipboardKeyAction(uint8_t code, const CKeyboardState& keys);

}  // namespace ql
