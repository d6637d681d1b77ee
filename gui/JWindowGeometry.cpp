// CJWindow's geometry and look: the three rectangles and how they follow the
// parent, scrolling, the placement modes, growing a parent to hold its
// children, the distances, the text with its shortcut letter, caption drawing
// and the hand-off to the screen's tooltip.
#include <algorithm>

#include "blit/BlitType.h"
#include "files/IniSettings.h"
#include "gui/JWindow.h"
#include "gui/ScreenWindow.h"
#include "gui/input/MouseState.h"
#include "text/Font.h"

namespace ql {

// SetInset on any window overwrites both values. The flag tells an inset that was set to 0 from
// one that was never set.
int32_t g_DefaultInset = 0;
bool g_DefaultInsetSet = false;

namespace {
// Takes 64 bits so that a product such as units times pixels is limited before it is narrowed.
// Negative distances become 0.
int32_t ClampDistance(int64_t pixels) {
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, 0, kMaxWindowDistance));
}

// Both helpers change ASCII letters only; any other code passes through as it is.
int32_t UpperCase(int32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int32_t LowerCase(int32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The two blit types text is dimmed through, when they are registered. The
// lookups are kept until the registry grows, so drawing a caption allocates nothing.
struct CDimmingBlitTypes {
  CBlitType* mask = nullptr;  // "Transparent Mask"
  CBlitType* bias = nullptr;  // "Blend Black Bias"
};

const CDimmingBlitTypes& GetDimmingBlitTypes() {
  static CDimmingBlitTypes types;
  static int seenCount = -1;
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  // The count starts at -1, so the first call does the lookup. A type that is missing stays null
  // until the count changes, which is when it may have been registered.
  if (registry.GetCount() != seenCount) {
    seenCount = registry.GetCount();
    const int mask = registry.FindNameText("Transparent Mask", -1);
    const int bias = registry.FindNameText("Blend Black Bias", -1);
    types.mask = mask >= 0 ? registry.GetBlitType(mask) : nullptr;
    types.bias = bias >= 0 ? registry.GetBlitType(bias) : nullptr;
  }
  return types;
}

// Lowers the alphas of "Transparent Mask" and "Blend Black Bias" for one
// drawing step and puts each back on every way out.
class CDimmedTextScope {
 public:
  // With dim false both slots stay null, so the destructor restores nothing.
  explicit CDimmedTextScope(bool dim) {
    if (!dim) return;
    const CDimmingBlitTypes& types = GetDimmingBlitTypes();
    Lower(0, types.mask, 0.4f);
    Lower(1, types.bias, 0.6f);
  }
  ~CDimmedTextScope() {
    for (int i = 0; i < 2; ++i)
      if (m_Types[i]) m_Types[i]->SetAlpha(m_Saved[i]);
  }
  CDimmedTextScope(const CDimmedTextScope&) = delete;
  CDimmedTextScope& operator=(const CDimmedTextScope&) = delete;

 private:
  // A type that is not registered leaves its slot null, so an alpha is put back only where one was
  // saved.
  void Lower(int i, CBlitType* type, float alpha) {
    if (!type) return;
    m_Types[i] = type;
    m_Saved[i] = type->GetAlpha();
    type->SetAlpha(alpha);
  }
  CBlitType* m_Types[2] = {};
  float m_Saved[2] = {};
};
}  // namespace

// ------------------------------------------------------------ rectangles

void CJWindow::SetRect(const CRect& rect) {
  // The window moving as a whole damages where it was drawn and where it now
  // is (Invalidate covers its subtree); windows it moves on the way (its
  // children, and what overrides place) lie inside those areas.
  static int s_Depth = 0;
  // The depth is shared by all windows. SetRectOnly calls SetRect on the children, and those
  // nested calls see a depth above 0 and leave the damage to the outermost call.
  const bool damages = s_Depth == 0 && !m_Placing;
  const CRect oldRect = m_Rect, oldAbsolute = m_AbsoluteRect, oldVisible = m_VisibleRect;
  ++s_Depth;
  SetRectOnly(rect);
  --s_Depth;
  // Scrolling and a new content size call SetRect with the unchanged rectangle. The children have
  // been moved by then, but the window itself stops here without damage, so those callers must
  // report it themselves.
  if (SameRect(oldRect, m_Rect) && SameRect(oldAbsolute, m_AbsoluteRect) && SameRect(oldVisible, m_VisibleRect)) return;
  NoteGeometryChange();
  if (damages) Invalidate();
}

// Works from the top down: this window's rectangles are finished before the children are visited,
// because each child derives its own from its parent's absolute and visible rectangles and scroll
// position.
void CJWindow::SetRectOnly(const CRect& rect) {
  m_Rect = rect;
  // A content size of 0 stands for "as large as the window", so the content then follows each
  // resize.
  m_ContentWidth = m_Scroll && m_Scroll->contentWidth ? m_Scroll->contentWidth : GetWidth();
  m_ContentHeight = m_Scroll && m_Scroll->contentHeight ? m_Scroll->contentHeight : GetHeight();
  m_AbsoluteRect = m_VisibleRect = rect;
  if (m_Parent) {
    // A child's rectangle counts from the parent's scrolled content corner. With the parent at
    // absolute left 100 and scrolled by 30, a child at left 50 lands at 100 - 30 + 50 = 120.
    m_AbsoluteRect = OffsetRectSaturating(rect, int64_t(m_Parent->m_AbsoluteRect.left) - m_Parent->GetScrollX(),
                                          int64_t(m_Parent->m_AbsoluteRect.top) - m_Parent->GetScrollY());
    m_VisibleRect = m_AbsoluteRect;
    if (!ClipRectToBounds(m_Parent->m_VisibleRect, &m_VisibleRect) || IsEmptyRect(m_VisibleRect))
      m_VisibleRect = CRect{};
    ClipToParentsScrollView();
  }
  // The clip rectangle is the visible part in the window's own content coordinates. For absolute
  // left 100, visible left 120 and scroll 30, dx is -70 and the clip starts at 50: 20 hidden
  // pixels plus 30 scrolled ones.
  const int64_t dx = int64_t(GetScrollX()) - m_AbsoluteRect.left, dy = int64_t(GetScrollY()) - m_AbsoluteRect.top;
  m_ClipRect = OffsetRectSaturating(m_VisibleRect, dx, dy);
  if (HasAutoScrollBars()) UpdateScrollBars();
  // The children keep their own rectangles; the call is made for the absolute, visible and clip
  // rectangles that depend on this window.
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) c->SetRect(c->m_Rect);
}

