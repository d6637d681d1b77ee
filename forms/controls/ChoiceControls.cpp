// The choice box control and its actions (see the header).
#include "forms/controls/ChoiceControls.h"

#include "core/FormFieldEncoding.h"
#include "core/StringPairList.h"
#include "forms/FormWindow.h"
#include "forms/actions/PageActions.h"
#include "forms/controls/PageControls.h"
#include "gui/lists/ChoiceBox.h"

namespace ql {

// Shows a list of choices, remembers the chosen index and turns it into a form field. The loaded
// entries are the source; opening a window builds a separate list from them, which the window
// keeps until it is gone. The stored selection outlives the window: it is pushed in by
// UpdateWindow and read back before it is used or the window is closed. The two actions find the
// control by name and work from that index.
QL_DEFINE_CLASS(CFormChoiceBoxSelection, 1.0f) { r.String("Selection", &CFormChoiceBoxSelection::m_Selection); }

QL_DEFINE_CLASS(CFormChoiceBoxControl, 1.0f) {
  r.Int("Control Width", &CFormChoiceBoxControl::m_ControlWidth, 30, 0, 99999);
  r.EmbeddedArray("Choice List", &CFormChoiceBoxControl::m_ChoiceList).MemberName("m_ChoiceList");
  r.Int("Default Selection", &CFormChoiceBoxControl::m_DefaultSelection, 0, 0, 99999);
}

QL_DEFINE_CLASS(CFormActionValidateFormChoiceBoxControlGeneral, 1.0f) {
  r.String("Name Of Form Choice Box Control", &CFormActionValidateFormChoiceBoxControlGeneral::m_ControlName);
  r.Object("No Selection Action", &CFormActionValidateFormChoiceBoxControlGeneral::m_NoSelectionAction);
}

QL_DEFINE_CLASS(CFormSelectionString, 1.0f) { r.String("Selection String", &CFormSelectionString::m_SelectionString); }

QL_DEFINE_CLASS(CFormActionAppendFormStringFromChoiceBoxControlAsWebForm, 1.0f) {
  using A = CFormActionAppendFormStringFromChoiceBoxControlAsWebForm;
  r.String("Field Name", &A::m_FieldName);
  r.String("Name Of Form Choice Box Control", &A::m_ControlName);
  r.EmbeddedArray("Form Strings", &A::m_SelectionStrings).MemberName("m_SelectionStrings");
}

// ------------------------------------------------------------ the control

CJWindow* CFormChoiceBoxControl::GetWindow() const { return m_Window; }

// The unsigned comparison also turns a negative default into no selection. With three entries a
// default of 2 is kept and 3 becomes -1.
void CFormChoiceBoxControl::AfterLoad(CPointerResolver* resolver) {
  CFormControl::AfterLoad(resolver);
  // A default past the entries shows none.
  m_Selection = uint32_t(m_DefaultSelection) < m_ChoiceList.GetCount() ? m_DefaultSelection : -1;
}

CJWindow* CFormChoiceBoxControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  // Each window gets a list of its own, kept until the window is gone.
  m_Entries = new CStringPairList;
  for (uint32_t i = 0; i < m_ChoiceList.GetCount(); ++i)
    m_Entries->AddWithData(m_ChoiceList[i].m_Selection.GetText(), int32_t(i));
  auto* window = new CJFormChoiceBox(themeSource, m_Entries, m_ControlWidth, nullptr);
  m_Window = window;
  // From here the window frees the list; the control's own pointer is only borrowed.
  KeepWithWindow(window, m_Entries, [](void* list) { delete static_cast<CStringPairList*>(list); });
  window->SetBevelStyles(4, 5);
  window->SetSortMode(0);
  window->SetSource(m_Entries, nullptr);
  if (parent) parent->AddChild(window, PlaceContentCorner, nullptr, GetX(), GetY(), kPlacePixelOffsets);
  // This selects the remembered entry, so it has to follow the filling of the list and the setting
  // of m_Window.
  UpdateWindow();
  return window;
}

void CFormChoiceBoxControl::RefreshFromWindow() {
  if (m_Window) m_Selection = m_Window->GetSelectedItem();
}

void CFormChoiceBoxControl::DestroyWindow() {
  // The choice must be read before the window pointer is dropped, or a reopened form would show an
  // older one.
  RefreshFromWindow();
  // Not deleted here, because the window closes later and still uses the list until then.
  m_Entries = nullptr;
  CloseLaterAndForget(m_Window);
}

void CFormChoiceBoxControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  // CreateWindow fills its list from these texts, so a tag replaced beforehand shows in the new
  // window.
  for (uint32_t i = 0; i < m_ChoiceList.GetCount(); ++i) ReplaceTag(&m_ChoiceList[i].m_Selection, tag, value);
  CFormControl::ReplaceText(tag, value);
}

void CFormChoiceBoxControl::UpdateWindow() {
  if (!m_Window) return;
  PositionWindow(m_Window);
  m_Window->SelectItem(m_Selection, false);
}

int32_t CFormChoiceBoxControl::GetSelection() {
  RefreshFromWindow();
  return m_Selection;
}

// ------------------------------------------------------------ actions

bool CFormActionValidateFormChoiceBoxControlGeneral::Execute() {
  CFormChoiceBoxControl* control = FindFormControlOf<CFormChoiceBoxControl>(m_ControlName);
  if (!control) return false;
  if (control->GetSelection() != 0) return true;  // -1 passes, as written
  // Entry 0 counts as nothing chosen, which suits a list that begins with a prompt such as "Please
  // choose".
  ExecuteIfSet(m_NoSelectionAction);
  return false;
}

bool CFormActionAppendFormStringFromChoiceBoxControlAsWebForm::Execute() {
  CTextString value;
  if (CFormChoiceBoxControl* control = FindFormControlOf<CFormChoiceBoxControl>(m_ControlName)) {
    const uint32_t n = m_SelectionStrings.GetCount();
    if (n) {
      uint32_t s = uint32_t(control->GetSelection());
      // The index is unsigned here, so anything past the strings takes the last one: with three
      // strings, 1 gives the second, while 5 and -1 both give the third.
      if (s >= n) s = n - 1;
      value = m_SelectionStrings[s].m_SelectionString;
    }
  }
  // The field is appended even when the control is missing or there are no strings; its value is
  // then empty.
  if (CFormWindow* window = GetCurrentFormWindow())
    AppendFormField(&window->GetFormString(), m_FieldName.GetText(), value.GetText());
  return true;
}

}  // namespace ql
