// Container, frame, dialog and picture windows (see the header).
#include "gui/controls/FrameWindow.h"

#include "blit/NormalBlitType.h"
#include "core/Localization.h"
#include "gui/SkinTheme.h"
#include "gui/controls/Button.h"
#include "gui/input/CursorTable.h"
#include "gui/input/KeyCodes.h"
#include "gui/ScreenWindow.h"
#include "image/ProxyFrame.h"
#include "text/Font.h"

namespace ql {

namespace {
// Gives container windows their behaviour: clipboard calls go to the first child, frames move or
// resize under the pointer, dialogs answer keys, and a picture window paints one frame. A press on
// a frame goes to the base window first and is then claimed for the frame's own area, and OnDrag
// turns the following movement into a new rectangle. Resizing goes through SetRect, which applies
// the minimum size and puts the optional children back in their corners. Those children are known
// only by pointers that may be null, and edge resizing is active only while a grip is set.
const CLocalizableString s_CloseText("Close", "The close button of a frame window");
const CLocalizableString s_OkText("OK", "The default button of a dialog");
}  // namespace

const CTextString& GetFrameCloseButtonText() { return s_CloseText; }
const char* GetFrameTransparencyToggleText() { return "T"; }
const char* GetFrameTransparencyToggleDescription() { return "Transparent Background Toggle"; }
const CTextString& GetDialogOkText() { return s_OkText; }

CFont* CSkinCaptionPainter::GetCaptionFont() { return m_Window ? m_Window->GetFont() : nullptr; }

// ------------------------------------------------------------ container

bool CJContainerWindow::Cut(bool perform) { return GetFirstChild() && GetFirstChild()->Cut(perform); }
// The child's answer is returned unchanged, for the query (perform false) as well as for the real
// operation. Without children nothing applies and the result is false.
bool CJContainerWindow::Copy(bool perform) { return GetFirstChild() && GetFirstChild()->Copy(perform); }
bool CJContainerWindow::Paste(bool perform) { return GetFirstChild() && GetFirstChild()->Paste(perform); }
bool CJContainerWindow::Delete(bool perform) { return GetFirstChild() && GetFirstChild()->Delete(perform); }

bool CJContainerWindow::OnHover(const CPoint&) {
  HideTooltip();
  return true;
}

// ------------------------------------------------------------ frame window

namespace {
// The right and bottom edges are outside: a span from 0 to 10 holds 0 and 9 but not 10, and an
// empty rectangle holds no point.
bool InsideRect(const CRect& r, const CPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
}  // namespace

CJFrameWindow::CJFrameWindow(CJWindow* themeSource, const char* text) : CJContainerWindow(themeSource, text) {
  m_Painter = GetTheme()->CreateCaptionPainter(this);
  CFont* font = GetFont();
  if (GetTextString().IsNotEmpty() && font) {
    // The text only enlarges the window: one 80 pixels wide asks for a width of 83, and a window
    // already wider is left alone.
    const int32_t width = int32_t(font->GetTextWidth(GetTextString(), -1)) + 3;
    if (GetWidth() < width) SetWidth(width);
    if (GetHeight() < font->GetAscent()) SetHeight(font->GetAscent());
  }
  SetInset(2);
  // The minimum is read after the growth above, so the size at the end of construction, or 10 if
  // that is larger, becomes the lower limit for resizing.
  m_MinWidth = GetWidth() > 10 ? GetWidth() : 10;
  m_MinHeight = GetHeight() > 10 ? GetHeight() : 10;
}

CJFrameWindow::~CJFrameWindow() {
  // The painter was created for this window, so it is released here, before the base destructor
  // takes the window apart.
  delete m_Painter;
  m_Painter = nullptr;
  // Only a live screen has a tooltip to hide.
  if (GetScreen()) HideTooltip();
}

void CJFrameWindow::DrawCaption(CFrameInterface* target) {
  if (m_Painter) m_Painter->DrawCaption(target);
}

CFont* CJFrameWindow::GetCaptionFont() { return m_Painter ? m_Painter->GetCaptionFont() : GetFont(); }

CRect CJFrameWindow::GetOwnReach() {
  CRect reach = CJContainerWindow::GetOwnReach();
  // The painter counts only while the caption is shown. This is why SetCaptionShown reports a
  // geometry change when the flag flips.
  if (m_Painter && m_Caption) m_Painter->GetReach(&reach);
  return reach;
}

void CJFrameWindow::Draw(COffsetClippedProxyFrame* target) {
  // The caption comes first, so whatever the base draws ends up on top of it.
  if (m_Caption) DrawCaption(target);
  CJWindow::Draw(target);
}

int32_t CJFrameWindow::GetTopInset() const {
  CFont* font = GetFont();
  if (GetTextString().IsEmpty() || !font) return 0;
  const int32_t a = font->GetAscent();
  // The division is by integers: an ascent of 12 gives 12 + 4 * 2 + 2 = 22. The inset depends on
  // the text and the font, not on whether the caption is shown.
  return a + 4 * (a / 5) + 2;
}

bool CJFrameWindow::MouseDown(int32_t button, const CPoint& point) {
  if (CJWindow::MouseDown(button, point)) return true;
  // A press the base did not take still counts as taken anywhere inside the window.
  return InsideRect(GetAbsoluteRect(), point);
}

bool CJFrameWindow::DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) {
  // The children by the window base's rule: only a shown, enabled child under
  // the point (or a modal one on top), and none below a modal one.
  if (CJWindow::DoubleClick(button, point, alsoPress)) return true;
  if (!InsideRect(GetAbsoluteRect(), point)) return false;
  // On the window's own area the double click is also tried as a press, and the caller learns of
  // it only if the base took that press. The double click itself is reported as handled either
  // way.
  if (CJWindow::MouseDown(button, point) && alsoPress) *alsoPress = true;
  return true;
}

bool CJFrameWindow::MouseUp(int32_t button, const CPoint& point) { return CJWindow::MouseUp(button, point); }

int32_t CJFrameWindow::ClassifyEdges(const CPoint& p) const {
  CFont* font = GetFont();
  // The bands grow with the font. Without a font, or with an ascent below 5, the unit is 0 and no
  // point inside the window counts as an edge.
  const int32_t unit = font ? font->GetAscent() / 5 : 0;
  const int32_t near = 2 * unit, corner = 6 * unit;
  const int32_t w = GetWidth(), h = GetHeight();
  int32_t edges = 0;
  const bool nearLeft = p.x < near, nearRight = p.x >= w - near, nearTop = p.y < near, nearBottom = p.y >= h - near;
  const bool cornerLeft = p.x < corner, cornerRight = p.x >= w - corner;
  const bool cornerTop = p.y < corner, cornerBottom = p.y >= h - corner;
  // The bits are 1 left, 2 top, 4 right and 8 bottom, and a corner sets two. With ascent 10 the
  // bands are 4 and 12 pixels: in a 200 by 100 window the point (8, 1) is near the top and within
  // the left corner, giving 3, while (50, 1) gives 2.
  if (nearLeft || ((nearTop || nearBottom) && cornerLeft)) edges |= 1;
  if (nearTop || ((nearLeft || nearRight) && cornerTop)) edges |= 2;
  if (nearRight || ((nearTop || nearBottom) && cornerRight)) edges |= 4;
  if (nearBottom || ((nearLeft || nearRight) && cornerBottom)) edges |= 8;
  return edges;
}

bool CJFrameWindow::OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) {
  if (!(buttons & 1)) return false;
  const bool held = (GetCapturedButtons() & 1) != 0;
  // Once the button is captured the drag goes on outside the window. Before that the pointer has
  // to be inside.
  if (!held && !InsideRect(GetAbsoluteRect(), point)) return false;
  if (m_Grip) {
    const CRect& a = GetAbsoluteRect();
    // The edges are chosen before the capture and then kept, because a fast drag can take the
    // pointer out of the band. ClassifyEdges needs window coordinates, so the absolute corner is
    // subtracted.
    if (!held) m_DragEdges = ClassifyEdges(CPoint{point.x - a.left, point.y - a.top});
    if (m_DragEdges) {
      CRect r = GetRect();
      // Left and top stop at the minimum size here, because SetRect would make up the missing size
      // on the right or bottom and push the window along. With right 200, minimum 50, left 140 and
      // a movement of 20, left becomes 150, not 160. Right and bottom can be left to SetRect.
      if (m_DragEdges & 1) r.left = r.right - m_MinWidth < r.left + delta.x ? r.right - m_MinWidth : r.left + delta.x;
      if (m_DragEdges & 2) r.top = r.bottom - m_MinHeight < r.top + delta.y ? r.bottom - m_MinHeight : r.top + delta.y;
      if (m_DragEdges & 4) r.right += delta.x;
      if (m_DragEdges & 8) r.bottom += delta.y;
      SetRect(r);
      if (cursor) {
        const int32_t e = m_DragEdges;
        // Opposite corners share a cursor: 3 (left and top) and 12 (right and bottom) take one
        // diagonal, the remaining corners the other.
        const int32_t entry = (e == 1 || e == 4) ? kCursorDragLeftRight
                              : (e == 2 || e == 8) ? kCursorDragUpDown
                              : (e == 3 || e == 12) ? kCursorDragDiagonalDown
                                                    : kCursorDragDiagonalUp;
        if (CSequence* s = GetCursorTableEntry(entry)) *cursor = s;
      }
      return true;
    }
  }
  // Tested only after the resize, so a window that cannot be moved, such as a dialog by default,
  // can still be resized when it has a grip.
  if (!m_Movable) return false;
  MoveTo(GetRect().left + delta.x, GetRect().top + delta.y);
  return true;
}

