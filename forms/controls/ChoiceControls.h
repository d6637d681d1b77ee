// The choice box control (CFormChoiceBoxControl with its entries
// CFormChoiceBoxSelection), its validation action, and the action that sends
// its choice as a form field (with CFormSelectionString, one text per entry).
#pragma once

#include "forms/Form.h"

namespace ql {

class CJFormChoiceBox;
class CStringPairList;

class CFormChoiceBoxSelection : public CObject {
  QL_CLASS(CFormChoiceBoxSelection, CObject)
 public:
  CTextString m_Selection;
};

class CFormChoiceBoxControl : public CFormControl {
  QL_CLASS(CFormChoiceBoxControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override;
  void AfterLoad(CPointerResolver* resolver) override;
  CJWindow* GetWindow() const override;

  // The chosen entry's index (-1: none), refreshed from the window.
  int32_t GetSelection();
  uint32_t GetEntryCount() const { return m_ChoiceList.GetCount(); }
  CJFormChoiceBox* GetChoiceBox() const { return m_Window; }

 private:
  void RefreshFromWindow();

  CJFormChoiceBox* m_Window = nullptr;
  int32_t m_ControlWidth;
  TEmbeddedArray<CFormChoiceBoxSelection> m_ChoiceList;
  int32_t m_DefaultSelection;
  int32_t m_Selection = -1;
  CStringPairList* m_Entries = nullptr;  // the open window's list; kept with the window
};

class CFormActionValidateFormChoiceBoxControlGeneral : public CFormAction {
  QL_CLASS(CFormActionValidateFormChoiceBoxControlGeneral, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
  TOwnedObject<CFormAction> m_NoSelectionAction;
};

class CFormSelectionString : public CObject {
  QL_CLASS(CFormSelectionString, CObject)
 public:
  CTextString m_SelectionString;
};

class CFormActionAppendFormStringFromChoiceBoxControlAsWebForm : public CFormAction {
  QL_CLASS(CFormActionAppendFormStringFromChoiceBoxControlAsWebForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_FieldName;
  CTextString m_ControlName;
  TEmbeddedArray<CFormSelectionString> m_SelectionStrings;
};

}  // namespace ql
