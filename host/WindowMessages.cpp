// Window-message packing, the keyboard table and the input translator.
#include "WindowMessages.h"

#include <algorithm>
#include <cctype>

namespace qlhost {

// Turns pointer and key input into the message, wParam and lParam a window would get, appended in
// order to the caller's vector. The pack functions build lParam, and one shared key table supplies
// scan codes and characters. In InputTranslator the button calls all end in Button, which may
// first go through MouseMove, while TypeKey runs KeyDown, CharacterOf and KeyUp. Position, held
// buttons, modifiers and held keys carry over from call to call, so input must be fed in the order
// it happens.
QL_LPARAM PackLParam(int32_t low, int32_t high) {
  // The 16-bit casts drop the sign bits before widening; otherwise a negative low half would
  // overwrite the high one. (-5, 3) gives 0x0003FFFB.
  const uint32_t bits = static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                        (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
  return static_cast<QL_LPARAM>(bits);
}

QL_LPARAM PackKeyLParam(uint32_t scanCode, bool extended, bool altDown, bool wasDown, bool released) {
  // The mask keeps the scan code inside bits 16 to 23, so it can't reach the extended flag.
  // Escape, scan code 1, gives 0x00010001 when first pressed and 0xC0010001 when released.
  uint32_t bits = 1u | ((scanCode & 0xffu) << 16);
  if (extended) bits |= 1u << 24;
  if (altDown) bits |= 1u << 29;
  if (wasDown) bits |= 1u << 30;
  if (released) bits |= 1u << 31;
  return static_cast<QL_LPARAM>(bits);
}

namespace {

// Scan codes of the letters A..Z and the digits 0..9 (set 1, as the system reports them).
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit's value, so the first entry is the 0 key, which sits after 9 on the
// keyboard.
constexpr uint8_t kDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
// Ten characters and the terminator, indexed by digit as on a US layout: Shift with 2 gives '@'.
constexpr char kDigitShifted[11] = ")!@#$%^&*(";
struct KeyRow {
  const char* name;
  uint32_t virtualKey;
  uint16_t scanCode;
  bool extended;
  char plain;
  char shifted;
};

// Left and right Ctrl share a scan code, as do left and right Alt; only the extended flag tells
// them apart. The right Shift has a scan code of its own instead.
constexpr KeyRow kOtherKeys[] = {
    {"backspace", 0x08, 0x0E, false, 0x08, 0x08}, {"tab", 0x09, 0x0F, false, 0x09, 0x09},
    {"enter", 0x0D, 0x1C, false, 0x0D, 0x0D},     {"escape", 0x1B, 0x01, false, 0x1B, 0x1B},
    {"space", 0x20, 0x39, false, ' ', ' '},       {"pageup", 0x21, 0x49, true, 0, 0},
    {"pagedown", 0x22, 0x51, true, 0, 0},         {"end", 0x23, 0x4F, true, 0, 0},
    {"home", 0x24, 0x47, true, 0, 0},             {"left", 0x25, 0x4B, true, 0, 0},
    {"up", 0x26, 0x48, true, 0, 0},               {"right", 0x27, 0x4D, true, 0, 0},
    {"down", 0x28, 0x50, true, 0, 0},             {"insert", 0x2D, 0x52, true, 0, 0},
    {"delete", 0x2E, 0x53, true, 0, 0},           {"apps", 0x5D, 0x5D, true, 0, 0},
    {"f1", 0x70, 0x3B, false, 0, 0},              {"f2", 0x71, 0x3C, false, 0, 0},
    {"f3", 0x72, 0x3D, false, 0, 0},              {"f4", 0x73, 0x3E, false, 0, 0},
    {"f5", 0x74, 0x3F, false, 0, 0},              {"f6", 0x75, 0x40, false, 0, 0},
    {"f7", 0x76, 0x41, false, 0, 0},              {"f8", 0x77, 0x42, false, 0, 0},
    {"f9", 0x78, 0x43, false, 0, 0},              {"f10", 0x79, 0x44, false, 0, 0},
    {"f11", 0x7A, 0x57, false, 0, 0},             {"f12", 0x7B, 0x58, false, 0, 0},
    {"shift", kVkShift, 0x2A, false, 0, 0},       {"ctrl", kVkControl, 0x1D, false, 0, 0},
    {"alt", kVkMenu, 0x38, false, 0, 0},          {"lshift", kVkLShift, 0x2A, false, 0, 0},
    {"rshift", kVkRShift, 0x36, false, 0, 0},     {"lctrl", kVkLControl, 0x1D, false, 0, 0},
    {"rctrl", kVkRControl, 0x1D, true, 0, 0},     {"lalt", kVkLMenu, 0x38, false, 0, 0},
    {"ralt", kVkRMenu, 0x38, true, 0, 0},         {"semicolon", 0xBA, 0x27, false, ';', ':'},
    {"equals", 0xBB, 0x0D, false, '=', '+'},      {"comma", 0xBC, 0x33, false, ',', '<'},
    {"minus", 0xBD, 0x0C, false, '-', '_'},       {"period", 0xBE, 0x34, false, '.', '>'},
    {"slash", 0xBF, 0x35, false, '/', '?'},       {"backquote", 0xC0, 0x29, false, '`', '~'},
    {"lbracket", 0xDB, 0x1A, false, '[', '{'},    {"backslash", 0xDC, 0x2B, false, '\\', '|'},
    {"rbracket", 0xDD, 0x1B, false, ']', '}'},    {"quote", 0xDE, 0x28, false, '\'', '"'},
};

// Built once, on the first call, and never changed afterwards, so the pointers the two find
// functions return stay valid until the program ends.
const std::vector<KeyInfo>& KeyTable() {
  static const std::vector<KeyInfo> table = [] {
    std::vector<KeyInfo> keys;
    for (const KeyRow& k : kOtherKeys)
      keys.push_back({k.name, k.virtualKey, k.scanCode, k.extended, k.plain, k.shifted});
    for (int i = 0; i < 26; ++i)
      keys.push_back({std::string(1, static_cast<char>('a' + i)), static_cast<uint32_t>('A' + i), kLetterScan[i],
                      false, static_cast<char>('a' + i), static_cast<char>('A' + i)});
    for (int i = 0; i < 10; ++i)
      keys.push_back({std::string(1, static_cast<char>('0' + i)), static_cast<uint32_t>('0' + i), kDigitScan[i],
                      false, static_cast<char>('0' + i), kDigitShifted[i]});
    return keys;
  }();
  return table;
}

// The virtual key a window receives for a left/right modifier key.
uint32_t ReportedKey(uint32_t virtualKey) {
  // The side is lost from the key code here: 0xA3 is reported as 0x11, and only the scan code and
  // extended flag in lParam still tell which key it was.
  switch (virtualKey) {
    case kVkLShift: case kVkRShift: return kVkShift;
    case kVkLControl: case kVkRControl: return kVkControl;
    case kVkLMenu: case kVkRMenu: return kVkMenu;
    default: return virtualKey;
  }
}

// Which modifier a key is (its state word and side bit), or null.
int* ModifierOf(uint32_t virtualKey, int* shift, int* control, int* alt, int* side) {
  *side = (virtualKey == kVkRShift || virtualKey == kVkRControl || virtualKey == kVkRMenu) ? 2 : 1;
  // A modifier code without a side uses the left bit, so releasing lshift also ends a press made
  // as shift.
  switch (virtualKey) {
    case kVkShift: case kVkLShift: case kVkRShift: return shift;
    case kVkControl: case kVkLControl: case kVkRControl: return control;
    case kVkMenu: case kVkLMenu: case kVkRMenu: return alt;
    default: return nullptr;
  }
}

constexpr uint32_t kVkF10 = 0x79;

}  // namespace

const KeyInfo* FindKeyByCode(uint32_t virtualKey) {
  for (const KeyInfo& key : KeyTable())
    if (key.virtualKey == virtualKey) return &key;
  return nullptr;
}

const KeyInfo* FindKeyByName(const std::string& name) {
  std::string lower(name);
  // Only the input is lowered, since the table's names are lower case already. Taking unsigned
  // char keeps tolower defined for bytes above 0x7F.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const KeyInfo& key : KeyTable())
    if (lower == key.name) return &key;
  return nullptr;
}

std::vector<uint32_t> WindowsCharsOfUtf8(const std::string& text) {
  // Windows-1252 0x80..0x9F; the other 8-bit codes are the first 256 code points.
  static constexpr uint16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                         0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::vector<uint32_t> chars;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // Covers continuation bytes without a lead and sequences cut off by the end of the text. The
    // length test also keeps the reads below inside the string.
    if (length == 0 || i + length > text.size()) {
      ++i;  // a stray byte
      continue;
    }
    // The shift leaves just the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC starts as 2, becomes 0x82, then 0x20AC, which kHigh turns into character
    // 0x80.
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    bool good = true;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      good = good && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Skipping one byte, not the whole length, keeps a good character that follows a broken lead:
    // C3 41 still gives 'A'.
    if (!good) {
      ++i;
      continue;
    }
    i += length;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      chars.push_back(code);
      continue;
    }
    for (uint32_t k = 0; k < 32; ++k)
      if (kHigh[k] != 0 && kHigh[k] == code) chars.push_back(0x80 + k);
  }
  return chars;
}

