// The catalogue menu's game list (see the header).
//
// A row's buttons and thumbnail are child windows of the grid. A refill (or
// closing the page) closes the previous rows' windows rather than deleting them
// at once: the press of a row's own button may be what switches the page, and
// its window must outlive that press. Their thumbnails live as long as they do.
#include "menu/referral/ReferralGameList.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "catalog/CatalogLibraries.h"
#include "catalog/CatalogQueries.h"
#include "forms/FormWindow.h"
#include "forms/actions/FormStringActions.h"
#include "forms/controls/PageControls.h"
#include "gui/Callback.h"
#include "gui/controls/Button.h"
#include "gui/lists/Header.h"
#include "gui/skins/SkinThemeList.h"
#include "image/FrameLibrary.h"
#include "image/ScaledFrameCache.h"
#include "menu/referral/ReferralActions.h"
#include "text/Font.h"

namespace ql {
namespace {

// Lists a filter's games as grid rows, each with a download button, an information button and a
// thumbnail. UpdateWindow turns the filter's application IDs into record indices in the grid's row
// list and resets what is kept per row. ShowRowsAround makes the child windows of rows near the
// view, called by the refill and by each Update of the grid, while the grid draws names and
// descriptions itself. Row list, descriptions, made marks, row windows and row actions share the
// row as index, so they must be resized together.
constexpr const char kDownloadText[] = "&Try it Now - Free!&";
constexpr const char kMoreInfoText[] = "&More Info...&";
constexpr uint32_t kRowPlaceFlags = kPlaceNoParentGrowth | kPlacePixelOffsets;

// The action travels as the callback's integer argument and is not owned by it, so it must outlive
// the button. The session's objects see to that for the row actions.
CCallback* RunActionCallback(CFormAction* action) {
  return new CFunctionCallback(&RunFormAction, reinterpret_cast<uintptr_t>(action));
}

// Used for the thumbnail only; the buttons and texts of a row go by the grid's layout scale.
// Without a form window the scale is 1.
float CurrentFormScale() {
  const CFormWindow* window = GetCurrentFormWindow();
  return window ? window->GetLayoutScale() : 1.0f;
}

}  // namespace

// ------------------------------------------------------------ grid

CReferralGridWindow::CReferralGridWindow(CJWindow* themeSource, CJHeader* header, float layoutScale)
    : CGridControl(themeSource, header), m_LayoutScale(layoutScale) {}

// Keeps at most two wrapped lines. For "aa\nbb\ncc" the line breaks are found at 2 and 5, the text
// is cut at 5 and the result is "aa\nbb...". A text with fewer than two breaks comes back whole.
CTextString MakeRowDescription(CFont* font, const CTextString& description, int32_t width) {
  CTextString text = font->WrapText(description, width);
  const int first = text.Find(CTextString("\n"));
  const int second = first < 0 ? -1 : text.Find(CTextString("\n"), first + 1);
  if (second >= 0) {
    CTextString cut;
    cut.AssignLeft(text, second);
    cut += "...";
    return cut;
  }
  return text;
}

// Must follow every change of the row list: it sizes the descriptions and their marks from it, and
// a mark left set would show the previous game's text.
void CReferralGridWindow::RowsChanged() {
  m_Descriptions.assign(m_Rows.GetCount(), CRowText{});
  m_Made.assign(m_Rows.GetCount(), 0);
  Invalidate();  // other games in the rows, even as many as before
}

void CReferralGridWindow::SetFont(CFont* font) {
  CGridControl::SetFont(font);
  std::fill(m_Made.begin(), m_Made.end(), uint8_t(0));  // wrapped again in the new font
}

// Wraps a row's text on first request and keeps it until RowsChanged or SetFont clears the mark. A
// row out of range gives an empty text. A row without a record or font is also marked as made,
// with an empty text; a font set later clears the mark, so the row is wrapped then. The reference
// points into the kept descriptions, so it must not be held across RowsChanged.
const CTextString& CReferralGridWindow::GetRowDescription(int32_t row) {
  static const CTextString none;
  if (row < 0 || size_t(row) >= m_Made.size()) return none;
  CRowText& made = m_Descriptions[size_t(row)];
  if (!m_Made[size_t(row)]) {
    const CLudoraApplicationInformation* game = GetGameInformationLibrary().GetRecord(int(m_Rows[uint32_t(row)]));
    CFont* font = GetFont();
    made.text =
        game && font ? MakeRowDescription(font, game->m_DescriptionShort, ScaledBy(m_LayoutScale, 400)) : CTextString();
    // The lines the font's multi-line drawing would cut it into.
    made.lineCount = 0;
    // "aa\nbb..." has length 8: the first pass takes 0 to 2, the second starts after the break at
    // 3 and, finding no other, ends at 8. Two lines are all that MakeRowDescription leaves.
    for (int32_t start = 0, length = made.text.GetLength(); start < length && made.lineCount < 2;) {
      int32_t end = made.text.FindChar('\n', start);
      if (end < 0) end = length;
      made.lines[made.lineCount++] = made.text.Mid(start, end - start);
      start = end + 1;
    }
    m_Made[size_t(row)] = 1;
  }
  return made.text;
}

// Gives the first and last row touched by the view, or 0 and -1 when there are none. With rows of
// 100, a scroll of 200 and a view of 300, the last is (200 + 300 - 1) / 100 = 4; the -1 keeps out
// row 5, which starts exactly at the lower edge. A view without height counts as one pixel, so it
// still gives a row.
void CReferralGridWindow::GetRowsInView(int32_t* first, int32_t* last) const {
  const int32_t h = GetRowHeight();
  *first = 0;
  *last = -1;
  if (h <= 0 || GetRowCount() <= 0) return;
  *first = std::max(0, GetScrollY() / h);
  *last = std::min(GetRowCount() - 1, int32_t((int64_t(GetScrollY()) + std::max(GetViewHeight(), 1) - 1) / h));
}

void CReferralGridWindow::Update(float seconds) {
  // The scroll step first; the rows it brings into view are made before the
  // children's update and the frame's drawing.
  if (!IsClosingLater()) {
    StepSmoothScroll();
    int32_t first = 0, last = -1;
    GetRowsInView(&first, &last);
    // Runs on every update, also when nothing has scrolled; rows that have their windows are
    // passed over. The owner is null once the control has let go of the grid.
    if (m_Owner) m_Owner->ShowRowsAround(first, last);
  }
  CGridControl::Update(seconds);
}

// Draws the whole row as one cell, so the column is ignored. A row without a record still gets its
// background and the square on the left.
void CReferralGridWindow::DrawCell(int32_t row, int32_t, COffsetClippedProxyFrame* target, const CRect& rowRect) {
  if (row < 0 || uint32_t(row) >= m_Rows.GetCount()) return;
  const int32_t x1 = rowRect.left, y1 = rowRect.top, h = GetRowHeight();
  const float s = m_LayoutScale;
  CColor color;
  color.Set(255, 255, 255, 255);
  target->FillRect(rowRect, color);
  color.Set(208, 208, 208, 255);
  // The square behind the thumbnail is as wide as the row is high. For a height of 110 the black
  // line runs at x1 + 109, the square's last column.
  target->FillRect(CRect{x1, y1, x1 + h, y1 + h}, color);
  color.Set(0, 0, 0, 255);
  target->DrawLine(x1 + h - 1, y1, x1 + h - 1, y1 + h - 1, color);
  // The row list holds record indices in the game library, not application IDs.
  const CLudoraApplicationInformation* game = GetGameInformationLibrary().GetRecord(int(m_Rows[uint32_t(row)]));
  CFont* font = GetFont();
  if (!game || !font) return;
  const int32_t textX = x1 + ScaledBy(s, 123);
  font->DrawText(target, textX, y1 + ScaledBy(s, 10), game->m_GameDisplayName, JustifyLeft, 0);
  // Wrapped and split when the row was made (a row drawn before that is made
  // here, once); drawn line by line as the font's multi-line drawing would.
  if (!HasRowDescription(row)) GetRowDescription(row);
  const CRowText& description = m_Descriptions[size_t(row)];
  int32_t y = y1 + ScaledBy(s, 40);
  for (uint8_t i = 0; i < description.lineCount; ++i, y += font->GetLineHeight() + 4)
    font->DrawText(target, textX, y, description.lines[i], JustifyLeft, 0);
}

// ------------------------------------------------------------ control

QL_DEFINE_CLASS(CFormReferralApplicationListControl, 1.0f) {
  r.Unsigned("Control Width", &CFormReferralApplicationListControl::m_ControlWidth, 0);
  r.Unsigned("Number Of Rows", &CFormReferralApplicationListControl::m_NumberOfRows, 0);
  r.Unsigned("Height Of Each Row", &CFormReferralApplicationListControl::m_HeightOfEachRow, 0);
}

CJWindow* CFormReferralApplicationListControl::GetWindow() const { return m_Grid; }

CJWindow* CFormReferralApplicationListControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  const float scale = GetLayoutScale();
  const int32_t x = ScaledBy(scale, GetX()), y = ScaledBy(scale, GetY());
  const int32_t w = ScaledBy(scale, m_ControlWidth), h = ScaledBy(scale, m_HeightOfEachRow);
  m_Header = new CJHeader(themeSource);
  // The header has no height: it is there to give the grid its single column, as wide as the
  // control.
  m_Header->SetSize(w, 0);
  m_Header->AddColumn("", w, m_Header->GetFont(), 1, 1, 0);
  m_Grid = new CReferralGridWindow(themeSource, m_Header, scale);
  m_Grid->SetOwner(this);
  m_Grid->SetRowHeight(h);
  m_Grid->SetSize(m_Header->GetWidth(), SaturateToInt32(int64_t(m_NumberOfRows) * h));
  if (parent) {
    // The header goes in before the grid, because the grid is placed below the previously added
    // child.
    parent->AddChild(m_Header, PlaceContentCorner, nullptr, x, y, kPlacePixelOffsets);
    parent->AddChild(m_Grid, PlaceBelowPrevious, nullptr, 0, kDefaultDistance, 0);
  }
  // Comes last because the refill makes the rows in view at once. It needs the grid's row height
  // and size, and with a row height of 0 no row would count as in view.
  UpdateWindow();
  return m_Grid;
}

