// CJHeader: a row of column titles with widths the user drags and a sort
// column chosen by clicking a title; the grid and the list box read its columns.
#pragma once

#include <cstdint>

#include "core/PtrArray.h"
#include "gui/Callback.h"
#include "gui/JWindow.h"

namespace ql {

class CFrame;

struct CHeaderColumn {
  QL_POOL_ALLOCATED
  int32_t x = 0;
  int32_t width = 1;
  float widthFraction = 0.0f;
  CTextString title;
  CFont* font = nullptr;    // not owned
  CFrame* image = nullptr;  // owned; replaces the title when set
  uint8_t resizable = 1;
  uint8_t fixedPitchDigits = 0;
  int32_t justification = 0;  // 0 left, 1 centre, 2 right
  int32_t notSortable = 0;    // 0: sortable (numerically, for the list box)
  int32_t sortDescending = 0;
};

class CJHeader : public CJWindow {
 public:
  explicit CJHeader(CJWindow* themeSource);
  ~CJHeader() override;

  void AddColumn(const char* title, int32_t width, CFont* font, int32_t justification, int32_t notSortable,
                 int32_t sortDescending);
  int32_t GetColumnCount() const { return int32_t(m_Columns.GetCount()); }
  const CHeaderColumn* GetColumn(int32_t index) const;
  void SetColumnTitle(int32_t index, const char* text);
  int32_t GetColumnWidth(int32_t index) const;
  int32_t GetColumnX(int32_t index) const;
  bool IsColumnSortable(int32_t index) const;
  int32_t GetSortDescending(int32_t index) const;
  void SetSortDescending(int32_t index, int32_t value);
  bool GetFixedPitchDigits(int32_t index) const;
  void SetFixedPitchDigits(int32_t index, bool on);
  void SetColumnImage(int32_t index, CFrame* image);  // takes ownership
  void SetColumnResizable(int32_t index, bool on);

  void SetColumnWidth(int32_t index, int32_t width);
  void ResizeColumnBy(int32_t index, int32_t delta);
  void RecomputeColumns();
  void SetChangeCallback(CCallback* callback);
  void SetSortCallback(CCallback* callback);

  int32_t GetSortColumn() const { return m_SortColumn; }
  void SetSortColumn(int32_t column) {
    if (m_SortColumn != column) ColumnsChanged();
    m_SortColumn = column;
  }
  int32_t GetFillWidth() const { return m_FillWidth; }
  void SetFillWidth(int32_t width) { m_FillWidth = width; }  // takes effect at RecomputeColumns
  int32_t GetTextPadding() const { return m_TextPadding; }
  void SetFixed(bool fixed) { m_Fixed = fixed; }
  const CColor& GetLineColor() const { return m_LineColor; }
  int32_t GetResizingColumn() const { return m_ResizingColumn; }
  int32_t GetPressedColumn() const { return m_PressedColumn; }
  // Bumped by every change of the columns (the grid and lists that draw in
  // them compare it in their Update: they look different when it changes).
  uint32_t GetColumnsSerial() const { return m_ColumnsSerial; }

  // Points relative to the header, with its scroll offset.
  int32_t HitResizeEdge(const CPoint& point) const;
  int32_t ColumnAt(const CPoint& point) const;

  void Draw(COffsetClippedProxyFrame* target) override;
  CSequence* GetCursor(const CPoint& point) override;
  bool OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) override;
  bool MouseUp(int32_t button, const CPoint& point) override;

 private:
  CHeaderColumn* Column(int32_t index) const;
  CPoint Local(const CPoint& screenPoint) const;
  // The columns changed: drawn again, here and by whoever draws in them.
  void ColumnsChanged();

  CPtrArray m_Columns;  // owned records
  CColor m_LineColor;
  int32_t m_ResizingColumn = -1;
  int32_t m_FillWidth = 0;
  int32_t m_TextPadding = 3;
  int32_t m_SortColumn = 0;
  bool m_PressStillOver = false;
  bool m_SortPressPending = false;
  bool m_Fixed = false;
  int32_t m_PressedColumn = -1;
  CCallback* m_SortCallback = nullptr;    // owned
  CCallback* m_ResizeCallback = nullptr;  // owned
  uint32_t m_ColumnsSerial = 0;
};

// A callback on a member function of a target, with an optional enabled query.
template <class T>
class CGridHeaderCallback : public CCallback {
 public:
  using Member = bool (T::*)();
  CGridHeaderCallback(T* target, Member member, Member enabledQuery)
      : m_Target(target), m_Member(member), m_EnabledQuery(enabledQuery) {}
  bool Invoke() override { return m_Target && m_Member ? (m_Target->*m_Member)() : false; }
  bool QueryEnabled() override { return m_EnabledQuery ? (m_Target->*m_EnabledQuery)() : true; }
  bool HasEnabledQuery() override { return m_EnabledQuery != nullptr; }
  int32_t Spare() { return 0; }

 private:
  T* m_Target;
  Member m_Member;
  Member m_EnabledQuery;
};

}  // namespace ql
