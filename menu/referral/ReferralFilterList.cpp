// The catalogue menu's filter list (see the header).
#include "menu/referral/ReferralFilterList.h"

#include <vector>

#include "blit/NormalBlitType.h"
#include "catalog/CatalogQueries.h"
#include "gui/controls/Button.h"
#include "image/FrameLibrary.h"
#include "image/ScaledFrameCache.h"
#include "menu/MenuSessionState.h"

namespace ql {
namespace {

// Shows the catalogue's filters as radio entries and carries a choice to the game list.
// CreateWindow builds a CRadioListWindow with one button per filter. A press arrives in
// OnChildNotify, which moves the selection and runs the change callback; OnSelectionChanged then
// copies the index into the control and passes it to the session state. A selection from outside
// goes the other way, through SetSelectedFilter and UpdateWindow, and runs no callback. The
// control keeps its own index, so the selection outlasts the window.
CFrame* RadioImage(bool pressed) {
  return g_FrameLibrary.GetFrame(
      g_FrameLibrary.FindNameTextOrDie(pressed ? "Main_Radio_Pressed" : "Main_Radio_Normal", -1));
}

}  // namespace

// ------------------------------------------------------------ window

CRadioListWindow::CRadioListWindow(CJWindow* themeSource, const CTextString* names, uint32_t count, int32_t above,
                                   int32_t below, int32_t entryHeight, float layoutScale)
    : CJFrameWindow(themeSource, nullptr), m_FirstTop(above), m_EntryHeight(entryHeight), m_LayoutScale(layoutScale) {
  // Summed in 64 bits so that large counts or heights are clamped, not wrapped. Five entries of 20
  // with 10 above and 6 below give 116.
  SetHeight(SaturateToInt32(int64_t(count) * entryHeight + above + below));
  SetPlaceFlags(GetPlaceFlags() | kPlaceNoParentGrowth);
  for (uint32_t i = 0; i < count; ++i) {
    auto* button = new CJButton(themeSource, names[i], nullptr);
    button->SetFingerPointer(true);
    m_Entries.Add(button);
    // With 10 above and entries of 20, the third button (i = 2) starts at 50. The 30 units on the
    // left leave room for the radio image, which starts at 13.
    AddChild(button, PlaceContentCorner, nullptr, ScaledBy(layoutScale, 30),
             SaturateToInt32(above + int64_t(i) * entryHeight), kPlacePixelOffsets | kPlaceNoParentGrowth);
  }
}

CRadioListWindow::~CRadioListWindow() {
  delete m_ChangeCallback;
  m_ChangeCallback = nullptr;
}

void CRadioListWindow::SetChangeCallback(CCallback* callback) {
  // Without this test, setting the same callback again would delete it and then keep the dangling
  // pointer. Null is allowed and leaves presses to the parent.
  if (callback == m_ChangeCallback) return;
  delete m_ChangeCallback;
  m_ChangeCallback = callback;
}

CPoint CRadioListWindow::GetRadioPosition(uint32_t index) const {
  const int64_t top = m_FirstTop + int64_t(index) * m_EntryHeight;
  // At scale 1, the third entry's button at 50 has its image at (13, 47), a little above the
  // button's top.
  return CPoint{ScaledBy(m_LayoutScale, 13), SaturateToInt32(top - ScaledBy(m_LayoutScale, 3))};
}

void CRadioListWindow::Draw(COffsetClippedProxyFrame* target) {
  if (!target) return;
  // The frame's own look first: its background would cover the images.
  if (IsCaptionShown()) DrawCaption(target);
  // A selected index past the last entry matches no row, so all the images are then drawn as
  // normal.
  for (uint32_t i = 0; i < m_Entries.GetCount(); ++i) {
    CFrameInterface* image = RadioImage(i == m_Selected);
    if (!image) continue;
    const int32_t w = ScaledBy(m_LayoutScale, image->Width()), h = ScaledBy(m_LayoutScale, image->Height());
    if (w != image->Width() || h != image->Height()) image = GetScaledFrame(image, w, h);
    if (!image) continue;
    const CPoint at = GetRadioPosition(i);
    target->BlitFrameAt(image, at.x, at.y, g_NormalBlitType);
  }
  CJWindow::Draw(target);  // the entry buttons
}

void CRadioListWindow::OnChildNotify(CJWindow* child, int32_t code) {
  if (code != kNotifyActivated) {
    NotifyParent(code);
    return;
  }
  // An activation from a child that is not an entry matches nothing here and ends without reaching
  // the callback or the parent.
  for (uint32_t i = 0; i < m_Entries.GetCount(); ++i) {
    if (m_Entries[i] != child) continue;
    // The selection moves before the callback runs, since the callback reads it back through
    // GetSelectedIndex. Pressing the entry already selected runs the callback again.
    ChangeLook(m_Selected, i);
    if (m_ChangeCallback) m_ChangeCallback->Invoke();
    else NotifyParent(kNotifyActivated);
    return;
  }
}

// ------------------------------------------------------------ control

QL_DEFINE_CLASS(CFormReferralFilterListControl, 1.0f) {
  r.Unsigned("Space Above First Entry", &CFormReferralFilterListControl::m_SpaceAbove, 0);
  r.Unsigned("Space Below Last Entry", &CFormReferralFilterListControl::m_SpaceBelow, 0);
  r.Unsigned("Height Of Each Entry", &CFormReferralFilterListControl::m_EntryHeight, 0);
  r.Unsigned("Width", &CFormReferralFilterListControl::m_Width, 0);
  r.String("Title", &CFormReferralFilterListControl::m_Title);
}

CJWindow* CFormReferralFilterListControl::GetWindow() const { return m_Window; }

CJWindow* CFormReferralFilterListControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  const float scale = GetLayoutScale();
  const uint32_t count = GetApplicationSubsetCount();
  std::vector<CTextString> names(count);
  // A filter without a record keeps an empty name instead of being left out, so that an entry's
  // index is always the filter's index.
  for (uint32_t i = 0; i < count; ++i)
    if (const CLudoraApplicationSubset* subset = GetApplicationSubset(int32_t(i)))
      names[i] = subset->m_SubsetDisplayName;
  m_Window = new CRadioListWindow(themeSource, names.data(), count, ScaledBy(scale, m_SpaceAbove),
                                  ScaledBy(scale, m_SpaceBelow), ScaledBy(scale, m_EntryHeight), scale);
  m_Window->SetWidth(ScaledBy(scale, m_Width));
  m_Window->SetMovable(false);
  if (parent)
    parent->AddChild(m_Window, PlaceContentCorner, nullptr, ScaledBy(scale, GetX()), ScaledBy(scale, GetY()),
                     kPlacePixelOffsets);
  // The callback holds a bare pointer to this control, which is why DestroyWindow must take it off
  // the window.
  m_Window->SetChangeCallback(new CMethodCallback<CFormReferralFilterListControl>(
      this, &CFormReferralFilterListControl::OnSelectionChanged));
  // Brings in a filter that was selected before the window existed.
  UpdateWindow();
  return m_Window;
}

void CFormReferralFilterListControl::DestroyWindow() {
  // The window outlives the control's interest in it: no more selections reach it.
  if (m_Window) m_Window->SetChangeCallback(nullptr);
  CloseLaterAndForget(m_Window);
}

void CFormReferralFilterListControl::UpdateWindow() {
  if (m_Window) m_Window->SetSelectedIndex(m_SelectedFilter);
}

void CFormReferralFilterListControl::SetSelectedFilter(uint32_t index) {
  m_SelectedFilter = index;
  UpdateWindow();
}

bool CFormReferralFilterListControl::OnSelectionChanged() {
  if (!m_Window) return false;
  // The index is stored first. SelectFilter may come back to this control through
  // SetSelectedFilter, and then sets the same value.
  m_SelectedFilter = m_Window->GetSelectedIndex();
  GetMenuSessionState().SelectFilter(m_SelectedFilter);
  return true;
}

}  // namespace ql
