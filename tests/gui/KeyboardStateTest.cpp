// The keyboard record: key states, the typed-code ring and its hooks, key-code
// translation, the system repeat timing and the clipboard keys.
#include <string>
#include <vector>

#include "tests/gui/InputTestSupport.h"

namespace qlgui {
namespace {

std::vector<int> Drain(ql::CKeyboardState& keys) {
  std::vector<int> codes;
  for (uint8_t c = keys.PopTypedCode(); c != 0; c = keys.PopTypedCode()) codes.push_back(c);
  return codes;
}

using KeyboardStateTest = InputTest;

TEST_F(KeyboardStateTest, RingKeepsTheNewestNineCodes) {
  struct Case {
    const char* name;
    std::vector<int> pushed;
    std::vector<int> popped;
  } cases[] = {
      {"none", {}, {}},
      {"zero is no code", {0, 65, 0}, {65}},
      {"nine fit", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"the tenth drops the first", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"twelve keep the last nine", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    Keys().ClearTypedCodes();
    for (int code : c.pushed) Keys().PushTypedCode(static_cast<uint8_t>(code));
    EXPECT_EQ(c.popped.size(), Keys().GetTypedCodeCount()) << c.name;
    EXPECT_EQ(c.popped, Drain(Keys())) << c.name;
    EXPECT_EQ(0, Keys().PopTypedCode()) << c.name;
  }
}

TEST_F(KeyboardStateTest, RingWrapsAcrossFrames) {
  // Frames that each take what waits: the ring's indexes go round many times.
  std::vector<int> all;
  for (int frame = 0; frame < 7; ++frame) {
    for (int i = 0; i < 4; ++i) Keys().PushTypedCode(static_cast<uint8_t>(32 + frame * 4 + i));
    for (int code : Drain(Keys())) all.push_back(code);
  }
  ASSERT_EQ(28u, all.size());
  for (int i = 0; i < 28; ++i) EXPECT_EQ(32 + i, all[i]);
}

struct HookLog {
  std::vector<std::string> calls;
};
bool TakeDigits(uintptr_t user, uint8_t code) {
  reinterpret_cast<HookLog*>(user)->calls.push_back("digits " + std::to_string(code));
  return code >= '0' && code <= '9';
}
bool TakeNothing(uintptr_t user, uint8_t code) {
  reinterpret_cast<HookLog*>(user)->calls.push_back("nothing " + std::to_string(code));
  return false;
}

TEST_F(KeyboardStateTest, HooksSeeEachCodeFirstAndMayTakeIt) {
  HookLog log;
  const uintptr_t user = reinterpret_cast<uintptr_t>(&log);
  Keys().AddTypedCodeHook(TakeNothing, user);
  Keys().AddTypedCodeHook(TakeDigits, user);
  for (uint8_t code : {uint8_t('a'), uint8_t('5'), uint8_t(0)}) Keys().PushTypedCode(code);
  EXPECT_EQ((std::vector<std::string>{"nothing 97", "digits 97", "nothing 53", "digits 53"}), log.calls);
  EXPECT_EQ(std::vector<int>{'a'}, Drain(Keys()));

  Keys().RemoveTypedCodeHook(TakeDigits, user);
  Keys().RemoveTypedCodeHook(TakeNothing, user);
  Keys().PushTypedCode('7');
  EXPECT_EQ(std::vector<int>{'7'}, Drain(Keys()));
  EXPECT_EQ(4u, log.calls.size());
}

TEST_F(KeyboardStateTest, KeyStatesAndClearing) {
  EXPECT_TRUE(Keys().IsKeyDown(0));
  for (uint32_t index : {1u, 29u, 285u, 511u}) {
    EXPECT_FALSE(Keys().IsKeyDown(index)) << index;
    Keys().KeyDown(index);
    EXPECT_TRUE(Keys().IsKeyDown(index)) << index;
  }
  // Outside the table: ignored, never down, nothing else touched.
  Keys().KeyDown(512);
  Keys().KeyDown(0xffffffffu);
  EXPECT_FALSE(Keys().IsKeyDown(512));
  EXPECT_TRUE(Keys().IsKeyDown(511));

  Keys().KeyUp(29);
  EXPECT_FALSE(Keys().IsKeyDown(29));
  EXPECT_TRUE(Keys().IsKeyDown(285));

  Keys().PushTypedCode('x');
  Keys().ClearKeys();
  EXPECT_FALSE(Keys().IsKeyDown(285));
  EXPECT_FALSE(Keys().IsKeyDown(511));
  EXPECT_TRUE(Keys().IsKeyDown(0));
  EXPECT_EQ(1u, Keys().GetTypedCodeCount());
  Keys().KeyDown(42);
  Keys().ClearAll();
  EXPECT_FALSE(Keys().IsKeyDown(42));
  EXPECT_EQ(0, Keys().PopTypedCode());
}

TEST_F(KeyboardStateTest, VirtualKeysBecomeKeyCodes) {
  struct Case {
    uint32_t virtualKey;
    uint32_t ctrlIndex;  // 0: no Ctrl held
    int code;
  } cases[] = {
      {0x09, 0, 0},      {0x09, 29, 9},     {0x09, 285, 9},   {0x09, 42, 0},  // Tab: only with Ctrl (Shift is not Ctrl)
      {0x21, 0, 7},      {0x22, 0, 15},     {0x23, 0, 14},    {0x24, 0, 5},    {0x25, 0, 11}, {0x26, 0, 6},
      {0x27, 0, 12},     {0x28, 0, 10},     {0x2d, 0, 16},    {0x2e, 0, 17},   {0x2e, 29, 17},
      {0x30, 0, 0},      {0x30, 29, '0'},   {0x35, 285, '5'}, {0x39, 29, '9'},
      {0x70, 0, 19},     {0x71, 0, 0},      {0x72, 0, 0},     {0x73, 0, 20},   {0x74, 0, 2},  {0x75, 0, 28},
      {0x76, 0, 21},     {0x77, 0, 23},     {0x78, 0, 29},    {0x79, 0, 25},   {0x7a, 0, 26}, {0x7b, 0, 0},
      {0x41, 0, 0},      {0x41, 29, 0},     {0x0d, 0, 0},     {0x1b, 0, 0},    {0x08, 0, 0},  {0x20, 0, 0},
  };
  for (const Case& c : cases) {
    Keys().ClearKeys();
    if (c.ctrlIndex) Keys().KeyDown(c.ctrlIndex);
    EXPECT_EQ(c.code, Keys().TranslateVirtualKey(c.virtualKey)) << std::hex << c.virtualKey << " with " << std::dec
                                                                << c.ctrlIndex;
  }
}

TEST_F(KeyboardStateTest, ClipboardKeysFollowTheModifiers) {
  using Action = ql::ClipboardKeyAction;
  struct Case {
    int code;
    std::vector<uint32_t> held;
    Action action;
  } cases[] = {
      {16, {}, Action::None},          {16, {42}, Action::Paste},       {16, {54}, Action::Paste},
      {16, {29}, Action::Copy},        {16, {285}, Action::Copy},       {16, {29, 42}, Action::Paste},
      {16, {56}, Action::None},        {17, {}, Action::Delete},        {17, {42}, Action::Cut},
      {17, {54}, Action::Cut},         {17, {29}, Action::Delete},      {3, {}, Action::Copy},
      {4, {}, Action::Copy},           {22, {}, Action::Paste},         {24, {}, Action::Cut},
      {'c', {29}, Action::None},       {9, {}, Action::None},
  };
  for (const Case& c : cases) {
    Keys().ClearKeys();
    for (uint32_t index : c.held) Keys().KeyDown(index);
    EXPECT_EQ(c.action, ql::GetClipboardKeyAction(static_cast<uint8_t>(c.code), Keys()))
        << "code " << c.code << " with " << c.held.size() << " keys";
  }
}

TEST_F(KeyboardStateTest, RepeatTimingFromTheKeyboardSettings) {
  struct Case {
    int32_t delay, speed;
    uint32_t delayMs, intervalMs;  // truncated, as the screen takes them
  } cases[] = {
      {0, 31, 250, 33}, {1, 31, 500, 33}, {2, 15, 750, 222}, {3, 0, 1000, 400},
      {-4, 40, 250, 33},  // settings outside their ranges are clamped
      {9, -1, 1000, 400},
  };
  for (const Case& c : cases) {
    desktop_.keyboardDelay = c.delay;
    desktop_.keyboardSpeed = c.speed;
    EXPECT_EQ(c.delayMs, static_cast<uint32_t>(ql::GetSystemRepeatDelay() * 1000)) << c.delay;
    EXPECT_EQ(c.intervalMs, static_cast<uint32_t>(ql::GetSystemRepeatInterval() * 1000)) << c.speed;
  }
}

}  // namespace
}  // namespace qlgui
