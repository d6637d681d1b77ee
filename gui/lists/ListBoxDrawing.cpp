// CJListBox drawing, pointer and tooltips: the frame, selection bar, type-ahead
// highlight and caret, rows with indentation, icons and tree lines, header
// columns split by index ranges, disabled looks, the smooth-scroll step, press
// and drag selection, double clicks, the wheel and the tooltips.
#include <algorithm>

#include "blit/BlendBlitType.h"
#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/NamedList.h"
#include "core/PlatformHelpers.h"
#include "gui/Bevel.h"
#include "gui/BlitAlphaScope.h"
#include "gui/input/KeyCodes.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "gui/lists/ListDrawing.h"
#include "gui/lists/ScrollBar.h"
#include "image/FrameLibrary.h"
#include "text/Font.h"

namespace ql {

namespace {
// Set while DoubleClick offers its press to CJWindow::MouseDown, so that an OnDrag call arriving
// in that time does not select a row. It is shared by every list box, so it must be cleared as
// soon as that call returns.
bool g_OfferingDoubleClick = false;

// Right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10.
bool Inside(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The values index both names and indexes in GetIcon, so the order must match there.
enum { kIconOpen = 0, kIconClosed = 1, kIconFile = 2 };

// The icon frames of the toolkit's icon library, their indexes looked up once
// per library; each use flags the icon's item (a missing name gives the
// library's first frame and flags nothing).
CFrame* GetIcon(int which) {
  static const char* const names[3] = {"Folder Open Icon", "Folder Closed Icon", "File Icon"};
  static CFrameLibrary* seen = nullptr;
  static int indexes[3] = {-1, -1, -1};
  CFrameLibrary* library = GetWindowIconLibrary();
  if (!library || library->GetCount() <= 0) return nullptr;
  // The cache is keyed by the library's address alone; icons added to or moved within the same
  // library after the first look-up are not noticed.
  if (seen != library) {
    seen = library;
    for (int i = 0; i < 3; ++i) indexes[i] = library->FindNameText(names[i], -1);
  }
  library->SetItemFlag(indexes[which], 1);
  return library->GetFrame(indexes[which]);
}

void DrawIconCentred(CFrameInterface* target, int which, int32_t x, int32_t y) {
  CFrame* icon = GetIcon(which);
  if (!icon) return;
  // Halves round down: an icon 15 wide centred on x 20 starts at 13.
  target->BlitFrameAt(icon, x - icon->Width() / 2, y - icon->Height() / 2, g_TransparentMaskBlitType);
}

// The index range of the k-th tab-separated part of text; false past the last part.
bool NextPart(const CTextString& text, int32_t* start, int32_t* end) {
  const int32_t length = text.GetLength();
  // The test is > and not >= so that an empty last part still counts: "a" followed by a tab has
  // length 2 and gives 0..1, then 2..2, then false. Empty text gives one empty part.
  if (*start > length) return false;
  const char* s = text.GetText();
  int32_t j = *start;
  while (j < length && s[j] != '\t') ++j;
  *end = j;
  return true;
}
}  // namespace

// The widest of the three icons, so text at one depth starts at the same x whichever icon its row
// shows. Without an icon library it is 0, and DrawContents then draws no icons.
int32_t CJListBox::IconWidth() {
  int32_t widest = 0;
  for (int i = 0; i < 3; ++i)
    if (CFrame* icon = GetIcon(i)) widest = std::max(widest, icon->Width());
  return widest;
}

void CJListBox::DrawOpenFolderIcon(CFrameInterface* target, int32_t x, int32_t y) {
  DrawIconCentred(target, kIconOpen, x, y);
}
void CJListBox::DrawClosedFolderIcon(CFrameInterface* target, int32_t x, int32_t y) {
  DrawIconCentred(target, kIconClosed, x, y);
}
void CJListBox::DrawFileIcon(CFrameInterface* target, int32_t x, int32_t y) {
  DrawIconCentred(target, m_LeavesAsOpenFolders ? kIconOpen : kIconFile, x, y);
}

// ------------------------------------------------------------ tree pieces

void CJListBox::DrawTreeElbow(CFrameInterface* t, int32_t x, int32_t y, int32_t, bool) {
  // Last child: the vertical stroke stops at mid-height. The horizontal one ends at the width
  // rounded down to even, so a width of 13 puts the strokes at x + 6 and up to x + 12.
  const int32_t w = Indent(), h = RowHeight(), we = w & ~1;
  t->DrawLine(x + w / 2, y, x + w / 2, y + h / 2, GetFaceColor());
  t->DrawLine(x + w / 2, y + h / 2, x + we, y + h / 2, GetFaceColor());
}
void CJListBox::DrawTreeTop(CFrameInterface* t, int32_t x, int32_t y, int32_t, bool) {
  // The vertical stroke starts at mid-height, so nothing joins the row to the one above.
  const int32_t w = Indent(), h = RowHeight(), we = w & ~1, he = h & ~1;
  t->DrawLine(x + w / 2, y + h / 2, x + w / 2, y + he, GetFaceColor());
  t->DrawLine(x + w / 2, y + h / 2, x + we, y + h / 2, GetFaceColor());
}
void CJListBox::DrawTreeTee(CFrameInterface* t, int32_t x, int32_t y, int32_t, bool) {
  const int32_t w = Indent(), h = RowHeight(), we = w & ~1, he = h & ~1;
  t->DrawLine(x + w / 2, y, x + w / 2, y + he, GetFaceColor());
  t->DrawLine(x + w / 2, y + h / 2, x + we, y + h / 2, GetFaceColor());
}
void CJListBox::DrawTreeLine(CFrameInterface* t, int32_t x, int32_t y, int32_t, bool) {
  const int32_t w = Indent(), h = RowHeight();
  t->DrawLine(x + w / 2, y, x + w / 2, y + h, GetFaceColor());
}

// ------------------------------------------------------------ drawing

void CJListBox::Draw(COffsetClippedProxyFrame* target) { DrawContents(target, m_BevelStyle); }

void CJListBox::Update(float seconds) {
  if (m_ShownScroll != m_TargetScroll) SetScrollNow(StepTowards(m_ShownScroll, m_TargetScroll, 4, RowHeight()));
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512.
  if (m_SearchText.IsNotEmpty() && uint32_t(GetTicks() - m_LastKeyTime) > 2000) ClearSearch();
  // The caret of a focused one-row list blinks (every 8 ms); other lists show none.
  const bool caret = HasFocus() && m_VisibleRows == 1 && m_SingleLine && IsEnabledInTree() && (GetTicks() & 8) != 0;
  ChangeLook(m_CaretShown, caret);
  // Column changes are found by comparing serials. The new serial is stored before Invalidate, so
  // one change asks for one redraw. A list that is closing later does not read its header here.
  if (!IsClosingLater() && m_Header && m_Header->GetColumnsSerial() != m_HeaderSerial) {
    m_HeaderSerial = m_Header->GetColumnsSerial();
    Invalidate();
  }
  CJWindow::Update(seconds);
}

void CJListBox::DrawSelectionBar(CFrameInterface* target, int32_t y) {
  // The bar spans the content width less the scroll bar's part and a margin on each side.
  CRect area{0, 0, GetContentWidth(), GetContentHeight()};
  if (m_ScrollBar)
    m_ScrollBar->ClipOutScrollBar(&area, CPoint{GetAbsoluteRect().left - GetScrollX(), GetAbsoluteRect().top - GetScrollY()});
  target->FillRect(CRect{area.left + Margin(), y, area.right - Margin(), y + RowHeight()}, GetSelectColor());
}

// Paints back to front: background, selection bar, search highlight, caret, rows, tree pieces. The
// bar and highlight are filled rectangles and would cover the row's text if they came after it.
void CJListBox::DrawContents(COffsetClippedProxyFrame* target, int32_t bevelStyle) {
  if (!target) return;
  const bool enabled = IsEnabledInTree();
  // Declared at function level so that the dimming of a disabled list also covers the rows and
  // CJWindow::Draw below.
  CBlitAlphaScope dimmed;
  if (!enabled) {
    dimmed.Lower(&g_TransparentMaskBlitType, 0.4f);
    dimmed.Lower(&g_BlendBlackBiasBlitType, 0.6f);
  }
  int32_t icon = m_TreeMode ? IconWidth() : 0;
  const int32_t h = RowHeight();
  int32_t indent = Indent();
  if (m_SingleLine || m_Flat) indent = icon = 0;
  const int32_t margin = Margin();
  CFont* font = GetFont();
  if (m_Background) DrawBevel(font, target, CRect{0, 0, GetContentWidth(), GetContentHeight()}, nullptr, nullptr,
                              bevelStyle, kBevelAllSides, false);
  if (m_SelectedRow >= 0 && m_RowCount > 0 && uint32_t(m_SelectedRow) < m_RowCount) {
    const SListRow& s = m_Rows[m_SelectedRow];
    const int32_t x = margin + int32_t(s.depth) * indent + icon;
    // Worked out in 64 bits, since a far row times its height can pass 32 bits and a row above the
    // view is negative. Row 3 at height 16, margin 5 and scroll 40 gives 13.
    const int32_t y = SaturateToInt32(int64_t(margin) + int64_t(m_SelectedRow) * h - m_ShownScroll);
    if (m_VisibleRows > 1 || m_RowCount == 1) DrawSelectionBar(target, y);
    int32_t mx = 0, mw = 0;
    if (m_SearchText.IsNotEmpty() && font) {
      const CTextString text = GetRowText(m_SelectedRow);
      // With row text "Report", search text "po" and match offset 2, mx is the width of "Re" and
      // mw that of "po". Without a search both stay 0 and the caret stands at the start of the
      // text.
      mx = int32_t(font->GetTextRangeWidth(text, 0, m_MatchOffset, 0));
      mw = int32_t(font->GetTextRangeWidth(text, m_MatchOffset, m_SearchText.GetLength(), 0));
      target->FillRect(CRect{x + mx, y, x + mx + mw, y + h}, GetShortcutHighlightColor());
    }
    if (HasFocus() && m_VisibleRows == 1 && m_SingleLine && enabled && m_CaretShown)
      target->DrawLine(x + mx + mw, 1, x + mx + mw, GetContentHeight() - 2, GetShortcutHighlightColor());
  }
  if (h > 0) {
    // Rows cut by either edge are included; last is exclusive and rounded up. Scroll 40, height 16
    // and inner height 100 give first 2 and last 155 / 16 = 9, so rows 2 to 8 are drawn, the first
    // of them 8 pixels above the margin.
    const uint32_t first = m_ShownScroll / uint32_t(h);
    const uint32_t last =
        uint32_t(std::min<int64_t>((int64_t(m_ShownScroll) + InnerHeight() + h - 1) / h, int64_t(m_RowCount)));
    int32_t y = SaturateToInt32(int64_t(margin) + int64_t(first) * h - m_ShownScroll);
    // Starts below any depth, so the first row drawn counts as deeper than its predecessor.
    int64_t previousDepth = -1;
    for (uint32_t r = first; r < last; ++r) {
      const SListRow& row = m_Rows[r];
      const int32_t levels = int32_t(m_DepthBase + row.depth);
      DrawRow(target, margin, y, levels * indent + icon, RowSpacing() / 2, int32_t(r));
      if (m_TreeMode && !m_SingleLine && !m_Flat) {
        if (icon) {
          const int32_t cx = margin + levels * indent + icon / 2, cy = y + h / 2;
          if (!row.hasChildren) DrawFileIcon(target, cx, cy);
          else if (row.open) DrawOpenFolderIcon(target, cx, cy);
          else DrawClosedFolderIcon(target, cx, cy);
        }
        int32_t x = margin;
        // Walks the levels from the left, one indent each. With no depth base, level 0 has no cell
        // and the walk starts at 1. The row's own level gets a joining piece; an ancestor's level
        // gets a passing line unless that ancestor was a last child.
        for (uint32_t j = m_DepthBase ? 0 : 1; j <= row.depth; ++j, x += indent) {
          // The mask has 32 bits and a longer shift is undefined, so levels from 32 on count as
          // not last.
          const bool lastAtLevel = j < 32 && (row.lastChildMask >> j) & 1;
          if (j == row.depth) {
            if (lastAtLevel) DrawTreeElbow(target, x, y, int32_t(j), !row.hasChildren);
            else if (m_LineStyle && previousDepth < int64_t(row.depth)) DrawTreeTop(target, x, y, int32_t(j), !row.hasChildren);
            else DrawTreeTee(target, x, y, int32_t(j), !row.hasChildren);
          } else if (!lastAtLevel) {
            DrawTreeLine(target, x, y, int32_t(j), !row.hasChildren);
          }
        }
        previousDepth = row.depth;
      }
      y += h;
    }
  }
  CJWindow::Draw(target);
}

void CJListBox::DrawRow(COffsetClippedProxyFrame* target, int32_t x, int32_t y, int32_t textX, int32_t textY,
                        int32_t row) {
  // The scope lasts for this one row, so a disabled item does not dim the rows after it.
  CBlitAlphaScope dimmed;
  if (m_Source && !m_Source->IsItemEnabled(ItemOfRow(row))) {
    dimmed.Lower(&g_NormalBlitType, 0.5f);
    dimmed.Lower(&g_TransparentMaskBlitType, 0.5f);
  }
  DrawRowText(target, x + textX, y + textY, GetRowText(row));
}

void CJListBox::DrawRowText(COffsetClippedProxyFrame* target, int32_t x, int32_t y, const CTextString& text) {
  CFont* font = GetFont();
  if (!font) return;
  CRect clip = GetProxyWholeClip(target);
  // Keeps text from running under the scroll bar by ending the clip one pixel before it.
  if (m_ScrollBar && clip.right >= m_ScrollBar->GetRect().left) clip.right = m_ScrollBar->GetRect().left - 1;
  const int32_t columns = m_Header ? m_Header->GetColumnCount() : 0;
  // With no header or a single column the text is drawn whole, without splitting at tabs.
  if (columns <= 1) {
    const CClipScope scope(target, clip);
    font->DrawText(target, x, y, text, 0, 0);
    return;
  }
  int32_t cx = 0, start = 0, end = 0;
  // Stops at whichever runs out first, columns or parts; surplus parts are not drawn. Each part is
  // clipped to its column, so long text does not spill into the next one.
  for (int32_t k = 0; k < columns && NextPart(text, &start, &end); ++k) {
    const CHeaderColumn* column = m_Header->GetColumn(k);
    const CClipScope scope(target, CRect{std::max(clip.left, cx), clip.top, std::min(clip.right, cx + column->width),
                                         clip.bottom});
    const int32_t padding = m_Header->GetTextPadding();
    // The anchor that the justification works from: for width 100 and padding 4 it is 96 for
    // justification 2, 50 for 1 and 4 otherwise.
    const int32_t offset = column->justification == 2   ? column->width - padding
                           : column->justification == 1 ? column->width / 2
                                                        : padding;
    font->DrawTextRange(target, x + cx + offset, y, text, start, end - start, column->justification,
                        column->fixedPitchDigits ? '8' : 0);
    cx += column->width;
    // Steps over the tab. After the last part start passes the length, which makes NextPart return
    // false.
    start = end + 1;
  }
}

// ------------------------------------------------------------ pointer

int32_t CJListBox::RowAtPoint(const CPoint& p) {
  if (m_VisibleRows == 0) return -1;
  const int32_t h = RowHeight();
  const int64_t y = int64_t(p.y) - GetAbsoluteRect().top + GetScrollY() - Unit() + m_ShownScroll;
  if (h <= 0) return -1;
  return int32_t(uint32_t(y) / uint32_t(h));
}

// Returns 0 when there are no columns to tell apart and -1 to the right of the last one. A point
// exactly at a column's width still belongs to it: with widths 50 and 80, 50 is column 0, 51 is
// column 1 with columnX 50, and 131 is -1.
int32_t CJListBox::ColumnAtPoint(const CPoint& p, int32_t* columnX) {
  if (columnX) *columnX = 0;
  if (!m_Header || m_Header->GetColumnCount() <= 1) return 0;
  int64_t a = int64_t(GetScrollX()) + p.x - GetAbsoluteRect().left;
  int32_t x = 0, k = 0;
  for (; k < m_Header->GetColumnCount() && m_Header->GetColumnWidth(k) < a; ++k) {
    x += m_Header->GetColumnWidth(k);
    a -= m_Header->GetColumnWidth(k);
  }
  if (k >= m_Header->GetColumnCount()) return -1;
  if (columnX) *columnX = x;
  return k;
}

void CJListBox::ClickSelect(const CPoint& point) {
  // A one-row list that already has a selection keeps it when pressed.
  if (!(m_VisibleRows > 1 || (m_VisibleRows == 1 && m_SelectedRow < 0))) return;
  const int32_t r = RowAtPoint(point);
  if (r >= 0 && uint32_t(r) < m_RowCount) SelectRow(r, false);
}

// Selects nothing here; the row under a held button is selected in OnDrag.
bool CJListBox::MouseDown(int32_t button, const CPoint& point) { return CJWindow::MouseDown(button, point); }

bool CJListBox::OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) {
  if (!g_OfferingDoubleClick && (buttons & 1) && Inside(GetVisibleRect(), point)) {
    ClickSelect(point);
    return true;
  }
  return CJWindow::OnDrag(point, delta, buttons, cursor);
}

// The press is first offered to CJWindow::MouseDown, and if taken there it counts as a plain
// press. Otherwise the selected row, not the one under the point, is toggled if it has children,
// and the parent is notified either way.
bool CJListBox::DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) {
  if (button != 0) return false;
  g_OfferingDoubleClick = true;
  const bool taken = CJWindow::MouseDown(button, point);
  g_OfferingDoubleClick = false;
  if (taken) {
    if (alsoPress) *alsoPress = true;
    return true;
  }
  if (m_SelectedRow >= 0) {
    const SListRow& row = m_Rows[m_SelectedRow];
    // CollapseRow and ExpandRow change m_Rows, so the row reference must not be read after them.
    if (row.hasChildren && row.open) CollapseRow(m_SelectedRow);
    else if (row.hasChildren) ExpandRow(m_SelectedRow);
    NotifyParent(kNotifyActivated);
  }
  return true;
}