void CFormReferralApplicationListControl::DestroyWindow() {
  RemoveRowWindows();
  // The grid lives on until its later closing, so its pointer back to this control must be cleared
  // now.
  if (m_Grid) m_Grid->SetOwner(nullptr);
  CloseLaterAndForget(m_Grid);
  // Closed with the grid, which names it until then.
  CloseLaterAndForget(m_Header);
}

void CFormReferralApplicationListControl::SetFilterIndex(uint32_t index) {
  m_FilterIndex = index;
  UpdateWindow();
}

// Numbers the windows three to a row: index 7 is row 2, window 1, its information button. Null
// past the last row and for a row whose windows are not made.
CJWindow* CFormReferralApplicationListControl::GetRowWindow(uint32_t index) const {
  const size_t row = index / 3;
  return row < m_RowWindows.size() ? m_RowWindows[row].windows[index % 3] : nullptr;
}

void CFormReferralApplicationListControl::CloseRowWindows(uint32_t row) {
  CRowWindows& made = m_RowWindows[row];
  // A row without windows was not counted, so leaving here keeps m_MadeRows from being lowered
  // twice.
  if (!made.windows[0] && !made.windows[1] && !made.windows[2]) return;
  for (CJWindow*& window : made.windows) {
    if (window) window->CloseLater();
    // The loop variable refers to the slot itself, so this empties it. Three empty slots are what
    // marks a row as not made.
    window = nullptr;
  }
  --m_MadeRows;
}

