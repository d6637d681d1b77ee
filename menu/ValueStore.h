// The game's named configuration values: the value store CValueStore, which
// merges the name/value lists "Application", "Channel" and "Ludora" (an earlier
// list wins), and the three value queries of the API. Used by the exports.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PtrArray.h"
#include "core/TextString.h"

namespace ql {

class CNameValuePair;

class CValueStore {
 public:
  CValueStore() = default;
  CValueStore(const CValueStore&) = delete;
  CValueStore& operator=(const CValueStore&) = delete;
  ~CValueStore() { m_Pairs.FreeStorage(); }  // the pairs belong to their lists

  // Appends the pair unless a pair of the same name (ASCII case ignored) is
  // held. Names are found through a hash of their case-folded characters, so
  // filling the store costs time in proportion to its pairs.
  void AddPairIfNew(CNameValuePair* pair);
  // The first pair named name (ASCII case ignored): its value into out, true.
  bool LookupValue(const char* name, CTextString* value) const;
  uint32_t GetCount() const { return m_Pairs.GetCount(); }
  // Names compared so far (tests of what filling and lookups cost).
  uint64_t GetNameComparisons() const { return m_NameComparisons; }

  // Fills the store from the three lists once; a missing list, or one whose
  // file cannot be read, is skipped.
  void BuildFromLists();
  bool IsBuilt() const { return m_Built; }
  // Forgets every pair (shut-down deletes the lists); the store is built again
  // only by a query of a started library.
  void Clear();

 private:
  // The slot of the pair named name, or of the empty slot where it would go.
  uint32_t FindSlot(const CTextString& name, uint32_t hash) const;
  void GrowIndex();

  CPtrArray m_Pairs;  // CNameValuePair*, not owned, in the order added
  // Open addressing over m_Pairs: pair index + 1 per slot, 0 empty; a power
  // of two at least twice the pairs.
  std::vector<uint32_t> m_Index;
  mutable uint64_t m_NameComparisons = 0;
  bool m_Built = false;
};

// The store, built at the first value query of a started library (queries
// before start-up or after shut-down answer their defaults).
CValueStore& GetValueStore();

// The text stays valid until the next string query or QL_ShutDown.
const char* QL_GetValueAsString(const char* name, const char* defaultValue);
int32_t QL_GetValueAsInt(const char* name, int32_t defaultValue);
float QL_GetValueAsFloat(const char* name, float defaultValue);

}  // namespace ql
