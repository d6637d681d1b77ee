// CJListBox rows, selection and keys: building the rows from the source (with
// the filter, sorting and the tree operations), selecting and scrolling, the
// scroll bar, the keys and the type-ahead search.
#include "gui/lists/ListBox.h"

#include <algorithm>
#include <cstring>

#include "core/NamedList.h"
#include "core/PlatformHelpers.h"
#include "core/SmallBlockAllocator.h"
#include "gui/GuiMessages.h"
#include "gui/input/KeyCodes.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListDrawing.h"
#include "gui/lists/ScrollBar.h"
#include "text/Font.h"

namespace ql {

namespace {
// Flattens a list or tree source into one array of row records in display order, each holding its
// node, depth and parent node. SetSource builds the array through InsertChildren, which filters
// and sorts one group of siblings; ExpandRow and CollapseRow later insert and remove the rows
// under a folder. Selection is an index into this array, so node numbers are translated by
// RowOfItem and ItemOfRow. Keys and searches end in SelectRow, which sets a scroll target apart
// from the scroll shown and notifies the parent. Changes of row count or size must reach
// UpdateScrollBar, which makes, adjusts or removes the bar.
constexpr uint32_t kSearchResetMs = 2000;

// The comparison's settings, process-wide for the length of one sort.
struct SSortSettings {
  CVirtualArray* source = nullptr;
  ListCompareFunction compare = nullptr;
  int32_t column = 0;
  bool byColumn = false, numeric = false, descending = false;
};
// CompareRows receives just two rows, so the source, column and direction reach it through this
// global. SortRows fills it before each sort.
SSortSettings g_Sort;

// The part of text in column c: after c tabs, up to the next tab.
void ColumnRange(const CTextString& text, int32_t column, int32_t* start, int32_t* end) {
  // For "a<tab>bc<tab>d" and column 1 this gives start 2 and end 4. When the text has too few
  // tabs, both end up at its length, an empty range.
  const char* s = text.GetText();
  const int32_t length = text.GetLength();
  int32_t i = 0;
  for (int32_t k = 0; k < column && i < length; ++k) {
    while (i < length && s[i] != '\t') ++i;
    if (i < length) ++i;
  }
  int32_t j = i;
  while (j < length && s[j] != '\t') ++j;
  *start = i;
  *end = j;
}

CTextString SortKey(const CTextString& name) {
  CTextString part = name;
  if (g_Sort.byColumn) {
    int32_t start = 0, end = 0;
    ColumnRange(name, g_Sort.column, &start, &end);
    part = CTextString(name.GetText() + start, end - start);
    // Drops separators and units, so "1,250 KB" becomes "1250" before LeadingValue reads it.
    if (g_Sort.numeric) part.KeepOnlyChars("0123456789.");
  }
  // Leading blanks are skipped so that padding does not affect the order.
  return CTextString(SkipWhitespace(part.GetText()));
}

// The leading decimal digits, saturated.
int64_t LeadingValue(const char* s) {
  // Reading stops at the first character that is not a digit, so "12.7" counts as 12 and an empty
  // text as 0. The limit is tested before multiplying, because signed overflow is undefined.
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*s - '0');
  return v;
}

int CompareRows(const SListRow& a, const SListRow& b) {
  const CTextString ta = SortKey(g_Sort.source->GetName(a.node));
  const CTextString tb = SortKey(g_Sort.source->GetName(b.node));
  int result;
  // A custom comparison comes first, then the numeric one, then the name order.
  if (g_Sort.compare) {
    result = g_Sort.compare(g_Sort.column, ta, tb, g_Sort.source, a.node, b.node);
  } else if (g_Sort.numeric) {
    const int64_t va = LeadingValue(ta.GetText()), vb = LeadingValue(tb.GetText());
    result = va < vb ? -1 : va > vb ? 1 : 0;
  } else {
    result = CompareNameText(ta.GetText(), tb.GetText());
  }
  // The sign is chosen rather than negated, since a custom comparison may return INT_MIN, which
  // has no positive counterpart.
  return g_Sort.descending ? (result < 0 ? 1 : result > 0 ? -1 : 0) : result;
}

// A plain quicksort (not stable).
void QuickSort(SListRow* rows, int64_t lo, int64_t hi) {
  while (lo < hi) {
    // The pivot is a copy, because the swaps may move the row it came from.
    const SListRow pivot = rows[lo + (hi - lo) / 2];
    int64_t i = lo, j = hi;
    while (i <= j) {
      while (CompareRows(rows[i], pivot) < 0) ++i;
      while (CompareRows(rows[j], pivot) > 0) --j;
      // Runs for i equal to j as well, so both indices move on and the loop ends.
      if (i <= j) std::swap(rows[i++], rows[j--]);
    }
    // Recursion takes the smaller part and the loop keeps the larger one, which holds the stack
    // depth to about log2 of the row count even for bad pivots.
    if (j - lo < hi - i) {
      QuickSort(rows, lo, j);
      lo = i;
    } else {
      QuickSort(rows, i, hi);
      hi = j;
    }
  }
}
}  // namespace