void CFormReferralApplicationListControl::RemoveRowWindows() {
  for (uint32_t r = 0; r < m_RowWindows.size(); ++r) CloseRowWindows(r);
}

void CFormReferralApplicationListControl::ShowRowsAround(int32_t first, int32_t last) {
  if (!m_Grid || m_RowWindows.empty()) return;
  const int32_t rows = int32_t(m_RowWindows.size());
  // Rows far from the view go first; then the rows near it are made.
  const int32_t keepFirst = first - kGameRowsKeptBeyondView, keepLast = last + kGameRowsKeptBeyondView;
  // The margin for making rows must not exceed the margin for keeping them, or a row made now
  // would be closed by the next call and made again.
  const int32_t makeFirst = std::max(0, first - kGameRowsMadeBeyondView);
  // For an empty view (0, -1) the larger of the two is 0, so the rows at the top are made all the
  // same.
  const int32_t makeLast = std::min(rows - 1, std::max(last, first) + kGameRowsMadeBeyondView);
  if (m_MadeRows) {
    for (int32_t r = 0; r < rows && m_MadeRows; ++r) {
      // Made rows lie in one stretch around the last view: skip to it.
      if (!m_RowWindows[size_t(r)].windows[0] && !m_RowWindows[size_t(r)].windows[1] &&
          !m_RowWindows[size_t(r)].windows[2])
        continue;
      if (r < keepFirst || r > keepLast) CloseRowWindows(uint32_t(r));
      if (r > keepLast) break;
    }
  }
  CGameInformationLibrary& games = GetGameInformationLibrary();
  TValueArray<uint32_t>& list = m_Grid->GetRowList();
  for (int32_t r = makeFirst; r <= makeLast; ++r) {
    const CRowWindows& made = m_RowWindows[size_t(r)];
    if (made.windows[0] || made.windows[1] || made.windows[2]) continue;
    // A row whose record is gone gets no windows and stays unmade, so it is looked up again on the
    // next call.
    if (const CLudoraApplicationInformation* game = games.GetRecord(int(list[uint32_t(r)])))
      AddRowWindows(uint32_t(r), *game);
  }
}

