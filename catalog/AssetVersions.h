// CAssetVersions: the process-wide view of the three packages' version records
// ("Ludora", "Application", "Channel" of the version collection) and the six
// version getters that the root form's tags and the shared-folder update read.
#pragma once

#include <cstdint>

#include "catalog/AssetVersionInfo.h"
#include "core/TextString.h"

namespace ql {

class CAssetVersions {
 public:
  // The records, looked up on first use: "Ludora" is required (a missing one
  // is fatal), the other two may be absent (null). Not owned: the version
  // collection holds them.
  CAssetVersionInfo* m_Ludora = nullptr;
  CAssetVersionInfo* m_Application = nullptr;
  CAssetVersionInfo* m_Channel = nullptr;

  bool m_LookedUp = false;

  void LookUp();
  void Forget();
};

// The object, with its records looked up.
CAssetVersions& GetAssetVersions();
// Forgets the records without looking anything up (shut-down unloads them);
// the next use looks them up again.
void ForgetAssetVersions();

// "Version Number" as a signed 32-bit number; 0 without a record.
int32_t GetLudoraVersion();
int32_t GetApplicationVersion();
int32_t GetChannelVersion();
// The same numbers in decimal ("0" without a record).
CTextString GetLudoraVersionText();
CTextString GetApplicationVersionText();
CTextString GetChannelVersionText();

}  // namespace ql
