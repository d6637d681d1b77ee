// CJListBox: a column of rows from a virtual array (a named list shown flat or
// as a folder tree) with one selected row, a scroll bar when the rows do not
// fit, a smooth scroll, keys, type-ahead search, optional sorting and header
// columns. Rows, selection and keys live in ListBox.cpp; drawing, the pointer
// and tooltips in ListBoxDrawing.cpp.
#pragma once

#include <cstdint>

#include "gui/JWindow.h"
#include "object/VirtualArray.h"

namespace ql {

class CJHeader;
class CJScrollBar;
class CFrameLibrary;
class CNamedList;

// Items and folders are asked about through separate calls. The list box keeps a plain pointer to
// the filter and does not own it, so the filter must outlive the list box or be replaced first.
class CListBoxFilter {
 public:
  virtual ~CListBoxFilter() = default;
  virtual bool AcceptItem(CNamedList* list, int32_t item) = 0;
  virtual bool AcceptFolder(const CTextString& fullPath) = 0;
};

// One shown row. Bit j of lastChildMask says that the row's ancestor at depth j, or the row itself
// when j equals depth, is the last child there, so no line runs on below it. With depth 2 and mask
// binary 100, level 1 gets a passing line and level 2 an elbow.
struct SListRow {
  int32_t node;
  uint8_t open;
  uint8_t hasChildren;
  uint32_t depth;
  int32_t parentNode;
  uint32_t lastChildMask;
};

// compare (column, a, b, source, node a, node b) -> <0, 0, >0.
using ListCompareFunction = int (*)(int32_t, const CTextString&, const CTextString&, CVirtualArray*, int32_t,
                                    int32_t);

// Two numberings meet here: a row is an index into m_Rows, a node (item) is an index into the
// source. Opening or closing a folder shifts the rows after it but not the nodes, so keep a node
// rather than a row across such a change.
class CJListBox : public CJWindow {
 public:
  CJListBox(CJWindow* themeSource, CNamedList* list, CListBoxFilter* filter, int32_t maximumWidthUnits,
            int32_t sortMode);
  CJListBox(CJWindow* themeSource, CVirtualArray* source, CListBoxFilter* filter, int32_t maximumWidthUnits,
            int32_t sortMode);
  ~CJListBox() override;

  // ------------------------------------------------------------ virtual operations
  virtual void DrawContents(COffsetClippedProxyFrame* target, int32_t bevelStyle);
  virtual int32_t GetSelectedItem() const;
  virtual CTextString GetSelectedText();
  virtual int32_t GetSelectedItemAgain() const { return GetSelectedItem(); }
  virtual void SelectItem(int32_t node, bool quiet);
  // textX and textY are offsets from x and y, not positions; DrawRow adds them before it calls
  // DrawRowText.
  virtual void DrawRow(COffsetClippedProxyFrame* target, int32_t x, int32_t y, int32_t textX, int32_t textY,
                       int32_t row);
  virtual void DrawRowText(COffsetClippedProxyFrame* target, int32_t x, int32_t y, const CTextString& text);
  virtual CTextString GetRowText(int32_t row);
  virtual int32_t RowHeight();
  // DrawContents puts half of this above the row's text.
  virtual int32_t RowSpacing() { return int32_t(m_RowSpacing); }
  virtual int32_t Indent() { return 4 * Unit(); }
  virtual void ExpandRow(int32_t row);
  // For the four tree pieces x is the left edge of a cell Indent() wide and y is the top of the
  // row. The base versions ignore depth and notFolder, which are passed for overrides.
  virtual void DrawTreeElbow(CFrameInterface* target, int32_t x, int32_t y, int32_t depth, bool notFolder);
  virtual void DrawTreeTop(CFrameInterface* target, int32_t x, int32_t y, int32_t depth, bool notFolder);
  virtual void DrawTreeTee(CFrameInterface* target, int32_t x, int32_t y, int32_t depth, bool notFolder);
  virtual void DrawTreeLine(CFrameInterface* target, int32_t x, int32_t y, int32_t depth, bool notFolder);
  virtual void DrawSelectionBar(CFrameInterface* target, int32_t y);
  virtual void DrawOpenFolderIcon(CFrameInterface* target, int32_t x, int32_t y);
  virtual void DrawClosedFolderIcon(CFrameInterface* target, int32_t x, int32_t y);
  virtual void DrawFileIcon(CFrameInterface* target, int32_t x, int32_t y);
  virtual int32_t IconWidth();
  virtual CJScrollBar* CreateScrollBar();

