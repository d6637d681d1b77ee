// The window tree: construction and destruction, the child list and z-order,
// focus and tab order, pointer, key and shortcut routing, showing, closing and
// the drawing pass. Geometry, text and colours are in JWindowGeometry.cpp.
#include "gui/JWindow.h"

#include "gui/GuiMessages.h"
#include "gui/ScreenWindow.h"
#include "gui/SkinTheme.h"
#include "gui/input/CursorTable.h"
#include "gui/input/KeyboardState.h"
#include "gui/input/MouseState.h"
#include "image/FrameLibrary.h"
#include "image/ProxyFrame.h"
#include "text/Font.h"

namespace ql {
namespace {
// Construct copies this pointer into m_Font, so a later SetDefaultWindowFont reaches windows made
// afterwards and leaves the font of existing ones alone.
CFont* s_DefaultFont = nullptr;
bool s_KeyboardNavigation = false;
CFrameInterface* s_SkinFrames[4] = {};
CFrameLibrary* s_IconLibrary = nullptr;
CFrameLibrary* s_SkinTextureLibrary = nullptr;
bool s_SkinFramesPending = false;  // looked up by the next window made

// A name the library does not hold gives index -1 and so null, which lets SetWindowSkinFrames put
// the active frame in place of an absent inactive one.
CFrame* FindSkinFrame(CFrameLibrary* library, const char* name) {
  const int index = library->FindNameText(name, -1);
  return index >= 0 ? library->GetFrame(index) : nullptr;
}

void LookUpSkinFrames() {
  // Cleared before the search, so one call of SetWindowFrameLibraries leads to one lookup, even
  // when some of the frames are not found.
  s_SkinFramesPending = false;
  CFrameLibrary* library = s_SkinTextureLibrary;
  if (!library) {
    SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
    return;
  }
  SetWindowSkinFrames(FindSkinFrame(library, "Window Texture"), FindSkinFrame(library, "Window Title Tile"),
                      FindSkinFrame(library, "Inactive Window Texture"),
                      FindSkinFrame(library, "Inactive Window Title Tile"));
}
}  // namespace

// The default inset lives with the geometry code.
extern int32_t g_DefaultInset;
extern bool g_DefaultInsetSet;

void SetDefaultWindowFont(CFont* font) { s_DefaultFont = font; }
CFont* GetDefaultWindowFont() { return s_DefaultFont; }
// PrepareChildFocus uses the early return too: putting back an unchanged flag damages nothing.
void SetKeyboardNavigation(bool on) {
  if (s_KeyboardNavigation == on) return;
  s_KeyboardNavigation = on;
  // The focused tab stops show or lose their focus frames.
  CScreenWindow::InvalidateFocusFramesInAllScreens();
}
bool IsKeyboardNavigation() { return s_KeyboardNavigation; }

// The fallback for inactive frames is settled here, when the frames are set, so GetBackgroundFrame
// can read slot 0 or 2 without a further test. Both may still be null.
void SetWindowSkinFrames(CFrameInterface* texture, CFrameInterface* titleTile, CFrameInterface* inactiveTexture,
                         CFrameInterface* inactiveTitleTile) {
  s_SkinFrames[0] = texture;
  s_SkinFrames[1] = titleTile;
  s_SkinFrames[2] = inactiveTexture ? inactiveTexture : texture;
  s_SkinFrames[3] = inactiveTitleTile ? inactiveTitleTile : titleTile;
  CScreenWindow::InvalidateAllScreens();  // any window may tile them
}

// The lookup waits for Construct of the next window. Until then GetWindowSkinFrame answers null
// for all four slots.
void SetWindowFrameLibraries(CFrameLibrary* icons, CFrameLibrary* skinTextures) {
  s_IconLibrary = icons;
  s_SkinTextureLibrary = skinTextures;
  // Frames of the library set before may be gone: none until the lookup.
  SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
  s_SkinFramesPending = skinTextures != nullptr;
}

CFrameLibrary* GetWindowIconLibrary() { return s_IconLibrary; }
CFrameLibrary* GetWindowSkinTextureLibrary() { return s_SkinTextureLibrary; }

CFrameInterface* GetWindowSkinFrame(int32_t index) { return index >= 0 && index < 4 ? s_SkinFrames[index] : nullptr; }

// Writes the statics directly instead of going through the setters, so no screen is damaged by it.
void ResetWindowToolkitForTests() {
  s_DefaultFont = nullptr;
  s_KeyboardNavigation = false;
  for (CFrameInterface*& frame : s_SkinFrames) frame = nullptr;
  s_IconLibrary = s_SkinTextureLibrary = nullptr;
  s_SkinFramesPending = false;
  g_DefaultInset = 0;
  g_DefaultInsetSet = false;
}

// ------------------------------------------------------------ construction and destruction

CJWindow::CJWindow(CJWindow* themeSource, const char* text) { Construct(themeSource, text); }

CJWindow::CJWindow(CJWindow* themeSource, const CTextString& text) {
  // Wide text travels in its stored form and SetText decodes it again.
  const CTextString stored = text.IsWide() ? text.ToStorageText() : text;
  // Only a pointer into the local text is handed on, so the local must live until Construct
  // returns.
  Construct(themeSource, stored.GetText());
}

// Runs inside the constructor, so the virtual calls here reach CJWindow's own versions, even when
// a derived window is being made. The order matters: font and colours come first so that the
// theme's ApplyTo can replace them, and the distances come after it.
void CJWindow::Construct(CJWindow* themeSource, const char* text) {
  m_Font = s_DefaultFont;
  if (themeSource) SetTheme(themeSource->GetTheme());
  // A source without a theme leaves m_Theme null, because SetTheme returns at once for the value
  // it already has. The default theme then fills in, and ApplyTo below needs one.
  if (!m_Theme) SetTheme(GetDefaultTheme());
  SetFaceColorRGB(186, 186, 186);
  SetTextColorRGB(0, 0, 0);
  SetFocusFrameColorRGB(96, 86, 79);
  SetSelectColorRGB(101, 91, 85);
  SetOutlineColorRGB(0, 0, 0);
  SetShortcutHighlightColor(CColor(63, 154, 255, 255));
  m_Theme->ApplyTo(this, themeSource);
  m_Transparent = themeSource && themeSource->m_Transparent;
  // Read after ApplyTo, since the unit follows the font and the theme may have changed that. With
  // an ascent of 15 the unit is 3, so margin and spacing become 12 pixels unless their flags say
  // they are already set.
  const int32_t unit = GetDialogUnit();
  if (!m_MarginSet) SetMargin(4 * unit);
  if (!m_SpacingSet) SetSpacing(4 * unit);
  // While no default inset is recorded, SetInset(2) makes one from this window's font: an ascent
  // of 15 gives 6 pixels. Windows made later copy the recorded value, whatever their own font.
  if (!g_DefaultInsetSet) SetInset(2);
  m_Inset = g_DefaultInset;
  if (s_SkinFramesPending) LookUpSkinFrames();
  if (text) SetText(text);
}

// The placement is saved first, while rectangle, parent and children still stand. Deleting a child
// makes its own destructor call RemoveChild here, which unlinks it and so moves m_FirstChild on;
// without that unlinking the loop would not end.
CJWindow::~CJWindow() {
  if (m_PlacementKey) SavePlacement(m_PlacementKey->GetText(), m_PlacementWithSize);
  while (m_FirstChild) delete m_FirstChild;
  if (m_Parent) m_Parent->RemoveChild(this);
  CScreenWindow::ForgetWindowInAllScreens(this);
  ForgetGeometryChange();
  // Freed after the children, because each child's removal calls ForgetScrollBar on this window,
  // and the bars named in the record are children themselves.
  delete m_Scroll;
  m_Scroll = nullptr;
  delete m_PlacementKey;
  m_PlacementKey = nullptr;
}

// A window without a parent is its own root, so GetScreen answers null for a tree that is not
// attached to a screen.
CJWindow* CJWindow::GetRoot() {
  CJWindow* w = this;
  while (w->m_Parent) w = w->m_Parent;
  return w;
}

CScreenWindow* CJWindow::GetScreen() {
  CJWindow* root = GetRoot();
  return root->IsScreen() ? static_cast<CScreenWindow*>(root) : nullptr;
}

void CJWindow::SetTransparent(bool transparent) {
  if (m_Transparent != transparent) Invalidate();
  m_Transparent = transparent;
  // Passed down even when this window's own flag did not change, since a child may have been set
  // differently in the meantime.
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) c->SetTransparent(transparent);
}

