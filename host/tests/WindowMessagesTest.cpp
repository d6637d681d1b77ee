// Message packing and the input translator's message sequences.
#include <gtest/gtest.h>

#include "WindowMessages.h"

namespace qlhost {
namespace {

TEST(WindowMessages, PointsPackAsTwoSixteenBitHalves) {
  const struct {
    int32_t x, y;
    uint32_t bits;
  } cases[] = {{512, 384, 0x01800200u}, {0, 0, 0u}, {-1, 5, 0x0005FFFFu}, {10, -2, 0xFFFE000Au}, {65535, 1, 0x0001FFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // Zero-extended: the high half keeps its sign only as bits.
    EXPECT_EQ(PackLParam(c.x, c.y), static_cast<QL_LPARAM>(c.bits));
    EXPECT_EQ(static_cast<int16_t>((static_cast<uint32_t>(PackLParam(c.x, c.y)) >> 16) & 0xffff), static_cast<int16_t>(c.y));
  }
}

TEST(WindowMessages, KeyTableFindsByNameAndCode) {
  const struct {
    const char* name;
    uint32_t vk;
    uint16_t scan;
    bool extended;
  } cases[] = {{"escape", 0x1B, 0x01, false}, {"A", 'A', 0x1E, false}, {"z", 'Z', 0x2C, false}, {"0", '0', 0x0B, false},
               {"9", '9', 0x0A, false},        {"delete", 0x2E, 0x53, true}, {"insert", 0x2D, 0x52, true},
               {"rctrl", 0xA3, 0x1D, true},    {"F11", 0x7A, 0x57, false},   {"up", 0x26, 0x48, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyInfo* byName = FindKeyByName(c.name);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->virtualKey, c.vk);
    EXPECT_EQ(byName->scanCode, c.scan);
    EXPECT_EQ(byName->extended, c.extended);
    EXPECT_EQ(FindKeyByCode(c.vk), byName);
  }
  EXPECT_EQ(FindKeyByName("nosuchkey"), nullptr);
  EXPECT_EQ(FindKeyByCode(0xFF), nullptr);
}

using Messages = std::vector<WindowMessage>;

WindowMessage M(uint32_t message, QL_WPARAM w, uint32_t l) { return {message, w, static_cast<QL_LPARAM>(l)}; }

TEST(WindowMessages, MouseInputComesAsTheSystemSendsIt) {
  InputTranslator input;
  Messages out;
  input.MouseMove(512, 384, &out);
  // The cursor message (client area, for a move) comes before the move.
  EXPECT_EQ(out, (Messages{M(kWmSetCursor, 0, 0x02000001u), M(kWmMouseMove, 0, 0x01800200u)}));
  out.clear();
  input.ButtonDown(MouseButton::Left, 512, 384, &out);  // same place: no move
  EXPECT_EQ(out, (Messages{M(kWmLButtonDown, kMkLButton, 0x01800200u)}));
  out.clear();
  input.MouseMove(10, -3, &out);  // held button: captured, no cursor message
  EXPECT_EQ(out, (Messages{M(kWmMouseMove, kMkLButton, 0xFFFD000Au)}));
  out.clear();
  input.ButtonUp(MouseButton::Left, 20, 30, &out);  // elsewhere: moved there first
  EXPECT_EQ(out, (Messages{M(kWmMouseMove, kMkLButton, 0x001E0014u), M(kWmLButtonUp, 0, 0x001E0014u)}));
  out.clear();
  input.KeyDown(kVkShift, &out);
  out.clear();
  input.DoubleClick(MouseButton::Right, 20, 30, &out);
  input.ButtonDown(MouseButton::Middle, 20, 30, &out);
  EXPECT_EQ(out, (Messages{M(kWmRButtonDblClk, kMkRButton | kMkShift, 0x001E0014u),
                           M(kWmMButtonDown, kMkRButton | kMkMButton | kMkShift, 0x001E0014u)}));
}

TEST(WindowMessages, KeysComeAsDownCharacterUp) {
  const struct {
    const char* name;
    std::vector<uint32_t> modifiers;  // held while the key is typed
    Messages expected;                // the key's own messages
  } cases[] = {
      {"escape", {}, {M(kWmKeyDown, 0x1B, 0x00010001u), M(kWmChar, 0x1B, 0x00010001u), M(kWmKeyUp, 0x1B, 0xC0010001u)}},
      {"a", {}, {M(kWmKeyDown, 'A', 0x001E0001u), M(kWmChar, 'a', 0x001E0001u), M(kWmKeyUp, 'A', 0xC01E0001u)}},
      {"a", {kVkLShift}, {M(kWmKeyDown, 'A', 0x001E0001u), M(kWmChar, 'A', 0x001E0001u), M(kWmKeyUp, 'A', 0xC01E0001u)}},
      {"a", {kVkRControl}, {M(kWmKeyDown, 'A', 0x001E0001u), M(kWmChar, 1, 0x001E0001u), M(kWmKeyUp, 'A', 0xC01E0001u)}},
      {"5", {kVkControl}, {M(kWmKeyDown, '5', 0x00060001u), M(kWmKeyUp, '5', 0xC0060001u)}},
      // Alt makes system messages with the context bit.
      {"f", {kVkMenu}, {M(kWmSysKeyDown, 'F', 0x20210001u), M(kWmSysChar, 'f', 0x20210001u), M(kWmSysKeyUp, 'F', 0xE0210001u)}},
      // Extended keys carry bit 24; they type no character.
      {"delete", {}, {M(kWmKeyDown, 0x2E, 0x01530001u), M(kWmKeyUp, 0x2E, 0xC1530001u)}},
      {"insert", {kVkLShift}, {M(kWmKeyDown, 0x2D, 0x01520001u), M(kWmKeyUp, 0x2D, 0xC1520001u)}},
      {"f10", {}, {M(kWmSysKeyDown, 0x79, 0x00440001u), M(kWmSysKeyUp, 0x79, 0xC0440001u)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputTranslator input;
    Messages out;
    for (uint32_t m : c.modifiers) input.KeyDown(m, &out);
    out.clear();
    input.TypeKey(FindKeyByName(c.name)->virtualKey, &out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(WindowMessages, ModifierKeysReportTheirSharedCode) {
  InputTranslator input;
  Messages out;
  input.KeyDown(kVkRControl, &out);
  input.KeyDown(kVkRControl, &out);  // auto-repeat: previous state set
  input.KeyUp(kVkRControl, &out);
  input.KeyDown(kVkLMenu, &out);
  input.KeyUp(kVkLMenu, &out);
  EXPECT_EQ(out, (Messages{M(kWmKeyDown, kVkControl, 0x011D0001u), M(kWmKeyDown, kVkControl, 0x411D0001u),
                           M(kWmKeyUp, kVkControl, 0xC11D0001u), M(kWmSysKeyDown, kVkMenu, 0x20380001u),
                           M(kWmSysKeyUp, kVkMenu, 0xE0380001u)}));
  EXPECT_FALSE(input.AltDown());
  EXPECT_FALSE(input.ControlDown());
}

// What SDL's text events (UTF-8) become for the window: the system's 8-bit
// characters, as a Windows window receives them.
TEST(WindowMessages, Utf8TextGivesTheSystemsCharacters) {
  struct Case {
    const char* text;
    std::vector<uint32_t> chars;
  };
  const Case cases[] = {
      {"Ann", {'A', 'n', 'n'}},
      {"\xC3\xA9", {0xE9}},                    // e acute
      {"\xC2\xA0\xC3\xBF", {0xA0, 0xFF}},     // the ends of the Latin-1 half
      {"\xE2\x82\xAC\xC5\xB8", {0x80, 0x9F}},  // the euro sign and Y diaeresis sit in 0x80..0x9F
      {"\xC4\x80", {}},                        // A macron has no 8-bit character
      {"\xC2\x85", {}},                        // a control code of that range is typed as none
      {"\xF0\x9F\x98\x80x", {'x'}},           // beyond the first plane
      {"\xC3x\xA9", {'x'}},                    // broken sequences give nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WindowsCharsOfUtf8(c.text), c.chars);
  }
}

}  // namespace
}  // namespace qlhost
