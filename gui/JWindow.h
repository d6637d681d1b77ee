// CJWindow, the base of everything a menu shows: a plain object in a tree whose
// root is the screen window. The tree, z-order, focus and tab order, the routing
// of pointer, key and shortcut input, showing and closing, and the drawing pass
// live in JWindow.cpp; rectangles, placement, distances, text, colours and
// caption drawing in JWindowGeometry.cpp; damage (what must be drawn again) in
// JWindowDamage.cpp.
//
// THE RULE FOR EVERY WINDOW CLASS: frames draw only what changed.
// The screen keeps the last frame's picture. Each frame it restores the
// background only under the damaged area and draws again, clipped to it, every
// window that reaches it, in the usual order and with the usual blends. A
// window that did not change is not drawn. So whoever adds a control:
//  1. Draw only reads state and draws. It never changes anything a later Draw
//     would show: no animation or scroll steps, no clearing of flags, no
//     lazily adjusted positions (such steps belong in Update). The full-redraw
//     check draws every frame twice and finds a Draw that changes state.
//  2. Every change of something Draw reads calls Invalidate() in the same frame,
//     or goes through ChangeLook (field, value), which assigns and invalidates
//     when the value differs. The base does it for all it holds: rectangles
//     and scrolling, showing, enabling, focus, text, font, theme, colours,
//     transparency, the tab-stop and outline flags, and children added,
//     removed or reordered. A control does it for its own state (hover, press,
//     check, selection, caret, values, images, scroll steps, frames played).
//     A change known to show only in part of the window may damage just that
//     part (DamageArea), e.g. a grid's two rows when the selection moves, or
//     a button's hover: its painter's DamageHoverChange damages the ring where
//     the two borders differ (the middle, where both draw only the same
//     background texture, and the caption over it, are not damaged; the
//     screen still draws them when one pass over the joined areas costs less
//     than a pass over each, see CDamageRegion). A change that only turns an
//     area between a window's looks (the hover again) may go through
//     DamageLookChange, naming the looks: the screen keeps each look's pixels
//     and puts them back when the area turns back to it, as long as nothing
//     else changed there; so every other change over the area must still
//     damage it (see CStatePictures). A turn made of several steps (a form's
//     static text sized, given its text and placed) goes through a CLookTurn,
//     which gathers the window's own damage into one look change.
//  3. A look that follows time or another window (a caret's blink, a header's
//     columns, data a control does not own) is compared in Update with what
//     was last drawn, and invalidated when it differs.
//  4. A window whose drawing reaches past its visible rect (skin borders that
//     clip to the parent's area) answers that area from GetOwnReach, so that
//     its damage covers it and drawing another window's damage reaches it.
//  5. A window whose scroll moves all it shows in part of its rect, opaquely,
//     may answer that part from GetMovingContentArea: the screen then moves
//     those pixels and draws only what the move uncovers.
//  6. A Draw that narrows the clip starts from the clip as set, never from the
//     target's current clip (which is cut to the damaged area being drawn):
//     CClipScope and GetProxyWholeClip (gui/lists/ListDrawing.h) do that, so
//     that what the narrower clip cuts is cut as in a whole draw.
// Invalidate is cheap and safe anywhere: outside a shown screen tree it does
// nothing. QL_FULL_REDRAW_CHECK (see menu/FullRedrawCheck.h) draws every frame
// whole as well and compares; every scripted host session runs under it.
#pragma once

#include <cstdint>

#include "blit/Color.h"
#include "core/SmallBlockAllocator.h"
#include "core/TextString.h"
#include "image/FrameInterface.h"
#include "image/ProxyFrame.h"

