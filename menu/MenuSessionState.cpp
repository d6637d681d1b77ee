// The session record and the session, frame, rectangle and palette functions of
// the API (see the header); called through the exports.
//
// The menu itself (screen surface, window tree, root form) is not part of the
// library yet: a session is entered and reported at once as complete, frames
// draw nothing and no rectangle is ever reported, as the API answers without a
// running session.
#include "menu/MenuSessionState.h"

#include "blit/Color.h"
#include "catalog/CatalogQueries.h"
#include "core/ModuleGlobals.h"
#include "gui/input/MouseState.h"
#include "gui/skins/SkinThemeList.h"
#include "image/FrameLibrary.h"
#include "image/ImageLoadFilter.h"
#include "image/SequenceLibrary.h"
#include "menu/APIGlobals.h"
#include "platform/Platform.h"
#include "text/FontLibrary.h"

namespace ql {
namespace {

constexpr int kPaletteEntries = 256;

// Rectangles of the last drawn frame; none until sessions draw frames.
int32_t CurrentUpdateRectCount(const CMenuSessionState&) { return 0; }

void AssertInitialised(const CMenuSessionState& state, const char* text) { AssertAPIUsage(state.Initialised, text); }

}  // namespace

CMenuSessionState& GetMenuSessionState() {
  static CMenuSessionState state;
  return state;
}

void CMenuSessionState::EndMenuSession() { Active = false; }

CLudoraApplicationInformation* CMenuSessionState::FindApplicationInformation(uint32_t applicationID) const {
  return ql::FindApplicationInformation(applicationID);
}

uint32_t CMenuSessionState::GetFeaturedApplicationID() const { return ql::GetFeaturedApplicationID(); }

uint32_t CMenuSessionState::GetTopApplicationID(uint32_t n) const { return ql::GetTopApplicationID(n); }

uint32_t CMenuSessionState::GetOtherApplicationID(uint32_t n) const { return ql::GetOtherApplicationID(n); }

void SetMenuMousePosition(int32_t x, int32_t y) {
  const CMenuSessionState& state = GetMenuSessionState();
  CMouseState& mouse = GetMouseState();
  mouse.SetMenuOrigin(state.OffsetX, state.OffsetY);
  mouse.SetClientPosition(x, y);
}

void TrackMenuCursor() {
  const CMenuSessionState& state = GetMenuSessionState();
  if (!state.MouseTracking) return;
  int32_t x = 0, y = 0;
  if (!qlp::GetCursorScreenPosition(&x, &y)) return;
  void* window = GetModuleGlobals().m_GameWindow;
  int32_t width = 0, height = 0;
  bool inside = true;
  if (window && qlp::GetClientSize(window, &width, &height)) {
    inside = qlp::GetWindowAtScreenPoint(x, y) == window && qlp::ScreenToClientPoint(window, &x, &y) &&
             state.OffsetX <= x && x < width - state.OffsetX && state.OffsetY <= y && y < height - state.OffsetY;
  }
  CMouseState& mouse = GetMouseState();
  if (inside) {
    SetMenuMousePosition(x, y);
    mouse.DisableSystemCursor();
    mouse.SetPointerActive(true);
  } else {
    mouse.EnableSystemCursor();
    mouse.SetPointerActive(false);
  }
}

int16_t QL_EnterMenuSession(int16_t menuType, int32_t menuWidthInPixels, int32_t menuHeightInPixels) {
  CMenuSessionState& state = GetMenuSessionState();
  GetAPIGlobals().LastErrorText = nullptr;
  AssertAPIUsage(menuType >= 0 && menuType <= 2, "QL_EnterMenuSession: Invalid 'MenuType' parameter.");
  AssertAPIUsage(menuWidthInPixels > 0, "QL_EnterMenuSession: Invalid 'MenuWidthInPixels' parameter.");
  AssertAPIUsage(menuHeightInPixels > 0, "QL_EnterMenuSession: Invalid 'MenuHeightInPixels' parameter.");
  AssertInitialised(state, "QL_EnterMenuSession: Must call QL_Initialize before calling this function.");
  state.InSession = true;
  state.SessionEverEntered = true;
  state.MenuType = menuType;
  state.FirstFrameBuffer = nullptr;
  state.MouseTracking = false;
  if (state.ResourcesPending) {
    // The first session points the menu collections at "Resources" (scanned at
    // their first use): frames, fonts (after the TrueType files are listed)
    // and sequences, whose names must not repeat.
    state.ResourcesPending = false;
    g_FrameLibrary.SetSource("Frames", "Resources", 0);
    SetUpFontResources();
    g_SequenceLibrary.SetSource("Sequences", "Resources", 0);
    g_SequenceLibrary.CheckForDuplicateNames();
    g_FrameLibrary.SetLoadFilters(GetDefaultFrameLoadFilters());
    GetSkinThemeList().SetSource("Skin Themes", "Resources", 0);
  }
  // The menu surface, screen window and root form are made here once the
  // window toolkit and forms exist; until then the session never becomes active.
  return kErrorCodeNone;
}

bool QL_IsTheMenuSessionComplete() {
  CMenuSessionState& state = GetMenuSessionState();
  AssertInitialised(state, "QL_IsTheMenuSessionComplete: Must call QL_Initialize before calling this function.");
  if (state.Active) return false;
  CMouseState& mouse = GetMouseState();
  mouse.EnableSystemCursor();
  mouse.SetPointerActive(false);
  state.InSession = false;
  return true;
}

void QL_DrawNextFrameIntoBuffer(void* destinationBuffer, int32_t bufferPitchInBytes, int16_t bufferMode,
                                int16_t drawType, bool noSharedUpdate, bool lastUpdateFailedFlag) {
  CMenuSessionState& state = GetMenuSessionState();
  AssertAPIUsage(destinationBuffer != nullptr, "QL_DrawNextFrameIntoBuffer: Invalid 'pDestinationBuffer' parameter.");
  AssertAPIUsage(bufferMode >= 0 && bufferMode <= 4, "QL_DrawNextFrameIntoBuffer: Invalid 'BufferMode' parameter.");
  AssertAPIUsage(drawType == 0 || drawType == 1, "QL_DrawNextFrameIntoBuffer: Invalid 'DrawType' parameter.");
  AssertInitialised(state, "QL_DrawNextFrameIntoBuffer: Must call QL_Initialize before calling this function.");
  AssertAPIUsage(state.InSession,
                 "QL_DrawNextFrameIntoBuffer: Must call QL_EnterMenuSession before calling this function.");
  state.RectsAskedThisFrame = false;
  if (drawType == 1) state.MinimalDrawSeen = true;
  if (!state.Active) return;
  // The frame itself (input, update, drawing, rectangles, conversion) runs here
  // once sessions become active.
}

int32_t QL_GetNumberOfRectsToUpdate() {
  CMenuSessionState& state = GetMenuSessionState();
  AssertInitialised(state, "QL_GetNumberOfRectsToUpdate: Must call QL_Initialize before calling this function.");
  state.RectsAskedThisFrame = true;
  state.RectsUsed = true;
  return state.Active ? CurrentUpdateRectCount(state) : 0;
}

CUpdateRect QL_GetUpdateRect(int32_t index) {
  CMenuSessionState& state = GetMenuSessionState();
  const uint32_t count = static_cast<uint32_t>(CurrentUpdateRectCount(state));
  AssertAPIUsage(static_cast<uint32_t>(index) < count, "QL_GetUpdateRect: Invalid 'Index' parameter.");
  AssertInitialised(state, "QL_GetUpdateRect: Must call QL_Initialize before calling this function.");
  AssertAPIUsage(state.RectsAskedThisFrame,
                 "QL_GetUpdateRect: Must call QL_GetNumberOfRectsToUpdate before calling this function.");
  return CUpdateRect{0, 0, 1, 1};
}

void QL_SetPalette(const uint8_t* paletteData) {
  // The game's pointer must hold all 768 bytes; anything else counts as no palette.
  const bool readable = paletteData && !qlp::IsBadReadPointer(paletteData, 3 * kPaletteEntries);
  AssertAPIUsage(readable, "QL_SetPalette: Invalid 'pPaletteData' parameter.");
  AssertInitialised(GetMenuSessionState(), "QL_SetPalette: Must call QL_Initialize before calling this function.");
  if (!readable) return;
  CColorTable palette;
  palette.SetType(ColorTablePalette);
  for (int i = 0; i < kPaletteEntries; ++i)
    palette.SetPaletteEntry(i, paletteData[3 * i], paletteData[3 * i + 1], paletteData[3 * i + 2]);
  BuildInverse565Table(g_GamePaletteInverse, palette);
}

}  // namespace ql
