// The product's form actions: back to the game, the mail-order form, the
// always-connected and last-web-access flags, and putting the game behind the
// desktop. Form files name them by class.
#pragma once

#include "core/TextString.h"
#include "forms/Form.h"

namespace ql {

class CFormActionReturnToGame : public CFormAction {
  QL_CLASS(CFormActionReturnToGame, CFormAction)
 public:
  bool Execute() override;
};

// Writes the mail-order form, its tags filled, to a new ".txt" file in the
// user's temporary folder and opens it; false when nothing could be opened.
class CFormActionOpenPayByMailForm : public CFormAction {
  QL_CLASS(CFormActionOpenPayByMailForm, CFormAction)
 public:
  bool Execute() override;
};

class CFormActionSetAlwaysConnectedToInternetFlagState : public CFormAction {
  QL_CLASS(CFormActionSetAlwaysConnectedToInternetFlagState, CFormAction)
 public:
  bool Execute() override;
  bool m_NewState;
};

class CFormActionGetAlwaysConnectedToInternetFlagState : public CFormAction {
  QL_CLASS(CFormActionGetAlwaysConnectedToInternetFlagState, CFormAction)
 public:
  bool Execute() override;
};

class CFormActionSetLastWebAccessSuccessFlagState : public CFormAction {
  QL_CLASS(CFormActionSetLastWebAccessSuccessFlagState, CFormAction)
 public:
  bool Execute() override;
  bool m_NewState;
};

class CFormActionGetLastWebAccessSuccessFlagState : public CFormAction {
  QL_CLASS(CFormActionGetLastWebAccessSuccessFlagState, CFormAction)
 public:
  bool Execute() override;
};

class CFormActionMinimizeApplication : public CFormAction {
  QL_CLASS(CFormActionMinimizeApplication, CFormAction)
 public:
  bool Execute() override;
};

// The mail-order file's name prefix: only the ASCII letters and digits of the name.
CTextString MailOrderFilePrefix(const CTextString& applicationName);
// The ".txt" file beside a temporary file just made: created only when nothing
// has that name (a planted file or link is never written through), given the
// text; the temporary file is removed either way. The new path, "" on failure.
CTextString WriteTextBesideTempFile(const CTextString& tempPath, const CTextString& text);

}  // namespace ql
