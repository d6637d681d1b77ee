// CScreenWindow, the root of a menu session's window tree: it covers the menu
// surface, turns each frame's input into calls on the tree, falls back to
// shortcut letters, a broadcast and the clipboard keys for codes nobody took,
// draws the tree through its clipping proxy and the one tooltip box on top.
//
// Per frame the session driver calls, in this order:
//   Update(seconds)   input dispatch, then every window's Update (closings)
//   RenderFrame()     what changed: for each damaged rectangle the background,
//                     the tree, the tooltip and the pointer, clipped to it
// Render() and DrawPointer() draw the tree and the pointer whole (targets that
// keep no picture, and the full-redraw check). The screen owns the damage:
// windows report their changes (CJWindow::Invalidate, the rule in JWindow.h),
// the screen adds the pointer's and the tooltip's, and a frame in which
// nothing changed draws nothing. An idle frame allocates nothing, and neither
// does a frame that only redraws a hovered window.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/DamageRegion.h"
#include "gui/JWindow.h"
#include "gui/StatePictures.h"
#include "gui/input/FrameInputDispatcher.h"
#include "image/ProxyFrame.h"

namespace ql {

class CFont;
class CSequence;

// Overrides of what the screen asks of pointer sequences (tests set them);
// unset entries use the sequence itself: its frame count, its bounds' height,
// and the mouse state's DrawPointer.
struct CPointerHooks {
  int32_t (*frameCount)(CSequence* sequence) = nullptr;
  // The height of the sequence's bounds (the tooltip opens below the pointer).
  int32_t (*boundsHeight)(CSequence* sequence) = nullptr;
  // Draws the mouse state's pointer into the surface.
  void (*drawPointer)(CFrameInterface* surface) = nullptr;
  // Where that pointer draws and what it shows (any value that changes with
  // its picture); false when it draws nothing. Without it a drawPointer hook
  // makes every frame whole.
  bool (*pointerRect)(CRect* rect, const void** look) = nullptr;
};
void SetPointerHooks(const CPointerHooks& hooks);
const CPointerHooks& GetPointerHooks();

class CScreenWindow : public CJWindow, private CFrameInputTarget {
 public:
  // target: the menu surface (not owned). A font becomes the default font of
  // the windows built afterwards.
  CScreenWindow(CFrameInterface* target, CFont* font);
  ~CScreenWindow() override;

  // ------------------------------------------------------------ the frame
  void Update(float seconds) override;
  // When shown: the tree and the tooltip into the surface, whole.
  virtual void Render();
  void DrawPointer();
  // The frame into a surface that keeps its picture (a CDirtyRectFrame): for
  // every damaged rectangle its background again, then the tree (when the
  // screen is shown) and the tooltip clipped to it; then the pointer, once,
  // where it changed or the tree was drawn under it. A pointer that moved
  // where no damage reaches puts back the pixels it covered instead. Any
  // other target is drawn whole, as Render and DrawPointer do.
  void RenderFrame();
  // A whole frame (tree, tooltip, pointer) into another frame of the
  // surface's size, its background already there; the surface is untouched.
  void RenderWholeInto(CFrameInterface* target);

  // ------------------------------------------------------------ damage
  // Screen coordinates; drawn again in the next RenderFrame.
  void AddDamage(const CRect& rect);
  // The damage of an owner's area turning from one look to another, nothing
  // else of it changing: when the area turns back to a look drawn before
  // and nothing else changed there meanwhile, its kept pixels are put back
  // instead of drawing it (see CStatePictures).
  void AddLookChange(const void* owner, const CRect& area, int32_t from, int32_t to, const CRect* damage,
                     int32_t count);
  void InvalidateAll();
  const CDamageRegion& GetDamage() const { return m_Damage; }
  const CStatePictures& GetKeptLooks() const { return m_Looks; }
  // What a separate drawing pass counts as when damage is joined (pixels).
  void SetDamagePassCost(int64_t pixels) { m_Damage.SetPassCost(pixels); }
  // The rectangles the last RenderFrame drew.
  const CDamageRegion& GetLastDrawnDamage() const { return m_Drawn; }
  // RenderFrame and Render calls of this screen so far, and of all screens
  // (a button's flash lasts until one more frame was drawn).
  uint32_t GetRenderCount() const { return m_RenderCount; }
  static uint32_t GetFramesDrawn();
  // Toolkit-wide looks (skin frames, icons) changed: every screen draws whole.
  static void InvalidateAllScreens();
  // The keyboard-navigation flag changed: the focused tab stops' frames.
  static void InvalidateFocusFramesInAllScreens();
  // Windows were added or shown: the next frame sends the created notices
  // the drawing pass would (before it draws only what changed).
  static void NoteNewWindows();
  // A window with a moving content area scrolled down by dy: at the next
  // frame the area's pixels move up by dy and only the rows uncovered (and
  // the rest of its visible rect) are drawn, when nothing above it shows
  // there and it still stands as it did; otherwise it is drawn again whole.
  void NoteContentScrolled(CJWindow* window, int32_t dy);
  // Takes the surface's size (Draw does it when the surface changed width).
  void Resync(CFrameInterface* target);
  CFrameInterface* GetTarget() const { return m_Target; }
  COffsetClippedProxyFrame& GetProxy() { return m_Proxy; }