// ------------------------------------------------------------ construction

CJListBox::CJListBox(CJWindow* themeSource, CNamedList* list, CListBoxFilter* filter, int32_t maximumWidthUnits,
                     int32_t sortMode)
    : CJWindow(themeSource, "~CJListBox"), m_SortMode(sortMode), m_Filter(filter) {
  // Must come before the size is computed below, which needs the maximum width and the row spacing
  // set here.
  Construct(maximumWidthUnits);
  if (list) SetNamedListSource(list, filter);
  SetSize(int32_t(std::min(m_WidestText, m_MaximumWidth)) + 2 * Unit() + 3,
          RowHeight() * int32_t(m_VisibleRows) + 2 * Unit() + 2);
  // Until now SetRect stopped after its base call, so the size derived from the visible rows could
  // not recount them. From here on a new size does.
  m_Layout = true;
}

CJListBox::CJListBox(CJWindow* themeSource, CVirtualArray* source, CListBoxFilter* filter, int32_t maximumWidthUnits,
                     int32_t sortMode)
    : CJWindow(themeSource, "~CJListBox"), m_SortMode(sortMode), m_Filter(filter) {
  Construct(maximumWidthUnits);
  if (source) SetSource(source, filter, false);
  SetSize(int32_t(std::min(m_WidestText, m_MaximumWidth)) + 2 * Unit() + 3,
          RowHeight() * int32_t(m_VisibleRows) + 2 * Unit() + 2);
  m_Layout = true;
}

void CJListBox::Construct(int32_t maximumWidthUnits) {
  // The product is formed in 64 bits and limited to 0..INT32_MAX, so a negative maximum becomes 0
  // instead of a huge unsigned width.
  m_MaximumWidth = uint32_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(maximumWidthUnits) * Unit(), INT32_MAX)));
  m_RowSpacing = uint32_t(2 * Unit());
  SetTabStop(true);
  SetOutline(true);
}

CJListBox::~CJListBox() { FreeRows(); }

// Without a font a row is as high as its spacing alone.
int32_t CJListBox::RowHeight() { return (GetFont() ? GetFont()->GetAscent() : 0) + RowSpacing(); }

int32_t CJListBox::InnerHeight() const {
  const int32_t inner = GetHeight() - 2 * Margin();
  return inner > 0 ? inner : 0;
}

// ------------------------------------------------------------ the row array

void CJListBox::FreeRows() {
  if (m_RowCount) Invalidate();
  // The pool is given the size that was allocated, so m_RowCapacity must always match the block
  // m_Rows points to.
  if (m_Rows) PoolFree(m_Rows, size_t(m_RowCapacity) * sizeof(SListRow));
  m_Rows = nullptr;
  m_RowCount = m_RowCapacity = 0;
}