void CJWindow::SetSize(int32_t width, int32_t height) {
  SetRect(CRect{m_Rect.left, m_Rect.top, SaturatingAdd(m_Rect.left, width), SaturatingAdd(m_Rect.top, height)});
}

void CJWindow::MoveTo(int32_t x, int32_t y) {
  SetRect(CRect{x, y, SaturatingAdd(x, int64_t(GetWidth())), SaturatingAdd(y, int64_t(GetHeight()))});
}

// An all-zero rectangle counts as "nothing yet" and is replaced, so growing {0,0,0,0} by
// {10,10,20,20} gives {10,10,20,20} and does not pull in the origin.
void CJWindow::GrowRectToInclude(CRect* rect, const CRect& other) {
  if (!rect->left && !rect->top && !rect->right && !rect->bottom) {
    *rect = other;
    return;
  }
  rect->left = std::min(rect->left, other.left);
  rect->top = std::min(rect->top, other.top);
  rect->right = std::max(rect->right, other.right);
  rect->bottom = std::max(rect->bottom, other.bottom);
}

// Searches the whole subtree for a window with exactly this absolute rectangle; an overlap does
// not count. The excluded window is skipped together with its children, and the window the search
// starts from is not compared.
bool CJWindow::IsRectTaken(const CRect& absoluteRect, const CJWindow* excluded) const {
  for (const CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    if (c == excluded) continue;
    if (c->m_FirstChild && c->IsRectTaken(absoluteRect, excluded)) return true;
    const CRect& r = c->m_AbsoluteRect;
    if (r.left == absoluteRect.left && r.top == absoluteRect.top && r.right == absoluteRect.right &&
        r.bottom == absoluteRect.bottom)
      return true;
  }
  return false;
}

// ------------------------------------------------------------ scrolling

CJWindow::ScrollRecord* CJWindow::GetScrollRecord() {
  // The record is made on first need. Callers that may leave it all zero pair this with
  // DropScrollRecordIfZero, after which the returned pointer must not be used.
  if (!m_Scroll) m_Scroll = new ScrollRecord;
  return m_Scroll;
}