QL_WPARAM InputTranslator::MouseFlags() const {
  uint32_t flags = buttons_;
  if (shift_) flags |= kMkShift;
  if (control_) flags |= kMkControl;
  return flags;
}

void InputTranslator::SetCursor(uint16_t hitTest, std::vector<WindowMessage>* out) {
  out->push_back({kWmSetCursor, 0, PackLParam(hitTest, kWmMouseMove)});
}

void InputTranslator::MouseMove(int32_t x, int32_t y, std::vector<WindowMessage>* out) {
  // While a button is held the window has the capture: no cursor message then.
  if (buttons_ == 0) SetCursor(kHitClient, out);
  out->push_back({kWmMouseMove, MouseFlags(), PackLParam(x, y)});
  x_ = x;
  y_ = y;
  positionKnown_ = true;
}

// The flag is needed because (-1, -1), the starting value, can be a real point; without it a first
// click there would send no move.
void InputTranslator::MoveIfElsewhere(int32_t x, int32_t y, std::vector<WindowMessage>* out) {
  if (!positionKnown_ || x != x_ || y != y_) MouseMove(x, y, out);
}

// The move goes out before the button state changes, so it carries the old flags and the button
// message the new ones. A left press at a new point with nothing held sends the cursor message, a
// move with flags 0, then the press with flag 1.
void InputTranslator::Button(MouseButton button, int kind, int32_t x, int32_t y, std::vector<WindowMessage>* out) {
  // Both tables are indexed by MouseButton and must keep its order: left, right, middle.
  static constexpr uint32_t kFlags[3] = {kMkLButton, kMkRButton, kMkMButton};
  // Down, up and double click of one button are consecutive message numbers.
  static constexpr uint32_t kFirst[3] = {kWmLButtonDown, kWmRButtonDown, kWmMButtonDown};
  const int index = static_cast<int>(button);
  MoveIfElsewhere(x, y, out);
  // Kind 1 is the release. A double click, kind 2, counts as a press, so the button stays held
  // until ButtonUp.
  if (kind == 1) buttons_ &= ~kFlags[index];
  else buttons_ |= kFlags[index];
  out->push_back({kFirst[index] + static_cast<uint32_t>(kind), MouseFlags(), PackLParam(x, y)});
}