  // ------------------------------------------------------------ rows and selection
  void SetNamedListSource(CNamedList* list, CListBoxFilter* filter);
  void SetSource(CVirtualArray* source, CListBoxFilter* filter, bool showRoot);
  CVirtualArray* GetSource() const { return m_Source; }
  void SelectRow(int32_t row, bool quiet);
  int32_t GetSelectedRow() const { return m_SelectedRow; }
  int32_t RowOfItem(int32_t node) const;
  int32_t ItemOfRow(int32_t row) const;
  int32_t GetRowCount() const { return int32_t(m_RowCount); }
  // The row is not range-checked, and the reference points into m_Rows, so do not hold it across a
  // call that inserts or removes rows.
  const SListRow& GetRow(int32_t row) const { return m_Rows[row]; }
  void CollapseRow(int32_t row);
  void ExpandAll();
  void CollapseAll();
  void ExpandPathTo(int32_t node);
  void SetVisibleRows(int32_t n);
  uint32_t GetVisibleRows() const { return m_VisibleRows; }
  uint32_t GetRowsPerPage() const { return m_RowsPerPage; }
  void FitWidth();
  void CenterSelection();
  void MeasureRows();
  CListBoxFilter* GetFilter() const { return m_Filter; }
  // Stores the pointer and nothing more: the rows already listed stay as they are until something
  // rebuilds them.
  void SetFilter(CListBoxFilter* filter) { m_Filter = filter; }
  void ClearSearch();
  const CTextString& GetSearchText() const { return m_SearchText; }
  int32_t GetMatchOffset() const { return m_MatchOffset; }
  // Does not sort by itself; rows already listed keep their order.
  void SetSortMode(int32_t mode) { m_SortMode = mode; }
  int32_t GetSortMode() const { return m_SortMode; }
  bool IsTreeMode() const { return m_TreeMode; }
  uint32_t GetWidestText() const { return m_WidestText; }

  // ------------------------------------------------------------ scrolling
  void SetScrollTarget(int64_t y);
  // Update passes each step of the smooth scroll through here, while the wheel moves just the
  // target.
  void SetScrollNow(int64_t y);
  void ScrollTo(int64_t y);
  uint32_t GetShownScroll() const { return m_ShownScroll; }
  uint32_t GetTargetScroll() const { return m_TargetScroll; }
  int64_t GetMaximumScroll();
  void UpdateScrollBar();
  CJScrollBar* GetScrollBar() const { return m_ScrollBar; }

  // ------------------------------------------------------------ options
  void SetSingleLine(bool on) { ChangeLook(m_SingleLine, on); }
  // Drops indentation, icons and tree lines from the drawing even when m_TreeMode is set.
  void SetFlat(bool on) { ChangeLook(m_Flat, on); }
  // The header is read while drawing, updating and hovering but is not owned, so detach it with
  // null before it is destroyed.
  void SetHeader(CJHeader* header) { ChangeLook(m_Header, header); }
  CJHeader* GetHeader() const { return m_Header; }
  // Added to each row's depth for indentation. A base other than 0 also gives depth 0 its own tree
  // piece: with base 1 a top row moves in by one indent and gets an elbow or a tee.
  void SetDepthBase(uint32_t base) { ChangeLook(m_DepthBase, base); }
  // Lets a row that is deeper than the one drawn before it, and not a last child, start its line
  // at mid-height with DrawTreeTop instead of a tee.
  void SetLineStyle(bool on) { ChangeLook(m_LineStyle, on); }
  void SetLeavesAsOpenFolders(bool on) { ChangeLook(m_LeavesAsOpenFolders, on); }
  void SetCustomCompare(ListCompareFunction compare) { m_CustomCompare = compare; }
  void SetTooltips(bool on) { m_Tooltips = on; }
  void SetBackground(bool on) { ChangeLook(m_Background, on); }
  void SetFixedScrollBar(bool on) { m_FixedScrollBar = on; }
  void SetSearchBeep(bool on) { m_SearchBeep = on; }
  void SetBackgroundBevelStyle(int32_t style) { ChangeLook(m_BevelStyle, style); }
  int32_t GetBackgroundBevelStyle() const { return m_BevelStyle; }