// ------------------------------------------------------------ look setters (each invalidates)

void CJWindow::SetTheme(CSkinTheme* theme) {
  if (theme == m_Theme) return;
  m_Theme = theme;
  NoteGeometryChange();  // a theme may draw past the window
  Invalidate();
}

void CJWindow::SetFont(CFont* font) {
  if (font == m_Font) return;
  m_Font = font;
  Invalidate();
}

// The colour setters do not compare with the old value: setting the same colour again still
// damages the window.
void CJWindow::SetTextColor(const CColor& color) {
  m_TextColor = color;
  Invalidate();
}
void CJWindow::SetTextColorRGB(int r, int g, int b) {
  m_TextColor.Set(r, g, b, 255);
  Invalidate();
}
void CJWindow::SetFaceColorRGB(int r, int g, int b) {
  m_FaceColor.Set(r, g, b, 255);
  Invalidate();
}
void CJWindow::SetShortcutHighlightColor(const CColor& color) {
  m_ShortcutColor = color;
  Invalidate();
}
void CJWindow::SetFocusFrameColorRGB(int r, int g, int b) {
  m_FocusFrameColor.Set(r, g, b, 255);
  Invalidate();
}
void CJWindow::SetSelectColorRGB(int r, int g, int b) {
  m_SelectColor.Set(r, g, b, 255);
  Invalidate();
}
void CJWindow::SetOutlineColorRGB(int r, int g, int b) {
  m_OutlineColor.Set(r, g, b, 255);
  Invalidate();
}

