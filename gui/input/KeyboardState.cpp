// The keyboard record, the key-code translation, the system repeat timing and
// the clipboard keys (see the header).
#include "gui/input/KeyboardState.h"

#include "core/Localization.h"
#include "platform/Platform.h"

namespace ql {
namespace {
// Listed for translators; nothing shows it.
const CLocalizableString s_NoKeyMapping("No Key Mapping", "Shown for a key that has no key code");
}  // namespace

// Bit 0 of an entry is the down flag; the other bits are left alone here, in KeyUp and in
// ClearKeys. An index past the table is ignored.
void CKeyboardState::KeyDown(uint32_t index) {
  if (index < kKeyStateCount) m_KeyStates[index] |= 1;
}

void CKeyboardState::KeyUp(uint32_t index) {
  if (index < kKeyStateCount) m_KeyStates[index] &= ~1u;
}

bool CKeyboardState::IsKeyDown(uint32_t index) const {
  // Index 0 reads as held whatever was recorded for it.
  if (index == 0) return true;
  return index < kKeyStateCount && (m_KeyStates[index] & 1) != 0;
}

void CKeyboardState::PushTypedCode(uint8_t code) {
  // PopTypedCode returns 0 for an empty ring, so a stored 0 would end a reader's loop early.
  if (code == 0) return;
  // Hooks run in the order they were added, and the first to return true keeps the code out of the
  // ring. A callback must not add or remove hooks, as that would invalidate this loop.
  for (const Hook& hook : m_Hooks)
    if (hook.callback(hook.userValue, code)) return;
  m_Ring[m_WriteIndex] = code;
  m_WriteIndex = (m_WriteIndex + 1) % kRingSize;
  // The ring holds at most kRingSize - 1 codes. The one that would fill it pushes out the oldest:
  // with a size of 8, an eighth waiting code leaves the last seven.
  if (++m_Count == kRingSize) {
    m_Count = kRingSize - 1;
    m_ReadIndex = (m_ReadIndex + 1) % kRingSize;
  }
}

uint8_t CKeyboardState::PopTypedCode() {
  if (m_Count == 0) return 0;
  const uint8_t code = m_Ring[m_ReadIndex];
  m_ReadIndex = (m_ReadIndex + 1) % kRingSize;
  --m_Count;
  return code;
}

void CKeyboardState::ClearKeys() {
  for (uint32_t i = 1; i < kKeyStateCount; ++i) m_KeyStates[i] &= ~1u;
}

void CKeyboardState::ClearTypedCodes() {
  m_Count = m_WriteIndex = m_ReadIndex = 0;
}

void CKeyboardState::ClearAll() {
  ClearKeys();
  ClearTypedCodes();
}

uint8_t CKeyboardState::TranslateVirtualKey(uint32_t virtualKey) const {
  // A digit gives a code only with Ctrl, since a plain digit arrives as a typed character: 0x35
  // with Ctrl gives '5'.
  if (virtualKey >= kVirtualKey0 && virtualKey <= kVirtualKey9)
    return IsCtrlDown() ? static_cast<uint8_t>('0' + (virtualKey - kVirtualKey0)) : uint8_t{kKeyNone};
  switch (virtualKey) {
    // Plain Tab types its own control character, so giving a code here as well would count it
    // twice.
    case kVirtualKeyTab: return IsCtrlDown() ? kKeyTab : kKeyNone;
    case kVirtualKeyPrior: return kKeyPageUp;
    case kVirtualKeyNext: return kKeyPageDown;
    case kVirtualKeyEnd: return kKeyEnd;
    case kVirtualKeyHome: return kKeyHome;
    case kVirtualKeyLeft: return kKeyLeft;
    case kVirtualKeyUp: return kKeyUp;
    case kVirtualKeyRight: return kKeyRight;
    case kVirtualKeyDown: return kKeyDown;
    case kVirtualKeyInsert: return kKeyInsert;
    case kVirtualKeyDelete: return kKeyDelete;
    case kVirtualKeyF1: return kKeyF1;
    case kVirtualKeyF1 + 3: return kKeyF4;
    case kVirtualKeyF1 + 4: return kKeyF5;
    case kVirtualKeyF1 + 5: return kKeyF6;
    case kVirtualKeyF1 + 6: return kKeyF7;
    case kVirtualKeyF1 + 7: return kKeyF8;
    case kVirtualKeyF1 + 8: return kKeyF9;
    case kVirtualKeyF1 + 9: return kKeyF10;
    case kVirtualKeyF1 + 10: return kKeyF11;
    default: return kKeyNone;
  }
}

void CKeyboardState::AddTypedCodeHook(TypedCodeHook hook, uintptr_t userValue) {
  if (hook) m_Hooks.push_back(Hook{hook, userValue});
}

void CKeyboardState::RemoveTypedCodeHook(TypedCodeHook hook, uintptr_t userValue) {
  // Both the callback and the user value must match. One entry goes per call, so a pair added
  // twice must be removed twice.
  for (size_t i = 0; i < m_Hooks.size(); ++i)
    if (m_Hooks[i].callback == hook && m_Hooks[i].userValue == userValue) {
      m_Hooks.erase(m_Hooks.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

CKeyboardState& GetKeyboardStateInstance() {
  static CKeyboardState keyboard;
  return keyboard;
}

float GetSystemRepeatDelay() {
  const float delay = static_cast<float>(qlp::GetKeyboardDelaySetting());
  // In seconds: setting 0 gives 0.25 and setting 3 gives 1.0. The dispatcher multiplies by 1000
  // for its tick counts.
  return delay * 0.33333334f * 0.75f + 0.25f;
}

float GetSystemRepeatInterval() {
  // A higher speed setting means a shorter interval: 31 gives about 0.033 seconds and 0 gives
  // about 0.4.
  const float steps = static_cast<float>(31 - qlp::GetKeyboardSpeedSetting());
  return steps * 0.032258064f * 0.36666667f + 0.033333335f;
}

ClipboardKeyAction GetClipboardKeyAction(uint8_t code, const CKeyboardState& keys) {
  switch (code) {
    case kKeyCtrlC:
    case kKeyCtrlD: return ClipboardKeyAction::Copy;
    case kKeyInsert:
      // Shift is tested first, so Insert with both Shift and Ctrl held pastes.
      if (keys.IsShiftDown()) return ClipboardKeyAction::Paste;
      return keys.IsCtrlDown() ? ClipboardKeyAction::Copy : ClipboardKeyAction::None;
    case kKeyDelete: return keys.IsShiftDown() ? ClipboardKeyAction::Cut : ClipboardKeyAction::Delete;
    case kKeyCtrlV: return ClipboardKeyAction::Paste;
    case kKeyCtrlX: return ClipboardKeyAction::Cut;
    default: return ClipboardKeyAction::None;
  }
}

}  // namespace ql
