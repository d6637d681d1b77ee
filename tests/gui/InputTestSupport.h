// The gui tests' fixture: a desktop of the test's own, cleared input records,
// no game window and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include "core/ModuleGlobals.h"
#include "gui/input/CursorTable.h"
#include "gui/input/KeyboardState.h"
#include "gui/input/MouseState.h"
#include "platform/Platform.h"

namespace qlgui {

// Made-up handles: only compared, never followed.
inline void* Handle(uintptr_t value) { return reinterpret_cast<void*>(value); }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.arrowCursor = Handle(0xa770);
    qlp::SetTestDesktop(&desktop_);
    qlp::SetTestClock(0);
    ql::GetMouseState().Clear();
    ql::ForgetRememberedCursorForTests();
    ql::GetKeyboardStateInstance().ClearAll();
    ql::ClearCursorTable();
    ql::GetModuleGlobals().m_GameWindow = nullptr;
  }
  void TearDown() override {
    ql::GetMouseState().Clear();
    ql::GetKeyboardStateInstance().ClearAll();
    ql::ClearCursorTable();
    ql::GetModuleGlobals().m_GameWindow = nullptr;
    qlp::ClearTestClock();
    qlp::SetTestDesktop(nullptr);
  }

  ql::CMouseState& Mouse() { return ql::GetMouseState(); }
  ql::CKeyboardState& Keys() { return ql::GetKeyboardStateInstance(); }
  qlp::TestDesktop desktop_;
};

}  // namespace qlgui