void CJWindow::DropScrollRecordIfZero() {
  if (m_Scroll && m_Scroll->IsZero()) {
    delete m_Scroll;
    m_Scroll = nullptr;
  }
}

void CJWindow::SetContentSize(int32_t width, int32_t height) {
  ScrollRecord* s = GetScrollRecord();
  // Compared before the new size is stored, and kept in a local because the record may be deleted
  // before the result is needed.
  const bool changed = s->contentWidth != width || s->contentHeight != height;
  s->contentWidth = width;
  s->contentHeight = height;
  DropScrollRecordIfZero();
  if (!changed) return;
  SetRect(m_Rect);
  Invalidate();  // drawing reads the content size
}

void CJWindow::SetScrollPosition(int32_t x, int32_t y) {
  const int32_t oldX = GetScrollX(), oldY = GetScrollY();
  ScrollRecord* s = GetScrollRecord();
  // Limits the scroll so the view ends at the content's end: content 500, view 200 and a request
  // of 400 give 300. A content size of 0 sets no upper limit. The sum is 64-bit so a huge request
  // cannot wrap around.
  if (s->contentWidth && s->contentWidth < int64_t(GetVisibleContentWidth()) + x)
    x = s->contentWidth - GetVisibleContentWidth();
  if (s->contentHeight && s->contentHeight < int64_t(GetVisibleContentHeight()) + y)
    y = s->contentHeight - GetVisibleContentHeight();
  // The lower limit comes last because content smaller than the view makes the value negative:
  // content 100 in a view of 200 gives -100, which becomes 0.
  s->x = std::max(x, 0);
  s->y = std::max(y, 0);
  DropScrollRecordIfZero();
  SetRect(m_Rect);
  if (GetScrollX() == oldX && GetScrollY() == oldY) return;
  // The content and the children moved inside the window: its pixels move
  // with them (when it shows only such content), else it is drawn again.
  NoteGeometryChange();
  CScreenWindow* screen = GetScreen();
  // Only a purely vertical scroll can move pixels. The screen gets the distance left after
  // limiting, adds up several scrolls of one window and moves the rows when it renders the frame.
  if (GetScrollX() == oldX && screen && IsShownOnScreen() && !IsEmptyRect(GetMovingContentArea()))
    screen->NoteContentScrolled(this, GetScrollY() - oldY);
  else
    Invalidate();
}

void CJWindow::SetScrollX(int32_t x) {
  if (x != GetScrollX()) SetScrollPosition(x, GetScrollY());
}

void CJWindow::SetScrollY(int32_t y) {
  if (y != GetScrollY()) SetScrollPosition(GetScrollX(), y);
}

// Returns false when nothing of the inset content area is visible. The result is in content
// coordinates, and out may be null when only the answer matters.
bool CJWindow::GetVisibleContentRect(int32_t insetX, int32_t insetY, CRect* out) const {
  const int64_t left = int64_t(m_AbsoluteRect.left) + GetLeftInset(), top = int64_t(m_AbsoluteRect.top) + GetTopInset();
  const CRect area = SaturateRect(CRect64{left + insetX, top + insetY, left + GetVisibleContentWidth() - insetX,
                                          top + GetVisibleContentHeight() - insetY});
  CRect shown = area;
  if (!ClipRectToBounds(m_VisibleRect, &shown)) return false;
  // Partly hidden: the part still shown, in the same coordinates.
  if (out) {
    // The scroll position and the part cut off at the left both count: with no inset, a scroll of
    // 30 and 20 pixels hidden, the shown content starts at 50.
    const int64_t x0 = int64_t(insetX) + GetScrollX() + (shown.left - area.left);
    const int64_t y0 = int64_t(insetY) + GetScrollY() + (shown.top - area.top);
    *out = SaturateRect(CRect64{x0, y0, x0 + (shown.right - shown.left), y0 + (shown.bottom - shown.top)});
  }
  return true;
}

// ------------------------------------------------------------ distances

int32_t CJWindow::GetDialogUnit() const { return m_Font ? m_Font->GetAscent() / 5 : 0; }

