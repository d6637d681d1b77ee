// The catalogue menu's game list: CFormReferralApplicationListControl, the
// form control that shows the games of the selected filter one row each
// (thumbnail, title, two-line description, a download and a "More Info..."
// button), and CReferralGridWindow, the grid that draws the rows. A row's
// windows, its actions and its wrapped description are made only for the
// rows in view and a few beyond, as the grid scrolls.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PtrArray.h"
#include "forms/Form.h"
#include "gui/lists/GridControl.h"
#include "object/ObjectProperties.h"

namespace ql {

class CFont;
class CFormAction;
class CFormReferralApplicationListControl;
class CJHeader;
class CLudoraApplicationInformation;

// Rows beyond the ones in view whose windows are made, and the band past
// which made rows are closed again (so scrolling back a little makes nothing).
inline constexpr int32_t kGameRowsMadeBeyondView = 2;
inline constexpr int32_t kGameRowsKeptBeyondView = 4;

class CReferralGridWindow : public CGridControl {
 public:
  CReferralGridWindow(CJWindow* themeSource, CJHeader* header, float layoutScale);

  // White row, grey thumbnail ground with a black right edge, the title and
  // the short description cut to two lines ("..." after the second).
  void DrawCell(int32_t row, int32_t column, COffsetClippedProxyFrame* target, const CRect& rowRect) override;
  // Every row is painted white first.
  bool RowsAreOpaque() const override { return true; }
  // The scroll step, then the rows now in view get their windows.
  void Update(float seconds) override;
  void SetFont(CFont* font) override;

  // Indices into the game-information collection, one per row; call
  // RowsChanged after changing them.
  TValueArray<uint32_t>& GetRowList() { return m_Rows; }
  void RowsChanged();
  float GetLayoutScale() const { return m_LayoutScale; }
  // The rows [first, last] the view shows now (last < first: none).
  void GetRowsInView(int32_t* first, int32_t* last) const;
  // The description as the row shows it, wrapped once (then kept until the
  // rows or the font change), and its lines.
  const CTextString& GetRowDescription(int32_t row);
  bool HasRowDescription(int32_t row) const { return row >= 0 && size_t(row) < m_Made.size() && m_Made[size_t(row)]; }
  void SetOwner(CFormReferralApplicationListControl* owner) { m_Owner = owner; }

 private:
  TValueArray<uint32_t> m_Rows;
  float m_LayoutScale;
  // A wrapped description and its (at most two) lines, split once so that
  // drawing makes no strings.
  struct CRowText {
    CTextString text;
    CTextString lines[2];
    uint8_t lineCount = 0;
  };
  std::vector<CRowText> m_Descriptions;
  std::vector<uint8_t> m_Made;
  CFormReferralApplicationListControl* m_Owner = nullptr;  // not owned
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
  // The row windows made now: per row the download button, the information
  // button and the thumbnail; window 3 x row + k, null for a row not made.
  uint32_t GetRowWindowCount() const { return 3 * m_MadeRows; }
  CJWindow* GetRowWindow(uint32_t index) const;
  // The grid scrolled (or was refilled): rows near [first, last] get their
  // windows, rows far from it lose them.
  void ShowRowsAround(int32_t first, int32_t last);

  // Tests and tools.
  void SetGeometry(uint32_t width, uint32_t rows, uint32_t rowHeight) {
    m_ControlWidth = width, m_NumberOfRows = rows, m_HeightOfEachRow = rowHeight;
  }

 private:
  struct CRowWindows {
    CJWindow* windows[3] = {};  // download, information, thumbnail
  };
  struct CRowActions {
    CFormAction* download = nullptr;  // the session's objects own them
    CFormAction* showPage = nullptr;
  };
  void RemoveRowWindows();
  void CloseRowWindows(uint32_t row);
  void AddRowWindows(uint32_t row, const CLudoraApplicationInformation& game);

  uint32_t m_ControlWidth;
  uint32_t m_NumberOfRows;
  uint32_t m_HeightOfEachRow;
  CReferralGridWindow* m_Grid = nullptr;
  CJHeader* m_Header = nullptr;
  uint32_t m_FilterIndex = 0;
  // Per row of the current refill. Windows are closed (not deleted) when they
  // go: a row's own press may cause it.
  std::vector<CRowWindows> m_RowWindows;
  std::vector<CRowActions> m_RowActions;
  uint32_t m_MadeRows = 0;
};

}  // namespace ql
