// The pointer, window and keyboard-setting calls on the build's own system:
// handles that are no window are refused without touching the outputs; on
// Linux the desktop of our own keeps the pointer.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Platform.h"

namespace {

void* Handle(uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(PointerTest, HandlesThatAreNoWindowAreRefused) {
  for (void* window : {Handle(0), Handle(0xbad0), Handle(0x12345678)}) {
    int32_t x = 11, y = 22, width = 33, height = 44;
    EXPECT_FALSE(qlp::ClientToScreenPoint(window, &x, &y)) << window;
    EXPECT_FALSE(qlp::ScreenToClientPoint(window, &x, &y)) << window;
    EXPECT_FALSE(qlp::GetClientSize(window, &width, &height)) << window;
    EXPECT_EQ(11, x);
    EXPECT_EQ(22, y);
    EXPECT_EQ(33, width);
    EXPECT_EQ(44, height);
  }
}

TEST(PointerTest, KeyboardSettingsLieInTheirRanges) {
  const int32_t delay = qlp::GetKeyboardDelaySetting(), speed = qlp::GetKeyboardSpeedSetting();
  EXPECT_GE(delay, 0);
  EXPECT_LE(delay, 3);
  EXPECT_GE(speed, 0);
  EXPECT_LE(speed, 31);
}

#ifndef _WIN32
TEST(PointerTest, OwnDesktopKeepsThePointer) {
  ASSERT_TRUE(qlp::SetCursorScreenPosition(40, -3));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(qlp::GetCursorScreenPosition(&x, &y));
  EXPECT_EQ(40, x);
  EXPECT_EQ(-3, y);
  void* arrow = qlp::GetArrowCursorHandle();
  ASSERT_NE(nullptr, arrow);
  void* before = qlp::SetCursorHandle(nullptr);
  EXPECT_EQ(nullptr, qlp::SetCursorHandle(arrow));
  EXPECT_EQ(arrow, qlp::SetCursorHandle(before));
  EXPECT_EQ(nullptr, qlp::GetWindowAtScreenPoint(40, -3));
}
#endif

// A test desktop answers instead of the system, front window first.
TEST(PointerTest, TestDesktopFindsTheFrontWindow) {
  qlp::TestDesktop desktop;
  desktop.AddWindow(Handle(0x1), 0, 0, 100, 100);
  desktop.AddWindow(Handle(0x2), 50, 50, 100, 100);
  qlp::SetTestDesktop(&desktop);
  struct Case {
    int32_t x, y;
    uintptr_t window;
  } cases[] = {{10, 10, 0x1}, {60, 60, 0x1}, {99, 99, 0x1}, {100, 60, 0x2}, {149, 149, 0x2}, {150, 60, 0}, {-1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Handle(c.window), qlp::GetWindowAtScreenPoint(c.x, c.y)) << c.x << "," << c.y;
  int32_t x = 1, y = 2;
  EXPECT_TRUE(qlp::ClientToScreenPoint(Handle(0x2), &x, &y));
  EXPECT_EQ(51, x);
  EXPECT_EQ(52, y);
  qlp::SetTestDesktop(nullptr);
}

}  // namespace