void CFormReferralApplicationListControl::UpdateWindow() {
  if (!m_Grid) return;
  GetManagerData();  // the portal record and "Main" are required
  // An index too large for int32_t is passed as -1 instead of wrapping to some other number. A
  // null filter leaves the list empty.
  const CLudoraApplicationSubset* filter = GetApplicationSubset(m_FilterIndex > INT32_MAX ? -1 : int32_t(m_FilterIndex));
  TValueArray<uint32_t>& rows = m_Grid->GetRowList();
  rows.RemoveAll();
  CGameInformationLibrary& games = GetGameInformationLibrary();
  if (filter) {
    // Every record of each listed ID, in the collection's order: the records
    // sorted by ID once, each ID found by halving.
    std::vector<std::pair<uint32_t, int>> byID;
    byID.reserve(size_t(std::max(games.GetCount(), 0)));
    for (int i = 0; i < games.GetCount(); ++i)
      if (const CLudoraApplicationInformation* game = games.GetRecord(i)) byID.emplace_back(game->m_ApplicationID, i);
    std::sort(byID.begin(), byID.end());
    for (uint32_t id : filter->m_ApplicationIDList) {
      // INT32_MIN sorts before any record index, so the search lands on the first record of the
      // ID. With (5,0), (5,2), (9,1) and the list 9, 5 the rows become 1, 0, 2. An ID without a
      // record adds no row, and an ID listed twice adds its rows twice.
      auto at = std::lower_bound(byID.begin(), byID.end(), std::make_pair(id, INT32_MIN));
      for (; at != byID.end() && at->first == id; ++at) rows.Add(uint32_t(at->second));
    }
  }
  // Called once the list is full, since it sizes the descriptions from the list.
  m_Grid->RowsChanged();
  m_Grid->SetRowCount(int32_t(rows.GetCount()));
  m_Grid->SetSelectedRow(rows.GetCount() ? 0 : -1, false);
  // Must come before the assign below, which would drop the pointers without closing the old
  // windows.
  RemoveRowWindows();
  m_RowWindows.assign(rows.GetCount(), CRowWindows{});
  // This forgets only the pointers. The old actions stay with the session's objects, as buttons
  // waiting to be closed still refer to them.
  m_RowActions.assign(rows.GetCount(), CRowActions{});
  m_MadeRows = 0;
  int32_t first = 0, last = -1;
  m_Grid->GetRowsInView(&first, &last);
  ShowRowsAround(first, last);
}

