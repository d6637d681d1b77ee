// CJHeader: columns and their widths, drawing the titles and lines, resizing
// by dragging an edge and choosing the sort column by clicking a title.
#include "gui/lists/Header.h"

#include <algorithm>

#include "blit/NormalBlitType.h"
#include "gui/input/CursorTable.h"
#include "gui/lists/ListDrawing.h"
#include "image/Frame.h"
#include "text/Font.h"

namespace ql {

// Keeps the columns as an array of owned records, left to right, where a record's x is the sum of
// the widths before it. Edits go through ColumnsChanged, which raises a serial that lists drawn in
// these columns can compare. A new width passes from SetColumnWidth to RecomputeColumns and then
// to the parent and the resize callback. Pointer input needs its calls in order: the first OnDrag
// of a press picks an edge to resize or a title to sort by, later ones carry that choice on, and
// MouseUp ends it.
CJHeader::CJHeader(CJWindow* themeSource) : CJWindow(themeSource, "~CJHeader") {
  m_LineColor.Set(175, 146, 54, 255);
  SetSize(100, (GetFont() ? GetFont()->GetPointSize() : 0) + 1);
}

// The array holds untyped pointers, so each record is cast back to its type before delete. Images
// go with their records, while fonts stay with their owner.
CJHeader::~CJHeader() {
  delete m_SortCallback;
  delete m_ResizeCallback;
  for (uint32_t i = 0; i < m_Columns.GetCount(); ++i) {
    CHeaderColumn* c = static_cast<CHeaderColumn*>(m_Columns[i]);
    delete c->image;
    delete c;
  }
  m_Columns.FreeStorage();
}

void CJHeader::ColumnsChanged() {
  ++m_ColumnsSerial;
  Invalidate();
}

// Gives nullptr outside the array, which the accessors turn into 0 or false. An empty header asks
// for index -1 as its last column and gets nullptr too.
CHeaderColumn* CJHeader::Column(int32_t index) const {
  return index >= 0 && uint32_t(index) < m_Columns.GetCount() ? static_cast<CHeaderColumn*>(m_Columns[index])
                                                               : nullptr;
}

const CHeaderColumn* CJHeader::GetColumn(int32_t index) const { return Column(index); }

void CJHeader::AddColumn(const char* title, int32_t width, CFont* font, int32_t justification, int32_t notSortable,
                         int32_t sortDescending) {
  auto* c = new CHeaderColumn;
  const CHeaderColumn* last = Column(GetColumnCount() - 1);
  // The new column starts where the last one ends: after widths 50 and 30 it gets x 80. The fill
  // width is not applied until RecomputeColumns runs.
  c->x = last ? last->x + last->width : 0;
  c->width = std::max(width, 1);
  c->widthFraction = GetWidth() ? float(width) / float(GetWidth()) : 0.0f;
  c->title = title;
  c->font = font ? font : GetFont();
  c->justification = justification;
  c->notSortable = notSortable;
  c->sortDescending = sortDescending;
  m_Columns.Add(c);
  ColumnsChanged();
}

void CJHeader::SetColumnTitle(int32_t index, const char* text) {
  if (CHeaderColumn* c = Column(index)) {
    c->title = text;
    ColumnsChanged();
  }
}
int32_t CJHeader::GetColumnWidth(int32_t index) const { return Column(index) ? Column(index)->width : 0; }
int32_t CJHeader::GetColumnX(int32_t index) const { return Column(index) ? Column(index)->x : 0; }
bool CJHeader::IsColumnSortable(int32_t index) const { return Column(index) && Column(index)->notSortable == 0; }
int32_t CJHeader::GetSortDescending(int32_t index) const { return Column(index) ? Column(index)->sortDescending : 0; }
void CJHeader::SetSortDescending(int32_t index, int32_t value) {
  if (CHeaderColumn* c = Column(index)) {
    c->sortDescending = value;
    ColumnsChanged();
  }
}
bool CJHeader::GetFixedPitchDigits(int32_t index) const { return Column(index) && Column(index)->fixedPitchDigits; }
void CJHeader::SetFixedPitchDigits(int32_t index, bool on) {
  if (CHeaderColumn* c = Column(index)) {
    c->fixedPitchDigits = on;
    ColumnsChanged();
  }
}
void CJHeader::SetColumnImage(int32_t index, CFrame* image) {
  CHeaderColumn* c = Column(index);
  if (!c) {
    // Ownership passes even when the index is bad, so the image is freed here rather than leaked.
    delete image;
    return;
  }
  delete c->image;
  c->image = image;
  ColumnsChanged();
}
void CJHeader::SetColumnResizable(int32_t index, bool on) {
  if (CHeaderColumn* c = Column(index)) {
    c->resizable = on;
    ColumnsChanged();
  }
}

// Widths below 1 become 1. The parent and the callback are told even when the width stays the
// same, and only after RecomputeColumns, so they read final positions.
void CJHeader::SetColumnWidth(int32_t index, int32_t width) {
  CHeaderColumn* c = Column(index);
  if (!c) return;
  if (c->width != std::max(width, 1)) ColumnsChanged();
  c->width = std::max(width, 1);
  RecomputeColumns();
  // The parent hears of it twice: through NotifyParent and directly.
  NotifyParent(kNotifyChanged);
  if (GetParent()) GetParent()->OnChildNotify(this, kNotifyChanged);
  if (m_ResizeCallback) m_ResizeCallback->Invoke();
}

void CJHeader::ResizeColumnBy(int32_t index, int32_t delta) {
  if (const CHeaderColumn* c = Column(index)) SetColumnWidth(index, SaturatingAdd(c->width, int64_t(delta)));
}

// Rebuilds every x from the widths. With widths 50, 60 and 40 and a fill width of 200, x becomes
// 0, 50 and 110, and the last column grows from 40 to 90. A fill width of 0 turns the widening
// off.
void CJHeader::RecomputeColumns() {
  bool changed = false;
  int32_t x = 0;
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    changed |= Column(i)->x != x;
    Column(i)->x = x;
    x = SaturatingAdd(x, int64_t(Column(i)->width));
  }
  CHeaderColumn* last = Column(GetColumnCount() - 1);
  // Widened to reach the fill width; a last column already past it keeps its width.
  if (m_FillWidth && last && int64_t(last->x) + last->width < m_FillWidth) {
    last->width = m_FillWidth - last->x;
    changed = true;
  }
  if (changed) ColumnsChanged();
}

