// The session record and the session, frame, rectangle and palette functions of
// the API (see the header); called through the exports.
//
// A session draws its window tree into a layout-sized surface that keeps its
// picture from frame to frame and records what changed in 32 x 32 cells. Each
// frame the screen draws again only what its windows, the tooltip and the
// pointer damaged (restoring the background just there); the cells whose
// pixels then differ from what the game was last given are converted into the
// game's buffer and reported as update rectangles, with the previous frame's
// (a game that flips two buffers gets every change). A whole frame (draw type
// 0, the first one, a new buffer mode or pitch) still copies and reports all.
// What the menu shows beyond the background and the pointer (the root form and
// its pages) joins with the forms. An idle frame allocates nothing; the
// catalogue menu's shared-folder pass looks at a few files at most once every
// two seconds and reads or copies only when they changed.
#include "menu/MenuSessionState.h"

#include <cstring>
#include <new>

#include "blit/Color.h"
#include "blit/NormalBlitType.h"
#include "blit/OutputBlitTypes.h"
#include "catalog/CatalogQueries.h"
#include "core/ModuleGlobals.h"
#include "core/PlatformHelpers.h"
#include "gui/ScreenWindow.h"
#include "gui/input/CursorTable.h"
#include "gui/input/MouseState.h"
#include "gui/skins/SkinThemeList.h"
#include "image/DirtyRectFrame.h"
#include "image/FrameLibrary.h"
#include "image/ImageLoadFilter.h"
#include "image/ScaledFrameCache.h"
#include "image/SequenceLibrary.h"
#include "menu/APIGlobals.h"
#include "menu/FullRedrawCheck.h"
#include "menu/InternetConnection.h"
#include "menu/MenuRootForm.h"
#include "menu/SharedFolderPass.h"
#include "menu/Startup.h"
#include "platform/Platform.h"
#include "text/FontLibrary.h"

