// CGridControl: rows, selection, the smooth scroll toward a target, its scroll
// bar, drawing rows in the header's columns, keys and the pointer.
#include "gui/lists/GridControl.h"

#include <algorithm>

#include "gui/input/CursorTable.h"
#include "gui/input/KeyCodes.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListDrawing.h"
#include "gui/lists/ScrollBar.h"
#include "text/Font.h"

namespace ql {

namespace {
// Draws equal-height rows in the columns of a separate header and handles selection, keys, pointer
// and scrolling. Two scroll values exist: the window's current offset and m_ScrollTarget, which
// selection and the wheel change and toward which Update moves the offset a step at a time.
// Dragging the scroll bar sets both at once, so the content does not glide. The bar is either
// created here when the rows do not fit or supplied from outside, and only the first kind is
// deleted here. Content size has to be current before a target is set, since targets are clamped
// to it.
bool Inside(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

CGridControl::CGridControl(CJWindow* themeSource, CJHeader* header)
    : CJWindow(themeSource, "Grid Control"), m_Header(header) {
  SetTabStop(true);
  if (m_Header) {
    m_Header->SetChangeCallback(
        new CGridHeaderCallback<CGridControl>(this, &CGridControl::HeaderChanged, nullptr));
    // The extra pixel puts the last column line just outside: columns filling 201 pixels of a
    // 200-wide grid draw that line at x 200.
    m_Header->SetFillWidth(GetWidth() + 1);
    m_Header->RecomputeColumns();
    m_LineColor = m_Header->GetLineColor();
  } else {
    m_LineColor.Set(175, 146, 54, 255);
  }
  m_RowHeight = (GetFont() ? GetFont()->GetPointSize() : 0) + 2;
  // Until this is set, SetRect does only the base class's part, so the header and bar are not laid
  // out from a half-built grid.
  m_LayoutReady = true;
}

CGridControl::~CGridControl() {
  if (m_ExternalBar) m_ScrollBar = nullptr;  // the owner's
}

void CGridControl::DrawSelectedRow(int32_t, COffsetClippedProxyFrame* target, const CRect& rowRect) {
  target->FillRect(rowRect, GetShortcutHighlightColor());
}

CJScrollBar* CGridControl::CreateScrollBar() { return new CJScrollBar(this, 1); }

void CGridControl::SetScrollBar(CJScrollBar* bar, bool external) {
  // The old bar is dropped while m_ExternalBar still describes it; setting the flag first could
  // delete a bar that belongs to someone else.
  if (m_ScrollBar && m_ScrollBar != bar) DeleteScrollBar();
  m_ScrollBar = bar;
  m_ExternalBar = external;
}

void CGridControl::DeleteScrollBar() {
  CJScrollBar* bar = m_ScrollBar;
  // Cleared before the delete, so calls arriving while the bar is destroyed find no bar.
  m_ScrollBar = nullptr;
  if (!bar) return;
  if (m_ExternalBar) return;  // the owner's to delete
  delete bar;                 // leaves the child list
}

void CGridControl::SetRowHeight(int32_t pixels) {
  ChangeLook(m_RowHeight, pixels);
  UpdateScrollBar();
}

void CGridControl::SetRowCount(int32_t n) {
  ChangeLook(m_RowCount, std::max(n, 0));
  // An empty grid keeps a content height of 1. The size is set before the selection is corrected,
  // because EnsureRowVisible clamps against it.
  const int64_t height = m_RowCount ? int64_t(m_RowCount) * m_RowHeight : 1;
  SetContentSize(GetContentWidth(), SaturateToInt32(height));
  // When the grid becomes empty this selects -1, no row.
  if (m_SelectedRow >= m_RowCount) SetSelectedRow(m_RowCount - 1, false);
  const int32_t content = GetContentHeight(), view = GetViewHeight();
  // Pulls the view back when the rows end above its bottom: content 500, view 200 and scroll 400
  // give 300.
  if (int64_t(content) < int64_t(view) + GetScrollY()) SetScrollY(content < view ? 0 : content - view);
  UpdateScrollBar();
}

void CGridControl::SetSelectedRow(int32_t row, bool silent) {
  // Anything out of range except -1 becomes the last row, and -1 in an empty grid. Callers such as
  // the Down key can therefore pass the next index unchecked.
  if (row != -1 && (row < 0 || row >= m_RowCount)) row = m_RowCount - 1;
  if (row != m_SelectedRow) {
    // Only the two rows look different (a row draws only inside its rect).
    DamageRow(m_SelectedRow);
    DamageRow(row);
    m_SelectedRow = row;
    // Sent after the field is set, so a listener that asks for the selection gets the new row.
    if (!silent) NotifyParent(kNotifyChanged);
    if (row >= 0) EnsureRowVisible(row);
    SelectionChanged(row);
  }
  // The bar is given the target rather than the current offset, so it shows where the view will
  // end up.
  if (m_ScrollBar) m_ScrollBar->SetPosition(float(m_ScrollTarget), true);
}

void CGridControl::DamageRow(int32_t row) {
  if (row < 0 || row >= m_RowCount || m_RowHeight <= 0) return;
  const CRect& v = GetVisibleRect();
  // Converts the row to absolute coordinates in 64 bits: grid top 100, scroll 50 and row 3 of
  // height 20 give 110 to 130.
  const int64_t top = int64_t(GetAbsoluteRect().top) - GetScrollY() + int64_t(row) * m_RowHeight;
  CRect r{v.left, SaturateToInt32(top), v.right, SaturateToInt32(top + m_RowHeight)};
  if (ClipRectToBounds(v, &r)) DamageArea(r);
}

void CGridControl::SetScrollTarget(int32_t y) {
  const int32_t content = GetContentHeight(), view = GetViewHeight();
  if (content <= view) m_ScrollTarget = 0;
  else m_ScrollTarget = std::clamp(y, 0, content - view);
}

void CGridControl::ScrollTo(int32_t y) {
  // The bar's change notification may come back through OnChildNotify and make y the target.
  // Restoring the saved value lets a smooth scroll go on to its real end.
  const int32_t target = m_ScrollTarget;
  SetScrollY(y);
  if (m_ScrollBar) m_ScrollBar->SetPosition(float(y), false);
  m_ScrollTarget = target;
}

void CGridControl::ScrollImmediately(int32_t y) {
  // The target is set first because ScrollTo preserves it; otherwise the next Update would glide
  // back to the old one.
  SetScrollTarget(y);
  ScrollTo(y);
}

void CGridControl::EnsureRowVisible(int32_t r) {
  const int64_t top = int64_t(r) * m_RowHeight;
  // Compared with the target, not the current offset, so quick key presses add up while the view
  // is still moving.
  if (top < m_ScrollTarget) {
    SetScrollTarget(SaturateToInt32(top));
    return;
  }
  const int64_t last = int64_t(r + 1) * m_RowHeight - 1;
  // Scrolls just far enough to show the row's last pixel: with height 20, view 200 and target 0,
  // row 9 ends at 199 and fits, while row 10 ends at 219 and moves the target to 20.
  if (last >= int64_t(m_ScrollTarget) + GetViewHeight()) SetScrollTarget(SaturateToInt32(last - GetViewHeight() + 1));
}

int32_t CGridControl::RowAt(const CPoint& p) const {
  if (m_RowCount <= 0 || m_RowHeight <= 0) return -1;
  // The answer can lie past the last row when the rows end above the point; SetSelectedRow turns
  // that into the last row.
  return SaturateToInt32((int64_t(p.y) + GetScrollY() - GetAbsoluteRect().top) / m_RowHeight);
}

void CGridControl::UpdateScrollBar() {
  if (GetWidth() <= 0 || GetHeight() <= 0) return;
  const int32_t perView = m_RowHeight > 0 ? GetViewHeight() / m_RowHeight : 0;
  const int32_t visible = std::min(perView, m_RowCount);
  // At least two whole rows must fit before a bar is shown. A view of 200 with rows of 20 holds
  // 10, so 50 rows get a bar and 10 do not.
  if (visible < m_RowCount && m_RowCount > 1 && visible > 1) {
    ShowScrollBar();
    return;
  }
  if (!m_ExternalBar) {
    DeleteScrollBar();
  } else if (m_ScrollBar) {
    // A bar supplied from outside stays in place but is left with nothing to scroll.
    m_ScrollBar->SetRange(0, 0);
    m_ScrollBar->SetLineStep(0);
    m_ScrollBar->SetPageStep(0);
  }
}

void CGridControl::ShowScrollBar() {
  if (!m_ExternalBar) {
    if (m_ScrollBar) {
      if (m_ScrollBar->GetHeight() != GetHeight()) m_ScrollBar->SetHeight(GetHeight());
    } else {
      // SetWidth runs SetRect again; without the flag that would lay out and update a bar that is
      // not yet a child.
      m_LayoutReady = false;
      SetMargin(0);
      CJScrollBar* bar = CreateScrollBar();
      SetScrollBar(bar, false);
      SetWidth(GetWidth() - bar->GetWidth());
      AddChild(bar, PlaceBeyondRightEdge, nullptr, kDefaultDistance, kDefaultDistance, 0);
      m_LayoutReady = true;
    }
  }
  if (!m_ScrollBar) return;
  // The range ends at the largest offset: content 1000 in a view of 200 scrolls from 0 to 800.
  m_ScrollBar->SetRange(0, float(GetContentHeight() - GetViewHeight()));
  m_ScrollBar->SetPageStep(float(GetViewHeight()));
  m_ScrollBar->SetLineStep(float(m_RowHeight));
}

void CGridControl::SetRect(const CRect& rect) {
  CJWindow::SetRect(rect);
  if (!m_LayoutReady) return;
  if (m_Header) {
    CRect area = GetAbsoluteRect();
    // The area is already absolute, so the origin passed is zero; Draw passes the content's origin
    // instead because its rows are in content coordinates.
    if (m_ScrollBar) m_ScrollBar->ClipOutScrollBar(&area, CPoint{});
    m_Header->SetFillWidth(SaturateToInt32(int64_t(area.right) - area.left + 1));
    m_Header->RecomputeColumns();
  }
  if (m_ScrollBar && !m_ExternalBar) {
    // The bar's top follows the scroll offset, which keeps it at the top of the view instead of
    // moving with the rows.
    const int32_t x = GetWidth() - m_ScrollBar->GetWidth(), y = GetScrollY();
    if (m_ScrollBar->GetRect().left != x || m_ScrollBar->GetRect().top != y) m_ScrollBar->MoveTo(x, y);
    // A resize ends any smooth scroll where it currently stands.
    SetScrollTarget(GetScrollY());
  }
  UpdateScrollBar();
}

void CGridControl::Draw(COffsetClippedProxyFrame* target) {
  if (!target) return;
  const CRect bounds = GetProxyClip(target);
  const int32_t h = m_RowHeight;
  if (m_RowCount > 0 && h > 0) {
    // Only rows touching the clip are drawn: with height 20, a clip from 45 to 105 covers rows 2
    // to 5.
    const int32_t first = std::max(bounds.top / h, 0);
    const int32_t last = std::min(bounds.bottom / h, m_RowCount - 1);
    const CPoint origin{GetAbsoluteRect().left - GetScrollX(), GetAbsoluteRect().top - GetScrollY()};
    const int32_t columns = m_Header ? m_Header->GetColumnCount() : 0;
    for (int32_t r = first; r <= last; ++r) {
      CRect rowRect{0, r * h, GetContentWidth(), r * h + h};
      if (m_ScrollBar) m_ScrollBar->ClipOutScrollBar(&rowRect, origin);
      if (r == m_SelectedRow) DrawSelectedRow(r, target, rowRect);
      for (int32_t c = 0; c < columns; ++c) {
        const int32_t x = rowRect.left + m_Header->GetColumnX(c);
        // The cell is cut to its column and to the row as shortened by the bar; cells left with no
        // width are skipped.
        CRect cell{std::max(x, rowRect.left), rowRect.top, std::min(x + m_Header->GetColumnWidth(c), rowRect.right),
                   rowRect.bottom};
        if (cell.left >= cell.right) continue;
        cell = CRect{std::max(cell.left, bounds.left), std::max(cell.top, bounds.top),
                     std::min(cell.right, bounds.right), std::min(cell.bottom, bounds.bottom)};
        if (cell.left >= cell.right || cell.top >= cell.bottom) continue;
        const CClipScope clip(target, cell);
        // DrawCell receives the whole row's rect, so it is the clip scope that keeps its drawing
        // inside the column.
        DrawCell(r, c, target, rowRect);
      }
      // The line takes the row's own last pixel, so it lies within the area DamageRow marks.
      target->DrawLine(0, rowRect.bottom - 1, GetWidth() - 1, rowRect.bottom - 1, m_LineColor);
    }
  }
  // Column lines over the whole content, drawn only where the clip lets them show.
  const int32_t lineTop = std::max(0, bounds.top), lineBottom = std::min(GetContentHeight(), bounds.bottom);
  int32_t x = 0;
  for (int32_t c = 0; m_Header && c < m_Header->GetColumnCount() && lineTop <= lineBottom; ++c) {
    x += m_Header->GetColumnWidth(c);
    target->DrawLine(x - 1, lineTop, x - 1, lineBottom, m_LineColor);
  }
  // The base draws last, over the rows and lines.
  CJWindow::Draw(target);
}

CRect CGridControl::GetMovingContentArea() const {
  // An area is given only when opaque rows cover the view's full height: 50 rows of 20 end at
  // 1000, so scroll 850 with view 200 gives an empty one.
  if (!RowsAreOpaque() || m_RowHeight <= 0 || GetScrollY() < 0 ||
      int64_t(m_RowCount) * m_RowHeight < int64_t(GetScrollY()) + GetViewHeight())
    return CRect{};
  // The rows' span across, cut by the bar as Draw cuts them (the same rule in
  // absolute coordinates), inside the visible rect.
  const CRect& visible = GetVisibleRect();
  const int64_t left = int64_t(GetAbsoluteRect().left) - GetScrollX();
  CRect rows{SaturateToInt32(left), visible.top, SaturateToInt32(left + GetContentWidth()), visible.bottom};
  if (m_ScrollBar) m_ScrollBar->ClipOutScrollBar(&rows, CPoint{});
  if (!ClipRectToBounds(visible, &rows) || rows.left >= rows.right || rows.top >= rows.bottom) return CRect{};
  return rows;
}

void CGridControl::StepSmoothScroll() {
  // Set even when nothing has to move, so Update does not step again in the same frame.
  m_Stepped = true;
  if (GetScrollY() != m_ScrollTarget)
    ScrollTo(int32_t(StepTowards(GetScrollY(), m_ScrollTarget, 4, std::max(m_RowHeight, 0))));
}

void CGridControl::Update(float seconds) {
  if (!m_Stepped) StepSmoothScroll();  // unless a derived Update took this frame's step
  m_Stepped = false;
  // A grid asked to close may outlive its header by this last update.
  if (!IsClosingLater() && m_Header && m_Header->GetColumnsSerial() != m_HeaderSerial) {
    // Storing the serial makes each column change redraw the grid once rather than every frame.
    m_HeaderSerial = m_Header->GetColumnsSerial();
    Invalidate();
  }
  CJWindow::Update(seconds);
}

bool CGridControl::OnKey(uint8_t code) {
  switch (code) {
    case kKeyUp:
      // Without a selection Up picks the first row; on the first row it does nothing, since
      // stepping to -1 would clear the selection.
      if (m_SelectedRow != 0) SetSelectedRow(m_SelectedRow < 0 ? 0 : m_SelectedRow - 1, false);
      return true;
    case kKeyHome: SetSelectedRow(0, false); return true;
    case kKeyDown: SetSelectedRow(m_SelectedRow < 0 ? 0 : m_SelectedRow + 1, false); return true;
    case kKeyEnd: SetSelectedRow(m_RowCount - 1, false); return true;
    case kKeyEnter:
      NotifyParent(kNotifyActivated);
      // The row is read after the notification, so a selection changed by the listener is the one
      // activated; it can be -1.
      RowActivated(m_SelectedRow);
      return true;
    default: return CJWindow::OnKey(code);
  }
}

bool CGridControl::OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) {
  // While DoubleClick offers the press to the base, the grid declines drags, so its own row
  // dragging does not count as the press being taken.
  if (m_OfferingDoubleClick) return false;
  if (buttons & 4) {
    if (cursor) *cursor = GetCursorTableEntry(kCursorDragUpDown);
    // The content follows the pointer: moving 10 pixels down scrolls 10 up.
    ScrollBy(0, -delta.y);
    return true;
  }
  if ((buttons & 1) && m_RowCount > 0 && Inside(GetVisibleRect(), point)) {
    const int32_t row = RowAt(point);
    if (row >= 0) SetSelectedRow(row, false);
    return true;
  }
  return CJWindow::OnDrag(point, delta, buttons, cursor);
}

bool CGridControl::DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) {
  if (button != 0) return false;
  m_OfferingDoubleClick = true;
  const bool taken = CJWindow::MouseDown(button, point);
  m_OfferingDoubleClick = false;
  if (taken) {
    if (alsoPress) *alsoPress = true;
  } else {
    // A double click counts as activating the selected row only when the base did not take the
    // press.
    NotifyParent(kNotifyActivated);
    RowActivated(m_SelectedRow);
  }
  return true;
}

bool CGridControl::Wheel(int32_t steps, const CPoint&) {
  // Works from the target, so fast steps add up: 3 steps from 200 give 125, which Update then
  // glides to.
  SetScrollTarget(SaturateToInt32(int64_t(m_ScrollTarget) - int64_t(steps) * 25));
  return true;
}

void CGridControl::OnChildNotify(CJWindow* child, int32_t code) {
  if (code == kNotifyChanged) {
    // Changes from other children stop here and are not passed to the base.
    if (child && child == m_ScrollBar) ScrollImmediately(TruncateToInt32(m_ScrollBar->GetPosition()));
    return;
  }
  CJWindow::OnChildNotify(child, code);
}

}  // namespace ql
