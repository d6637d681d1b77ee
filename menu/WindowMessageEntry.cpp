// The window-message entry (see the header); called through the export. Without
// a running session every message is left to the game.
#include "menu/WindowMessageEntry.h"

#include "menu/APIGlobals.h"
#include "menu/MenuSessionState.h"

namespace ql {

bool QL_HandleWindowsMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  CMenuSessionState& state = GetMenuSessionState();
  // A message box of the start-up keeps the game's window procedure running.
  if (state.Initialising) return false;
  AssertAPIUsage(state.Initialised, "QL_HandleWindowsMessage: Must call QL_Initialize before calling this function.");
  if (!state.Active) return false;
  // Input messages go to the session's mouse and keyboard state here once
  // sessions become active.
  return false;
}

}  // namespace ql