void CJWindow::SetEnabled(bool enabled) { ChangeLook(m_Enabled, enabled); }
void CJWindow::SetTabStop(bool on) { ChangeLook(m_TabStop, on); }

// ChangeLook would not be enough here. It damages after the assignment, when an outline switched
// off no longer counts in the area, and the ring of pixels around the window would stay on the
// screen.
void CJWindow::SetOutline(bool on) {
  if (m_Outline == on) return;
  Invalidate();  // with its outline while it has one
  m_Outline = on;
  Invalidate();
}

// ------------------------------------------------------------ update and closing

void CJWindow::Update(float seconds) {
  // A child's Update may delete that child, but not its next sibling, which is already held for
  // the next step.
  for (CJWindow* c = m_FirstChild; c;) {
    CJWindow* next = c->m_Next;  // the child may delete itself
    c->Update(seconds);
    c = next;
  }
  if (HasAutoScrollBars()) UpdateScrollBars();
  // Must stay the last step: Close normally deletes this window, so no member may be read after
  // it. The children have had their update by then.
  if (m_CloseLater) Close();
}

// The window is gone when this returns, as Destroy deletes it. An override may answer false to
// stay open, which also stops CloseAllChildren.
bool CJWindow::Close() {
  Destroy();
  return true;
}

bool CJWindow::CloseAllChildren() {
  // Goes from the bottom window up and relies on Close taking the child out of the list. A Close
  // that answered true and left the child linked would keep this loop running for ever.
  while (m_LastChild)
    if (!m_LastChild->Close()) return false;
  return true;
}

// ------------------------------------------------------------ drawing

void CJWindow::Draw(COffsetClippedProxyFrame* target) {
  if (!target) return;
  // All children of layer 0 are drawn before those of layer 1, so a layer 1 child covers a layer 0
  // sibling even when it is lower in the z-order.
  DrawLayer(target, 0);
  DrawLayer(target, 1);
  DrawScrollBarCorner(target);
}