// Margin and spacing are given in pixels, unlike the inset. Their flags record that a value was
// set, even when it is 0.
void CJWindow::SetMargin(int32_t pixels) {
  m_Margin = ClampDistance(pixels);
  m_MarginSet = true;
}

void CJWindow::SetSpacing(int32_t pixels) {
  m_Spacing = ClampDistance(pixels);
  m_SpacingSet = true;
}

// Takes dialog units, each a fifth of the font's ascent rounded down: an ascent of 12 gives a unit
// of 2, so 3 becomes 6 pixels. Without a font the unit is 0 and so is the inset, so the font has
// to be set first.
void CJWindow::SetInset(int32_t n) {
  m_Inset = ClampDistance(int64_t(n) * GetDialogUnit());
  g_DefaultInset = m_Inset;
  g_DefaultInsetSet = true;
}

// Uses this window's own font: without one, each offset not flagged as pixels becomes 0.
int32_t CJWindow::ScaleOffset(int32_t value, uint32_t flags) const {
  if (flags & kPlacePixelOffsets) return value;
  return SaturateToInt32(int64_t(value) * GetDialogUnit());
}

// ------------------------------------------------------------ placement

void CJWindow::Place(int32_t mode, CJWindow* reference, int32_t dx, int32_t dy, uint32_t flags) {
  flags |= m_PlaceFlags;
  if (mode == PlaceNone) return;
  // The first child has no previous sibling to stand below. The mode is replaced before the
  // distances are chosen, so the defaults follow the new mode.
  if (mode == PlaceBelowPrevious && !m_Prev) mode = PlaceTopLeft;
  // The default margin and spacing belong to the parent, so the children of one window share them;
  // a window without a parent uses its own.
  const CJWindow* distances = m_Parent ? m_Parent : this;

  if (dx == kDefaultDistance) {
    if ((mode >= 1 && mode <= 4) || mode == PlaceBottomLeft) dx = distances->m_Margin;
    else if (mode == 9 || mode == 10 || mode == 19 || mode == 22) dx = 0;
    else dx = distances->m_Spacing;
  } else {
    dx = ScaleOffset(dx, flags);
  }
  // By now dx is in pixels, so a dy that copies it must not be scaled again. In the general case a
  // caller who gives only dx gets the same distance both ways.
  if (dy == kDefaultDistance) {
    if (mode == 9 || mode == 10) dy = distances->m_Spacing;
    else if (mode == 22) dy = 1;
    else dy = dx;
  } else {
    dy = ScaleOffset(dy, flags);
  }

  const int64_t w = GetWidth(), h = GetHeight();
  int64_t pw = 0, ph = 0, vw = 0, vh = 0, insetLeft = 0, insetTop = 0;
  if (m_Parent) {
    pw = m_Parent->GetWidth();
    ph = m_Parent->GetHeight();
    vw = m_Parent->m_VisibleRect.right - m_Parent->m_VisibleRect.left;
    vh = m_Parent->m_VisibleRect.bottom - m_Parent->m_VisibleRect.top;
    insetLeft = m_Parent->GetLeftInset();
    insetTop = m_Parent->GetTopInset();
  }
  // R: the reference for the odd relative modes, the previous sibling for the even ones.
  const CJWindow* r = nullptr;
  // Mode 19 is odd but is measured from the parent, so it needs no reference.
  if (mode >= 7 && mode <= 21 && mode != 19) r = (mode % 2 == 1) ? reference : m_Prev;
  if (mode >= 7 && mode <= 21 && mode != 19 && !r) return;  // a caller error: nothing moves
  const int64_t rl = r ? r->m_Rect.left : 0, rt = r ? r->m_Rect.top : 0, rr = r ? r->m_Rect.right : 0,
                rb = r ? r->m_Rect.bottom : 0;

  int64_t x = m_Rect.left, y = m_Rect.top;
  switch (mode) {
    // Modes 1 and 5 share one position and differ in their default distances: the margin for 1,
    // the spacing for 5.
    case 1: case 5: x = insetLeft + dx; y = insetTop + dy; break;
    case 2: x = pw - w - dx; y = insetTop + dy; break;
    case 3: x = pw - w - dx; y = dy; break;
    case 4: x = pw - w - dx; y = ph - h - dy; break;
    case 6:
      // Centres by the size of the parent's visible part. A window taller than that ends at its
      // bottom: height 140 in 100 gives -20, then -40.
      x = (vw - w) / 2;
      y = (vh - h) / 2;
      if (y + h > vh) y = vh - h;
      break;
    case 7: case 8: x = rl; y = rb + dy; break;
    case 9: case 10: x = rr - w + dx; y = rb + dy; break;
    case 11: case 12: x = (vw - w) / 2; y = rb + dy; break;
    case 13: case 14: x = rr + dx; y = rt; break;
    // Lines up the vertical centres: beside a reference at top 50 and 20 high, a window 30 high
    // goes to 50 - (30 - 20) / 2 = 45.
    case 15: case 16: x = rr + dx; y = rt - (h - (rb - rt)) / 2; break;
    case 17: case 18: x = rr + dx; y = rb - h; break;
    case 19:
      // The height is set first because MoveTo keeps the size it finds. The window then stands at
      // the parent's right edge, as tall as the parent.
      SetHeight(SaturateToInt32(ph));
      x = pw;
      y = 0;
      break;
    case 20: case 21: x = rl - w - dx; y = rt; break;
    case 22: {
      CScreenWindow* screen = GetScreen();
      if (!screen) return;  // a caller error: nothing moves
      CMouseState& mouse = GetMouseState();
      int64_t mx = mouse.GetX(), my = mouse.GetY();
      // Flips the window to the other side of the pointer when it does not fit, provided there is
      // room there. On a screen 800 wide with the pointer at 700, a window 150 wide starts from
      // 550.
      if (screen->GetWidth() - mx < w && mx - w >= 0) mx -= w;
      if (screen->GetHeight() - my < h && my - h >= 0) my -= h;
      x = mx + dx;
      y = my + dy;
      if (m_Parent) {
        if (x + w > pw) x = pw - w;
        if (y + h > ph) y = ph - h;
      }
      // Comes after the right and bottom limits, so a window larger than its parent keeps its top
      // left corner at 0.
      x = std::max<int64_t>(x, 0);
      y = std::max<int64_t>(y, 0);
      MoveTo(SaturateToInt32(x), SaturateToInt32(y));
      // The pointer keeps its place relative to a window that was pushed.
      const int64_t pushX = x - (mx + dx), pushY = y - (my + dy);
      if (pushX || pushY)
        mouse.SetPosition(SaturateToInt32(mouse.GetX() + pushX), SaturateToInt32(mouse.GetY() + pushY));
      break;
    }
    case 23: x = dx; y = ph - h - dy; break;
    default: return;
  }
  if (mode != 22) MoveTo(SaturateToInt32(x), SaturateToInt32(y));
  // Must follow the move, since FitToChild measures the child's new rectangle. A spacing of 0
  // drops the margin for the direct parent; further up the margin applies again.
  if (!(flags & kPlaceNoParentGrowth) && m_Parent)
    m_Parent->FitToChild(this, (flags & kPlaceGrowWithoutMargin) ? 0 : kDefaultDistance);
}