CSequence* CJFrameWindow::GetCursor(const CPoint& point) {
  if (m_Grip) {
    // The point goes in without conversion, so it has to be relative to the window here, unlike
    // the absolute one OnDrag receives.
    const int32_t e = ClassifyEdges(point);
    if (e) {
      const int32_t entry = (e == 1 || e == 4) ? kCursorHoverLeftRight
                            : (e == 2 || e == 8) ? kCursorHoverUpDown
                            : (e == 3 || e == 12) ? kCursorHoverDiagonalDown
                                                  : kCursorHoverDiagonalUp;
      if (CSequence* s = GetCursorTableEntry(entry)) return s;
    }
  }
  return CJWindow::GetCursor(point);
}

void CJFrameWindow::SetRect(const CRect& rect) {
  CRect r = rect;
  if (m_Grip) {
    if (r.right - r.left < m_MinWidth) r.right = r.left + m_MinWidth;
    if (r.bottom - r.top < m_MinHeight) r.bottom = r.top + m_MinHeight;
  }
  // The base takes the new rectangle before the children are placed, since their corners depend on
  // it.
  CJWindow::SetRect(r);
  if (m_CloseButton) m_CloseButton->Place(PlaceTopRightEdge, nullptr, 2, 2, kPlaceNoParentGrowth);
  if (m_Toggle) {
    m_Toggle->Place(PlaceTopRightEdge, nullptr, 2, 2, kPlaceNoParentGrowth);
    // The first placement sets the height, and this moves the toggle to the left of the close
    // button: with that button at 180 and a toggle 12 wide, it lands at 180 - 5 - 12 = 163.
    if (m_CloseButton) m_Toggle->MoveX(m_CloseButton->GetRect().left - 5 - m_Toggle->GetWidth());
    m_Toggle->SetChecked(IsTransparent() ? 1 : 0);
  }
  if (m_Grip) m_Grip->Place(PlaceBottomRight, nullptr, 1, 0, kPlaceNoParentGrowth);
}

