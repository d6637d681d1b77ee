// CMenuSessionState, the process-wide record of the game's parameters, settings and
// menu session, and the session, frame, rectangle and palette functions of the API.
#pragma once

#include <cstdint>

#include "blit/BlitSurface.h"
#include "core/PtrArray.h"
#include "core/TextString.h"
#include "menu/GameBufferCheck.h"

namespace ql {

class CLudoraApplicationInformation;
class CDirtyRectFrame;
class CObject;
class CScreenWindow;
struct CUpdateRectList;

// How the 1024 x 768 layout fits a menu of a given size: scaled by the width
// (up to 4:3) or by the height (wider menus), centred on the other axis.
struct CMenuLayout {
  float scale = 0;
  int32_t width = 0, height = 0;   // the layout's size in menu pixels
  int32_t offsetX = 0, offsetY = 0;  // its top-left inside the menu
};
// For a size that CheckMenuSize accepts.
CMenuLayout ComputeMenuLayout(int32_t menuWidth, int32_t menuHeight);

// Whether the surface can hold a menu of the size: each side of the menu and of
// its layout at most kMaxMenuSide pixels, and the layout's pixels within a
// frame's storage limit at the working depth. When the layout is too large the
// side that sets its scale is the one refused (the width up to 4:3, else the
// height). A side of 0 or less is refused too.
inline constexpr int32_t kMaxMenuSide = 65535;
struct CMenuSizeCheck {
  bool widthFits = false;
  bool heightFits = false;
};
CMenuSizeCheck CheckMenuSize(int32_t menuWidth, int32_t menuHeight);

// An update rectangle in game-buffer pixels; right and bottom exclusive.
struct CUpdateRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// One per process, made on first use (GetMenuSessionState) and destroyed at exit.
class CMenuSessionState {
 public:
  CMenuSessionState() = default;
  CMenuSessionState(const CMenuSessionState&) = delete;
  CMenuSessionState& operator=(const CMenuSessionState&) = delete;
  // Closes the screen (its windows first) and deletes the surface.
  ~CMenuSessionState();

  double LastCounter = 0;  // performance counter of the previous frame delta
  int32_t ApplicationID = -1;
  CTextString ApplicationName;
  float ApplicationPrice = 0;
  int32_t ChannelID = 0;  // the registry's ChannelID, else DefaultChannelID
  int32_t DefaultChannelID = 0;
  bool DebugBuild = true;
  int32_t DebugMode = 0;  // 0 off, non-zero boxes, 2 failed start-up, 3 close consumed, 4 call log
  int32_t LibVersionNumber = 0;
  bool Initialised = false;
  bool StartupSucceeded = false;  // the last QL_Initialize answered 0 and no shut-down followed
  bool InSession = false;            // entered, and completion not yet reported
  bool RectsAskedThisFrame = false;  // the rectangle count was asked since the frame began
  bool MinimalDrawSeen = false;      // a frame was drawn with DrawType 1
  bool RectsUsed = false;            // the rectangle count was ever asked
  bool SessionEverEntered = false;
  bool Initialising = false;  // QL_Initialize is running
  bool Active = false;        // the session runs
  int32_t MenuWidth = 0;
  int32_t MenuHeight = 0;
  float LayoutScale = 0;
  int32_t OffsetY = 0;
  int32_t OffsetX = 0;
  void* FirstFrameBuffer = nullptr;
  int16_t MenuType = 0;  // 0 and 2 purchasing menus, 1 the catalogue menu
  bool ResourcesPending = false;  // the first session sets up the menu collections
  bool MouseTracking = false;
  bool AlwaysConnected = false;
  bool LastWebAccessSuccess = true;
  bool UpdateRequired = false;  // a frame staged a system update
  bool FirstSharedUpdateDone = false;
  CDirtyRectFrame* Surface = nullptr;  // owned: the layout-sized back buffer
  CScreenWindow* Screen = nullptr;     // owned: the root of the session's windows
  CUpdateRectList* UpdateRects = nullptr;  // the last drawn frame's list (not owned)
  CPtrArray SessionObjects;  // CObject pointers that form actions made; deleted when the session ends
  bool SessionObjectsEnded = false;  // the session ended while an action ran: delete them once none runs