  // ------------------------------------------------------------ measures
  int32_t Unit() const { return GetDialogUnit(); }
  int32_t Margin() const { return Unit() + 1; }
  int32_t InnerHeight() const;
  int32_t RowAtPoint(const CPoint& point);
  int32_t ColumnAtPoint(const CPoint& point, int32_t* columnX);
  void ClickSelect(const CPoint& point);

  // ------------------------------------------------------------ window overrides
  void Draw(COffsetClippedProxyFrame* target) override;
  // One step of the smooth scroll, the type-ahead text forgotten after its
  // pause, the single-line caret's blink and the header's columns: what Draw
  // shows of time and of other windows is settled here.
  void Update(float seconds) override;
  bool DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) override;
  bool MouseDown(int32_t button, const CPoint& point) override;
  bool OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) override;
  bool Wheel(int32_t steps, const CPoint& point) override;
  bool OnHover(const CPoint& point) override;
  bool OnKey(uint8_t code) override;
  void OnChildNotify(CJWindow* child, int32_t code) override;
  void SetRect(const CRect& rect) override;

 protected:
  void Construct(int32_t maximumWidthUnits);
  bool TypeAhead(uint8_t code);
  bool SearchNext();
  bool SearchListFrom(int32_t first, int32_t end);
  int32_t FirstSelectable(int32_t from, int32_t step) const;
  bool IsRowEnabled(int32_t row) const;

 private:
  void InsertChildren(int32_t node, uint32_t depth, uint32_t position, uint32_t mask);
  void InsertRow(uint32_t position, const SListRow& row);
  void RemoveRow(uint32_t position);
  void FreeRows();
  void SortRows(uint32_t position, uint32_t count);
  void EnsureScrollBar();
  void DeleteScrollBar();
  void AfterRowCountChange();

  SListRow* m_Rows = nullptr;  // from the small-block pool
  uint32_t m_RowCount = 0, m_RowCapacity = 0;
  // An index into m_Rows, or -1 for none. DoubleClick indexes with it after testing just for >= 0,
  // so code that removes rows must keep it in range.
  int32_t m_SelectedRow = -1;
  // Scroll offsets in pixels. The shown one is what drawing and hit tests use; it trails the
  // target while Update steps it along.
  uint32_t m_ShownScroll = 0;
  uint32_t m_TargetScroll = 0;
  // A value of 1 changes behaviour: the wheel then sends arrow keys instead of scrolling, and
  // hovering refers to the selected row wherever the pointer is. With 0, RowAtPoint returns -1.
  uint32_t m_VisibleRows = 1;
  uint32_t m_RowsPerPage = 1;
  int32_t m_SortMode;
  CVirtualArray* m_Source = nullptr;  // not owned
  uint32_t m_WidestText = 0;
  CListBoxFilter* m_Filter;  // not owned
  CTextString m_SearchText;
  // Character offset in the selected row's text where the search text matches; the highlight
  // starts here and is as long as m_SearchText.
  int32_t m_MatchOffset = 0;
  // A GetTicks value; Update clears the search text once more than 2000 ticks have passed since
  // it.
  uint32_t m_LastKeyTime = 0;
  uint32_t m_MaximumWidth = 0;
  bool m_SingleLine = false, m_Flat = false;
  bool m_Layout = false;
  bool m_TreeMode = false;
  uint32_t m_DepthBase = 0;
  uint32_t m_RowSpacing = 0;
  bool m_LineStyle = false;
  bool m_LeavesAsOpenFolders = false;
  ListCompareFunction m_CustomCompare = nullptr;
  CJHeader* m_Header = nullptr;  // not owned
  CJScrollBar* m_ScrollBar = nullptr;
  CFlatVirtualArray m_OwnFlat{nullptr};
  bool m_Tooltips = true;
  bool m_Background = true;
  bool m_FixedScrollBar = false;
  bool m_SearchBeep = true;
  int32_t m_BevelStyle = 0;
  bool m_CaretShown = false;    // the single-line caret's blink as Update found it
  uint32_t m_HeaderSerial = 0;  // the header's columns as last drawn
};

}  // namespace ql