void CJWindow::DrawLayer(COffsetClippedProxyFrame* target, int32_t layer) {
  for (CJWindow* c = m_LastChild; c; c = c->m_Prev) {
    if (c->m_Layer != layer) continue;
    // Sent once, to the child itself and with a null sender. It comes before the visibility tests,
    // so a hidden or clipped child is told as well.
    if (!c->m_Created) {
      c->m_Created = true;
      c->OnChildNotify(nullptr, kNotifyCreated);
    }
    if (c->m_VisibleRect.right <= 0 || c->m_VisibleRect.bottom <= 0 || !c->m_Visible) continue;
    // Drawing one damaged area (the screen's limit): a window and its subtree
    // that cannot reach it are left as they are.
    if (target->HasLimit() && !RectsIntersect(c->m_DrawnArea, target->GetLimit())) continue;
    COffsetProxyFrame& offset = target->GetOffsetMember();
    const int32_t savedX = offset.GetOffsetX(), savedY = offset.GetOffsetY();
    const COffsetClippedProxyFrame::CClipState savedClip = target->GetClipState();
    // The offset is scroll position less absolute position: a child at absolute left 120, scrolled
    // by 30, gets 30 - 120 = -90.
    target->SetOffset(c->GetScrollX() - c->m_AbsoluteRect.left, c->GetScrollY() - c->m_AbsoluteRect.top);
    target->SetClipRect(c->m_ClipRect);
    c->Draw(target);
    if (c->m_TabStop || c->m_Outline) {
      const CColor* color = nullptr;
      // The focus frame wins over the outline when both apply. Both colours are taken from this
      // window, the parent, not from the child they surround.
      if (c->m_Focus && s_KeyboardNavigation) color = &m_FocusFrameColor;
      else if (c->m_Outline) color = &m_OutlineColor;
      if (color) {
        // The frame is given in this window's coordinates and lies one pixel outside the child, so
        // the child's offset would misplace it and its clip would cut it off.
        target->SetOffset(GetScrollX() - m_AbsoluteRect.left, GetScrollY() - m_AbsoluteRect.top);
        target->SetClipRect(m_ClipRect);
        c->DrawFocusFrame(target, *color);
      }
    }
    // Put back after each child, so that the scroll bar corner and whatever an override draws next
    // find the target as this window received it.
    offset.SetOffset(savedX, savedY);
    target->SetClipState(savedClip);
  }
}

void CJWindow::DrawFocusFrame(CFrameInterface* target, const CColor& color) {
  if (!target) return;
  // A rect of (10, 10, 60, 30) gives a frame of (9, 9, 61, 31).
  const CRect r{m_Rect.left - 1, m_Rect.top - 1, m_Rect.right + 1, m_Rect.bottom + 1};
  target->DrawRectOutline(r, color);
}

// ------------------------------------------------------------ the child list

void CJWindow::LinkAtEnd(CJWindow* child) {
  // Only the pointers are changed here; damage, focus and geometry are the caller's work. The
  // child must not be in another list, or that list would keep pointing at it.
  child->m_Parent = this;
  child->m_Next = nullptr;
  child->m_Prev = m_LastChild;
  if (m_LastChild) m_LastChild->m_Next = child;
  else m_FirstChild = child;
  m_LastChild = child;
}

void CJWindow::LinkAtFront(CJWindow* child) {
  child->m_Parent = this;
  child->m_Prev = nullptr;
  child->m_Next = m_FirstChild;
  if (m_FirstChild) m_FirstChild->m_Prev = child;
  else m_LastChild = child;
  m_FirstChild = child;
}

void CJWindow::Unlink(CJWindow* child) {
  if (child->m_Prev) child->m_Prev->m_Next = child->m_Next;
  else m_FirstChild = child->m_Next;
  if (child->m_Next) child->m_Next->m_Prev = child->m_Prev;
  else m_LastChild = child->m_Prev;
  // Without a parent the child no longer reaches a screen, so its area has to be damaged before
  // this call.
  child->m_Parent = child->m_Next = child->m_Prev = nullptr;
}

// Makes the child's first shown tab stop its front window before it is linked, so that focus
// coming down later lands there. Label, edit, button becomes edit, button, label.
void CJWindow::PrepareChildFocus(CJWindow* child) {
  CJWindow* first = child->m_FirstChild;
  if (!first || (first->m_TabStop && first->m_Visible)) return;
  const bool navigation = s_KeyboardNavigation;
  child->FocusNext();
  // FocusNext switches keyboard navigation on. This was no key press of the user, so the earlier
  // state is put back.
  SetKeyboardNavigation(navigation);
}

// Placing a window that was just linked damages nothing on its own (it was
// never drawn where it starts); it is invalidated once in its place.
void CJWindow::PlaceNewChild(CJWindow* child, int32_t mode, CJWindow* reference, int32_t dx, int32_t dy,
                             uint32_t flags) {
  child->m_Placing = true;
  child->m_DrawnArea = CRect{};
  // Without a placement mode the rect keeps its numbers, but SetRect is still needed: it works out
  // the absolute, visible and clip rects under the new parent.
  if (mode != PlaceNone) child->Place(mode, reference, dx, dy, flags);
  else child->SetRect(child->m_Rect);
  child->m_Placing = false;
  NoteGeometryChange();
  CScreenWindow::NoteNewWindows();
  child->Invalidate();
}