// May move the whole array, so pointers and references into m_Rows are stale afterwards. Rows are
// copied as raw bytes, which requires SListRow to stay trivially copyable.
void CJListBox::InsertRow(uint32_t position, const SListRow& row) {
  if (m_RowCount == m_RowCapacity) {
    const uint64_t scaled = uint64_t(m_RowCapacity) * 6 / 5;
    // Grows by a fifth, but by at least one row: capacity 1 becomes 2 and 10 becomes 12.
    const uint32_t capacity = uint32_t(std::max<uint64_t>(m_RowCount + 1, scaled));
    auto* grown = static_cast<SListRow*>(PoolAlloc(size_t(capacity) * sizeof(SListRow)));
    if (m_RowCount) std::memcpy(grown, m_Rows, size_t(m_RowCount) * sizeof(SListRow));
    if (m_Rows) PoolFree(m_Rows, size_t(m_RowCapacity) * sizeof(SListRow));
    m_Rows = grown;
    m_RowCapacity = capacity;
  }
  // A position past the end appends.
  position = std::min(position, m_RowCount);
  std::memmove(m_Rows + position + 1, m_Rows + position, size_t(m_RowCount - position) * sizeof(SListRow));
  m_Rows[position] = row;
  ++m_RowCount;
  Invalidate();
}

void CJListBox::RemoveRow(uint32_t position) {
  if (position >= m_RowCount) return;
  std::memmove(m_Rows + position, m_Rows + position + 1, size_t(m_RowCount - position - 1) * sizeof(SListRow));
  --m_RowCount;
  Invalidate();
  // The selection stays on its row: with row 5 selected, removing row 2 makes it 4. Removing the
  // selected row leaves -1, without a notification.
  if (m_SelectedRow == int32_t(position)) m_SelectedRow = -1;
  else if (m_SelectedRow > int32_t(position)) --m_SelectedRow;
}

// ------------------------------------------------------------ sources

void CJListBox::SetNamedListSource(CNamedList* list, CListBoxFilter* filter) {
  // The list is wrapped in the box's own flat source, so the rest of the code deals with one kind
  // of source.
  m_OwnFlat.SetList(list);
  SetSource(&m_OwnFlat, filter, false);
}

void CJListBox::SetSource(CVirtualArray* source, CListBoxFilter* filter, bool showRoot) {
  Invalidate();  // the same rows may read other names now
  m_Filter = filter;
  // Read before the source and the rows are replaced, since the selected index means nothing in
  // the new array.
  const int32_t remembered = ItemOfRow(m_SelectedRow);
  m_Source = source;
  ScrollTo(0);
  m_SelectedRow = -1;
  m_TreeMode = false;
  FreeRows();
  if (m_Source) {
    if (showRoot) {
      const int32_t root = m_Source->GetRoot();
      // The root goes in closed but marked as having children, which is what ExpandRow needs to
      // open it on the next line.
      InsertRow(0, SListRow{root, 0, 1, 0, root, 1});
      ExpandRow(0);
    } else {
      InsertChildren(m_Source->GetRoot(), 0, 0, 0);
    }
    MeasureRows();
  }
  if (m_TreeMode) m_WidestText += m_WidestText / 2;
  // Set before the selection is restored, because SelectRow's scroll limit depends on the visible
  // row count.
  m_VisibleRows = std::min(m_RowsPerPage, m_RowCount);
  SelectItem(remembered >= 0 && remembered < int32_t(m_RowCount) ? remembered : -1, true);
  UpdateScrollBar();
}

// Measures the rows now in the array; children of closed folders do not count. It only ever turns
// tree mode on, so SetSource clears the flag first.
void CJListBox::MeasureRows() {
  m_WidestText = 0;
  CFont* font = GetFont();
  for (uint32_t r = 0; r < m_RowCount; ++r) {
    if (font) m_WidestText = std::max(m_WidestText, font->GetTextWidth(GetRowText(int32_t(r)), -1));
    if (m_Rows[r].hasChildren) m_TreeMode = true;
  }
  if (m_TreeMode) m_WidestText += uint32_t(std::max(IconWidth(), 0) + 4 * Indent());
}