namespace ql {

class CFont;
class CFrameLibrary;
class CSequence;
class CSkinTheme;
class CScreenWindow;

struct CPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Placement modes of Place and AddChild (offsets counted from the parent's
// content corner, edges, the reference window R or the previous sibling P).
enum EPlacement : int32_t {
  PlaceNone = 0,
  PlaceTopLeft = 1,            // inset corner + (dx, dy)
  PlaceTopRight = 2,           // right edge - dx, inset top + dy
  PlaceTopRightEdge = 3,       // right edge - dx, dy
  PlaceBottomRight = 4,        // right edge - dx, bottom edge - dy
  PlaceContentCorner = 5,      // inset corner + (dx, dy), spacing by default
  PlaceCentered = 6,           // centred in the visible area
  PlaceBelowReference = 7,     // R left, R bottom + dy
  PlaceBelowPrevious = 8,
  PlaceBelowReferenceRight = 9,  // right edges aligned, below
  PlaceBelowPreviousRight = 10,
  PlaceBelowReferenceCentered = 11,
  PlaceBelowPreviousCentered = 12,
  PlaceRightOfReference = 13,  // R right + dx, R top
  PlaceRightOfPrevious = 14,
  PlaceRightOfReferenceCentered = 15,
  PlaceRightOfPreviousCentered = 16,
  PlaceRightOfReferenceBottom = 17,
  PlaceRightOfPreviousBottom = 18,
  PlaceBeyondRightEdge = 19,   // at the parent's right edge, its full height
  PlaceLeftOfReference = 20,   // R left - w - dx, R top
  PlaceLeftOfPrevious = 21,
  PlaceAtPointer = 22,
  PlaceBottomLeft = 23,        // dx, bottom edge - dy
};

// Place flags.
enum : uint32_t {
  kPlaceNoParentGrowth = 1,   // the parent is not grown to hold the window
  kPlacePixelOffsets = 2,     // dx and dy are pixels, not fifths of the ascent
  kPlaceGrowWithoutMargin = 4,
};

// Offsets and spacings of -1000 select the parent's margin or spacing.
inline constexpr int32_t kDefaultDistance = -1000;
// Margins, spacings and insets are held within 0 to this many pixels.
inline constexpr int32_t kMaxWindowDistance = 1024;

// Codes of NotifyParent / OnChildNotify.
enum : int32_t { kNotifyActivated = 0, kNotifyChanged = 1, kNotifyCreated = 2 };

// Toolkit-wide: the font of every new window until its theme sets another.
void SetDefaultWindowFont(CFont* font);
CFont* GetDefaultWindowFont();
// Set by Tab and arrow moves, cleared by presses; the focused tab stop shows its frame.
void SetKeyboardNavigation(bool on);
bool IsKeyboardNavigation();
// The toolkit's frame libraries: the icons of the list controls and the skin
// textures. The next window made looks up "Window Texture", "Window Title
// Tile" and their inactive forms in the skin-texture library (a frame it does
// not hold is none; a null library gives none).
void SetWindowFrameLibraries(CFrameLibrary* icons, CFrameLibrary* skinTextures);
CFrameLibrary* GetWindowIconLibrary();
CFrameLibrary* GetWindowSkinTextureLibrary();
// The toolkit's background textures (from the skin-texture library; null
// when absent). An inactive frame that is null takes the active one.
void SetWindowSkinFrames(CFrameInterface* texture, CFrameInterface* titleTile, CFrameInterface* inactiveTexture,
                         CFrameInterface* inactiveTitleTile);
CFrameInterface* GetWindowSkinFrame(int32_t index);  // 0 texture, 1 title, 2 inactive texture, 3 inactive title
// The INI file of the stored window placements (null: the settings file
// ".\Config.INI"); one section per placement key.
void SetWindowPlacementFile(const char* path);
CTextString GetWindowPlacementFile();
// Tests: the default font, inset, navigation flag, frame libraries and skin frames forgotten.
void ResetWindowToolkitForTests();

class CJWindow {
 public:
  QL_POOL_ALLOCATED

  CJWindow(CJWindow* themeSource, const char* text);
  CJWindow(CJWindow* themeSource, const CTextString& text);
  CJWindow(const CJWindow&) = delete;
  CJWindow& operator=(const CJWindow&) = delete;
  // Deletes the subtree, leaves the parent and clears every screen record
  // that names this window.
  virtual ~CJWindow();

  // ------------------------------------------------------------ theme, update, drawing
  virtual void SetTheme(CSkinTheme* theme);
  virtual CSkinTheme* GetTheme() const { return m_Theme; }
  // Children from the first (a child may delete itself), then a close asked for.
  virtual void Update(float seconds);
  // A spare slot: answers 0; no window class overrides it.
  virtual int32_t SpareOperation(int32_t) { return 0; }
  // The children, bottom first, each through the target proxy moved and
  // clipped to it (the proxy is put back as it was after each). Overrides
  // draw their content first, then call this.
  virtual void Draw(COffsetClippedProxyFrame* target);
  virtual void PostBackground(CFrameInterface*) {}
  virtual bool IsDimmed() { return false; }

  // ------------------------------------------------------------ closing
  virtual void CloseLater() { m_CloseLater = true; }
  virtual bool Close();
  virtual void Destroy() { delete this; }
  virtual bool CloseAllChildren();
  bool IsClosingLater() const { return m_CloseLater; }
  // Shown, enabled and not asked to close: pointer and keys are routed to it
  // (a window closed later stays in the tree until the next update).
  bool TakesInput() const { return m_Visible && m_Enabled && !m_CloseLater; }

  // The rect grown by one pixel, in the parent's coordinates.
  virtual void DrawFocusFrame(CFrameInterface* target, const CColor& color);

  // ------------------------------------------------------------ pointer input (screen points)
  virtual bool DoubleClick(int32_t button, const CPoint& point, bool* alsoPress);
  virtual bool MouseDown(int32_t button, const CPoint& point);
  virtual bool MouseUp(int32_t button, const CPoint& point);
  virtual bool MouseRepeat(int32_t button, const CPoint& point) { return MouseDown(button, point); }
  virtual bool MouseMove(const CPoint& point, const CPoint& delta, CSequence** cursor);
  // A true answer at a press takes the capture of the button.
  virtual bool OnDrag(const CPoint&, const CPoint&, uint32_t, CSequence**) { return false; }
  virtual void OnDragEnd(const CPoint&, uint32_t) {}
  virtual void OnDragCancel(uint32_t) {}
  // A spare broadcast: the values go to every shown, enabled child from the
  // top until after a modal one; true when any child answered true.
  virtual bool SpareBroadcast(int32_t first, int32_t second);
  virtual bool Wheel(int32_t steps, const CPoint& point);

  // ------------------------------------------------------------ keys
  virtual bool OnKey(uint8_t code);
  virtual bool OnShortcut(uint8_t code);
  virtual bool Activate() { return false; }
  virtual void SetFocus(bool focus);
  virtual void OnShow(bool) {}
  virtual void OnChildNotify(CJWindow* child, int32_t code);
  virtual bool Cut(bool perform);
  virtual bool Copy(bool perform);
  virtual bool Paste(bool perform);
  virtual bool Delete(bool perform);

  // ------------------------------------------------------------ showing, enabling
  // notifyParent 1: the parent brings this window (shown) or its next sibling (hidden) forward.
  virtual void Show(bool show, int32_t notifyParent);
  virtual bool IsShown() const { return m_Visible; }
  virtual bool IsShownOnScreen() const;
  virtual void UpdateEnabledStates();
  virtual bool IsActive() const;

  // ------------------------------------------------------------ the child list
  virtual void AddChild(CJWindow* child, int32_t mode, CJWindow* reference, int32_t dx, int32_t dy, uint32_t flags);
  virtual void AddChildOnTop(CJWindow* child, int32_t mode, CJWindow* reference, int32_t dx, int32_t dy,
                             uint32_t flags);
  virtual void RemoveChild(CJWindow* child);
  virtual void BringToFront(CJWindow* child);
  virtual void SendToBack(CJWindow* child);
  virtual CJWindow* NextTabStop() const;
  virtual CJWindow* PrevTabStop() const;
  virtual void NotifyParent(int32_t code);
  virtual bool IsScreen() const { return false; }

  // ------------------------------------------------------------ text and shortcut letter
  virtual void SetShortcutLetter(int32_t letter);
  virtual int32_t FindShortcutLetter(int32_t letter);
  virtual uint8_t GetShortcutLetter() const { return m_ShortcutLetter; }
  virtual void ClearShortcut();
  // '&' marks the shortcut: "&File" underlines F and makes it the letter;
  // "Save &as&" underlines "as" without a letter.
  virtual void SetText(const char* text);
  virtual const char* GetText() const { return m_Text.GetText(); }
  virtual const CTextString& GetTextString() const { return m_Text; }
  virtual CFont* GetFont() const { return m_Font; }
  virtual void SetFont(CFont* font);
  virtual int32_t GetTextAsInt() const;
  virtual float GetTextAsFloat() const;
  virtual void SetTextInt(int32_t value);
  virtual void SetTextFloat(float value);

  // ------------------------------------------------------------ colours (RGB setters: alpha 255)
  // Each invalidates (the colours are read by this window's and its children's drawing).
  virtual void SetTextColor(const CColor& color);
  virtual void SetTextColorRGB(int r, int g, int b);
  virtual const CColor& GetTextColor() const { return m_TextColor; }
  virtual void SetFaceColorRGB(int r, int g, int b);
  virtual void SetShortcutHighlightColor(const CColor& color);
  virtual const CColor& GetShortcutHighlightColor() const { return m_ShortcutColor; }
  virtual void SetFocusFrameColorRGB(int r, int g, int b);
  virtual void SetSelectColorRGB(int r, int g, int b);
  virtual void SetOutlineColorRGB(int r, int g, int b);
  const CColor& GetFaceColor() const { return m_FaceColor; }
  const CColor& GetFocusFrameColor() const { return m_FocusFrameColor; }
  const CColor& GetSelectColor() const { return m_SelectColor; }
  const CColor& GetOutlineColor() const { return m_OutlineColor; }

  // ------------------------------------------------------------ geometry
  // Also the absolute, visible and clip rects of the window and its subtree.
  virtual void SetRect(const CRect& rect);
  virtual const CRect& GetRect() const { return m_Rect; }
  virtual void SetSize(int32_t width, int32_t height);
  virtual int32_t GetTopInset() const { return 0; }
  virtual int32_t GetLeftInset() const { return 0; }
  virtual void Place(int32_t mode, CJWindow* reference, int32_t dx, int32_t dy, uint32_t flags);
  // Grows the window (and up the tree) to hold the child plus the spacing.
  virtual void FitToChild(CJWindow* child, int32_t spacing);
  virtual bool IsRectTaken(const CRect& absoluteRect, const CJWindow* excluded) const;
  virtual bool HasChildren() const { return m_FirstChild != nullptr; }
  virtual void Dismiss() {}
  // While shown, every child's VisitShownTree: a walk of the shown tree.
  virtual void VisitShownTree();

  // ------------------------------------------------------------ automatic scroll bars
  // While on, the window makes its own bars (through the scroll-bar hooks)
  // when its content outgrows it, and sizes, moves and deletes them as the
  // content, the size and the scroll position change. Its children are seen
  // only inside the area the bars leave.
  void SetAutoScrollBars(bool on);
  bool HasAutoScrollBars() const { return m_Scroll && m_Scroll->automatic; }
  virtual void UpdateScrollBars();
  CJWindow* GetVerticalScrollBar() const { return m_Scroll ? m_Scroll->vertical : nullptr; }
  CJWindow* GetHorizontalScrollBar() const { return m_Scroll ? m_Scroll->horizontal : nullptr; }
  // The place UpdateScrollBars gives one of the window's own bars, in its
  // content coordinates; false for any other window.
  bool GetOwnScrollBarRect(const CJWindow* bar, CRect* rect) const;

  // ------------------------------------------------------------ stored placement
  // Remembers the key (the window's text when null) and the size flag, then
  // reads "Width" and "Height" (with size; used when both are above 0),
  // "Position X", "Position Y", "Show Window" and "Transparent Window" from the
  // key's section, keeps the window inside its parent's visible area (without
  // a parent, the screen's), applies them and steps (10, 10) away from any
  // window of the parent at the same place. A window with a key saves its
  // placement when it is deleted.
  virtual void LoadPlacement(const char* key, bool withSize);
  // The same values into the key's section (the window's text when null).
  virtual void SavePlacement(const char* key, bool withSize);
  const CTextString* GetPlacementKey() const { return m_PlacementKey; }

  // ------------------------------------------------------------ pointer shape, hover, look
  // point: relative to the window's absolute top-left.
  virtual CSequence* GetCursor(const CPoint& point);
  virtual bool OnHover(const CPoint& point);
  virtual CFrameInterface* GetBackgroundFrame();
  virtual bool ServesAsCaption() const { return false; }
  virtual bool IsDialog() const { return false; }
  // alignment 0 left, 1 centred on x, 2 right-aligned to x. Disabled or dimmed:
  // translucent, no underline.
  virtual void DrawCaptionText(CFrameInterface* target, int32_t x, int32_t y, int32_t alignment);

  // ------------------------------------------------------------ non-virtual
  CJWindow* GetParent() const { return m_Parent; }
  CJWindow* GetFirstChild() const { return m_FirstChild; }
  CJWindow* GetLastChild() const { return m_LastChild; }
  CJWindow* GetNextSibling() const { return m_Next; }
  CJWindow* GetPrevSibling() const { return m_Prev; }
  CJWindow* GetRoot();
  CScreenWindow* GetScreen();

  // Invalidates when it changes (the children's look follows IsEnabledInTree).
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_Enabled; }
  bool IsEnabledInTree() const { return m_Parent ? m_Parent->m_Enabled && m_Enabled : m_Enabled; }
  void SetModal(bool modal) { m_Modal = modal; }
  bool IsModal() const { return m_Modal; }
  void SetTransparent(bool transparent);
  bool IsTransparent() const { return m_Transparent; }
  int32_t GetLayer() const { return m_Layer; }
  void SetTabStop(bool on);
  bool IsTabStop() const { return m_TabStop; }
  void SetHoverFlag(bool on) { m_Hover = on; }
  void SetSelfShortcut(bool on) { m_SelfShortcut = on; }
  void SetMovesWhenDisabled(bool on) { m_MovesWhenDisabled = on; }
  void SetOutline(bool on);
  void SetShortcutParsing(bool on) { m_ShortcutParsing = on; }
  void SetPlaceFlags(uint32_t flags) { m_PlaceFlags = flags; }
  uint32_t GetPlaceFlags() const { return m_PlaceFlags; }
  bool HasFocus() const { return m_Focus; }
  bool IsCreated() const { return m_Created; }
  uint8_t GetCapturedButtons() const { return m_CapturedButtons; }

  bool FocusNext();
  bool FocusPrev();
  // The pointer goes back to the press point and the drag is cancelled.
  void CancelCapture();
  // Repeats of MouseRepeat while the pressed button stays down; 0: the system's timing.
  void RequestAutoRepeat(uint32_t delayMs, uint32_t intervalMs);
  bool IsAutoRepeating();
  // x -1: at the pointer. A null or empty text hides the tooltip.
  void ShowTooltip(int32_t mode, const char* text, int32_t x, int32_t y);
  void ShowTooltipLetter(int32_t mode, int32_t highlightIndex, const char* text, int32_t x, int32_t y);
  void HideTooltip();

  const CRect& GetAbsoluteRect() const { return m_AbsoluteRect; }
  const CRect& GetVisibleRect() const { return m_VisibleRect; }
  const CRect& GetClipRect() const { return m_ClipRect; }
  int32_t GetWidth() const { return m_Rect.right - m_Rect.left; }
  int32_t GetHeight() const { return m_Rect.bottom - m_Rect.top; }
  void MoveTo(int32_t x, int32_t y);
  void MoveX(int32_t x) { MoveTo(x, m_Rect.top); }
  void MoveY(int32_t y) { MoveTo(m_Rect.left, y); }
  void SetWidth(int32_t width) { SetSize(width, GetHeight()); }
  void SetHeight(int32_t height) { SetSize(GetWidth(), height); }

  // Scroll offset and content size (0 without a record).
  void SetContentSize(int32_t width, int32_t height);
  void SetScrollPosition(int32_t x, int32_t y);
  void SetScrollX(int32_t x);
  void SetScrollY(int32_t y);
  void ScrollBy(int32_t dx, int32_t dy) { SetScrollPosition(GetScrollX() + dx, GetScrollY() + dy); }
  int32_t GetScrollX() const { return m_Scroll ? m_Scroll->x : 0; }
  int32_t GetScrollY() const { return m_Scroll ? m_Scroll->y : 0; }
  int32_t GetContentWidth() const { return m_ContentWidth; }
  int32_t GetContentHeight() const { return m_ContentHeight; }
  bool HasScrollRecord() const { return m_Scroll != nullptr; }
  // The width less the vertical bar's thickness (when the window has its own
  // bar) and the left inset; the height likewise with the horizontal bar.
  int32_t GetVisibleContentWidth() const;
  int32_t GetVisibleContentHeight() const;
  bool GetVisibleContentRect(int32_t insetX, int32_t insetY, CRect* out) const;

  // Distances in pixels; fifths of the font ascent are the placement unit.
  int32_t GetMargin() const { return m_Margin; }
  int32_t GetSpacing() const { return m_Spacing; }
  int32_t GetInset() const { return m_Inset; }
  void SetMargin(int32_t pixels);
  void SetSpacing(int32_t pixels);
  // inset := n fifths of the ascent, and the toolkit's default inset the same.
  void SetInset(int32_t n);
  int32_t GetDialogUnit() const;  // the font ascent / 5

  int32_t GetShortcutIndex() const { return m_ShortcutIndex; }  // -1: none
  int32_t GetShortcutRunLength() const { return m_ShortcutRun; }

  // The smallest rect holding both; an all-zero rect takes the other.
  static void GrowRectToInclude(CRect* rect, const CRect& other);

  // ------------------------------------------------------------ damage (the rule at the top)
  // The area this window shows (its own drawing, its subtree's, and the focus
  // frame or outline its parent draws around it) is drawn again in the next
  // frame. Nothing happens outside a shown screen tree.
  void Invalidate();
  // Assigns and, when the value differs, invalidates; true when it changed.
  template <class T>
  bool ChangeLook(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    Invalidate();
    return true;
  }
  // The screen area this window's own drawing (not its children's) can touch;
  // the base answers the visible rect. Drawing that widens its clip answers more.
  virtual CRect GetOwnReach();
  // What Invalidate damages, computed now over the subtree; empty when the
  // window is not drawn (hidden, or clipped away).
  CRect GetDrawnArea();
  // The drawn area of the last RefreshDrawnAreas (the screen's draw walk skips
  // windows whose area misses the damage).
  const CRect& GetCachedDrawnArea() const { return m_DrawnArea; }
  // Recomputes the cached areas of the subtree, bottom up.
  void RefreshDrawnAreas();
  // The cached areas of root's tree made current after the geometry changes
  // since serial: only the subtrees of the windows that changed and their
  // ancestors when those are known (the changes noted since then, a few
  // windows), else the whole tree. Then the changes are taken.
  static void RefreshDrawnAreasSince(CJWindow* root, uint32_t serial);
  // Part of the screen (absolute) is drawn again in the next frame, for a
  // change that shows only there; nothing outside a shown screen tree.
  void DamageArea(const CRect& area);
  // The window's area (absolute) turns from look `from` to look `to` (two
  // values the window tells its looks by, a button's hover: 0 and 1) and
  // nothing else of it changes; damage (count rectangles inside the area) is
  // what is drawn again. Turning back to a look drawn before, with nothing
  // else changed over the area meanwhile, puts that look's kept pixels back.
  void DamageLookChange(const CRect& area, int32_t from, int32_t to, const CRect* damage, int32_t count);
  // A change made of several steps (a text laid out again: sized, set,
  // placed) that only turns the window between looks it tells apart by
  // values other than 0: while the turn lives, the window's own damage
  // (Invalidate, DamageArea) is gathered; at its end the window's areas before
  // and after and all it gathered are one area turning from look `from` to
  // the look SetTo names (DamageLookChange), or plain damage when either
  // look is 0 or they are the same.
  class CLookTurn {
   public:
    CLookTurn(CJWindow* window, int32_t from);
    ~CLookTurn();
    CLookTurn(const CLookTurn&) = delete;
    CLookTurn& operator=(const CLookTurn&) = delete;
    void SetTo(int32_t to) { m_To = to; }

   private:
    friend class CJWindow;
    CJWindow* m_Window;
    CLookTurn* m_Outer;
    int32_t m_From, m_To = 0;
    CRect m_Area{};  // the areas before and all that was gathered
    bool m_Damaged = false;
  };
  // The part of the visible rect (absolute) where everything this window and
  // its subtree show moves with its scroll position and covers the part
  // opaquely (nothing under the window shows through there): a change of the
  // vertical scroll then moves those pixels and only what the move uncovers
  // is drawn; the rest of the visible rect is drawn again (the screen checks
  // what lies above). The base has none (empty); an answer must hold for the
  // window as it then stands.
  virtual CRect GetMovingContentArea() const { return CRect{}; }
  // Bumped by every change of geometry, visibility, tree or theme: cached
  // drawn areas older than it are stale.
  static uint32_t GetGeometrySerial();

 protected:
  // A change that moves what this window's subtree's GetOwnReach answers, or
  // whether it is drawn (the base calls it for every rectangle, tree,
  // visibility and theme change; a tree change on the parent).
  void NoteGeometryChange();
  // A window going away is no longer one whose change is noted.
  void ForgetGeometryChange();
  // The cached area from the children's cached areas as they stand.
  void JoinDrawnArea();

  // A drag starting at the screen point: the press point := point, and when
  // OnDrag (point, (0, 0), mask, cursor) takes it the window holds the capture
  // of the mask's buttons.
  bool StartCapture(const CPoint& point, uint32_t buttonMask, CSequence** cursor);

 private:
  struct ScrollRecord {
    QL_POOL_ALLOCATED
    int32_t x = 0, y = 0, contentWidth = 0, contentHeight = 0;
    bool automatic = false;     // the window's own bars
    bool updatingBars = false;  // UpdateScrollBars is running
    CJWindow* vertical = nullptr;    // children of the window
    CJWindow* horizontal = nullptr;
    bool IsZero() const {
      return !x && !y && !contentWidth && !contentHeight && !automatic && !vertical && !horizontal;
    }
  };

  void Construct(CJWindow* themeSource, const char* text);
  void LinkAtEnd(CJWindow* child);
  void LinkAtFront(CJWindow* child);
  void Unlink(CJWindow* child);
  void PrepareChildFocus(CJWindow* child);
  void SetRectOnly(const CRect& rect);
  void SetTextOnly(const char* text);
  void PlaceNewChild(CJWindow* child, int32_t mode, CJWindow* reference, int32_t dx, int32_t dy, uint32_t flags);
  void DrawLayer(COffsetClippedProxyFrame* target, int32_t layer);
  // Damage helpers (JWindowDamage.cpp).
  CRect FocusFrameArea() const;
  CRect ComputeSubtreeReach();
  void DamageZOrderChange(CJWindow* oldFirst);
  // The created notices the drawing pass would send, for windows not yet reached.
  void SendCreatedNotices();
  ScrollRecord* GetScrollRecord();
  void DropScrollRecordIfZero();
  // WindowScrollBars.cpp: the thickness of the bars, the square between two
  // bars, the wheel for the bars, a removed child that was a bar, and a
  // child's visible rect cut to the area its parent's bars leave.
  int32_t ScrollBarThickness() const;
  void DrawScrollBarCorner(COffsetClippedProxyFrame* target);
  bool OfferWheelToScrollBars(int32_t steps, const CPoint& point);
  void ForgetScrollBar(const CJWindow* child);
  void ClipToParentsScrollView();
  int32_t ScaleOffset(int32_t value, uint32_t flags) const;
  bool OfferClipboard(bool (CJWindow::*operation)(bool), bool perform);

  CRect m_Rect;
  CRect m_VisibleRect;
  CRect m_AbsoluteRect;
  int32_t m_ContentWidth = 0;
  int32_t m_ContentHeight = 0;
  CRect m_ClipRect;
  uint32_t m_PlaceFlags = 0;
  CSkinTheme* m_Theme = nullptr;  // not owned
  CTextString m_Text;
  CTextString m_SpareText;  // the text before the last SetText; its block takes the next
  int32_t m_ShortcutIndex = -1;
  int32_t m_ShortcutRun = 0;
  uint8_t m_ShortcutLetter = 0;
  bool m_Focus = false;
  bool m_TabStop = false;
  bool m_Hover = false;
  bool m_SelfShortcut = false;
  bool m_Visible = true;
  bool m_Enabled = true;
  bool m_MovesWhenDisabled = false;
  bool m_Outline = false;
  bool m_Modal = false;
  bool m_Transparent = false;
  uint8_t m_Layer = 0;
  bool m_Created = false;
  uint8_t m_CapturedButtons = 0;
  CPoint m_PressPoint;
  int32_t m_Margin = 0;
  int32_t m_Spacing = 0;
  int32_t m_Inset = 0;
  bool m_MarginSet = false;
  bool m_SpacingSet = false;
  bool m_ShortcutParsing = true;
  CFont* m_Font = nullptr;  // not owned
  CColor m_TextColor, m_FaceColor, m_ShortcutColor, m_FocusFrameColor, m_SelectColor, m_OutlineColor;
  CJWindow* m_Parent = nullptr;
  CJWindow* m_FirstChild = nullptr;  // top of the z-order
  CJWindow* m_LastChild = nullptr;   // bottom
  CJWindow* m_Next = nullptr;        // towards the bottom
  CJWindow* m_Prev = nullptr;        // towards the top
  bool m_CloseLater = false;
  ScrollRecord* m_Scroll = nullptr;  // owned
  // Damage: the cached drawn area (screen coordinates) and whether SetRect
  // damages (not while AddChild places a window not yet shown in its place).
  CRect m_DrawnArea{};
  CLookTurn* m_LookTurn = nullptr;  // the turn gathering its damage, if any
  bool m_Placing = false;
  CTextString* m_PlacementKey = nullptr;  // owned; null: no stored placement
  bool m_PlacementWithSize = false;

  friend class CScreenWindow;
};

}  // namespace ql