void CJWindow::AddChild(CJWindow* child, int32_t mode, CJWindow* reference, int32_t dx, int32_t dy, uint32_t flags) {
  // A window that still has a parent is refused, so it must be taken out with RemoveChild before
  // it can be added elsewhere.
  if (!child || child == this || child->m_Parent) return;
  flags |= m_PlaceFlags;
  PrepareChildFocus(child);
  const bool wasEmpty = m_FirstChild == nullptr;
  LinkAtEnd(child);
  PlaceNewChild(child, mode, reference, dx, dy, flags);
  // Done after placing, because the position decides how far this window must grow. The default
  // distance of -1000 stands for this window's own setting, 0 for no extra room.
  if (!(flags & kPlaceNoParentGrowth)) FitToChild(child, (flags & kPlaceGrowWithoutMargin) ? 0 : kDefaultDistance);
  // A child added at the bottom takes the focus only when it is the first one; otherwise the
  // present front child keeps it.
  if (wasEmpty && m_Focus) child->SetFocus(true);
}

void CJWindow::AddChildOnTop(CJWindow* child, int32_t mode, CJWindow* reference, int32_t dx, int32_t dy,
                             uint32_t flags) {
  if (!child || child == this || child->m_Parent) return;
  flags |= m_PlaceFlags;
  PrepareChildFocus(child);
  CJWindow* previousFirst = m_FirstChild;
  LinkAtFront(child);
  PlaceNewChild(child, mode, reference, dx, dy, flags);
  // The new child becomes the front window, and focus follows the front, so the previous first
  // child gives it up. Unlike AddChild, this method does not call FitToChild.
  if (m_Focus) {
    if (previousFirst) previousFirst->SetFocus(false);
    child->SetFocus(true);
  }
}

void CJWindow::RemoveChild(CJWindow* child) {
  if (!child || child->m_Parent != this) return;
  // What it showed goes (its area as last drawn, and as it is now).
  child->Invalidate();
  child->m_DrawnArea = CRect{};
  NoteGeometryChange();
  // The damage above has to come first, because it finds the screen through the parent link cut
  // here. The child is not deleted; it belongs to the caller again.
  Unlink(child);
  ForgetScrollBar(child);
  if (child->m_Focus) {
    if (m_FirstChild) m_FirstChild->SetFocus(true);
    child->SetFocus(false);
  }
}

void CJWindow::BringToFront(CJWindow* child) {
  if (!child || child->m_Parent != this || child->m_Focus) return;
  // Raises the ancestors first, so the whole path comes forward. If that gives this window the
  // focus, its old first child receives it too, and the step below takes it away again before the
  // rotation.
  if (!m_Focus && m_Parent) m_Parent->BringToFront(this);
  if (child == m_FirstChild) return;
  if (m_Focus && m_FirstChild) m_FirstChild->SetFocus(false);
  // Rotate the cycle so that it starts at the child: the order stays.
  CJWindow* oldFirst = m_FirstChild;
  const CJWindow* rotatedFrom = oldFirst;
  CJWindow* oldLast = m_LastChild;
  CJWindow* newLast = child->m_Prev;
  // The list is closed to a ring and cut before the child: A, B, C, D with C brought forward
  // becomes C, D, A, B. The child is not the first here, so newLast is not null.
  oldLast->m_Next = oldFirst;
  oldFirst->m_Prev = oldLast;
  newLast->m_Next = nullptr;
  child->m_Prev = nullptr;
  m_FirstChild = child;
  m_LastChild = newLast;
  DamageZOrderChange(const_cast<CJWindow*>(rotatedFrom));
  if (m_Focus) child->SetFocus(true);
}

void CJWindow::SendToBack(CJWindow* child) {
  if (!child || child->m_Parent != this || m_FirstChild == m_LastChild) return;
  // If the child had the focus, RemoveChild hands it to the new first child. AddChild then finds a
  // list that is not empty and does not give it back.
  RemoveChild(child);
  AddChild(child, PlaceNone, nullptr, kDefaultDistance, kDefaultDistance, kPlaceNoParentGrowth);
}

void CJWindow::SetFocus(bool focus) {
  // Focus draws the focus frame, and an active frame window's subtree looks
  // different (IsActive).
  ChangeLook(m_Focus, focus);
  // Focus runs down through first children only, so the focused windows form one path from here to
  // the innermost front window.
  if (m_FirstChild) m_FirstChild->SetFocus(focus);
}

void CJWindow::OnChildNotify(CJWindow* child, int32_t code) {
  if (code == kNotifyCreated) return;
  // The original sender is passed on unchanged until an override handles the code; at the root it
  // is dropped.
  if (m_Parent) m_Parent->OnChildNotify(child, code);
}