// Grows the window to the child's right and bottom edges plus a gap, and never shrinks it. With a
// margin of 8, a child ending at 90 widens a window of 80 to 98. A spacing other than the default
// is in dialog units.
void CJWindow::FitToChild(CJWindow* child, int32_t spacing) {
  if (!child) return;
  const int64_t gap = spacing == kDefaultDistance ? m_Margin : int64_t(spacing) * GetDialogUnit();
  const int64_t neededWidth = child->m_Rect.right + gap, neededHeight = child->m_Rect.bottom + gap;
  const int64_t w = GetWidth(), h = GetHeight();
  if (w >= neededWidth && h >= neededHeight) return;
  SetSize(SaturateToInt32(std::max(w, neededWidth)), SaturateToInt32(std::max(h, neededHeight)));
  // Reached only after growth, so the climb ends at the first ancestor that is already large
  // enough or whose flags forbid growing.
  if (m_Parent && !(m_Parent->m_PlaceFlags & kPlaceNoParentGrowth)) m_Parent->FitToChild(this, kDefaultDistance);
}

// ------------------------------------------------------------ text and shortcut letter

void CJWindow::SetText(const char* text) {
  // A new text or underline is drawn again; setting the same one is free.
  // The old text moves to the spare, and the new one is written into the
  // spare's block when it fits: texts that alternate allocate nothing.
  m_SpareText.Swap(m_Text);
  // Saved first because SetTextOnly clears them. The text alone is not enough to spot a change:
  // "&Save" and "S&ave" both end up as "Save" with a different letter underlined.
  const int32_t beforeIndex = m_ShortcutIndex, beforeRun = m_ShortcutRun;
  SetTextOnly(text);
  if (m_ShortcutIndex != beforeIndex || m_ShortcutRun != beforeRun || m_Text.Compare(m_SpareText) != 0) Invalidate();
}

