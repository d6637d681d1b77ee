// The actions that build the form string of the current form window (cleared,
// literal text, an edit field's text, and "name=value" fields from a fixed
// value, an edit field or a check box), and the one that opens a web page.
#pragma once

#include "forms/Form.h"

namespace ql {

class CFormActionClearFormString : public CFormAction {
  QL_CLASS(CFormActionClearFormString, CFormAction)
 public:
  bool Execute() override;
};

// Appended as written: the form can hold a hand-made body.
class CFormActionAppendFormString : public CFormAction {
  QL_CLASS(CFormActionAppendFormString, CFormAction)
 public:
  bool Execute() override;
  CTextString m_String;
};

// The typed text is escaped as a form value is.
class CFormActionAppendFormStringFromEditControl : public CFormAction {
  QL_CLASS(CFormActionAppendFormStringFromEditControl, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

class CFormActionAppendFormStringFromEditControlAsWebForm : public CFormAction {
  QL_CLASS(CFormActionAppendFormStringFromEditControlAsWebForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_FieldName;
  CTextString m_ControlName;
};

class CFormActionAppendFormStringFromCheckBoxControlAsWebForm : public CFormAction {
  QL_CLASS(CFormActionAppendFormStringFromCheckBoxControlAsWebForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_FieldName;
  CTextString m_ControlName;
  CTextString m_CheckedString;
  CTextString m_UnCheckedString;
};

class CFormActionAppendFormStringNameValuePairAsWebForm : public CFormAction {
  QL_CLASS(CFormActionAppendFormStringNameValuePairAsWebForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_FieldName;
  CTextString m_FieldValue;
};

// Opens "URL" (tags replaced) in the user's browser: http and https only,
// blanks, quotes, control bytes and bytes above 127 percent-encoded.
class CFormActionLaunchWebBrowser : public CFormAction {
  QL_CLASS(CFormActionLaunchWebBrowser, CFormAction)
 public:
  void ReplaceText(const CTextString& tag, const CTextString& value) override { ReplaceTag(&m_URL, tag, value); }
  bool Execute() override;
  CTextString m_URL;
};

// The URL as it would be launched, or empty when it is not http(s).
CTextString PrepareLaunchURL(const CTextString& url);

}  // namespace ql