void CJWindow::NotifyParent(int32_t code) {
  if (m_Parent) m_Parent->OnChildNotify(this, code);
}

// ------------------------------------------------------------ focus and tab order

CJWindow* CJWindow::NextTabStop() const {
  // A disabled window counts as a stop; OnShortcut checks that for itself. The search goes down to
  // the last sibling, then from the first up to this window, and answers null when there is no
  // other stop.
  auto stops = [](const CJWindow* w) { return w->m_TabStop && w->m_Visible; };
  for (CJWindow* w = m_Next; w; w = w->m_Next)
    if (stops(w)) return w;
  if (!m_Parent) return nullptr;
  for (CJWindow* w = m_Parent->m_FirstChild; w && w != this; w = w->m_Next)
    if (stops(w)) return w;
  return nullptr;
}

CJWindow* CJWindow::PrevTabStop() const {
  auto stops = [](const CJWindow* w) { return w->m_TabStop && w->m_Visible; };
  for (CJWindow* w = m_Prev; w; w = w->m_Prev)
    if (stops(w)) return w;
  if (!m_Parent) return nullptr;
  for (CJWindow* w = m_Parent->m_LastChild; w && w != this; w = w->m_Prev)
    if (stops(w)) return w;
  return nullptr;
}

bool CJWindow::FocusNext() {
  if (!m_FirstChild) return false;
  SetKeyboardNavigation(true);
  // The front child is the current stop, so the search starts from it. As BringToFront keeps the
  // cyclic order, repeated calls go round: A, B, C becomes B, C, A and then C, A, B.
  CJWindow* w = m_FirstChild->NextTabStop();
  if (!w) return false;
  BringToFront(w);
  return true;
}

bool CJWindow::FocusPrev() {
  if (!m_FirstChild) return false;
  SetKeyboardNavigation(true);
  CJWindow* w = m_FirstChild->PrevTabStop();
  if (!w) return false;
  BringToFront(w);
  return true;
}

// ------------------------------------------------------------ showing and enabling

void CJWindow::Show(bool show, int32_t notifyParent) {
  if (m_Visible == show) return;
  if (!show) Invalidate();  // while it still shows
  m_Visible = show;
  NoteGeometryChange();
  if (show) {
    CScreenWindow::NoteNewWindows();  // its children may never have been reached
    Invalidate();
  }
  OnShow(show);
  if (notifyParent != 1 || !m_Parent) return;
  if (show) m_Parent->BringToFront(this);
  else if (m_Next) m_Parent->BringToFront(m_Next);
}

bool CJWindow::IsShownOnScreen() const { return m_Visible && (!m_Parent || m_Parent->IsShownOnScreen()); }

void CJWindow::UpdateEnabledStates() {
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) c->UpdateEnabledStates();
}

// The question climbs to the root, so a whole tree answers alike unless a window on the way
// overrides this.
bool CJWindow::IsActive() const { return m_Parent ? m_Parent->IsActive() : m_Focus; }

// ------------------------------------------------------------ pointer routing

namespace {
// Right and bottom are excluded: a window from 10 to 20 takes 10 and 19 but not 20, so two
// adjoining windows do not both claim a pixel.
bool Inside(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

bool CJWindow::DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) {
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    const bool modal = c->m_Modal;
    // A modal child in front takes the click wherever the pointer is. Siblings below a modal child
    // are not asked, whether or not it took the click.
    if (c->TakesInput() && (Inside(c->m_VisibleRect, point) || (c == m_FirstChild && modal)))
      if (c->DoubleClick(button, point, alsoPress)) return true;
    if (modal) break;
  }
  return false;
}

bool CJWindow::MouseDown(int32_t button, const CPoint& point) {
  CJWindow* stop = nullptr;  // the old first child, once a child was brought forward
  for (CJWindow* c = m_FirstChild; c && c != stop;) {
    CJWindow* next = c->m_Next;
    const bool modal = c->m_Modal;
    if (c->TakesInput() && (Inside(c->m_VisibleRect, point) || (c == m_FirstChild && modal))) {
      if (c != m_FirstChild && !stop) {
        // The rotation keeps the cyclic order: the walk ends where it began.
        stop = m_FirstChild;
        BringToFront(c);
        // With A, B, C and a press on B, the list becomes B, C, A: the walk goes on with C and
        // ends at A, which was asked before.
        next = c->m_Next;
      }
      if (c->MouseDown(button, point)) return true;
    }
    if (modal) break;
    c = next;
  }
  // No child took the press, so the window offers it to its own OnDrag, which may also choose
  // another pointer shape.
  CSequence* cursor = GetMouseState().GetPointerSequence();
  if (!StartCapture(point, 1u << button, &cursor)) return false;
  if (cursor != GetMouseState().GetPointerSequence()) CScreenWindow::ChangePointer(cursor);
  return true;
}