// Null empties the text, and the old shortcut is dropped in either case. Escapes are decoded
// before the search for '&', so the stored index fits the text as it is drawn.
void CJWindow::SetTextOnly(const char* text) {
  ClearShortcut();
  if (!text) {
    m_Text.Empty();
    return;
  }
  m_Text = text;
  m_Text.DecodeUnicodeHex();
  if (!m_ShortcutParsing) return;
  const int32_t a = m_Text.FindChar('&');
  if (a < 0) return;
  m_ShortcutIndex = a;
  m_Text.Delete(a, 1);
  // A character with code 1 right after the mark is removed too, so it is not taken for the
  // shortcut letter.
  if (a < m_Text.GetLength() && m_Text.GetAt(a) == 1) m_Text.Delete(a, 1);
  const int32_t b = m_Text.FindChar('&');
  // A second '&' closes the run: "A&BC&D" becomes "ABCD" with index 1 and run 2, which underlines
  // BC. With one mark, "&Save" gives index 0, run 1 and the letter S.
  if (b >= 0) {
    // An underlined run without a letter; "A&&B" gives a run of 0.
    m_ShortcutRun = std::max(b - a, 0);
    m_Text.Delete(b, 1);
    m_ShortcutLetter = 0;
  } else if (a < m_Text.GetLength()) {
    m_ShortcutRun = 1;
    m_ShortcutLetter = static_cast<uint8_t>(UpperCase(m_Text.GetAt(a)));
  } else {
    m_ShortcutRun = 0;  // a trailing '&' marks nothing
  }
}

void CJWindow::SetShortcutLetter(int32_t letter) { m_ShortcutLetter = static_cast<uint8_t>(UpperCase(letter)); }

// A mark that is already set wins, whatever letter is asked for. Otherwise the capital is
// preferred over an earlier small letter: 'a' in "Save As" finds index 5, not 1. Returns -1 and
// changes nothing when neither occurs.
int32_t CJWindow::FindShortcutLetter(int32_t letter) {
  if (m_ShortcutIndex >= 0) return m_ShortcutIndex;
  int32_t found = m_Text.FindChar(UpperCase(letter));
  if (found < 0) found = m_Text.FindChar(LowerCase(letter));
  if (found < 0) return -1;
  m_ShortcutIndex = found;
  m_ShortcutRun = 1;
  m_ShortcutLetter = static_cast<uint8_t>(UpperCase(letter));
  return found;
}

void CJWindow::ClearShortcut() {
  m_ShortcutIndex = -1;
  m_ShortcutRun = 0;
  m_ShortcutLetter = 0;
}

int32_t CJWindow::GetTextAsInt() const { return m_Text.ToInt(); }
float CJWindow::GetTextAsFloat() const { return m_Text.ToFloat(); }

void CJWindow::SetTextInt(int32_t value) {
  CTextString text;
  text.Format("%d", value);
  SetText(text.GetText());
}

void CJWindow::SetTextFloat(float value) {
  CTextString text;
  // %g keeps six significant digits, so 1234567 is written as 1.23457e+06. Going through SetText
  // keeps an unchanged value free of a redraw.
  text.Format("%g", static_cast<double>(value));
  SetText(text.GetText());
}

// ------------------------------------------------------------ caption text

