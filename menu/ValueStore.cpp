// The value store and the value queries (see the header): usage tests, the
// lookup and the returned text's buffer; called through the exports.
#include "menu/ValueStore.h"

#include <cstdlib>
#include <cstring>

#include "catalog/NameValueList.h"
#include "menu/APIGlobals.h"
#include "menu/MenuSessionState.h"

namespace ql {
namespace {

// The lists in the order of precedence: the game's package, the channel's, the library's.
constexpr const char* kValueListNames[] = {"Application", "Channel", "Ludora"};

CNameValuePair* PairAt(const CPtrArray& pairs, uint32_t index) { return static_cast<CNameValuePair*>(pairs[index]); }

// The value named name, from a store built once the library is started.
bool LookupValue(const char* name, CTextString* value) {
  if (!GetMenuSessionState().Initialised) return false;
  CValueStore& store = GetValueStore();
  if (!store.IsBuilt()) store.BuildFromLists();
  return store.LookupValue(name ? name : "", value);
}

// The text's characters as 8-bit text with its terminator (length + 1 bytes);
// a wide character above 255 becomes "?".
void CopyAsNarrowText(const CTextString& text, char* out) {
  const size_t length = static_cast<size_t>(text.GetLength());
  if (!text.IsWide()) {
    std::memcpy(out, text.GetText(), length + 1);
    return;
  }
  const WideChar* units = text.GetWideText();
  for (size_t i = 0; i < length; ++i) out[i] = units[i] < 256 ? char(units[i]) : '?';
  out[length] = 0;
}

}  // namespace

namespace {

// FNV-1a over the character codes with "A" to "Z" folded, as the name
// comparison folds them (narrow and wide texts of the same codes hash alike).
uint32_t HashNoCase(const CTextString& text) {
  uint32_t hash = 2166136261u;
  const int length = text.GetLength();
  for (int i = 0; i < length; ++i) {
    int code = text.GetAtUnchecked(i);
    if (code >= 'A' && code <= 'Z') code += 32;
    hash = (hash ^ uint32_t(code & 0xff)) * 16777619u;
    hash = (hash ^ uint32_t(code >> 8)) * 16777619u;
  }
  return hash;
}

}  // namespace

uint32_t CValueStore::FindSlot(const CTextString& name, uint32_t hash) const {
  const uint32_t mask = uint32_t(m_Index.size()) - 1;
  for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = m_Index[slot];
    if (entry == 0) return slot;
    ++m_NameComparisons;
    if (PairAt(m_Pairs, entry - 1)->m_Name.CompareNoCase(name) == 0) return slot;
  }
}

void CValueStore::GrowIndex() {
  m_Index.assign(m_Index.empty() ? 64 : m_Index.size() * 2, 0);
  for (uint32_t i = 0; i < m_Pairs.GetCount(); ++i)
    m_Index[FindSlot(PairAt(m_Pairs, i)->m_Name, HashNoCase(PairAt(m_Pairs, i)->m_Name))] = i + 1;
}

void CValueStore::AddPairIfNew(CNameValuePair* pair) {
  if (!pair) return;
  if ((m_Pairs.GetCount() + 1) * 2 > m_Index.size()) GrowIndex();
  const uint32_t slot = FindSlot(pair->m_Name, HashNoCase(pair->m_Name));
  if (m_Index[slot] != 0) return;
  m_Index[slot] = uint32_t(m_Pairs.Add(pair)) + 1;
}

bool CValueStore::LookupValue(const char* name, CTextString* value) const {
  if (m_Index.empty()) return false;
  const CTextString wanted(name);
  const uint32_t entry = m_Index[FindSlot(wanted, HashNoCase(wanted))];
  if (entry == 0) return false;
  *value = PairAt(m_Pairs, entry - 1)->m_Value;
  return true;
}

void CValueStore::BuildFromLists() {
  m_Built = true;
  CNameValuePairListLibrary& lists = GetNameValuePairListLibrary();
  for (const char* listName : kValueListNames) {
    const int index = lists.FindWithAliases(listName, -1);
    if (index < 0) continue;
    const CNameValuePairList* list = lists.GetRecord(index);
    if (!list) continue;
    for (uint32_t i = 0; i < list->m_List.GetCount(); ++i) AddPairIfNew(list->m_List[i]);
  }
}

void CValueStore::Clear() {
  m_Pairs.RemoveAll();
  m_Index.clear();
  m_Built = false;
}

CValueStore& GetValueStore() {
  static CValueStore store;
  return store;
}

const char* QL_GetValueAsString(const char* name, const char* defaultValue) {
  AssertAPIUsage(name != nullptr, "QL_GetValueAsString: Invalid 'Name' parameter.");
  AssertAPIUsage(defaultValue != nullptr, "QL_GetValueAsString: Invalid 'DefaultValue' parameter.");
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetValueAsString: Must call QL_Initialize before calling this function.");
  CTextString result(defaultValue);  // a missing default answers the empty text
  CTextString found;
  if (LookupValue(name, &found)) result = found;
  CAPIGlobals& api = GetAPIGlobals();
  api.FreeValueBuffer();
  const size_t length = static_cast<size_t>(result.GetLength());
  api.ValueBuffer = static_cast<char*>(std::malloc(length + 1));
  if (!api.ValueBuffer) return "";
  CopyAsNarrowText(result, api.ValueBuffer);
  return api.ValueBuffer;
}

int32_t QL_GetValueAsInt(const char* name, int32_t defaultValue) {
  AssertAPIUsage(name != nullptr, "QL_GetValueAsInt: Invalid 'Name' parameter.");
  AssertAPIUsage(defaultValue != 0, "QL_GetValueAsInt: Invalid 'DefaultValue' parameter.");
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetValueAsInt: Must call QL_Initialize before calling this function.");
  CTextString found;
  return LookupValue(name, &found) ? found.ToInt() : defaultValue;
}

float QL_GetValueAsFloat(const char* name, float defaultValue) {
  AssertAPIUsage(name != nullptr, "QL_GetValueAsFloat: Invalid 'Name' parameter.");
  AssertAPIUsage(defaultValue != 0.0f, "QL_GetValueAsFloat: Invalid 'DefaultValue' parameter.");
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetValueAsFloat: Must call QL_Initialize before calling this function.");
  CTextString found;
  return LookupValue(name, &found) ? found.ToFloat() : defaultValue;
}

}  // namespace ql
