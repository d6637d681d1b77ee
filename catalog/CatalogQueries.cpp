// The catalogue queries (see the header), over the catalogue collections.
#include "catalog/CatalogQueries.h"

#include "catalog/CatalogLibraries.h"

namespace ql {
namespace {

// Entry n mod count of a list of ApplicationIDs, the remainder on unsigned
// values; an empty list answers 0 (no ApplicationID, and no division by zero).
uint32_t RepeatingEntry(const TValueArray<uint32_t>& list, uint32_t n) {
  const uint32_t count = list.GetCount();
  // With three entries, n = 7 gives entry 1. Both operands are unsigned, so the remainder is never
  // negative and stays below count.
  return count == 0 ? 0 : list[n % count];
}

}  // namespace

CLudoraApplicationList& GetMainApplicationList() {
  // The dereference relies on GetRequiredRecord: an unreadable record ends in FatalDataError,
  // which does not return, so null never gets here. The name is looked up again on every call.
  return *GetApplicationListLibrary().GetRequiredRecord("Main");
}

CLudoraManagerData& GetManagerData() { return *GetManagerInformationLibrary().GetRequiredRecord("QLManagerData"); }

CLudoraApplicationInformation* FindApplicationInformation(uint32_t id) {
  CGameInformationLibrary& games = GetGameInformationLibrary();
  for (int i = 0; i < games.GetCount(); ++i) {
    CLudoraApplicationInformation* record = games.GetRecord(i);
    // A file that cannot be read gives a null record and is skipped rather than being fatal, so
    // one damaged game file does not hide the games after it.
    if (record && record->m_ApplicationID == id) return record;
  }
  return nullptr;
}

uint32_t GetFeaturedApplicationID() { return GetMainApplicationList().m_FeaturedApplicationID; }

uint32_t GetTopApplicationID(uint32_t n) { return RepeatingEntry(GetMainApplicationList().m_TopApplicationIDList, n); }

uint32_t GetOtherApplicationID(uint32_t n) {
  return RepeatingEntry(GetMainApplicationList().m_OtherApplicationIDList, n);
}

uint32_t GetTopApplicationCount() { return GetMainApplicationList().m_TopApplicationIDList.GetCount(); }

uint32_t GetOtherApplicationCount() { return GetMainApplicationList().m_OtherApplicationIDList.GetCount(); }

const CLudoraApplicationInformation& GetFeaturedApplicationRecord() {
  if (const CLudoraApplicationInformation* record = FindApplicationInformation(GetFeaturedApplicationID()))
    return *record;
  // Static because the caller gets a reference that must outlive this call; every miss shares this
  // one constant record.
  static const CLudoraApplicationInformation empty{};
  return empty;
}

uint32_t GetApplicationSubsetCount() { return GetMainApplicationList().m_List.GetCount(); }

CLudoraApplicationSubset* GetApplicationSubset(int32_t index) {
  const CLudoraApplicationList& main = GetMainApplicationList();
  // With three filters, index 2 gives the last one, while 3 and -1 give null. An item inside the
  // range can be null too, so callers test the pointer and not only the index.
  return index >= 0 && uint32_t(index) < main.m_List.GetCount() ? main.m_List[uint32_t(index)] : nullptr;
}

uint32_t GetSubsetApplicationCount(int32_t filter) {
  const CLudoraApplicationSubset* subset = GetApplicationSubset(filter);
  return subset ? subset->m_ApplicationIDList.GetCount() : 0;
}

uint32_t GetSubsetApplicationID(int32_t filter, uint32_t row) {
  const CLudoraApplicationSubset* subset = GetApplicationSubset(filter);
  // Unlike the top and other lists, rows do not wrap: in a filter of four games, row 4 answers 0
  // instead of starting again at row 0.
  return subset && row < subset->m_ApplicationIDList.GetCount() ? subset->m_ApplicationIDList[row] : 0;
}

}  // namespace ql
