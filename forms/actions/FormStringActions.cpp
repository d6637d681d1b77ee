// The form-string and web-browser actions (see the header). The form string
// and the values put into it are never written to any log.
#include "forms/actions/FormStringActions.h"

#include "core/FormFieldEncoding.h"
#include "forms/FormWindow.h"
#include "forms/actions/PageActions.h"
#include "forms/controls/InputControls.h"
#include "platform/Platform.h"

namespace ql {

// Collects text in the current form window's form string and opens web addresses. The append
// actions take their text from their own properties or from a control looked up by name when they
// run, and add it raw, escaped or as a web-form field. They only add at the end, so a sequence
// that builds a new string has to run the clear action first. The launch action uses its own URL
// text, not the form string.
QL_DEFINE_CLASS(CFormActionClearFormString, 1.0f) {}
QL_DEFINE_CLASS(CFormActionAppendFormString, 1.0f) { r.String("String", &CFormActionAppendFormString::m_String); }
QL_DEFINE_CLASS(CFormActionAppendFormStringFromEditControl, 1.0f) {
  r.String("Name Of Form Edit Control", &CFormActionAppendFormStringFromEditControl::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionAppendFormStringFromEditControlAsWebForm, 1.0f) {
  r.String("Field Name", &CFormActionAppendFormStringFromEditControlAsWebForm::m_FieldName);
  r.String("Name Of Form Edit Control", &CFormActionAppendFormStringFromEditControlAsWebForm::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionAppendFormStringFromCheckBoxControlAsWebForm, 1.0f) {
  using A = CFormActionAppendFormStringFromCheckBoxControlAsWebForm;
  r.String("Field Name", &A::m_FieldName);
  r.String("Name Of Form Check Box Control", &A::m_ControlName);
  r.String("Checked String", &A::m_CheckedString);
  r.String("UnChecked String", &A::m_UnCheckedString);
}
QL_DEFINE_CLASS(CFormActionAppendFormStringNameValuePairAsWebForm, 1.0f) {
  r.String("Field Name", &CFormActionAppendFormStringNameValuePairAsWebForm::m_FieldName);
  r.String("Field Value", &CFormActionAppendFormStringNameValuePairAsWebForm::m_FieldValue);
}
QL_DEFINE_CLASS(CFormActionLaunchWebBrowser, 1.0f) { r.String("URL", &CFormActionLaunchWebBrowser::m_URL); }

namespace {

// Looked up again on each call, since the window can change between actions; null without one, and
// the callers then skip their write.
CTextString* FormString() {
  CFormWindow* window = GetCurrentFormWindow();
  return window ? &window->GetFormString() : nullptr;
}

}  // namespace

bool CFormActionClearFormString::Execute() {
  if (CTextString* form = FormString()) form->Empty();
  return true;
}

bool CFormActionAppendFormString::Execute() {
  // The text goes in unescaped, so separators or ready-made markup in it stay as written.
  if (CTextString* form = FormString()) *form += m_String;
  return true;
}

bool CFormActionAppendFormStringFromEditControl::Execute() {
  CFormEditControl* control = FindFormControlOf<CFormEditControl>(m_ControlName);
  // A missing control gives false here, while the web-form variants below still append their field
  // and answer true.
  if (!control) return false;
  if (CTextString* form = FormString()) AppendEscapedText(form, control->GetText().GetText());
  return true;
}

bool CFormActionAppendFormStringFromEditControlAsWebForm::Execute() {
  CTextString value;
  // Without the control the value stays empty, but the field itself is still appended.
  if (CFormEditControl* control = FindFormControlOf<CFormEditControl>(m_ControlName)) value = control->GetText();
  if (CTextString* form = FormString()) AppendFormField(form, m_FieldName.GetText(), value.GetText());
  return true;
}

bool CFormActionAppendFormStringFromCheckBoxControlAsWebForm::Execute() {
  // Stays empty when the control is not found, which differs from an unchecked box: that one gives
  // m_UnCheckedString.
  CTextString value;
  if (CFormCheckBoxControl* control = FindFormControlOf<CFormCheckBoxControl>(m_ControlName))
    value = control->GetState() ? m_CheckedString : m_UnCheckedString;
  if (CTextString* form = FormString()) AppendFormField(form, m_FieldName.GetText(), value.GetText());
  return true;
}

bool CFormActionAppendFormStringNameValuePairAsWebForm::Execute() {
  if (CTextString* form = FormString()) AppendFormField(form, m_FieldName.GetText(), m_FieldValue.GetText());
  return true;
}

// Returns the address ready to open, or an empty text when it is refused.
CTextString PrepareLaunchURL(const CTextString& url) {
  const char* text = url.GetText();
  auto startsWith = [text](const char* scheme) {
    // The scheme must be given in lower case, as only the text's letters are folded. A shorter
    // text ends the loop at its closing zero, which matches no scheme character.
    for (size_t i = 0; scheme[i]; ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  CTextString out;
  if (url.IsWide() || !(startsWith("http://") || startsWith("https://"))) return out;
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = text; *p; ++p) {
    // Without the unsigned cast, bytes above 127 could be negative and index outside kHex.
    const uint8_t c = uint8_t(*p);
    // Each such byte becomes a percent sign and two hex digits: a space, 32, gives %20 and a
    // double quote, 34, gives %22. The percent sign itself is kept, so escapes already present are
    // not escaped twice.
    if (c <= 32 || c >= 127 || c == '"' || c == '\'' || c == '`') {
      const char escaped[4] = {'%', kHex[c >> 4], kHex[c & 15], 0};
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out;
}

bool CFormActionLaunchWebBrowser::Execute() {
  const CTextString url = PrepareLaunchURL(m_URL);
  if (url.IsEmpty()) {
    qlp::DebugOutput("Web link not opened: only http and https addresses are launched.\n");
    // A refused address still answers true, and the note leaves the address out.
    return true;
  }
  qlp::OpenUrl(url.GetText());
  return true;
}

}  // namespace ql