// Inserts the listed and accepted children of node from position on. The mask carries the
// ancestors' last-child bits down to the new rows.
void CJListBox::InsertChildren(int32_t node, uint32_t depth, uint32_t position, uint32_t mask) {
  CNamedList* list = m_Source->GetList();
  const int count = m_Source->GetChildCount(node);
  uint32_t inserted = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t child = m_Source->GetChild(node, i);
    if (!m_Source->IsItemListed(child)) continue;
    if (list && m_Filter) {
      // Node numbers below the list's count are items and go to the filter by index; others are
      // folders and go by full path.
      const bool isItem = child >= 0 && child < list->GetCount();
      bool keep;
      if (isItem) {
        // Entry 0 passes whatever the filter says when its name contains "none".
        keep = (child == 0 && CTextString(list->GetName(0)).FindNoCase(CTextString("none")) >= 0) ||
               m_Filter->AcceptItem(list, child);
      } else {
        keep = m_Filter->AcceptFolder(m_Source->GetFullPath(child));
      }
      if (!keep) continue;
    }
    const uint8_t children = m_Source->GetChildCount(child) > 0 ? 1 : 0;
    InsertRow(position + inserted, SListRow{child, 0, children, depth, node, mask});
    ++inserted;
  }
  // Sorting comes before the two steps below: the last child is known only in sorted order, and
  // the siblings are still adjacent, with no opened subtree between them.
  SortRows(position, inserted);
  // Bit number depth marks the last sibling, so depth 2 sets the value 4. Depths from 32 on are
  // left out, as the shift would be undefined.
  if (inserted > 0 && depth < 32) m_Rows[position + inserted - 1].lastChildMask |= 1u << depth;
  // With one or two new rows the last is opened at once. As ExpandRow comes back here, a chain of
  // folders holding one folder each opens down to its end; a leaf is ignored.
  if (inserted == 1 || inserted == 2) ExpandRow(int32_t(position + inserted - 1));
}

void CJListBox::SortRows(uint32_t position, uint32_t count) {
  if (m_SortMode != 1 || count == 0) return;
  const SSortSettings saved = g_Sort;
  g_Sort.source = m_Source;
  g_Sort.compare = m_CustomCompare;
  g_Sort.column = m_Header ? m_Header->GetSortColumn() : 0;
  g_Sort.byColumn = m_Header && g_Sort.column >= 0 && g_Sort.column < m_Header->GetColumnCount();
  // A sortable column compares as numbers; a column that is not sortable, or no column at all,
  // compares as text.
  g_Sort.numeric = g_Sort.byColumn && m_Header->IsColumnSortable(g_Sort.column);
  g_Sort.descending = g_Sort.byColumn && m_Header->GetSortDescending(g_Sort.column) == 1;
  // Only this slice of the array is reordered, so the rows around it keep their places.
  QuickSort(m_Rows + position, 0, int64_t(count) - 1);
  g_Sort.compare = saved.compare;
}

// ------------------------------------------------------------ the tree

void CJListBox::AfterRowCountChange() {
  ChangeLook(m_VisibleRows, std::min(m_RowsPerPage, m_RowCount));
  UpdateScrollBar();
}

void CJListBox::ExpandRow(int32_t row) {
  if (row < 0 || uint32_t(row) >= m_RowCount) return;
  SListRow& r = m_Rows[row];
  if (r.open || !r.hasChildren) return;
  r.open = 1;
  Invalidate();
  // The arguments are passed by value and r is not touched afterwards, because inserting rows can
  // move the array it refers to.
  InsertChildren(r.node, r.depth + 1, uint32_t(row) + 1, r.lastChildMask);
  AfterRowCountChange();
}

void CJListBox::CollapseRow(int32_t row) {
  if (row < 0 || uint32_t(row) >= m_RowCount) return;
  if (m_Rows[row].open) {
    m_Rows[row].open = 0;
    Invalidate();
    const int32_t node = m_Rows[row].node;
    // Children sit directly below their parent, so the next row is removed until its parent
    // differs. An open child is collapsed first, which clears its own rows: for A holding B and D,
    // and B holding C, the order is C, B, D.
    while (uint32_t(row) + 1 < m_RowCount && m_Rows[row + 1].parentNode == node) {
      if (m_Rows[row + 1].open) CollapseRow(row + 1);
      RemoveRow(uint32_t(row) + 1);
    }
  }
  AfterRowCountChange();
}

// The count is read again on each pass, so rows inserted by an expansion are visited too and every
// level opens.
void CJListBox::ExpandAll() {
  for (uint32_t r = 0; r < m_RowCount; ++r)
    if (m_Rows[r].hasChildren && !m_Rows[r].open) ExpandRow(int32_t(r));
}