namespace ql {
namespace {

constexpr int kPaletteEntries = 256;
constexpr int32_t kLayoutWidth = 1024, kLayoutHeight = 768;
constexpr float kAspectThreshold = 1.3333334f;
constexpr float kWidthScale = 0.0009765625f, kHeightScale = 0.0013020834f;
constexpr const char* kMainFontName = "Ludora Main 1024";
constexpr const char* kPointerSequenceName = "MousePointer";

void AssertInitialised(const CMenuSessionState& state, const char* text) { AssertAPIUsage(state.Initialised, text); }

int32_t CurrentUpdateRectCount(const CMenuSessionState& state) {
  return state.Active && state.UpdateRects ? int32_t(state.UpdateRects->count) : 0;
}

// Bits per pixel of a buffer mode; 0 for a mode outside 0..4.
int32_t BufferModeBits(int16_t mode) {
  static constexpr int32_t kBits[5] = {8, 16, 16, 24, 32};
  return mode >= 0 && mode <= 4 ? kBits[mode] : 0;
}

CBlitType& BufferModeBlitType(int16_t mode) {
  if (mode == 1) return g_Convert565To555BlitType;
  return g_NormalBlitType;
}

// The first session after start-up points the menu collections at their
// folders below "Resources" (each is scanned at its first use).
void SetUpMenuCollections() {
  g_FrameLibrary.SetSource("Frames", "Resources", 0);
  SetUpFontResources();
  g_SequenceLibrary.SetSource("Sequences", "Resources", 0);
  g_SequenceLibrary.CheckForDuplicateNames();
  g_FrameLibrary.SetLoadFilters(GetDefaultFrameLoadFilters());
  GetSkinThemeList().SetSource("Skin Themes", "Resources", 0);
  // Items the menu cannot run without: found and loaded, or the process ends
  // naming the item and its file.
  SetDefaultWindowFont(g_FontLibrary.GetRequiredItem(kMainFontName));
  // The list icons and the window textures and title tiles.
  SetWindowFrameLibraries(&g_FrameLibrary, &g_FrameLibrary);
}

// The background of the menu type at the surface's size.
CFrameInterface* SessionBackground(const CMenuSessionState& state) {
  const char* name = state.MenuType == 1 ? "Referral_Background" : "Purchase_Background";
  CFrame* frame = g_FrameLibrary.GetRequiredItem(name);
  const int32_t width = state.Surface->Width(), height = state.Surface->Height();
  if (frame->Width() == width && frame->Height() == height) return frame;
  CFrame* scaled = GetScaledFrame(frame, width, height);
  return scaled ? static_cast<CFrameInterface*>(scaled) : frame;
}

// DrawType 0: every row of the menu area zeroed (the row's pixels, not the
// padding after them, which the game may not own on its last row).
void ZeroBufferRows(const CBlitSurface& buffer) {
  const size_t rowBytes = size_t(buffer.width) * size_t(buffer.BytesPerPixel());
  if (!rowBytes) return;
  for (int32_t y = 0; y < buffer.height; ++y) std::memset(buffer.PixelAt(0, y), 0, rowBytes);
}

}  // namespace

CMenuSizeCheck CheckMenuSize(int32_t menuWidth, int32_t menuHeight) {
  CMenuSizeCheck check;
  check.widthFits = menuWidth > 0 && menuWidth <= kMaxMenuSide;
  check.heightFits = menuHeight > 0 && menuHeight <= kMaxMenuSide;
  if (!check.widthFits || !check.heightFits) return check;
  // The layout's size as ComputeMenuLayout makes it, before any conversion to int.
  const bool wide = !(float(menuWidth) / float(menuHeight) < kAspectThreshold);
  const float scale = wide ? float(menuHeight) * kHeightScale : float(menuWidth) * kWidthScale;
  const double width = double(float(kLayoutWidth) * scale), height = double(float(kLayoutHeight) * scale);
  const int32_t depth = GetFrameBitDepth() > 8 ? GetFrameBitDepth() : 8;
  const bool fits = width <= double(kMaxMenuSide) && height <= double(kMaxMenuSide) &&
                    width * height * double(depth / 8) <= double(kMaxFramePixelBytes);
  if (!fits) (wide ? check.heightFits : check.widthFits) = false;
  return check;
}

CMenuLayout ComputeMenuLayout(int32_t menuWidth, int32_t menuHeight) {
  CMenuLayout layout;
  const bool wide = !(float(menuWidth) / float(menuHeight) < kAspectThreshold);
  layout.scale = wide ? float(menuHeight) * kHeightScale : float(menuWidth) * kWidthScale;
  layout.width = int32_t(float(kLayoutWidth) * layout.scale);
  layout.height = int32_t(float(kLayoutHeight) * layout.scale);
  if (wide) layout.offsetX = (menuWidth - layout.width) / 2;
  else layout.offsetY = (menuHeight - layout.height) / 2;
  return layout;
}

CMenuSessionState& GetMenuSessionState() {
  static CMenuSessionState state;
  return state;
}

CMenuSessionState::~CMenuSessionState() {
  ReleaseSessionObjects();
  DeleteScreenAndSurface();
}

void CMenuSessionState::ReleaseSessionObjects() {
  for (uint32_t i = 0; i < SessionObjects.GetCount(); ++i) delete static_cast<CObject*>(SessionObjects.GetAt(i));
  SessionObjects.RemoveAll();
}

void CMenuSessionState::DeleteScreenAndSurface() {
  delete Screen;
  Screen = nullptr;
  delete Surface;
  Surface = nullptr;
  UpdateRects = nullptr;
}

void CMenuSessionState::ResetForTests() {
  this->~CMenuSessionState();
  new (this) CMenuSessionState();
}

void CMenuSessionState::ShutDownSession() {
  if (Active) {
    EndMenuSession();
    if (Screen) Screen->Update(kClosingUpdateSeconds);
  }
  if (InSession) {
    CMouseState& mouse = GetMouseState();
    mouse.EnableSystemCursor();
    mouse.SetPointerActive(false);
  }
  InSession = false;
  DeleteScreenAndSurface();
  MenuWidth = MenuHeight = 0;
  GetMouseState().SetPointerSequence(nullptr, 0, true, false);
  ClearCursorTable();
  SetDefaultWindowFont(nullptr);
  SetWindowFrameLibraries(nullptr, nullptr);  // the frames go with the collections
}

void CMenuSessionState::EndMenuSession() {
  // Nothing of the session may run or hold one of its objects once they are
  // deleted: the pages close first (their windows take no more input), the
  // controls drop the actions they were given, and an action that is running
  // (perhaps one of the objects) finishes before they go.
  if (CFormWindow* form = GetCurrentFormWindow()) {
    form->ClosePages();
    form->ForgetRunTimeActions();
    form->CloseLater();
  }
  Active = false;
  SessionObjectsEnded = true;
  ReleaseEndedSessionObjects();
}

void CMenuSessionState::ReleaseEndedSessionObjects() {
  if (!SessionObjectsEnded || CFormActionRun::GetDepth()) return;
  SessionObjectsEnded = false;
  ReleaseSessionObjects();
}

float CMenuSessionState::GetFrameDeltaSeconds() {
  const double now = double(qlp::PerformanceCounter());
  const double frequency = double(qlp::PerformanceFrequency());
  const double delta = (now - LastCounter) / (frequency > 0 ? frequency : 1.0);
  LastCounter = now;
  if (delta < 0) return 0.0f;
  if (delta > 1) return 1.0f;
  return float(delta);
}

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
  // Sizes the surface cannot hold are refused as sizes are.
  const CMenuSizeCheck size = CheckMenuSize(menuWidthInPixels, menuHeightInPixels);
  AssertAPIUsage(menuType >= 0 && menuType <= 2, "QL_EnterMenuSession: Invalid 'MenuType' parameter.");
  AssertAPIUsage(size.widthFits, "QL_EnterMenuSession: Invalid 'MenuWidthInPixels' parameter.");
  AssertAPIUsage(size.heightFits, "QL_EnterMenuSession: Invalid 'MenuHeightInPixels' parameter.");
  AssertInitialised(state, "QL_EnterMenuSession: Must call QL_Initialize before calling this function.");
  // Without a start-up that succeeded (none, a failed one the game was told
  // about, or a shut-down) nothing has its data: no session is entered, nothing
  // is drawn, and the start-up's error text stays for the game to read.
  if (!state.Initialised || !state.StartupSucceeded) return kErrorCodeProblemInitializingDll;
  GetAPIGlobals().LastErrorText = nullptr;
  state.InSession = true;
  state.SessionEverEntered = true;
  state.ReleaseEndedSessionObjects();
  NotifySharedFolderPassOfSession();
  if (state.ResourcesPending) {
    state.ResourcesPending = false;
    SetUpMenuCollections();
  }
  state.MenuType = menuType;
  state.FirstFrameBuffer = nullptr;
  state.LastCopiedBuffer = nullptr;
  state.SessionFrame = 0;
  state.MouseTracking = false;
  state.WholeFramePending = true;
  state.PaletteReportMade = false;
  state.BufferCheck.Forget();
  // A size the surface cannot hold makes no new surface (the usage report
  // above said so): the session runs on the previous one, or stays unbuilt
  // without one.
  const bool drawable = size.widthFits && size.heightFits;
  const bool sameSize =
      state.Surface && state.MenuWidth == menuWidthInPixels && state.MenuHeight == menuHeightInPixels;
  if (drawable && !sameSize) {
    state.MenuWidth = menuWidthInPixels;
    state.MenuHeight = menuHeightInPixels;
    const CMenuLayout layout = ComputeMenuLayout(menuWidthInPixels, menuHeightInPixels);
    state.LayoutScale = layout.scale;
    state.OffsetX = layout.offsetX;
    state.OffsetY = layout.offsetY;
    // The screen goes first: its windows may still draw into the surface.
    delete state.Screen;
    state.Screen = nullptr;
    delete state.Surface;
    state.UpdateRects = nullptr;
    state.Surface = new CDirtyRectFrame();
    state.Surface->SetHistoryCount(1);
    state.Surface->SetKeepsCopiedPicture(true);
    state.Surface->Resize(layout.width, layout.height, GetFrameBitDepth());
    state.Screen = new CScreenWindow(state.Surface, GetDefaultWindowFont());
    CSequence* pointer = g_SequenceLibrary.GetRequiredItem(kPointerSequenceName);
    GetMouseState().SetPointerSequence(pointer, int32_t(pointer->GetFrameCount()), true, false);
  }
  CMouseState& mouse = GetMouseState();
  mouse.DisableSystemCursor();
  mouse.SetPointerActive(true);
  if (state.Screen) {
    CJThemedWindow themeSource("Plain");
    auto* root = new CMenuRootForm(&themeSource, menuType, state.LayoutScale);
    state.Screen->AddChild(root, PlaceContentCorner, nullptr, 0, 0, 0);
  }
  state.Active = state.Screen != nullptr;
  return kErrorCodeNone;
}