void CJFrameWindow::OnChildNotify(CJWindow* child, int32_t code) {
  // The null test on the child matters: without it, a notification with no child would match a
  // close button that was never set.
  if (child && code == kNotifyActivated && child == m_CloseButton) {
    Close();
    return;
  }
  if (child && code == kNotifyActivated && child == m_Toggle) {
    SetTransparent(!IsTransparent());
    return;
  }
  CJWindow::OnChildNotify(child, code);
}

// ------------------------------------------------------------ dialog

CJDialog::CJDialog(CJWindow* themeSource, const char* text) : CJFrameWindow(themeSource, text) { SetMovable(false); }

CJDialog::~CJDialog() {
  if (!m_Content) return;
  CJWindow* content = m_Content;
  m_Content = nullptr;
  if (CJWindow* parent = GetParent()) {
    if (content->GetParent()) content->GetParent()->RemoveChild(content);
    parent->AddChildOnTop(content, PlaceNone, nullptr, 0, 0, 0);
    content->SetRect(m_ContentRect);
    content->Show(true, 0);
  } else {
    delete content;
  }
}

bool CJDialog::OnKey(uint8_t code) {
  // The base gets each key first, so the dialog handles only what it leaves over.
  if (CJWindow::OnKey(code)) return true;
  switch (code) {
    case kKeyUp:
    case kKeyLeft:
      return FocusPrev();
    case kKeyDown:
    case kKeyRight:
      return FocusNext();
    case kKeyEnter:
      if (!GetFirstChild()) return false;
      // Enter tries the first child and falls back on the default button only when that child does
      // not activate. A dialog without children leaves the key unhandled even if it has a default
      // button.
      if (GetFirstChild()->Activate()) return true;
      [[fallthrough]];
    // This code goes straight to the default button without trying the first child.
    case 250:
      if (!m_DefaultButton) return false;
      m_DefaultButton->Activate();
      return true;
    case kKeyEscape:
      if (!m_CancelButton) return false;
      m_CancelButton->Activate();
      return true;
    default:
      return false;
  }
}

void CJDialog::Dismiss() {
  if (!m_Content) return;
  CJWindow* content = m_Content;
  m_Content = nullptr;
  content->Dismiss();
  delete content;
}

// ------------------------------------------------------------ picture window

CJPictureWindow::CJPictureWindow(CJWindow* themeSource, CFrameInterface* picture, int32_t x, int32_t y)
    : CJDialog(themeSource, "CJPictureWindow"), m_Picture(picture), m_X(x), m_Y(y) {
  // Only a picture given at construction sets the size, and a null one leaves the window as it is.
  if (picture) SetSize(picture->Width(), picture->Height());
  SetInset(2);
}

void CJPictureWindow::SetPicture(CFrameInterface* picture, int32_t x, int32_t y) {
  // The frame is not owned, so the caller has to keep it alive until it is replaced or the window
  // is gone. Null is allowed and draws no picture.
  m_Picture = picture;
  m_X = x;
  m_Y = y;
  Invalidate();  // also when the same frame object holds another picture now
}

void CJPictureWindow::Draw(COffsetClippedProxyFrame* target) {
  if (m_Picture && target) target->BlitFrameAt(m_Picture, m_X, m_Y, g_NormalBlitType);
  // Calling the window base rather than the frame window's Draw is what leaves out the caption.
  // The picture is already down, so the base draws over it.
  CJWindow::Draw(target);
}

}  // namespace ql