void CJWindow::DrawCaptionText(CFrameInterface* target, int32_t x, int32_t y, int32_t alignment) {
  const bool normal = IsEnabledInTree() && !IsDimmed();
  // A named local, so the lowered alphas last until the function returns by whichever path.
  const CDimmedTextScope dimmed(!normal);
  if (!target || m_Text.IsEmpty()) return;

  const CColor& glyph = m_ShortcutColor;
  // These two texts are drawn as small arrows around x, y, with no font and no alignment. The stem
  // covers y - 2 to y + 1, and the side pixels sit one row in from the tip: y - 1 for up, y for
  // down.
  if (m_Text.CompareText("/\\") == 0 || m_Text.CompareText("\\/") == 0) {
    const bool up = m_Text.GetAt(0) == '/';
    for (int32_t dy = -2; dy <= 1; ++dy) target->SetPixel(x, y + dy, glyph);
    target->SetPixel(x - 1, up ? y - 1 : y, glyph);
    target->SetPixel(x + 1, up ? y - 1 : y, glyph);
    return;
  }
  if (m_Text.CompareText("><") == 0) {
    target->DrawLine(x - 3, y - 2, x + 1, y + 2, glyph);
    target->DrawLine(x + 1, y - 2, x - 3, y + 2, glyph);
    return;
  }
  if (!m_Font) return;
  const int32_t width = static_cast<int32_t>(m_Font->GetTextWidth(m_Text, -1));
  // x is the centre of the text for alignment 1, its right end for 2 and its left end otherwise.
  if (alignment == 1) x -= width / 2;
  else if (alignment == 2) x -= width;
  if (m_ShortcutIndex >= 0 && m_ShortcutRun > 0 && normal) {
    const int32_t before = static_cast<int32_t>(m_Font->GetTextWidth(m_Text, m_ShortcutIndex));
    const int32_t through = static_cast<int32_t>(m_Font->GetTextWidth(m_Text, m_ShortcutIndex + m_ShortcutRun));
    // Trims a pixel from each end of the underlined run. With x at 100 and widths of 10 before and
    // 17 through the run, the line goes from 111 to 116 within 110 to 117.
    const int32_t left = x + before + 1;
    const int32_t right = left + (through - before) - 2;
    // Kept on the window's last row at the lowest, so the underline still shows in a window barely
    // as tall as its text.
    int32_t top = y + m_Font->GetLineHeight() + m_Inset / 2;
    if (top >= GetHeight()) top = GetHeight() - 1;
    // The underline is drawn only in the normal state, so this alpha is not the dimmed one. It
    // makes the line fade along with the mask: 0.5 gives 127, and without the type the line is
    // opaque.
    const CBlitType* mask = GetDimmingBlitTypes().mask;
    const float alpha = mask ? mask->GetAlpha() : 1.0f;
    const CColor underline(m_ShortcutColor.Red(), m_ShortcutColor.Green(), m_ShortcutColor.Blue(),
                           static_cast<int>(alpha * 255));
    target->FillRectangle(left, top, right, top + 1, underline);
  }
  // One line (the usual caption) is drawn straight, without splitting it.
  if (m_Text.FindChar('\n') < 0) m_Font->DrawText(target, x, y, m_Text, JustifyLeft, 0);
  else m_Font->DrawMultiLineText(target, x, y, m_Text, 0, JustifyLeft, nullptr);
}

// ------------------------------------------------------------ stored placement

namespace {
CTextString& PlacementFileOverride() {
  static CTextString path;
  return path;
}
}  // namespace

void SetWindowPlacementFile(const char* path) { PlacementFileOverride() = path ? path : ""; }

// Without an override the configuration's ini file is used, asked for again on each call.
CTextString GetWindowPlacementFile() {
  const CTextString& path = PlacementFileOverride();
  return path.IsEmpty() ? GetConfigIniFileName() : path;
}