void CJListBox::CollapseAll() {
  for (uint32_t r = 0; r < m_RowCount; ++r)
    if (m_Rows[r].hasChildren && m_Rows[r].open) CollapseRow(int32_t(r));
}

// Collects the parents from the node upwards until one has a row, then opens them from the top
// down, since a folder gets a row only once its parent is open. For node 7 under 5 under 2, with 2
// shown, it opens 2 and then 5. The node itself is not opened.
void CJListBox::ExpandPathTo(int32_t node) {
  if (!m_Source) return;
  // Each step goes one level up; the walk ends at the root (or after as many
  // steps as a tree can be deep, for a source whose parents loop).
  int32_t path[64];
  int32_t n = 0;
  const int32_t root = m_Source->GetRoot();
  for (int32_t p = node; p != root && n < 64;) {
    p = m_Source->GetParent(p);
    path[n++] = p;
    if (RowOfItem(p) >= 0 || p == root) break;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t r = RowOfItem(path[i]);
    if (r >= 0) ExpandRow(r);
  }
}

// ------------------------------------------------------------ selection

int32_t CJListBox::RowOfItem(int32_t node) const {
  // -1 stands for no item, so it is never looked up.
  if (node == -1) return -1;
  for (uint32_t r = 0; r < m_RowCount; ++r)
    if (m_Rows[r].node == node) return int32_t(r);
  return -1;
}

int32_t CJListBox::ItemOfRow(int32_t row) const {
  return row >= 0 && uint32_t(row) < m_RowCount ? m_Rows[row].node : -1;
}

int32_t CJListBox::GetSelectedItem() const { return ItemOfRow(m_SelectedRow); }

CTextString CJListBox::GetSelectedText() { return GetRowText(m_SelectedRow); }

CTextString CJListBox::GetRowText(int32_t row) {
  // An empty text for a row outside the array lets GetSelectedText work with no selection.
  if (!m_Source || row < 0 || uint32_t(row) >= m_RowCount) return CTextString();
  return m_Source->GetName(m_Rows[row].node);
}

bool CJListBox::IsRowEnabled(int32_t row) const {
  return row >= 0 && uint32_t(row) < m_RowCount && m_Source && m_Source->IsItemEnabled(m_Rows[row].node);
}

void CJListBox::SelectItem(int32_t node, bool quiet) {
  int32_t r = RowOfItem(node);
  // The node may lie in a closed folder. If it still has no row after its path is opened, the
  // selection is cleared.
  if (r == -1 && node != -1) {
    ExpandPathTo(node);
    r = RowOfItem(node);
  }
  SelectRow(r, quiet);
}

void CJListBox::SelectRow(int32_t row, bool quiet) {
  if (m_RowCount == 0) row = -1;
  if (row != -1 && (row < 0 || uint32_t(row) >= m_RowCount)) return;  // outside the list: ignored
  // A disabled row is refused and the old selection stays.
  if (row != -1 && !IsRowEnabled(row)) return;
  const int32_t before = m_SelectedRow;
  ChangeLook(m_SelectedRow, row);
  if (row != -1) {
    const int64_t h = RowHeight();
    // The row's top relative to the scroll shown now, not to the target. With rows 20 high, an
    // inner height of 60 and a shown scroll of 100, row 10 has y 100 and e 60, so the target
    // becomes 160 and the row ends at the lower edge.
    const int64_t y = int64_t(row) * h - m_ShownScroll;
    if (y < 0) SetScrollTarget(int64_t(row) * h);
    const int64_t inner = InnerHeight();
    const int64_t e = y + h - inner;
    if (inner != 0 && e > 0) SetScrollTarget(int64_t(m_ShownScroll) + e);
  }
  // With at most one visible row the box jumps to the target instead of moving there smoothly.
  if (m_VisibleRows <= 1) SetScrollNow(m_TargetScroll);
  if (before != m_SelectedRow && !quiet) NotifyParent(kNotifyChanged);
}

// ------------------------------------------------------------ scrolling