void CJHeader::SetChangeCallback(CCallback* callback) {
  // Setting the same callback again must not delete the object that is being kept.
  if (callback == m_ResizeCallback) return;
  delete m_ResizeCallback;
  m_ResizeCallback = callback;
}

void CJHeader::SetSortCallback(CCallback* callback) {
  if (callback == m_SortCallback) return;
  delete m_SortCallback;
  m_SortCallback = callback;
}

// Turns a screen point into header coordinates, the form HitResizeEdge and ColumnAt expect.
CPoint CJHeader::Local(const CPoint& p) const {
  return CPoint{p.x - GetAbsoluteRect().left + GetScrollX(), p.y - GetAbsoluteRect().top + GetScrollY()};
}

int32_t CJHeader::HitResizeEdge(const CPoint& p) const {
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    const CHeaderColumn* c = Column(i);
    if (!c->resizable) continue;
    // The edge is the column's last pixel, where Draw puts its line. It catches 3 pixels on either
    // side: x 0 and width 50 give edge 49, hit from 46 to 52. When two edges are in reach, the
    // leftmost wins.
    const int64_t edge = int64_t(c->x) + c->width - 1;
    if (edge - p.x < 4 && p.x - edge < 4) return i;
  }
  return -1;
}

int32_t CJHeader::ColumnAt(const CPoint& p) const {
  int64_t right = 0;
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    right += Column(i)->width;
    // The right bound is inclusive: with widths 50 and 30, x 50 gives column 0, x 51 gives column
    // 1 and x 81 gives -1.
    if (right >= p.x) return i;
  }
  return -1;
}

CSequence* CJHeader::GetCursor(const CPoint& point) {
  // Only the scroll offset is added here, unlike in OnDrag, whose points also need the header's
  // screen position taken off.
  const CPoint p{point.x + GetScrollX(), point.y + GetScrollY()};
  if (!m_Fixed && HitResizeEdge(p) >= 0) return GetCursorTableEntry(kCursorHoverLeftRight);
  return CJWindow::GetCursor(point);
}