void InputTranslator::ButtonDown(MouseButton button, int32_t x, int32_t y, std::vector<WindowMessage>* out) {
  Button(button, 0, x, y, out);
}
void InputTranslator::ButtonUp(MouseButton button, int32_t x, int32_t y, std::vector<WindowMessage>* out) {
  Button(button, 1, x, y, out);
}
void InputTranslator::DoubleClick(MouseButton button, int32_t x, int32_t y, std::vector<WindowMessage>* out) {
  Button(button, 2, x, y, out);
}

uint32_t InputTranslator::CharacterOf(const KeyInfo& key) const {
  const char c = shift_ ? key.shifted : key.plain;
  if (c == 0) return 0;
  // Shift has already chosen the character, but both cases give the same code: Ctrl with C is 0x43
  // & 0x1f, which is 3.
  if (control_) {
    // Ctrl with a letter types its control code; with anything else, nothing.
    if (std::isalpha(static_cast<unsigned char>(c))) return static_cast<uint32_t>(std::toupper(c) & 0x1f);
    return 0;
  }
  return static_cast<unsigned char>(c);
}

void InputTranslator::KeyDown(uint32_t virtualKey, std::vector<WindowMessage>* out) {
  const KeyInfo* key = FindKeyByCode(virtualKey);
  int side = 0;
  // Done before the message is built, so Alt's own press already goes out as a system key with the
  // context bit set.
  if (int* modifier = ModifierOf(virtualKey, &shift_, &control_, &alt_, &side)) *modifier |= side;
  // A second press without a release between them is sent as a repeat, with the previous-state bit
  // set, and is not listed twice.
  const bool wasDown = std::find(keysDown_.begin(), keysDown_.end(), virtualKey) != keysDown_.end();
  if (!wasDown) keysDown_.push_back(virtualKey);
  // Alt together with Ctrl counts as ordinary input, while F10 is a system key even without Alt.
  const bool system = (alt_ && !control_) || virtualKey == kVkF10;
  out->push_back({system ? kWmSysKeyDown : kWmKeyDown, ReportedKey(virtualKey),
                  PackKeyLParam(key ? key->scanCode : 0, key && key->extended, alt_ != 0, wasDown, false)});
}

