// The choice box, its form variant and the drop-down list: building and
// laying out the box, opening the list below, above or bottom-aligned,
// choosing, cancelling and closing, and the keys and presses of both.
#include "gui/lists/ChoiceBox.h"

#include <algorithm>

#include "blit/TileBlitTypes.h"
#include "gui/controls/Button.h"
#include "gui/input/KeyCodes.h"

namespace ql {

namespace {
// Shows one entry of a list in a one-row display list and opens a second, modal list over the root
// window for picking another. Each selection change in the open list is copied to the display
// list, whose own notification then goes on to the box's parent, so the parent follows the
// browsing too. Opening saves the current item; cancelling selects it again, while choosing keeps
// the new one and sends an activation. The two objects point at each other, and closing cuts both
// pointers before the list is hidden and left to be closed later.
bool Inside(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

// ------------------------------------------------------------ the drop-down list

CJDropDownList::CJDropDownList(CJWindow* themeSource, CJChoiceBox* owner, CVirtualArray* source,
                               CListBoxFilter* filter)
    : CJListBox(themeSource, source, filter, 999999, 1), m_Owner(owner) {
  SetTransparent(false);
  SetModal(true);
  SetBackgroundBevelStyle(1);
  // A flat list of 7 entries shows 7 rows. A tree always reaches the limit of 20, which leaves
  // room for the rows that expanding adds.
  const int32_t rows = GetRowCount() + (IsTreeMode() ? 30 : 0);
  SetVisibleRows(std::min(rows, 20));
  if (!owner) return;
  CJWindow* root = owner->GetRoot();
  root->AddChild(this, PlaceNone, nullptr, kDefaultDistance, kDefaultDistance, 0);
  const CRect& box = owner->GetAbsoluteRect();
  MoveTo(box.left, box.bottom);
  const CRect& r = root->GetAbsoluteRect();
  if (GetAbsoluteRect().bottom > r.bottom) {
    // Too low to fit below, the list goes above the box if it fits there: box top 300 and height
    // 200 give 100. With box top 150 that would be -50, so the list is aligned with the root's
    // bottom edge instead.
    const int64_t above = int64_t(box.top) - GetHeight();
    MoveY(SaturateToInt32(above >= 0 ? above : int64_t(r.bottom) - GetHeight()));
  }
  root->BringToFront(this);
}

CJDropDownList::~CJDropDownList() {
  // After a normal close the owner is already forgotten; this covers a list destroyed while still
  // open.
  if (m_Owner) m_Owner->DropDownDestroyed(this);
}

void CJDropDownList::Draw(COffsetClippedProxyFrame* target) {
  if (!target) return;
  if (!IsTransparent()) {
    if (CFrameInterface* background = GetBackgroundFrame()) {
      CRect destination{0, 0, GetContentWidth(), GetContentHeight()};
      CRect source = destination;
      // Only the source moves with the scroll, so the background pattern travels with the rows
      // while the same area is filled.
      source.top = SaturatingAdd(source.top, GetShownScroll());
      source.bottom = SaturatingAdd(source.bottom, GetShownScroll());
      target->Blit(background, &source, &destination, g_WrapTileBlitType);
    }
  }
  DrawContents(target, GetBackgroundBevelStyle());
}

void CJDropDownList::Choose() {
  // CloseDropDown clears m_Owner through ForgetOwner, so the box is kept in a local for the calls
  // after it. The activation goes out last, when the box no longer has an open list.
  CJChoiceBox* owner = m_Owner;
  if (!owner) return;
  owner->CloseDropDown(true);
  if (owner->GetParent()) owner->GetParent()->BringToFront(owner);
  owner->NotifyParent(kNotifyActivated);
}

void CJDropDownList::Cancel() {
  CJChoiceBox* owner = m_Owner;
  if (!owner) return;
  // Browsing has already changed the display list, so closing with false is what brings the
  // earlier entry back.
  owner->CloseDropDown(false);
  if (owner->GetParent()) owner->GetParent()->BringToFront(owner);
}

bool CJDropDownList::MouseDown(int32_t button, const CPoint& point) {
  if (Inside(GetVisibleRect(), point)) return CJListBox::MouseDown(button, point);
  // A press outside the list only cancels; answering true keeps it from counting as unhandled.
  Cancel();
  return true;
}

bool CJDropDownList::MouseUp(int32_t button, const CPoint& point) {
  // Read before the base handles the release, which may end the capture. A release without the
  // left button captured chooses nothing.
  const bool held = (GetCapturedButtons() & 1) != 0;
  const bool answer = CJListBox::MouseUp(button, point);
  if (button == 0 && Inside(GetVisibleRect(), point) && held && GetSelectedRow() >= 0 && m_Owner) {
    const SListRow& row = GetRow(GetSelectedRow());
    // The mouse opens or closes a row that has children and chooses only rows without them; Enter
    // and F4 choose the selected row in either case.
    if (row.hasChildren && row.open) CollapseRow(GetSelectedRow());
    else if (row.hasChildren) ExpandRow(GetSelectedRow());
    else Choose();
  }
  return answer;
}

bool CJDropDownList::OnKey(uint8_t code) {
  if ((code == kKeyF4 || code == kKeyEnter) && GetSelectedRow() >= 0) {
    Choose();
    return true;
  }
  if (code == kKeyEscape) {
    Cancel();
    return true;
  }
  return CJListBox::OnKey(code);
}

void CJDropDownList::SetFocus(bool focus) {
  CJListBox::SetFocus(focus);
  // Losing the focus closes the list and keeps the current entry. The guard holds this off while
  // ExpandRow is changing the rows and the width.
  if (!focus && !m_ExpansionGuard && m_Owner) m_Owner->CloseDropDown(true);
}

void CJDropDownList::NotifyParent(int32_t code) {
  // Notifications go to the box rather than to the parent window, which is the root; once the
  // owner is forgotten they are dropped.
  if (m_Owner) m_Owner->OnChildNotify(this, code);
}

void CJDropDownList::ExpandRow(int32_t row) {
  // The old value is restored rather than false, so an expansion inside another one leaves the
  // outer guard up.
  const bool saved = m_ExpansionGuard;
  m_ExpansionGuard = true;
  CJListBox::ExpandRow(row);
  MeasureRows();
  FitWidth();
  if (CJWindow* parent = GetParent()) {
    // A list grown past its parent's right edge moves left by the excess: right edge 660 against
    // 640 moves it 20 pixels.
    const int64_t over = int64_t(GetAbsoluteRect().right) - parent->GetAbsoluteRect().right;
    if (over > 0) MoveX(SaturateToInt32(int64_t(GetRect().left) - over));
  }
  m_ExpansionGuard = saved;
}

// ------------------------------------------------------------ the choice box

CJChoiceBox::CJChoiceBox(CJWindow* themeSource, CNamedList* list, int32_t widthUnits, CListBoxFilter* filter)
    : CJWindow(themeSource, "") {
  // The button comes first because its width decides how much is left for the display list. During
  // construction this virtual call reaches this class's version, not an override in a derived
  // class.
  m_Button = CreateDropButton(this);
  const int32_t u = GetDialogUnit();
  m_Width = SaturateToInt32(int64_t(widthUnits) * u);
  SetMargin(0);
  SetTabStop(true);
  SetOutline(true);
  m_Button->SetTabStop(false);
  m_Button->SetOutline(false);
  // With a unit of 6 and 20 units the box is 120 wide; a button of 18 leaves 102 pixels, or 17
  // units. A unit of 0 would divide by zero.
  const int32_t units = u > 0 ? (m_Width - m_Button->GetWidth()) / u : 0;
  m_Display = new CJListBox(this, list, filter, units, 1);
  m_Display->SetTabStop(false);
  m_Display->SetOutline(false);
  m_Display->SetSingleLine(true);
  m_Display->SetFlat(true);
  AddChild(m_Display, PlaceNone, nullptr, kDefaultDistance, kDefaultDistance, 0);
  AddChild(m_Button, PlaceRightOfReference, m_Display, -1, 0, 0);
  Layout();
  m_DisplayBevelStyle = 0;
  m_DropDownBevelStyle = 1;
  BringToFront(m_Display);
}

CJChoiceBox::~CJChoiceBox() {
  CJListBox* display = m_Display;
  // Cleared before the delete, so calls arriving while the list is destroyed find no display and
  // do nothing with it.
  m_Display = nullptr;
  delete display;
  CloseDropDown(true);
}

CJButton* CJChoiceBox::CreateDropButton(CJWindow* themeSource) {
  return new CJButton(themeSource, CTextString(0x25BC, 1), nullptr);
}

int32_t CJChoiceBox::GetSelectedItem() const { return m_Display ? m_Display->GetSelectedItem() : -1; }
CTextString CJChoiceBox::GetSelectedText() { return m_Display ? m_Display->GetSelectedText() : CTextString(); }

void CJChoiceBox::SetSource(CNamedList* list, CListBoxFilter* filter) {
  if (m_Display) m_Display->SetNamedListSource(list, filter);
  if (m_DropDown) m_DropDown->SetNamedListSource(list, filter);
}

void CJChoiceBox::SelectItem(int32_t node, bool quiet) {
  if (m_Display) m_Display->SelectItem(node, quiet);
}

void CJChoiceBox::SetSortMode(int32_t mode) {
  if (m_Display) m_Display->SetSortMode(mode);
  if (m_DropDown) m_DropDown->SetSortMode(mode);
}

void CJChoiceBox::SetBevelStyles(int32_t displayStyle, int32_t dropDownStyle) {
  m_DisplayBevelStyle = displayStyle;
  m_DropDownBevelStyle = dropDownStyle;
  if (m_Display) m_Display->SetBackgroundBevelStyle(displayStyle);
  if (m_DropDown) m_DropDown->SetBackgroundBevelStyle(dropDownStyle);
}

void CJChoiceBox::Layout() {
  if (!m_Display) return;
  m_Display->FitWidth();
  m_Button->Place(PlaceRightOfReference, m_Display, 0, 0, 0);
}

void CJChoiceBox::OpenDropDown() {
  // A second call while open changes nothing, so the saved item stays the one from before the
  // first opening.
  if (m_DropDown || !m_Display) return;
  m_SavedItem = m_Display->GetSelectedItem();
  // m_DropDown is still null while the constructor runs, so OnChildNotify ignores what the new
  // list sends during that time.
  m_DropDown = new CJDropDownList(this, this, m_Display->GetSource(), nullptr);
  m_DropDown->SetBackgroundBevelStyle(m_DropDownBevelStyle);
  m_DropDown->SetSortMode(m_Display->GetSortMode());
  m_DropDown->SetSource(m_Display->GetSource(), m_Display->GetFilter(), false);
  // The item is selected after the source, filter and sort mode are in place, and quietly, because
  // nothing has been picked yet.
  m_DropDown->SelectItem(m_SavedItem, true);
  m_DropDown->CenterSelection();
}

void CJChoiceBox::CloseDropDown(bool keep) {
  if (CJDropDownList* list = m_DropDown) {
    // Both pointers are cut before hiding, since hiding can take the focus away and SetFocus would
    // otherwise close the list a second time.
    m_DropDown = nullptr;
    list->ForgetOwner();
    list->Show(false, 0);
    list->SetModal(false);
    list->CloseLater();
  }
  // This also runs when no list is open, and then selects the item saved at the last opening, or
  // -1 if there was none.
  if (!keep && m_Display) m_Display->SelectItem(m_SavedItem, false);
}

void CJChoiceBox::DropDownDestroyed(CJDropDownList* list) {
  // The comparison keeps a list that is destroyed late from clearing the pointer to a newer one.
  if (m_DropDown == list) m_DropDown = nullptr;
}

bool CJChoiceBox::MouseDown(int32_t button, const CPoint& point) {
  if (m_ClickOpens && button == 0 && m_Display && Inside(m_Display->GetVisibleRect(), point)) {
    OpenDropDown();
    return true;
  }
  return CJWindow::MouseDown(button, point);
}

bool CJChoiceBox::MouseUp(int32_t button, const CPoint& point) {
  const bool answer = CJWindow::MouseUp(button, point);
  if (m_Button && m_Button->TakeClicked()) OpenDropDown();
  return answer;
}

bool CJChoiceBox::OnKey(uint8_t code) {
  if (m_DropDown) {
    if (code == kKeyEnter) {
      CloseDropDown(true);
      BringToFront(m_Display);
      return true;
    }
    return CJWindow::OnKey(code);
  }
  switch (code) {
    case kKeyF4: OpenDropDown(); return true;
    case kKeyUp:
    case kKeyDown:
      OpenDropDown();
      // The arrow that opens the list is also handed to it, so one press both opens and moves; F4
      // only opens.
      return m_DropDown ? m_DropDown->OnKey(code) : true;
    case kKeyEnter:
      if (m_EnterNotifies) {
        NotifyParent(kNotifyActivated);
        return true;
      }
      return CJWindow::OnKey(code);
    default: return CJWindow::OnKey(code);
  }
}

void CJChoiceBox::OnChildNotify(CJWindow* child, int32_t code) {
  if (code == kNotifyCreated) return;
  // The null test matters because m_Display and m_DropDown can be null themselves and would match
  // a null child.
  if (child && child == m_Display) {
    NotifyParent(code);
  } else if (child && child == m_DropDown) {
    if (m_Display) m_Display->SelectItem(m_DropDown->GetSelectedItem(), false);
  }
}

void CJChoiceBox::BringToFront(CJWindow*) {
  // The requested child is ignored: the display list is brought forward whichever child was named.
  if (m_Display) CJWindow::BringToFront(m_Display);
}

void CJChoiceBox::SetText(const char* text) {
  if (m_Display) m_Display->SetText(text);
}

const char* CJChoiceBox::GetText() const { return m_Display ? m_Display->GetText() : CJWindow::GetText(); }

void CJChoiceBox::SetRect(const CRect& rect) {
  CJWindow::SetRect(rect);
  // The base can set a rect before both children exist.
  if (!m_Display || !m_Button) return;
  const int32_t w = GetWidth(), bw = m_Button->GetWidth();
  if (m_Button->GetRect().left != w - bw) m_Button->MoveX(w - bw);
  // The extra pixel makes the two share one column: at width 120 with a button of 18, the button
  // starts at 102 and the display covers 0 to 102.
  const int32_t displayWidth = w - bw + 1;
  if (displayWidth > 4 && displayWidth != m_Display->GetWidth())
    m_Display->SetSize(displayWidth, 2 * m_Display->Margin() + m_Display->RowHeight());
  if (m_Button->GetRect().top != 0) m_Button->MoveY(0);
  if (m_Button->GetHeight() != GetHeight()) m_Button->SetHeight(GetHeight());
}

// ------------------------------------------------------------ the form variant

CJFormChoiceBox::CJFormChoiceBox(CJWindow* themeSource, CNamedList* list, int32_t widthUnits, CListBoxFilter* filter)
    : CJChoiceBox(themeSource, list, widthUnits, filter) {
  SetClickOpens(true);
}

// Hides the base version rather than overriding it, so a call through a CJChoiceBox pointer sets
// the flag but leaves the display's single-line mode alone.
void CJFormChoiceBox::SetClickOpens(bool on) {
  m_ClickOpens = on;
  if (m_Display) m_Display->SetSingleLine(!on);
}

}  // namespace ql