bool CJListBox::Wheel(int32_t steps, const CPoint&) {
  if (m_VisibleRows > 1) {
    // Counts from the target, not the shown scroll, so quick turns add up while the list is still
    // moving. Target 100 with 2 steps at height 16 gives 68; the sum is signed 64-bit because it
    // can fall below 0.
    SetScrollTarget(int64_t(m_TargetScroll) - int64_t(steps) * RowHeight());
    return true;
  }
  // One key per call, however many steps the wheel reports.
  return OnKey(steps > 0 ? kKeyUp : kKeyDown);
}

// An item's non-empty value is shown first, whether or not the row's text fits. Failing that, the
// text itself is shown, but just when it is too wide for its column or the list.
bool CJListBox::OnHover(const CPoint& point) {
  if (!m_Tooltips) return CJWindow::OnHover(point);
  int32_t columnX = 0;
  const int32_t k = ColumnAtPoint(point, &columnX);
  const int32_t r = m_VisibleRows > 1 ? RowAtPoint(point) : m_SelectedRow;
  if (r >= 0 && uint32_t(r) < m_RowCount && k != -1) {
    const int32_t node = m_Rows[r].node;
    CNamedList* list = m_Source ? m_Source->GetList() : nullptr;
    if (list && node >= 0 && node < list->GetCount()) {
      const CTextString& value = list->GetValue(node);
      if (value.IsNotEmpty()) {
        ShowTooltip(0, value.GetText(), -1, -1);
        return true;
      }
    }
    int64_t available = GetWidth();
    CTextString text = GetRowText(r);
    if (m_Header && m_Header->GetColumnCount() > 1) {
      available = m_Header->GetColumnWidth(k);
      int32_t start = 0, end = 0;
      // NextPart runs before the i < k test, so the loop leaves start and end on part k. For "ab",
      // tab, "c" and k 1 that is 3..4, "c"; for k 2 start ends at 5, past the length of 4, and the
      // text becomes empty.
      for (int32_t i = 0; NextPart(text, &start, &end) && i < k; ++i) start = end + 1;
      if (start <= text.GetLength()) text = CTextString(text.GetText() + start, end - start);
      else text.Empty();
    }
    CFont* font = GetFont();
    if (font && available < int64_t(font->GetTextWidth(text, -1)) + 2 * Margin()) {
      // Places the tooltip over the row itself, at the column's left edge plus the margin.
      const int64_t rowTop = int64_t(r) * RowHeight() + Margin() - m_ShownScroll;
      ShowTooltip(1, text.GetText(), SaturateToInt32(int64_t(GetAbsoluteRect().left) + columnX + Margin()),
                  SaturateToInt32(int64_t(GetAbsoluteRect().top) + rowTop + 2));
      return true;
    }
  }
  return CJWindow::OnHover(point);
}

}  // namespace ql