int64_t CJListBox::GetMaximumScroll() {
  // With 30 rows of height 20 and 10 visible the limit is 400, which puts the last row at the
  // bottom.
  if (m_VisibleRows >= m_RowCount) return 0;
  return int64_t(RowHeight()) * (int64_t(m_RowCount) - m_VisibleRows);
}

void CJListBox::SetScrollTarget(int64_t y) {
  m_TargetScroll = y < 0 ? 0 : uint32_t(std::min<int64_t>({y, GetMaximumScroll(), INT32_MAX}));
}

void CJListBox::SetScrollNow(int64_t y) {
  ChangeLook(m_ShownScroll, uint32_t(std::clamp<int64_t>(y, 0, INT32_MAX)));
  if (m_ScrollBar) m_ScrollBar->SetPosition(float(m_ShownScroll), true);
}

// Shown scroll and target are set alike, so no smooth movement is left over.
void CJListBox::ScrollTo(int64_t y) {
  SetScrollNow(y);
  m_TargetScroll = m_ShownScroll;
}

void CJListBox::SetVisibleRows(int32_t n) {
  m_RowsPerPage = uint32_t(std::max(n, 0));
  ChangeLook(m_VisibleRows, std::min(m_RowsPerPage, m_RowCount));
  SetHeight(SaturateToInt32(2 * int64_t(Margin()) + int64_t(n) * RowHeight()));
  UpdateScrollBar();
}

void CJListBox::FitWidth() {
  SetWidth(SaturateToInt32(int64_t(std::min(m_WidestText, m_MaximumWidth)) + 2 * Margin() + 1));
}

void CJListBox::CenterSelection() {
  if (m_SelectedRow < 0) return;
  const int64_t v = m_VisibleRows;
  // Half a page goes above the selection, then the end is respected: row 50 with 10 visible gives
  // top 45, but 42 when there are only 52 rows.
  int64_t top = std::max<int64_t>(0, m_SelectedRow - v / 2);
  if (int64_t(m_RowCount) < top + v) top = int64_t(m_RowCount) - v;
  ScrollTo(std::max<int64_t>(top, 0) * RowHeight());
}

CJScrollBar* CJListBox::CreateScrollBar() { return new CJScrollBar(this, 1); }

void CJListBox::DeleteScrollBar() {
  // The member is cleared before the delete, so nothing that runs during it can reach the bar
  // through the box.
  CJScrollBar* bar = m_ScrollBar;
  m_ScrollBar = nullptr;
  delete bar;
}

void CJListBox::UpdateScrollBar() {
  // Without a size there is no basis for deciding whether a bar is needed.
  if (GetWidth() <= 0 || GetHeight() <= 0) return;
  if (m_VisibleRows < m_RowCount && m_RowCount > 1 && m_VisibleRows > 1) EnsureScrollBar();
  else if (!m_FixedScrollBar) DeleteScrollBar();
}

void CJListBox::EnsureScrollBar() {
  if (!m_FixedScrollBar) {
    if (m_ScrollBar) {
      if (m_ScrollBar->GetHeight() != GetHeight()) m_ScrollBar->SetHeight(GetHeight());
    } else {
      const bool layout = m_Layout;
      // SetWidth below would otherwise lead through SetRect back into UpdateScrollBar while the
      // bar is half set up. The old value is put back, since the constructor also gets here with
      // the flag off.
      m_Layout = false;
      SetMargin(0);
      CJScrollBar* bar = CreateScrollBar();
      m_ScrollBar = bar;
      // The bar stands beyond the right edge, so the box gives up that width: 200 with a bar of 16
      // becomes 184.
      SetWidth(GetWidth() - bar->GetWidth());
      AddChild(bar, PlaceBeyondRightEdge, nullptr, kDefaultDistance, kDefaultDistance, 0);
      m_Layout = layout;
    }
  }
  if (!m_ScrollBar) return;
  m_ScrollBar->SetRange(0, float(GetMaximumScroll()));
  m_ScrollBar->SetLineStep(float(RowHeight()));
  m_ScrollBar->SetPageStep(float(GetHeight()));
}

