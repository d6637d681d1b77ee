// The catalogue menu's game list (see the header).
//
// A row's buttons and thumbnail are child windows of the grid. A refill (or
// closing the page) closes the previous rows' windows rather than deleting them
// at once: the press of a row's own button may be what switches the page, and
// its window must outlive that press. Their thumbnails live as long as they do.
#include "menu/referral/ReferralGameList.h"

#include <memory>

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

constexpr const char kDownloadText[] = "&Try it Now - Free!&";
constexpr const char kMoreInfoText[] = "&More Info...&";
constexpr uint32_t kRowPlaceFlags = kPlaceNoParentGrowth | kPlacePixelOffsets;

CCallback* RunActionCallback(CFormAction* action) {
  return new CFunctionCallback(&RunFormAction, reinterpret_cast<uintptr_t>(action));
}

float CurrentFormScale() {
  const CFormWindow* window = GetCurrentFormWindow();
  return window ? window->GetLayoutScale() : 1.0f;
}

}  // namespace

// ------------------------------------------------------------ grid

CReferralGridWindow::CReferralGridWindow(CJWindow* themeSource, CJHeader* header, float layoutScale)
    : CGridControl(themeSource, header), m_LayoutScale(layoutScale) {}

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

void CReferralGridWindow::DrawCell(int32_t row, int32_t, COffsetClippedProxyFrame* target, const CRect& rowRect) {
  if (row < 0 || uint32_t(row) >= m_Rows.GetCount()) return;
  const int32_t x1 = rowRect.left, y1 = rowRect.top, h = GetRowHeight();
  const float s = m_LayoutScale;
  CColor color;
  color.Set(255, 255, 255, 255);
  target->FillRect(rowRect, color);
  color.Set(208, 208, 208, 255);
  target->FillRect(CRect{x1, y1, x1 + h, y1 + h}, color);
  color.Set(0, 0, 0, 255);
  target->DrawLine(x1 + h - 1, y1, x1 + h - 1, y1 + h - 1, color);
  const CLudoraApplicationInformation* game = GetGameInformationLibrary().GetRecord(int(m_Rows[uint32_t(row)]));
  CFont* font = GetFont();
  if (!game || !font) return;
  const int32_t textX = x1 + ScaledBy(s, 123);
  font->DrawText(target, textX, y1 + ScaledBy(s, 10), game->m_GameDisplayName, JustifyLeft, 0);
  const CTextString description = MakeRowDescription(font, game->m_DescriptionShort, ScaledBy(s, 400));
  font->DrawMultiLineText(target, textX, y1 + ScaledBy(s, 40), description, 4, JustifyLeft, nullptr);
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
  m_Header->SetSize(w, 0);
  m_Header->AddColumn("", w, m_Header->GetFont(), 1, 1, 0);
  m_Grid = new CReferralGridWindow(themeSource, m_Header, scale);
  m_Grid->SetRowHeight(h);
  m_Grid->SetSize(m_Header->GetWidth(), SaturateToInt32(int64_t(m_NumberOfRows) * h));
  if (parent) {
    parent->AddChild(m_Header, PlaceContentCorner, nullptr, x, y, kPlacePixelOffsets);
    parent->AddChild(m_Grid, PlaceBelowPrevious, nullptr, 0, kDefaultDistance, 0);
  }
  UpdateWindow();
  return m_Grid;
}

void CFormReferralApplicationListControl::DestroyWindow() {
  RemoveRowWindows();
  CloseLaterAndForget(m_Grid);
  // Closed with the grid, which names it until then.
  CloseLaterAndForget(m_Header);
}

void CFormReferralApplicationListControl::SetFilterIndex(uint32_t index) {
  m_FilterIndex = index;
  UpdateWindow();
}

void CFormReferralApplicationListControl::RemoveRowWindows() {
  for (uint32_t i = 0; i < m_RowWindows.GetCount(); ++i) static_cast<CJWindow*>(m_RowWindows[i])->CloseLater();
  m_RowWindows.RemoveAll();
}