bool QL_IsTheMenuSessionComplete() {
  CMenuSessionState& state = GetMenuSessionState();
  AssertInitialised(state, "QL_IsTheMenuSessionComplete: Must call QL_Initialize before calling this function.");
  if (state.Active) return false;
  CMouseState& mouse = GetMouseState();
  mouse.EnableSystemCursor();
  mouse.SetPointerActive(false);
  if (state.InSession) CFullRedrawCheck::Get().EndSession();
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

  qlp::AdvanceFrameClock();
  TrackMenuCursor();
  bool whole = drawType == 0;
  if (!state.FirstFrameBuffer) {
    state.FirstFrameBuffer = destinationBuffer;
    whole = true;
    state.Surface->SetBackground(SessionBackground(state));
    state.Surface->Clear();
    state.Screen->InvalidateAll();
  }
  state.UpdateRequired = false;
  if (lastUpdateFailedFlag)
    if (CFormWindow* form = GetCurrentFormWindow()) form->SwitchPage("LastUpdateFailed");

  const float seconds = state.GetFrameDeltaSeconds();
  GetMouseState().AnimatePointer(seconds);
  state.Screen->Update(seconds);
  state.ReleaseEndedSessionObjects();
  // The catalogue menu keeps the shared product folder in step, one pass a
  // frame (it works only when its files changed); none runs while a web
  // transfer is writing files.
  bool firstSharedAttempt = false;
  if (!state.UpdateRequired && state.MenuType == 1 && !noSharedUpdate && !IsWebTransferActive()) {
    if (RunSharedFolderPass()) state.UpdateRequired = true;
    if (!state.FirstSharedUpdateDone) {
      RegWriteDword(GetApplicationRegistryKeyPath(state.ApplicationID).GetText(), "DoneFirstSharedUpdateAttempt", 1);
      state.FirstSharedUpdateDone = true;
      firstSharedAttempt = true;
    }
  }
  if (state.UpdateRequired) {
    if (CFormWindow* form = GetCurrentFormWindow())
      form->SwitchPage(firstSharedAttempt ? "PerformingLudoraUpdateFullScreen" : "PerformingLudoraUpdate");
    state.Screen->Update(kClosingUpdateSeconds);
  }

  // 8-bit output needs the game's palette: without it nothing is drawn, and the
  // first frame after the palette arrives is whole. The report comes once a
  // session (in debug mode it is a box, which must not stop every frame).
  const bool paletteMissing = bufferMode == 0 && !state.PaletteSet;
  if (paletteMissing && !state.PaletteReportMade) {
    state.PaletteReportMade = true;
    AssertAPIUsage(false, "QL_DrawNextFrameIntoBuffer: Must call QL_SetPalette before drawing into an 8-bit buffer.");
  }
  const bool bufferUsable = state.BufferCheck.IsUsable(destinationBuffer, bufferPitchInBytes,
                                                       BufferModeBits(bufferMode) / 8, state.MenuWidth,
                                                       state.MenuHeight);
  if (bufferUsable && !paletteMissing) {
    if (bufferMode != state.LastBufferMode || bufferPitchInBytes != state.LastPitch) state.WholeFramePending = true;
    state.LastBufferMode = bufferMode;
    state.LastPitch = bufferPitchInBytes;
    if (state.WholeFramePending) whole = true;
    state.WholeFramePending = false;

    // Byte pitches throughout: rows start where the game says, whatever the
    // pitch's remainder by the pixel size, and a negative pitch walks upwards.
    state.GameBuffer = MakeBlitSurface(destinationBuffer, state.MenuWidth, state.MenuHeight, bufferPitchInBytes,
                                       BufferModeBits(bufferMode));
    // A scroll's moved pixels are moved in a buffer that holds the last copy
    // (the same one again; conversions to 16, 24 and 32 bits do not depend on
    // the place) rather than converted again.
    const bool holdsLastCopy = !whole && destinationBuffer == state.LastCopiedBuffer && bufferMode >= 1;
    state.Surface->MirrorMovesInto(holdsLastCopy ? &state.GameBuffer : nullptr, state.OffsetX, state.OffsetY);
    // Only what changed is drawn; the check (a test setting) draws it whole too.
    state.Screen->RenderFrame();
    state.Surface->StopMirroringMoves();
    CFullRedrawCheck::Get().CheckFrame(*state.Screen, *state.Surface, state.SessionFrame);
    // Only cells whose pixels differ from the game's last copy are reported.
    state.Surface->DropUnchangedCells();
    if (whole) {
      ZeroBufferRows(state.GameBuffer);
      state.Surface->MarkAllDirty();
    }
    state.UpdateRects = state.Surface->BuildUpdateRects(state.GameBuffer, state.OffsetX, state.OffsetY);
    if (whole) {
      state.UpdateRects->count = 0;
      state.UpdateRects->Append(CRect{0, 0, state.MenuWidth, state.MenuHeight});
    }
    state.Surface->CopyDirtyTo(state.GameBuffer, state.OffsetX, state.OffsetY, BufferModeBlitType(bufferMode));
    state.LastCopiedBuffer = destinationBuffer;
    state.GameBuffer.pixels = nullptr;
    ++state.SessionFrame;
  } else if (paletteMissing) {
    state.LastCopiedBuffer = nullptr;
    state.WholeFramePending = true;
    state.UpdateRects = &GetUpdateRectList();
    state.UpdateRects->count = 0;
  }

  if (state.UpdateRequired) {
    state.EndMenuSession();
    state.Screen->Update(kClosingUpdateSeconds);
  }
  state.ReleaseEndedSessionObjects();
}

