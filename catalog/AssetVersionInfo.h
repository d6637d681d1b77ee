// CAssetVersionInfo: the version record of one data package ("Ludora",
// "Application", "Channel"), a "version.txt" property file. Read by the version
// getters (AssetVersions.h) and the shared-folder synchronisation.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "object/ReflectMacros.h"

namespace ql {

class CAssetVersionInfo : public CObject {
  QL_CLASS(CAssetVersionInfo, CObject)

 public:
  uint32_t m_VersionNumber;  // compared as a signed 32-bit number
  CTextString m_InfoString;  // stored, not read
};

}  // namespace ql
