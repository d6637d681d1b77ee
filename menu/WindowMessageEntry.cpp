// The window-message entry (see the header); called through the export. Without
// a running session every message is left to the game. Messages only write the
// input records; the next frame reads them.
#include "menu/WindowMessageEntry.h"

#include "core/ModuleGlobals.h"
#include "gui/ScreenWindow.h"
#include "gui/input/KeyboardState.h"
#include "gui/input/MouseState.h"
#include "menu/APIGlobals.h"
#include "menu/MenuSessionState.h"
#include "menu/WindowMessageIds.h"
#include "platform/Platform.h"

namespace ql {
namespace {

constexpr int32_t kDebugModeCloseConsumed = 3;

// The first message of a session starts the cursor tracking from where the
// cursor is. A window the position cannot be mapped into (null, or no window)
// leaves the screen position as it is.
void StartMouseTracking(CMenuSessionState& state, void* window) {
  state.MouseTracking = true;
  int32_t x = 0, y = 0;
  if (!qlp::GetCursorScreenPosition(&x, &y)) return;
  qlp::ScreenToClientPoint(window, &x, &y);
  SetMenuMousePosition(x, y);
}

bool HandleMouseButton(CMouseState& mouse, uint32_t message) {
  switch (message) {
    case kWmLButtonDown: mouse.PressButtons(kMouseButtonLeft); return true;
    case kWmLButtonUp: mouse.ReleaseButtons(kMouseButtonLeft); return true;
    case kWmLButtonDblClk: mouse.DoubleClickButtons(kMouseButtonLeft); return true;
    case kWmRButtonDown: mouse.PressButtons(kMouseButtonRight); return true;
    case kWmRButtonUp: mouse.ReleaseButtons(kMouseButtonRight); return true;
    case kWmRButtonDblClk: mouse.DoubleClickButtons(kMouseButtonRight); return true;
    case kWmMButtonDown: mouse.PressButtons(kMouseButtonMiddle); return true;
    case kWmMButtonUp: mouse.ReleaseButtons(kMouseButtonMiddle); return true;
    case kWmMButtonDblClk: mouse.DoubleClickButtons(kMouseButtonMiddle); return true;
    default: return false;
  }
}

}  // namespace

bool QL_HandleWindowsMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  CMenuSessionState& state = GetMenuSessionState();
  // A message box of the start-up keeps the game's window procedure running.
  if (state.Initialising) return false;
  AssertAPIUsage(state.Initialised, "QL_HandleWindowsMessage: Must call QL_Initialize before calling this function.");
  if (!state.Active) return false;
  if (!state.MouseTracking) StartMouseTracking(state, window);
  // The window of the latest message; null or a stale handle counts as no
  // game window wherever it is used.
  GetModuleGlobals().m_GameWindow = window;

  CMouseState& mouse = GetMouseState();
  CKeyboardState& keys = GetKeyboardStateInstance();
  switch (message) {
    case kWmClose: {
      // The pages' Exit actions and the closing windows (a download's
      // temporary file among them) work in the library's folder.
      CLibraryFolderScope folder;
      state.EndMenuSession();
      // The screen's closing windows finish.
      if (state.Screen) state.Screen->Update(kClosingUpdateSeconds);
      return state.DebugMode == kDebugModeCloseConsumed;
    }
    case kWmSetCursor:
      if ((static_cast<uintptr_t>(lParam) & 0xffff) != kHitTestClient) return false;
      mouse.ApplySystemCursor();
      return true;
    case kWmContextMenu:
      keys.PushTypedCode(kKeyContextMenu);
      return true;
    case kWmKeyDown:
    case kWmSysKeyDown:
      keys.PushTypedCode(keys.TranslateVirtualKey(static_cast<uint32_t>(wParam)));
      keys.KeyDown(KeyIndexFromLParam(lParam));
      return true;
    case kWmKeyUp:
    case kWmSysKeyUp:
      keys.KeyUp(KeyIndexFromLParam(lParam));
      return true;
    case kWmChar:
    case kWmSysChar:
      keys.PushTypedCode(static_cast<uint8_t>(wParam & 0xff));
      return true;
    case kWmMouseMove:
      SetMenuMousePosition(MouseXFromLParam(lParam), MouseYFromLParam(lParam));
      return true;
    default:
      return HandleMouseButton(mouse, message);
  }
}

}  // namespace ql
