// CGridControl: fixed-height rows drawn in the columns of a header, with a
// selected row, keys and pointer selection, a smooth scroll toward a target
// and a vertical scroll bar it makes and removes (or one its owner supplies).
// What a cell shows is a derived class's DrawCell.
#pragma once

#include <cstdint>

#include "gui/JWindow.h"

namespace ql {

class CJHeader;
class CJScrollBar;

class CGridControl : public CJWindow {
 public:
  CGridControl(CJWindow* themeSource, CJHeader* header);
  ~CGridControl() override;

  // The header's change callback: the rows are drawn again in the new columns.
  virtual bool HeaderChanged() {
    Invalidate();
    return true;
  }
  virtual void DrawCell(int32_t row, int32_t column, COffsetClippedProxyFrame* target, const CRect& rowRect) = 0;
  virtual void DrawSelectedRow(int32_t row, COffsetClippedProxyFrame* target, const CRect& rowRect);
  virtual void SelectionChanged(int32_t) {}
  virtual void RowActivated(int32_t) {}
  virtual CJScrollBar* CreateScrollBar();
  virtual int32_t Reserved(int32_t, int32_t, int32_t) { return 0; }
  // Whether DrawCell paints every pixel of its row in every column opaquely
  // (nothing under the grid shows through a row); the base cannot know: false.
  virtual bool RowsAreOpaque() const { return false; }
  // Opaque rows that fill the view: where they show (short of the scroll bar
  // and the pixel the rows leave beside it) a scroll moves the grid's pixels.
  CRect GetMovingContentArea() const override;

  void SetRowCount(int32_t n);
  int32_t GetRowCount() const { return m_RowCount; }
  void SetRowHeight(int32_t pixels);
  int32_t GetRowHeight() const { return m_RowHeight; }
  int32_t GetViewHeight() const { return GetHeight(); }
  void SetSelectedRow(int32_t row, bool silent);
  int32_t GetSelectedRow() const { return m_SelectedRow; }
  // Deletes the old bar first; external: the owner supplied it.
  void SetScrollBar(CJScrollBar* bar, bool external);
  CJScrollBar* GetScrollBar() const { return m_ScrollBar; }
  CJHeader* GetHeader() const { return m_Header; }

  void SetScrollTarget(int32_t y);
  int32_t GetScrollTarget() const { return m_ScrollTarget; }
  void ScrollTo(int32_t y);
  void ScrollImmediately(int32_t y);
  void EnsureRowVisible(int32_t row);
  int32_t RowAt(const CPoint& point) const;
  void UpdateScrollBar();
  // One step of the smooth scroll toward the target (Update takes it once a
  // frame; a derived Update that takes it first gets no second one).
  void StepSmoothScroll();

  void Draw(COffsetClippedProxyFrame* target) override;
  // One step of the smooth scroll toward the target; a change of the
  // header's columns is drawn again.
  void Update(float seconds) override;
  bool DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) override;
  bool OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) override;
  bool Wheel(int32_t steps, const CPoint& point) override;
  bool OnKey(uint8_t code) override;
  void OnChildNotify(CJWindow* child, int32_t code) override;
  void SetRect(const CRect& rect) override;

 private:
  // The row's place on the screen, across the visible rect, damaged.
  void DamageRow(int32_t row);
  void ShowScrollBar();
  void DeleteScrollBar();

  CJHeader* m_Header;  // not owned
  CColor m_LineColor;
  int32_t m_ScrollTarget = 0;
  int32_t m_RowCount = 0;
  CJScrollBar* m_ScrollBar = nullptr;
  int32_t m_RowHeight = 0;
  int32_t m_SelectedRow = -1;
  bool m_ExternalBar = false;
  bool m_LayoutReady = false;
  bool m_OfferingDoubleClick = false;
  uint32_t m_HeaderSerial = 0;  // the header's columns as last drawn
  bool m_Stepped = false;  // this frame's step was taken already
};

}  // namespace ql
