// The version records' view and the version getters (see the header).
#include "catalog/AssetVersions.h"

#include "catalog/CatalogLibraries.h"

namespace ql {
namespace {

// Serves the version numbers of three data packages from records that are looked up on first
// request and then kept. Every getter goes through GetAssetVersions, which runs LookUp when the
// cache is unfilled; ForgetAssetVersions empties it, so the next getter searches again.
int32_t VersionOf(const CAssetVersionInfo* record) {
  // A missing record counts as version 0, and a stored 4294967295 reads as -1.
  return record ? static_cast<int32_t>(record->m_VersionNumber) : 0;
}

CTextString DecimalText(int32_t value) {
  CTextString text;
  text.SetInt(value, 10);
  return text;
}

// An optional record: null when the collection has no such item or it cannot be read.
CAssetVersionInfo* OptionalRecord(CAssetVersionLibrary& library, const char* name) {
  const int index = library.FindWithAliases(name, -1);
  return index >= 0 ? library.GetRecord(index) : nullptr;
}

CAssetVersions& AssetVersionsObject() {
  static CAssetVersions versions;
  return versions;
}

}  // namespace

void CAssetVersions::LookUp() {
  CAssetVersionLibrary& library = GetAssetVersionLibrary();
  // This record is required, unlike the two below, which may end up null.
  m_Ludora = library.GetRecord(library.FindNameTextOrDie("Ludora", -1));
  m_Application = OptionalRecord(library, "Application");
  m_Channel = OptionalRecord(library, "Channel");
  // A flag of its own is needed: null pointers are a valid result, and testing them would repeat
  // the search on each call.
  m_LookedUp = true;
}

void CAssetVersions::Forget() {
  // Drops the pointers without deleting the records.
  m_Ludora = m_Application = m_Channel = nullptr;
  m_LookedUp = false;
}

CAssetVersions& GetAssetVersions() {
  CAssetVersions& versions = AssetVersionsObject();
  if (!versions.m_LookedUp) versions.LookUp();
  return versions;
}

void ForgetAssetVersions() { AssetVersionsObject().Forget(); }

int32_t GetLudoraVersion() { return VersionOf(GetAssetVersions().m_Ludora); }
int32_t GetApplicationVersion() { return VersionOf(GetAssetVersions().m_Application); }
int32_t GetChannelVersion() { return VersionOf(GetAssetVersions().m_Channel); }

CTextString GetLudoraVersionText() { return DecimalText(GetLudoraVersion()); }
CTextString GetApplicationVersionText() { return DecimalText(GetApplicationVersion()); }
CTextString GetChannelVersionText() { return DecimalText(GetChannelVersion()); }

}  // namespace ql