void CJListBox::SetRect(const CRect& rect) {
  CJWindow::SetRect(rect);
  if (!m_Layout) return;
  const int32_t h = RowHeight();
  // Only whole rows count: an inner height of 110 with rows of 20 gives 5.
  m_RowsPerPage = h > 0 ? uint32_t(InnerHeight() / h) : 0;
  ChangeLook(m_VisibleRows, std::min(m_RowsPerPage, m_RowCount));
  if (m_ScrollBar && !m_FixedScrollBar && m_ScrollBar->GetRect().right != GetWidth())
    m_ScrollBar->MoveX(GetWidth() - m_ScrollBar->GetWidth());
  UpdateScrollBar();
}

void CJListBox::OnChildNotify(CJWindow* child, int32_t code) {
  if (code == kNotifyChanged && child && child == m_ScrollBar) {
    // The bar's position is taken over at once, as shown scroll and target together.
    ScrollTo(TruncateToInt32(m_ScrollBar->GetPosition()));
    return;
  }
  CJWindow::OnChildNotify(child, code);
}

// ------------------------------------------------------------ keys

int32_t CJListBox::FirstSelectable(int32_t from, int32_t step) const {
  // Walks from the given row in the step's direction to the first enabled one. A start outside the
  // list gives -1.
  for (int32_t r = from; r >= 0 && uint32_t(r) < m_RowCount; r += step)
    if (IsRowEnabled(r)) return r;
  return -1;
}

void CJListBox::ClearSearch() {
  if (m_SearchText.IsNotEmpty()) Invalidate();  // its highlight goes
  m_SearchText.Empty();
  m_LastKeyTime = 0;
  m_MatchOffset = 0;
}

bool CJListBox::OnKey(uint8_t code) {
  if (CJWindow::OnKey(code)) return true;
  const int32_t selected = m_SelectedRow;
  // Tree keys are taken first, so '+', '-', '*' and '/' never become search text in tree mode.
  if (m_TreeMode) {
    switch (code) {
      case kKeyLeft:
        if (selected >= 0) {
          if (m_Rows[selected].open) CollapseRow(selected);
          else if (m_Rows[selected].depth > 0) SelectItem(m_Source->GetParent(m_Rows[selected].node), false);
        }
        return true;
      case kKeyRight: case '+': ExpandRow(selected); return true;
      case '-': CollapseRow(selected); return true;
      case '*': ExpandAll(); return true;
      case '/': CollapseAll(); return true;
      default: break;
    }
  }
  const int32_t count = int32_t(m_RowCount), visible = int32_t(m_VisibleRows);
  // -2 means the key does not move the selection; -1 is a real result, namely that no enabled row
  // was found.
  int32_t found = -2;
  switch (code) {
    case kKeyUp:
      if (selected < 0) found = FirstSelectable(0, 1);
      else if (selected == 0) return ClearSearch(), true;
      else found = FirstSelectable(selected - 1, -1);
      break;
    case kKeyDown:
      if (selected < 0) found = FirstSelectable(0, 1);
      else if (selected == count - 1) return ClearSearch(), true;
      else found = FirstSelectable(selected + 1, 1);
      break;
    case kKeyPageUp:
      // Lands a page higher and looks downwards for an enabled row: from 25 with 10 visible it
      // starts at 15. PageDown mirrors this and looks upwards.
      found = selected >= visible && selected != -1 ? FirstSelectable(selected - visible, 1) : FirstSelectable(0, 1);
      break;
    case kKeyHome: found = FirstSelectable(0, 1); break;
    case kKeyPageDown:
      if (int64_t(selected) + visible < count)
        found = selected < 0 ? FirstSelectable(0, 1) : FirstSelectable(selected + visible, -1);
      else
        found = FirstSelectable(count - 1, -1);
      break;
    case kKeyEnd: found = FirstSelectable(count - 1, -1); break;
    default: break;
  }
  if (found != -2) {
    SelectRow(found, false);
    ClearSearch();
    return true;
  }
  if (code == kKeyTab) {
    // With no search under way Tab is reported as unhandled, so others can use it.
    if (m_SearchText.IsEmpty()) return false;
    m_LastKeyTime = GetTicks();
    SearchNext();
    return true;
  }
  // Completes the search text up to the next slash of the selected row; TypeAhead then adds the
  // slash itself. With "maps/city/a" selected, "ma" becomes "maps" and then "maps/".
  if (code == '/' && !m_TreeMode) {
    const CTextString s = GetSelectedText();
    const int32_t n = m_SearchText.GetLength();
    if (n < s.GetLength()) {
      const int32_t slash = s.FindChar('/', n);
      if (slash >= 0) {
        m_SearchText = CTextString(s.GetText(), slash);
        Invalidate();
        m_LastKeyTime = GetTicks();
      }
    }
  }
  return TypeAhead(code);
}