void CFormReferralApplicationListControl::UpdateWindow() {
  if (!m_Grid) return;
  GetManagerData();  // the portal record and "Main" are required
  const CLudoraApplicationSubset* filter = GetApplicationSubset(m_FilterIndex > INT32_MAX ? -1 : int32_t(m_FilterIndex));
  TValueArray<uint32_t>& rows = m_Grid->GetRowList();
  rows.RemoveAll();
  CGameInformationLibrary& games = GetGameInformationLibrary();
  if (filter)
    for (uint32_t id : filter->m_ApplicationIDList)
      for (int i = 0; i < games.GetCount(); ++i)
        if (const CLudoraApplicationInformation* game = games.GetRecord(i))
          if (game->m_ApplicationID == id) rows.Add(uint32_t(i));
  m_Grid->Invalidate();  // other games in the rows, even as many as before
  m_Grid->SetRowCount(int32_t(rows.GetCount()));
  m_Grid->SetSelectedRow(rows.GetCount() ? 0 : -1, false);
  RemoveRowWindows();
  for (uint32_t r = 0; r < uint32_t(m_Grid->GetRowCount()); ++r)
    if (const CLudoraApplicationInformation* game = games.GetRecord(int(rows[r]))) AddRowWindows(r, *game);
}

void CFormReferralApplicationListControl::AddRowWindows(uint32_t row, const CLudoraApplicationInformation& game) {
  const float scale = m_Grid->GetLayoutScale();
  const int32_t top = SaturateToInt32(int64_t(row) * m_Grid->GetRowHeight());
  const std::unique_ptr<CJThemedWindow> theme = std::make_unique<CJThemedWindow>("Main_Regular_Font");

  auto* download = new CJButton(theme.get(), kDownloadText, nullptr);
  m_RowWindows.Add(download);
  download->SetFingerPointer(true);
  const CTextString link =
      MakeChosenGameLink(GetManagerData().m_URLRedirectDownloadApplicationAddition, game.m_ApplicationID);
  download->SetClickCallback(RunActionCallback(MakeSessionLinkAction(link)));
  m_Grid->AddChild(download, PlaceContentCorner, nullptr, ScaledBy(scale, 530), top + ScaledBy(scale, 22),
                   kRowPlaceFlags);

  CMultipleActionsFormAction* showPage = MakeShowGamePageAction(game.m_ApplicationID);
  auto* moreInfo = new CJButton(theme.get(), kMoreInfoText, nullptr);
  m_RowWindows.Add(moreInfo);
  moreInfo->SetFingerPointer(true);
  moreInfo->SetClickCallback(RunActionCallback(showPage));
  m_Grid->AddChild(moreInfo, PlaceContentCorner, nullptr, ScaledBy(scale, 530), top + ScaledBy(scale, 60),
                   kRowPlaceFlags);

  auto* thumbnail = new CJImageButton(theme.get(), "", nullptr);
  m_RowWindows.Add(thumbnail);
  thumbnail->SetFingerPointer(true);
  const float formScale = CurrentFormScale();
  if (CFrame* picture = g_FrameLibrary.GetFrame(g_FrameLibrary.FindNameTextOrDie(game.m_BitmapName.GetText(), -1))) {
    const int32_t w = ScaledBy(formScale, picture->Width() / 2), h = ScaledBy(formScale, picture->Height() / 2);
    if (CFrame* copy = w > 0 && h > 0 ? MakeScaledFrame(picture, w, h) : nullptr) {
      thumbnail->SetDefaultImage(copy);
      KeepFrameWithWindow(thumbnail, copy);
    }
  }
  thumbnail->SetClickCallback(RunActionCallback(showPage));
  m_Grid->AddChild(thumbnail, PlaceContentCorner, nullptr, ScaledBy(formScale, 4), top + ScaledBy(formScale, 4),
                   kRowPlaceFlags);
}

}  // namespace ql