bool CJWindow::StartCapture(const CPoint& point, uint32_t buttonMask, CSequence** cursor) {
  // Stored before OnDrag is asked, so that it can already use the point; CancelCapture returns the
  // pointer there. The mask is kept in 8 bits, which allows buttons 0 to 7.
  m_PressPoint = point;
  if (!OnDrag(point, CPoint{}, buttonMask, cursor)) return false;
  m_CapturedButtons = static_cast<uint8_t>(m_CapturedButtons | buttonMask);
  return true;
}

bool CJWindow::MouseUp(int32_t button, const CPoint& point) {
  const uint32_t bit = 1u << button;
  // The release goes to the window holding the button, wherever the pointer is by now. Button 2
  // has bit 4, so a mask of 5 becomes 1, and that is done before OnDragEnd looks.
  if (m_CapturedButtons & bit) {
    m_CapturedButtons = static_cast<uint8_t>(m_CapturedButtons & ~bit);
    OnDragEnd(point, bit);
    return true;
  }
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    // No test of the point here: a drag may end outside the window that started it.
    if (!c->m_CloseLater && c->MouseUp(button, point)) return true;
    if (c->m_Modal) return false;
  }
  return false;
}

bool CJWindow::MouseMove(const CPoint& point, const CPoint& delta, CSequence** cursor) {
  if (m_CapturedButtons && OnDrag(point, delta, m_CapturedButtons, cursor)) return true;
  bool hit = false;
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    if (!c->m_Visible || c->m_CloseLater || !(c->m_Enabled || c->m_MovesWhenDisabled)) continue;
    const bool inside = Inside(c->m_VisibleRect, point);
    // The topmost child under the pointer gets hover and pointer shape. Children away from the
    // pointer are still told of the move, so a drag that left its window goes on; a child under
    // the pointer but covered by a sibling is passed over.
    if (inside && !hit) {
      hit = true;
      if (!c->m_FirstChild || c->m_Hover) c->OnHover(point);
      // Set before going deeper, so that a window further down can replace it with its own shape.
      if (cursor) *cursor = c->GetCursor(CPoint{point.x - c->m_AbsoluteRect.left, point.y - c->m_AbsoluteRect.top});
      if (c->MouseMove(point, delta, cursor)) return true;
    } else if (!inside) {
      if (c->MouseMove(point, delta, cursor)) return true;
    }
    if (c->m_Modal) break;
  }
  if (m_FirstChild && !hit && m_Visible && m_Enabled && Inside(m_VisibleRect, point)) OnHover(point);
  return false;
}

bool CJWindow::SpareBroadcast(int32_t first, int32_t second) {
  bool answered = false;
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    if (c->m_Visible && c->m_Enabled && c->SpareBroadcast(first, second)) answered = true;
    if (c->m_Modal) break;
  }
  return answered;
}

void CJWindow::VisitShownTree() {
  if (!m_Visible) return;
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) c->VisitShownTree();
}

bool CJWindow::Wheel(int32_t steps, const CPoint& point) {
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    // The child with the focus is offered the wheel even when the pointer is elsewhere. The
    // window's own bars come last, so an inner window scrolls before the one around it.
    if (c->TakesInput() && (Inside(c->m_VisibleRect, point) || c->m_Focus))
      if (c->Wheel(steps, point)) return true;
    if (c->m_Modal) break;
  }
  return OfferWheelToScrollBars(steps, point);
}

void CJWindow::CancelCapture() {
  CMouseState& mouse = GetMouseState();
  mouse.SetPosition(m_PressPoint.x, m_PressPoint.y);
  if (CScreenWindow* screen = GetScreen()) screen->DispatchMouseMove();
  const uint32_t mask = m_CapturedButtons;
  OnDragCancel(mask);
  // Cleared last, so the move dispatched above and OnDragCancel still find the capture in place.
  m_CapturedButtons = 0;
}