bool CJListBox::TypeAhead(uint8_t k) {
  // Printable ASCII and Backspace feed the search; other keys end it and count as unhandled.
  if ((k < 32 || k > 126) && k != kKeyBackspace) {
    ClearSearch();
    return false;
  }
  const uint32_t now = GetTicks();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
  // 512 ms.
  if (m_SearchText.IsNotEmpty() && uint32_t(now - m_LastKeyTime) > kSearchResetMs) ClearSearch();
  m_LastKeyTime = now;
  const int32_t n = m_SearchText.GetLength();
  if (k == kKeyBackspace) {
    if (m_SearchText.IsEmpty()) return false;
    m_SearchText.Delete(n - 1, 1);
  } else {
    m_SearchText += char(k);
  }
  Invalidate();  // the highlight of the text found
  const int32_t length = m_SearchText.GetLength();
  // 1: a leaf row that starts with the text (with an empty text, after a
  // Backspace took its last character, the first leaf row).
  for (uint32_t r = 0; r < m_RowCount; ++r) {
    if (m_Rows[r].hasChildren) continue;
    if (GetRowText(int32_t(r)).CompareNoCaseN(m_SearchText, length) == 0) {
      SelectRow(int32_t(r), false);
      // The offset tells where in the row's text the match begins.
      ChangeLook(m_MatchOffset, 0);
      return true;
    }
  }
  // 2: a leaf row that holds it, else any row.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass skips rows with children, so a leaf wins even over a folder above it.
    for (uint32_t r = 0; r < m_RowCount; ++r) {
      if (pass == 0 && m_Rows[r].hasChildren) continue;
      const int32_t at = GetRowText(int32_t(r)).FindNoCase(m_SearchText);
      if (at >= 0) {
        SelectRow(int32_t(r), false);
        ChangeLook(m_MatchOffset, at);
        return true;
      }
    }
  }
  // 3: the named list's file-name parts.
  CNamedList* list = m_Source ? m_Source->GetList() : nullptr;
  // This also reaches items without a row, since SelectItem opens the folders above them.
  if (length && list && SearchListFrom(0, list->GetCount())) return true;
  if (n > 0) {
    // A character that finds nothing is taken back: "ab" followed by an unmatched "x" stays "ab".
    if (m_SearchText.IsNotEmpty()) m_SearchText.Delete(m_SearchText.GetLength() - 1, 1);
    if (m_SearchBeep) SendPlaySound(kSoundPlayerError);
  }
  return true;
}

bool CJListBox::SearchListFrom(int32_t first, int32_t end) {
  CNamedList* list = m_Source ? m_Source->GetList() : nullptr;
  if (!list || m_SearchText.IsEmpty()) return false;
  for (int32_t i = std::max(first, 0); i < end; ++i) {
    const char* name = list->GetName(i);
    if (!name) continue;
    // Folder names in the path do not count, and the offset is measured from the start of the file
    // name.
    const char* part = GetFileNamePart(name);
    const char* at = FindNoCase(part, m_SearchText.GetText());
    if (!at) continue;
    SelectItem(i, false);
    ChangeLook(m_MatchOffset, int32_t(at - part));
    return true;
  }
  return false;
}

bool CJListBox::SearchNext() {
  CNamedList* list = m_Source ? m_Source->GetList() : nullptr;
  if (!list) return false;
  const int32_t selected = GetSelectedItem();
  const int32_t start = selected >= 0 ? selected + 1 : 0;
  // Starts after the selected item and then wraps to the whole list, so a single match is found
  // again.
  return SearchListFrom(start, list->GetCount()) || SearchListFrom(0, list->GetCount());
}

}  // namespace ql