void InputTranslator::KeyUp(uint32_t virtualKey, std::vector<WindowMessage>* out) {
  const KeyInfo* key = FindKeyByCode(virtualKey);
  // Both values are taken before the modifier is cleared, the reverse of KeyDown, so that Alt's
  // own release is still a system message with the context bit.
  const bool system = (alt_ && !control_) || virtualKey == kVkF10;
  const bool altWasDown = alt_ != 0;
  int side = 0;
  if (int* modifier = ModifierOf(virtualKey, &shift_, &control_, &alt_, &side)) *modifier &= ~side;
  keysDown_.erase(std::remove(keysDown_.begin(), keysDown_.end(), virtualKey), keysDown_.end());
  out->push_back({system ? kWmSysKeyUp : kWmKeyUp, ReportedKey(virtualKey),
                  PackKeyLParam(key ? key->scanCode : 0, key && key->extended, altWasDown, true, true)});
}

void InputTranslator::TypeKey(uint32_t virtualKey, std::vector<WindowMessage>* out) {
  KeyDown(virtualKey, out);
  const KeyInfo* key = FindKeyByCode(virtualKey);
  // A key outside the table still sends its down and up, with scan code 0, but no character.
  if (key) {
    if (const uint32_t c = CharacterOf(*key)) {
      out->push_back({alt_ && !control_ ? kWmSysChar : kWmChar, c,
                      PackKeyLParam(key->scanCode, key->extended, alt_ != 0, false, false)});
    }
  }
  KeyUp(virtualKey, out);
}

void InputTranslator::Char(uint32_t code, std::vector<WindowMessage>* out) {
  // No key stands behind this character, so the scan code is 0 and lParam is just the repeat count
  // 1, plus bit 29 while Alt is held.
  out->push_back({alt_ && !control_ ? kWmSysChar : kWmChar, code & 0xffu, PackKeyLParam(0, false, alt_ != 0, false, false)});
}

}  // namespace qlhost