  // ------------------------------------------------------------ overrides
  void Draw(COffsetClippedProxyFrame* target) override;
  bool OnKey(uint8_t code) override;
  bool IsScreen() const override { return true; }
  void FitToChild(CJWindow*, int32_t) override {}
  bool OnHover(const CPoint& point) override;

  // ------------------------------------------------------------ pointer moves
  // A move since the last one goes to the tree; the pointer shape follows.
  void DispatchMouseMove();
  // The last position again without a move: hover and shape after a press,
  // a release or a key.
  void RefreshPointer();
  // A shape different from the current one becomes the pointer (looping, forward).
  static void ChangePointer(CSequence* sequence);

  // ------------------------------------------------------------ auto-repeat
  void RegisterAutoRepeat(CJWindow* window, uint32_t delayMs, uint32_t intervalMs);
  bool IsCurrentButtonRepeated() const;
  const CFrameInputDispatcher& GetInputDispatcher() const { return m_Input; }
  // Every record of this screen naming the window is emptied.
  void ForgetWindow(CJWindow* window);
  // The same for every screen alive (a window being destroyed).
  static void ForgetWindowInAllScreens(CJWindow* window);

  // ------------------------------------------------------------ the tooltip
  // highlightIndex -1: no underline; x -1: below the pointer. Null or empty
  // text hides it; the same text again leaves the box where it is.
  void ShowTooltip(int32_t mode, CJWindow* window, int32_t highlightIndex, const char* text, int32_t x, int32_t y,
                   int32_t highlightCount);
  void HideTooltip() { ShowTooltip(0, nullptr, -1, nullptr, -1, 0, 0); }
  // The box grown by one pixel; false without a tooltip.
  bool GetTooltipRect(CRect* rect) const;
  const CTextString& GetTooltipText() const { return m_TooltipText; }
  const CRect& GetTooltipBox() const { return m_TooltipBox; }

 private:
  // CFrameInputTarget: the dispatcher's events.
  bool FrameDoubleClick(int32_t button, int32_t x, int32_t y, bool* alsoPress) override;
  void FramePress(int32_t button, int32_t x, int32_t y) override;
  bool FrameWindowContains(CJWindow* window, int32_t x, int32_t y) override;
  void FrameRepeat(CJWindow* window, int32_t button, int32_t x, int32_t y) override;
  void FrameRelease(int32_t button, int32_t x, int32_t y) override;
  bool FrameShortcut(uint8_t code) override;
  void FrameKey(uint8_t code) override;

  // The tree and the tooltip through the proxy (as it is set up).
  void DrawTreeAndTooltip();
  // The area the tooltip box draws on.
  CRect TooltipArea() const;
  // Takes the pointer's place and look; true when it moved, changed its
  // picture, appeared or went. A hook that draws without saying where: every
  // frame whole (and false).
  bool TakePointerChange();
  // The pointer drawn once over the tree's picture, its pixels under it kept
  // first: a later frame whose damage misses both its old and new places
  // puts those back instead of drawing the tree there again.
  void SaveUnderPointer(class CDirtyRectFrame* surface);
  bool RestoreUnderPointer(class CDirtyRectFrame* surface);
  // The scrolled windows' pixels moved, or the windows invalidated.
  void MoveScrolledContent(class CDirtyRectFrame* surface);
  // Whether a window drawn after w (above it) reaches the area.
  bool IsCoveredAbove(CJWindow* w, const CRect& area);

  COffsetClippedProxyFrame m_Proxy;
  CFrameInterface* m_Target = nullptr;
  bool m_SavedPointerActive = false;
  CFont* m_TooltipFont = nullptr;
  CColor m_TooltipFill, m_TooltipOutline;
  CTextString m_TooltipText;
  CTextString m_WrappedTooltip;
  std::vector<CTextString> m_TooltipLines;  // split once, drawn every frame
  CRect m_TooltipBox;
  bool m_Highlight = false;
  int32_t m_HighlightY = 0, m_HighlightLeft = 0, m_HighlightRight = 0;
  CPoint m_LastPointer;
  CFrameInputDispatcher m_Input;
  CScreenWindow* m_NextScreen = nullptr;  // the screens alive
  // Damage: what the next frame draws, what the last one drew, the pointer as
  // it was last drawn, and the serial the cached drawn areas were taken at.
  CDamageRegion m_Damage;
  CDamageRegion m_Drawn;
  CStatePictures m_Looks;  // windows' looks kept to put back
  COffsetClippedProxyFrame m_PointerProxy;
  CRect m_PointerRect{};
  const void* m_PointerLook = nullptr;
  const CFrameInterface* m_PointerUnder = nullptr;  // the under-frame drawn, and its alpha
  float m_PointerUnderAlpha = 1.0f;
  bool m_PointerShown = false;
  // The tree's pixels under the pointer as last drawn (owned), where they lie.
  CFrame* m_UnderPointer = nullptr;
  CRect m_UnderRect{};
  bool m_UnderValid = false;
  uint32_t m_AreasSerial = 0;
  uint32_t m_RenderCount = 0;
  // Scrolled content waiting to be moved at the next frame.
  struct CScrolledContent {
    CJWindow* window;
    CRect visible, area;  // its visible rect and moving area when it first scrolled
    int32_t dy;
  };
  static constexpr int32_t kMaxScrolled = 4;
  CScrolledContent m_Scrolled[kMaxScrolled] = {};
  int32_t m_ScrolledCount = 0;
};

// The first screen built, until it is destroyed; else null.
CScreenWindow* GetCurrentScreen();

}  // namespace ql
