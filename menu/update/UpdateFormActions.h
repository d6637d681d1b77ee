// The form action that processes a downloaded update package.
#pragma once

#include "forms/Form.h"

namespace ql {

// Processes "Update/Update.qxd" (ProcessUpdatePackage): true when the package
// was staged or needed no update, false on any failure or refusal. "No Update
// Required Action" runs for a package of fewer than two members.
class CFormActionProcessUpdateFile : public CFormAction {
  QL_CLASS(CFormActionProcessUpdateFile, CFormAction)
 public:
  bool Execute() override;
  TOwnedObject<CFormAction> m_NoUpdateRequiredAction;
};

}  // namespace ql