int32_t QL_GetNumberOfRectsToUpdate() {
  CMenuSessionState& state = GetMenuSessionState();
  AssertInitialised(state, "QL_GetNumberOfRectsToUpdate: Must call QL_Initialize before calling this function.");
  state.RectsAskedThisFrame = true;
  state.RectsUsed = true;
  return CurrentUpdateRectCount(state);
}

CUpdateRect QL_GetUpdateRect(int32_t index) {
  CMenuSessionState& state = GetMenuSessionState();
  const uint32_t count = static_cast<uint32_t>(CurrentUpdateRectCount(state));
  const bool inList = static_cast<uint32_t>(index) < count;
  AssertAPIUsage(inList, "QL_GetUpdateRect: Invalid 'Index' parameter.");
  AssertInitialised(state, "QL_GetUpdateRect: Must call QL_Initialize before calling this function.");
  AssertAPIUsage(state.RectsAskedThisFrame,
                 "QL_GetUpdateRect: Must call QL_GetNumberOfRectsToUpdate before calling this function.");
  // Outside the list (or without a running session) the answer is the one
  // pixel at the corner, never a read past the list.
  if (!inList) return CUpdateRect{0, 0, 1, 1};
  const CRect& r = state.UpdateRects->storage[index];
  return CUpdateRect{r.left, r.top, r.right, r.bottom};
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
  GetMenuSessionState().PaletteSet = true;
}

}  // namespace ql