  // ---- the frame's own bookkeeping
  bool PaletteSet = false;  // QL_SetPalette was called: 8-bit output can be drawn
  bool PaletteReportMade = false;  // this session reported 8-bit output without a palette
  // The next drawn frame is whole: set on entering and when the buffer's mode or
  // pitch changes (or an 8-bit frame could not be drawn).
  bool WholeFramePending = false;
  int16_t LastBufferMode = -1;
  int32_t LastPitch = 0;
  const void* LastCopiedBuffer = nullptr;  // the buffer the last frame was copied into
  uint32_t SessionFrame = 0;  // frames drawn since the session was entered
  // The one wrapper of the game's buffer, re-pointed every frame (never allocated).
  CBlitSurface GameBuffer;
  CGameBufferCheck BufferCheck;

  // Ends the running session: the form's pages close, its controls forget the
  // run-time actions they were given and the form window closes; then the
  // session's objects are deleted (when an action runs, after it: see
  // ReleaseEndedSessionObjects) and it is no longer active. Surface and screen stay.
  void EndMenuSession();
  // Shut-down: a running session ends as the game's close would end it (its
  // pages close, the closing update runs) and counts as complete; then the
  // screen, the surface, the pointer and the cursor table, which all point at
  // items the shut-down unloads, are let go. A later session builds them anew.
  void ShutDownSession();
  // Seconds since the previous call by the performance counter, within 0..1.
  float GetFrameDeltaSeconds();

  // The catalogue queries (catalog/CatalogQueries.h): the first game record of
  // the ApplicationID (null when none), the featured game of the list "Main",
  // and entry n mod count of its top and other games (0 for an empty list).
  CLudoraApplicationInformation* FindApplicationInformation(uint32_t applicationID) const;
  uint32_t GetFeaturedApplicationID() const;
  uint32_t GetTopApplicationID(uint32_t n) const;
  uint32_t GetOtherApplicationID(uint32_t n) const;

  // The "Game Info" page's pictures, texts and link buttons for the game (empty
  // texts, no pictures and buttons that open nothing for an ID without a
  // record); the page is not switched to. Controls the form lacks are skipped.
  void ShowGameInformation(uint32_t applicationID);
  // The filter selected in the form's "Filter List" and shown by its
  // "Application List" (no rows past the filters of "Main").
  void SelectFilter(uint32_t filterIndex);
  // Deletes the objects of a session that ended while an action ran, once no
  // action runs (the frame calls it after each update).
  void ReleaseEndedSessionObjects();

  // Test hook: every field back to its first value (screen and surface deleted).
  void ResetForTests();

 private:
  void ReleaseSessionObjects();
  void DeleteScreenAndSurface();
};

CMenuSessionState& GetMenuSessionState();

// A position in the game window's client area becomes the pointer position in
// menu coordinates (the client position less the menu's offsets).
void SetMenuMousePosition(int32_t x, int32_t y);

// The frame's cursor tracking, once the session's first window message came:
// over the game window's menu area the drawn pointer follows the cursor; outside
// it, or over another window, the system cursor shows. While no usable game
// window is known (none, or a handle that is no window) the cursor's screen
// position is taken as is and counts as inside.
void TrackMenuCursor();

// The update of 1/30 s that lets closing windows finish after a session ends.
inline constexpr float kClosingUpdateSeconds = 0.033333335f;

// ---------------------------------------------------------------- the session and frame functions
int16_t QL_EnterMenuSession(int16_t menuType, int32_t menuWidthInPixels, int32_t menuHeightInPixels);
bool QL_IsTheMenuSessionComplete();
void QL_DrawNextFrameIntoBuffer(void* destinationBuffer, int32_t bufferPitchInBytes, int16_t bufferMode,
                                int16_t drawType, bool noSharedUpdate, bool lastUpdateFailedFlag);
int32_t QL_GetNumberOfRectsToUpdate();
CUpdateRect QL_GetUpdateRect(int32_t index);
// 256 entries of red, green and blue bytes.
void QL_SetPalette(const uint8_t* paletteData);

}  // namespace ql
