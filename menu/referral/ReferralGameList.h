// The catalogue menu's game list: CFormReferralApplicationListControl, the
// form control that shows the games of the selected filter one row each
// (thumbnail, title, two-line description, a download and a "More Info..."
// button), and CReferralGridWindow, the grid that draws the rows.
#pragma once

#include <cstdint>

#include "core/PtrArray.h"
#include "forms/Form.h"
#include "gui/lists/GridControl.h"
#include "object/ObjectProperties.h"

namespace ql {

class CFont;
class CJHeader;
class CLudoraApplicationInformation;

class CReferralGridWindow : public CGridControl {
 public:
  CReferralGridWindow(CJWindow* themeSource, CJHeader* header, float layoutScale);

  // White row, grey thumbnail ground with a black right edge, the title and
  // the short description cut to two lines ("..." after the second).
  void DrawCell(int32_t row, int32_t column, COffsetClippedProxyFrame* target, const CRect& rowRect) override;

  // Indices into the game-information collection, one per row.
  TValueArray<uint32_t>& GetRowList() { return m_Rows; }
  float GetLayoutScale() const { return m_LayoutScale; }

 private:
  TValueArray<uint32_t> m_Rows;
  float m_LayoutScale;
};

// The short description as a row shows it: wrapped to width, and when it takes
// three lines or more, cut after the second with "..." appended.
CTextString MakeRowDescription(CFont* font, const CTextString& description, int32_t width);

class CFormReferralApplicationListControl : public CFormControl {
  QL_CLASS(CFormReferralApplicationListControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  // The refill: the rows of the current filter, their buttons and thumbnails.
  void UpdateWindow() override;
  CJWindow* GetWindow() const override;

  void SetFilterIndex(uint32_t index);
  uint32_t GetFilterIndex() const { return m_FilterIndex; }
  CReferralGridWindow* GetGrid() const { return m_Grid; }
  // The row windows of the last refill: per row the download button, the
  // information button and the thumbnail.
  uint32_t GetRowWindowCount() const { return m_RowWindows.GetCount(); }
  CJWindow* GetRowWindow(uint32_t index) const { return static_cast<CJWindow*>(m_RowWindows[index]); }

  // Tests and tools.
  void SetGeometry(uint32_t width, uint32_t rows, uint32_t rowHeight) {
    m_ControlWidth = width, m_NumberOfRows = rows, m_HeightOfEachRow = rowHeight;
  }

 private:
  void RemoveRowWindows();
  void AddRowWindows(uint32_t row, const CLudoraApplicationInformation& game);

  uint32_t m_ControlWidth;
  uint32_t m_NumberOfRows;
  uint32_t m_HeightOfEachRow;
  CReferralGridWindow* m_Grid = nullptr;
  CJHeader* m_Header = nullptr;
  uint32_t m_FilterIndex = 0;
  CPtrArray m_RowWindows;  // closed (not deleted) by the next refill: a row's own press may cause it
};

}  // namespace ql
