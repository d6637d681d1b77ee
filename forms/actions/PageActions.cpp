// The page, text, edit, check-box and validation actions (see the header).
#include "forms/actions/PageActions.h"

#include "forms/controls/InputControls.h"

namespace ql {

// Describes the stored properties of the form actions and carries the actions out. An action keeps
// names and values, not control pointers: each run looks its target up afresh in the current form
// window, so it works on whichever form is loaded then. A missing target gives false, except for
// going back, which reports success regardless. The edit text validation checks length, then legal
// characters, then required ones; the first failure runs its matching follow-up action and ends
// the check with false.
QL_DEFINE_CLASS(CFormActionSwitchPage, 1.0f) { r.String("Page To Switch To", &CFormActionSwitchPage::m_PageName); }
QL_DEFINE_CLASS(CFormActionBackToPreviousPage, 1.0f) {}
QL_DEFINE_CLASS(CFormActionLoadNewForm, 1.0f) { r.String("Form To Load", &CFormActionLoadNewForm::m_FormName); }
QL_DEFINE_CLASS(CFormActionSetTextInFormStaticControl, 1.0f) {
  r.String("Name Of Form Static Control", &CFormActionSetTextInFormStaticControl::m_ControlName);
  r.String("Text", &CFormActionSetTextInFormStaticControl::m_Text);
}
QL_DEFINE_CLASS(CFormActionRestoreDefaultTextInFormStaticControl, 1.0f) {
  r.String("Name Of Form Static Control", &CFormActionRestoreDefaultTextInFormStaticControl::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionClearFormEditControl, 1.0f) {
  r.String("Name Of Form Edit Control", &CFormActionClearFormEditControl::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionSetFormCheckBoxControlState, 1.0f) {
  r.String("Name Of Form Check Box Control", &CFormActionSetFormCheckBoxControlState::m_ControlName);
  r.Bool("New State", &CFormActionSetFormCheckBoxControlState::m_NewState, false);
}
QL_DEFINE_CLASS(CFormActionGetFormCheckBoxControlState, 1.0f) {
  r.String("Name Of Form Check Box Control", &CFormActionGetFormCheckBoxControlState::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionValidateFormEditControlGeneral, 1.0f) {
  using A = CFormActionValidateFormEditControlGeneral;
  r.String("Name Of Form Edit Control", &A::m_ControlName);
  r.String("Legal Characters", &A::m_LegalCharacters)
      .Help("If not empty, only these character are allowed in the edit field.");
  r.String("Required Characters", &A::m_RequiredCharacters)
      .Help("Legal values must contain at least one of each of these characters");
  r.Unsigned("Minimum Length", &A::m_MinimumLength, 0);
  r.Unsigned("Maximum Length", &A::m_MaximumLength, 9999);
  // Both warning control names may stay empty: the lookup then finds nothing and the warning is
  // skipped, while the follow-up action still runs.
  r.String("Name Of Illegal Character Warning String Control", &A::m_IllegalWarningControl);
  r.String("Name Of Missing Character Warning String Control", &A::m_MissingWarningControl);
  r.Object("Empty Action", &A::m_EmptyAction);
  r.Object("Too Short Action", &A::m_TooShortAction);
  r.Object("Too Long Action", &A::m_TooLongAction);
  r.Object("Illegal Character Action", &A::m_IllegalCharacterAction);
  r.Object("Missing Character Action", &A::m_MissingCharacterAction);
}

bool CFormActionSwitchPage::Execute() {
  CFormWindow* window = GetCurrentFormWindow();
  if (m_PageName.IsEmpty() || !window) return false;
  window->SwitchPage(m_PageName.GetText());
  return true;
}

bool CFormActionBackToPreviousPage::Execute() {
  // With no form window there is nothing to go back in, and the result is still true.
  if (CFormWindow* window = GetCurrentFormWindow()) window->Back();
  return true;
}

bool CFormActionLoadNewForm::Execute() {
  CFormWindow* window = GetCurrentFormWindow();
  if (m_FormName.IsEmpty() || !window) return false;
  // The name is copied: loading may free the form that holds this action.
  CTextString name = m_FormName;
  return window->LoadNewForm(name.GetText());
}

bool CFormActionSetTextInFormStaticControl::Execute() {
  CFormStaticControl* control = FindFormControlOf<CFormStaticControl>(m_ControlName);
  if (!control) return false;
  // Only the shown text changes; the control keeps its default text apart, for the restoring
  // action below.
  control->SetText(m_Text);
  return true;
}

bool CFormActionRestoreDefaultTextInFormStaticControl::Execute() {
  CFormStaticControl* control = FindFormControlOf<CFormStaticControl>(m_ControlName);
  if (!control) return false;
  control->RestoreDefaultText();
  return true;
}

bool CFormActionClearFormEditControl::Execute() {
  CFormEditControl* control = FindFormControlOf<CFormEditControl>(m_ControlName);
  if (!control) return false;
  control->SetText(CTextString());
  return true;
}

bool CFormActionSetFormCheckBoxControlState::Execute() {
  CFormCheckBoxControl* control = FindFormControlOf<CFormCheckBoxControl>(m_ControlName);
  if (!control) return false;
  control->SetState(m_NewState);
  return true;
}

bool CFormActionGetFormCheckBoxControlState::Execute() {
  CFormCheckBoxControl* control = FindFormControlOf<CFormCheckBoxControl>(m_ControlName);
  // False stands for an unchecked box and for a missing one alike.
  return control && control->GetState();
}

void ShowValidationWarning(const CTextString& controlName, char c) {
  CFormStaticControl* warning = FindFormControlOf<CFormStaticControl>(controlName);
  if (!warning) return;
  CTextString text = warning->GetCurrentText();
  const char one[2] = {c, 0};
  // The result is stored as the control's current text, so the marker is used up: a later warning
  // has a place for its character only once the text has been set with "%c" again.
  text.ReplaceFirstText("%c", one);
  warning->SetText(text);
}

bool CFormActionValidateFormEditControlGeneral::Execute() {
  CFormEditControl* control = FindFormControlOf<CFormEditControl>(m_ControlName);
  if (!control) return false;
  const CTextString text = control->GetText();
  const uint32_t n = uint32_t(text.GetLength());
  // With a minimum of 3, "" runs the empty action and "ab" the too short one. With a minimum of 0
  // an empty text passes here and the empty action is not run.
  if (n < m_MinimumLength) {
    ExecuteIfSet(n == 0 ? m_EmptyAction.Get() : m_TooShortAction.Get());
    return false;
  }
  if (n > m_MaximumLength) {
    ExecuteIfSet(m_TooLongAction);
    return false;
  }
  // An empty set means no restriction, not that nothing is legal.
  if (m_LegalCharacters.IsNotEmpty()) {
    for (uint32_t i = 0; i < n; ++i) {
      const int code = text.GetAt(int(i));
      // The first illegal character ends the check and is the one shown: with "abc" legal, "a1b2"
      // reports 1.
      if (m_LegalCharacters.FindChar(code) < 0) {
        ShowValidationWarning(m_IllegalWarningControl, char(code));
        ExecuteIfSet(m_IllegalCharacterAction);
        return false;
      }
    }
  }
  // Every listed character must occur somewhere in the text, in any order: with "@." required,
  // "a@b" fails on the dot.
  for (int i = 0; i < m_RequiredCharacters.GetLength(); ++i) {
    const int code = m_RequiredCharacters.GetAt(i);
    if (text.FindChar(code) < 0) {
      ShowValidationWarning(m_MissingWarningControl, char(code));
      ExecuteIfSet(m_MissingCharacterAction);
      return false;
    }
  }
  return true;
}

}  // namespace ql