// Expects a row whose windows are not made: it overwrites the three slots and counts the row
// without checking either.
void CFormReferralApplicationListControl::AddRowWindows(uint32_t row, const CLudoraApplicationInformation& game) {
  const float scale = m_Grid->GetLayoutScale();
  const int32_t top = SaturateToInt32(int64_t(row) * m_Grid->GetRowHeight());
  // Serves the three constructors below as the source of their look and is deleted on return.
  const std::unique_ptr<CJThemedWindow> theme = std::make_unique<CJThemedWindow>("Main_Regular_Font");
  // The actions once per row of the refill (the session's objects keep them).
  CRowActions& actions = m_RowActions[row];
  // The two actions are made together, so one test covers both. They outlast the row's windows: a
  // row scrolled away and back gets new buttons but the same actions, and the session's objects do
  // not grow.
  if (!actions.download) {
    const CTextString link =
        MakeChosenGameLink(GetManagerData().m_URLRedirectDownloadApplicationAddition, game.m_ApplicationID);
    actions.download = MakeSessionLinkAction(link);
    actions.showPage = MakeShowGamePageAction(game.m_ApplicationID);
  }
  m_Grid->GetRowDescription(int32_t(row));  // wrapped now, not while drawing
  CRowWindows& made = m_RowWindows[row];

  auto* download = new CJButton(theme.get(), kDownloadText, nullptr);
  made.windows[0] = download;
  download->SetFingerPointer(true);
  download->SetClickCallback(RunActionCallback(actions.download));
  // Places are relative to the grid. At scale 1 with rows of 110, row 2 starts at 220, its
  // download button at 242 and its information button at 280.
  m_Grid->AddChild(download, PlaceContentCorner, nullptr, ScaledBy(scale, 530), top + ScaledBy(scale, 22),
                   kRowPlaceFlags);

  auto* moreInfo = new CJButton(theme.get(), kMoreInfoText, nullptr);
  made.windows[1] = moreInfo;
  moreInfo->SetFingerPointer(true);
  moreInfo->SetClickCallback(RunActionCallback(actions.showPage));
  m_Grid->AddChild(moreInfo, PlaceContentCorner, nullptr, ScaledBy(scale, 530), top + ScaledBy(scale, 60),
                   kRowPlaceFlags);

  auto* thumbnail = new CJImageButton(theme.get(), "", nullptr);
  made.windows[2] = thumbnail;
  thumbnail->SetFingerPointer(true);
  const float formScale = CurrentFormScale();
  if (CFrame* picture = g_FrameLibrary.GetFrame(g_FrameLibrary.FindNameTextOrDie(game.m_BitmapName.GetText(), -1))) {
    // Half the picture's size, then the form's scale: 200 by 150 becomes 100 by 75 at scale 1. The
    // halving drops fractions, so a side of one pixel becomes 0 and the thumbnail gets no image.
    const int32_t w = ScaledBy(formScale, picture->Width() / 2), h = ScaledBy(formScale, picture->Height() / 2);
    if (CFrame* copy = w > 0 && h > 0 ? MakeScaledFrame(picture, w, h) : nullptr) {
      thumbnail->SetDefaultImage(copy);
      // The copy belongs to this thumbnail alone and has to last until its window is really
      // closed, which is later than the moment the row is given up.
      KeepFrameWithWindow(thumbnail, copy);
    }
  }
  thumbnail->SetClickCallback(RunActionCallback(actions.showPage));
  m_Grid->AddChild(thumbnail, PlaceContentCorner, nullptr, ScaledBy(formScale, 4), top + ScaledBy(formScale, 4),
                   kRowPlaceFlags);
  // The counterpart of the decrement in CloseRowWindows; ShowRowsAround skips its closing pass
  // when the count is 0.
  ++m_MadeRows;
}

}  // namespace ql