void CJWindow::LoadPlacement(const char* key, bool withSize) {
  // Without a key the window's text names the section, so windows with the same text share one
  // stored placement.
  const CTextString section = key ? CTextString(key) : m_Text;
  if (!m_PlacementKey) m_PlacementKey = new CTextString;
  *m_PlacementKey = section;
  m_PlacementWithSize = withSize;
  const CTextString file = GetWindowPlacementFile();
  const char* f = file.GetText();
  const char* s = section.GetText();
  // The size is restored before the position because the limits below need the final width and
  // height. Missing entries keep the current values, and a size that is not positive in both
  // directions is ignored.
  if (withSize) {
    const int32_t w = ReadIniInt(f, s, "Width", GetWidth()), h = ReadIniInt(f, s, "Height", GetHeight());
    if (w > 0 && h > 0) SetSize(w, h);
  }
  int64_t x = ReadIniInt(f, s, "Position X", m_Rect.left), y = ReadIniInt(f, s, "Position Y", m_Rect.top);
  const bool shown = ReadIniInt(f, s, "Show Window", m_Visible ? 1 : 0) != 0;
  const bool transparent = ReadIniInt(f, s, "Transparent Window", m_Transparent ? 1 : 0) != 0;

  // Inside the area the window is seen in: the parent's visible rect (the
  // window's place counts from the parent's scrolled content corner), or the
  // screen's rect for a window without a parent.
  CRect area{};
  int64_t originX = 0, originY = 0;
  bool bounded = false;
  if (m_Parent) {
    area = m_Parent->m_VisibleRect;
    originX = int64_t(m_Parent->m_AbsoluteRect.left) - m_Parent->GetScrollX();
    originY = int64_t(m_Parent->m_AbsoluteRect.top) - m_Parent->GetScrollY();
    // An empty area sets no limits; limiting to it would lose the stored position.
    bounded = !IsEmptyRect(area);
  } else if (CScreenWindow* screen = GetCurrentScreen(); screen && screen != this) {
    area = screen->GetRect();
    bounded = !IsEmptyRect(area);
  }
  // In an area from 0 to 800, a window 200 wide stored at 700 moves to 600. One 900 wide gives
  // -100 from the right limit and then 0 from the left one, which is applied last. The limits work
  // in absolute coordinates, so the origin is added first and taken off again.
  if (bounded) {
    const int64_t w = GetWidth(), h = GetHeight();
    // A window larger than the area keeps its left or top edge in it.
    x = std::max<int64_t>(std::min<int64_t>(originX + x, int64_t(area.right) - w), area.left) - originX;
    y = std::max<int64_t>(std::min<int64_t>(originY + y, int64_t(area.bottom) - h), area.top) - originY;
  }
  MoveTo(SaturateToInt32(x), SaturateToInt32(y));
  Show(shown, 0);
  SetTransparent(transparent);
  if (!m_Parent) return;
  // Away from a window already standing at the same place; every step moves
  // the window on, so the walk ends once the places of the tree are passed.
  while (m_Parent->IsRectTaken(m_AbsoluteRect, this)) {
    const CRect before = m_Rect;
    MoveTo(SaturatingAdd(m_Rect.left, 10), SaturatingAdd(m_Rect.top, 10));
    // Near the largest coordinate the saturating steps stop moving the window; this ends the loop
    // there.
    if (m_Rect.left == before.left && m_Rect.top == before.top) break;
  }
}

// Writes the entries LoadPlacement reads, with the position relative to the parent in both. When
// no key is given, the text must be the same at saving and loading for the section to be found.
void CJWindow::SavePlacement(const char* key, bool withSize) {
  const CTextString section = key ? CTextString(key) : m_Text;
  const CTextString file = GetWindowPlacementFile();
  const char* f = file.GetText();
  const char* s = section.GetText();
  if (withSize) {
    WriteIniInt(f, s, "Width", GetWidth());
    WriteIniInt(f, s, "Height", GetHeight());
  }
  WriteIniInt(f, s, "Position X", m_Rect.left);
  WriteIniInt(f, s, "Position Y", m_Rect.top);
  WriteIniInt(f, s, "Show Window", m_Visible ? 1 : 0);
  WriteIniInt(f, s, "Transparent Window", m_Transparent ? 1 : 0);
}

// ------------------------------------------------------------ tooltips

void CJWindow::ShowTooltip(int32_t mode, const char* text, int32_t x, int32_t y) {
  // Index -1 with a count of 0 asks for no underlined letter, while ShowTooltipLetter passes its
  // index and a count of 1. An x of -1 puts the box below the pointer. A window without a screen
  // shows nothing.
  if (CScreenWindow* screen = GetScreen()) screen->ShowTooltip(mode, this, -1, text, x, y, 0);
}

void CJWindow::ShowTooltipLetter(int32_t mode, int32_t highlightIndex, const char* text, int32_t x, int32_t y) {
  if (CScreenWindow* screen = GetScreen()) screen->ShowTooltip(mode, this, highlightIndex, text, x, y, 1);
}

void CJWindow::HideTooltip() {
  if (CScreenWindow* screen = GetScreen()) screen->HideTooltip();
}

}  // namespace ql
