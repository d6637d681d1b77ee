// The update package's form action (see the header).
#include "menu/update/UpdateFormActions.h"

#include "menu/update/UpdatePackage.h"

namespace ql {

QL_DEFINE_CLASS(CFormActionProcessUpdateFile, 1.0f) {
  r.Object("No Update Required Action", &CFormActionProcessUpdateFile::m_NoUpdateRequiredAction);
}

bool CFormActionProcessUpdateFile::Execute() {
  return ProcessUpdatePackage([this] { ExecuteIfSet(m_NoUpdateRequiredAction.Get()); });
}

}  // namespace ql
