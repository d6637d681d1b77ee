// The standard actions on pages, forms, static texts, edit fields and check
// boxes, and the two validations (edit text, choice). They act on the current
// form window and find controls by name in its current form.
#pragma once

#include "forms/Form.h"

namespace ql {

class CFormWindow;

// The control of that name in the current form window's form when it is of
// class T (or derived); null for an empty name, no form window, or no such control.
template <class T>
T* FindFormControlOf(const CTextString& name);

class CFormActionSwitchPage : public CFormAction {
  QL_CLASS(CFormActionSwitchPage, CFormAction)
 public:
  bool Execute() override;
  CTextString m_PageName;
};

class CFormActionBackToPreviousPage : public CFormAction {
  QL_CLASS(CFormActionBackToPreviousPage, CFormAction)
 public:
  bool Execute() override;
};

class CFormActionLoadNewForm : public CFormAction {
  QL_CLASS(CFormActionLoadNewForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_FormName;
};

class CFormActionSetTextInFormStaticControl : public CFormAction {
  QL_CLASS(CFormActionSetTextInFormStaticControl, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
  CTextString m_Text;
};

class CFormActionRestoreDefaultTextInFormStaticControl : public CFormAction {
  QL_CLASS(CFormActionRestoreDefaultTextInFormStaticControl, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

class CFormActionClearFormEditControl : public CFormAction {
  QL_CLASS(CFormActionClearFormEditControl, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

class CFormActionSetFormCheckBoxControlState : public CFormAction {
  QL_CLASS(CFormActionSetFormCheckBoxControlState, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
  bool m_NewState;
};

class CFormActionGetFormCheckBoxControlState : public CFormAction {
  QL_CLASS(CFormActionGetFormCheckBoxControlState, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

class CFormActionValidateFormEditControlGeneral : public CFormAction {
  QL_CLASS(CFormActionValidateFormEditControlGeneral, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
  CTextString m_LegalCharacters;
  CTextString m_RequiredCharacters;
  uint32_t m_MinimumLength;
  uint32_t m_MaximumLength;
  CTextString m_IllegalWarningControl;
  CTextString m_MissingWarningControl;
  TOwnedObject<CFormAction> m_EmptyAction;
  TOwnedObject<CFormAction> m_TooShortAction;
  TOwnedObject<CFormAction> m_TooLongAction;
  TOwnedObject<CFormAction> m_IllegalCharacterAction;
  TOwnedObject<CFormAction> m_MissingCharacterAction;
};

// Shows c in place of the first "%c" of the named static control's current text.
void ShowValidationWarning(const CTextString& controlName, char c);

}  // namespace ql

#include "forms/FormWindow.h"

namespace ql {

template <class T>
T* FindFormControlOf(const CTextString& name) {
  if (name.IsEmpty()) return nullptr;
  CFormWindow* window = GetCurrentFormWindow();
  return window ? window->FindControlOf<T>(name) : nullptr;
}

}  // namespace ql