bool CJHeader::OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) {
  if (m_Fixed || !(buttons & 1)) return CJWindow::OnDrag(point, delta, buttons, cursor);
  const CPoint p = Local(point);
  // The left button is not captured yet, so this is the press itself. An edge is tried before a
  // title, because the edge zone overlaps the titles on both sides.
  if (!(GetCapturedButtons() & 1)) {
    m_ResizingColumn = HitResizeEdge(p);
    m_PressedColumn = -1;
    if (m_ResizingColumn < 0) {
      m_PressedColumn = ColumnAt(p);
      if (m_PressedColumn >= 0) {
        m_SortPressPending = true;
        m_PressStillOver = true;
      }
    }
  }
  if (m_ResizingColumn >= 0) {
    ResizeColumnBy(m_ResizingColumn, delta.x);
    if (cursor) *cursor = GetCursorTableEntry(kCursorDragLeftRight);
    return true;
  }
  if (m_PressedColumn >= 0) {
    // Leaving the pressed title does not cancel the press; coming back before the release makes it
    // count again.
    m_PressStillOver = ColumnAt(p) == m_PressedColumn;
    return true;
  }
  return CJWindow::OnDrag(point, delta, buttons, cursor);
}

bool CJHeader::MouseUp(int32_t button, const CPoint& point) {
  if (button == 0) m_ResizingColumn = -1;
  if (button == 0 && m_SortPressPending) {
    m_SortPressPending = false;
    if (m_PressStillOver && m_PressedColumn >= 0) {
      // A click on the current sort column flips its direction. A click on another column takes
      // over the direction that column already had.
      if (m_PressedColumn == m_SortColumn) {
        CHeaderColumn* c = Column(m_PressedColumn);
        c->sortDescending = c->sortDescending ? 0 : 1;
      }
      m_SortColumn = m_PressedColumn;
      ColumnsChanged();  // the lists sorted by it
      // Cleared, with the sort column already stored, before the parent and the callback run, so
      // that they see the finished state.
      m_PressedColumn = -1;
      if (GetParent()) GetParent()->OnChildNotify(this, kNotifyActivated);
      if (m_SortCallback) m_SortCallback->Invoke();
    }
    m_PressedColumn = -1;
  }
  return CJWindow::MouseUp(button, point);
}

void CJHeader::Draw(COffsetClippedProxyFrame* target) {
  if (!target) return;
  const int32_t h = GetHeight();
  const CHeaderColumn* first = Column(0);
  // All titles share one baseline offset, taken from the first column's font, so they line up even
  // when fonts differ.
  const int32_t y0 = first && first->font ? (h - first->font->GetAscent()) / 2 : 0;
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    const CHeaderColumn* c = Column(i);
    if (c->image) {
      target->BlitFrameAt(c->image, c->x + (c->width - c->image->Width()) / 2, (h - c->image->Height()) / 2,
                          g_NormalBlitType);
      continue;
    }
    if (!c->font) continue;
    // Cuts a long title at its column's sides. The vertical bounds are half the integer range, in
    // effect no limit, with room left for adding offsets.
    const CClipScope clip(target, CRect{c->x, INT32_MIN / 2, c->x + c->width, INT32_MAX / 2});
    const int32_t x = c->justification == 1   ? c->x + c->width / 2
                      : c->justification == 2 ? c->x + c->width - m_TextPadding
                                              : c->x + m_TextPadding;
    c->font->DrawText(target, x, y0, c->title, c->justification, 0);
  }
  // The lines come in a second pass, over titles and images alike; the first pass skips ahead
  // after an image.
  for (int32_t i = 0; i < GetColumnCount(); ++i) {
    const CHeaderColumn* c = Column(i);
    if (c->resizable) target->DrawLine(c->x + c->width - 1, 0, c->x + c->width - 1, h - 1, m_LineColor);
  }
  target->DrawLine(0, h - 1, GetWidth() - 1, h - 1, m_LineColor);
}

}  // namespace ql