void CJWindow::RequestAutoRepeat(uint32_t delayMs, uint32_t intervalMs) {
  if (CScreenWindow* screen = GetScreen()) screen->RegisterAutoRepeat(this, delayMs, intervalMs);
}

bool CJWindow::IsAutoRepeating() {
  CScreenWindow* screen = GetScreen();
  return screen && screen->IsCurrentButtonRepeated();
}

// ------------------------------------------------------------ keys and shortcut letters

bool CJWindow::OnKey(uint8_t code) {
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    // The focused path is asked first, down to its innermost window. Escape and Tab are handled on
    // the way back up, so the deepest window with a use for them takes them.
    if (c->m_Focus && c->TakesInput() && c->OnKey(code)) return true;
    if (c->m_Modal) break;
  }
  if (code == kKeyEscape && m_CapturedButtons) {
    CancelCapture();
    return true;
  }
  // Tab needs at least two children to move between. When no other stop is found the answer is
  // false and the parent gets its turn.
  if (code == kKeyTab && m_FirstChild && m_FirstChild != m_LastChild)
    return GetKeyboardStateInstance().IsShiftDown() ? FocusPrev() : FocusNext();
  return false;
}

namespace {
int32_t UpperCase(int32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
}  // namespace

bool CJWindow::OnShortcut(uint8_t code) {
  if (!m_FirstChild) return false;
  const int32_t letter = UpperCase(code);
  bool foundDisabled = false;
  for (CJWindow* c = m_FirstChild; c;) {
    if (c->m_CloseLater) {  // a window asked to close takes no more input
      c = c->m_Next;
      continue;
    }
    if (c->m_FirstChild && c->OnShortcut(code)) return true;
    CJWindow* resume = c;  // the walk goes on after this one
    if (c->m_ShortcutLetter && c->m_ShortcutLetter == letter) {
      CJWindow* target = c;
      // A caption that cannot take the focus passes its letter to the next tab stop, as a label
      // does for the edit field after it. Without such a stop it is the target itself.
      if (!c->m_TabStop && !c->m_SelfShortcut) {
        target = c->NextTabStop();
        if (!target) target = c;
      }
      if (target->m_Enabled) {
        // A window that is not on screen keeps its order, but the target is still activated.
        if (IsShownOnScreen()) BringToFront(target);
        target->Activate();
        return true;
      }
      // The walk goes on, since an enabled window further down may have the same letter. Only if
      // none is found does the error sound play, and the key then counts as taken.
      foundDisabled = true;
      // After a disabled target further down; one that lies above (the tab
      // order wrapped) does not send the walk back.
      for (CJWindow* w = c->m_Next; w; w = w->m_Next)
        if (w == target) resume = target;
    }
    if (c->m_Modal) break;
    c = resume->m_Next;
  }
  if (!foundDisabled) return false;
  SendPlaySound(kSoundPlayerError);
  return true;
}

bool CJWindow::OfferClipboard(bool (CJWindow::*operation)(bool), bool perform) {
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) {
    // The pointer names a virtual method, so the child's own override runs; the base version in
    // turn asks that child's children. The first shown child to answer true ends the search.
    if (c->m_Visible && (c->*operation)(perform)) return true;
    if (c->m_Modal) break;
  }
  return false;
}

bool CJWindow::Cut(bool perform) { return OfferClipboard(&CJWindow::Cut, perform); }
bool CJWindow::Copy(bool perform) { return OfferClipboard(&CJWindow::Copy, perform); }
bool CJWindow::Paste(bool perform) { return OfferClipboard(&CJWindow::Paste, perform); }
bool CJWindow::Delete(bool perform) { return OfferClipboard(&CJWindow::Delete, perform); }

// ------------------------------------------------------------ pointer shape, hover, look

CSequence* CJWindow::GetCursor(const CPoint&) { return GetCursorTableEntry(kCursorNormal); }

// Climbs until an override answers; past the root the answer is false.
bool CJWindow::OnHover(const CPoint& point) { return m_Parent ? m_Parent->OnHover(point) : false; }

CFrameInterface* CJWindow::GetBackgroundFrame() {
  // The theme's texture goes before the shared skin frames, which are chosen by IsActive. The
  // result may be null when neither has one.
  if (CFrameInterface* texture = m_Theme ? m_Theme->GetBackgroundTexture(this) : nullptr) return texture;
  return IsActive() ? s_SkinFrames[0] : s_SkinFrames[2];
}

}  // namespace ql
