// The version record's properties, in file order.
#include "catalog/AssetVersionInfo.h"

namespace ql {

QL_DEFINE_CLASS(CAssetVersionInfo, 0.0f) {
  r.Unsigned("Version Number", &CAssetVersionInfo::m_VersionNumber);
  r.String("Info String", &CAssetVersionInfo::m_InfoString);
}

}  // namespace ql
