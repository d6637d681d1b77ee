// Named lists over constant tables: counting, lookup by name or alias, with the
// file-name part fall-back of every named list.
#include "core/StaticNameList.h"

namespace ql {

// Walks a constant table through the address of its first name and a byte stride, counting records
// once up to the null name, so that later lookups are bounded by that count and the table must
// outlive the list.
CStaticNameList::CStaticNameList(const char* const* firstName, uint32_t strideBytes, const void* table,
                                 const char* const* firstAlias)
    : m_Names(firstName), m_Aliases(firstAlias), m_Table(table), m_Stride(strideBytes) {
  while (NameAt(m_Count)) ++m_Count;
}

const char* CStaticNameList::GetName(int index) {
  return index >= 0 && uint32_t(index) < m_Count ? NameAt(uint32_t(index)) : nullptr;
}

CTextString CStaticNameList::GetNameString(int index) { return CTextString(GetName(index)); }

int CStaticNameList::FindName(const CTextString&, int) { return -1; }

int CStaticNameList::FindNameText(const char* name, int hint) {
  if (hint >= 0 && uint32_t(hint) < m_Count && CompareNameText(NameAt(uint32_t(hint)), name) == 0) return hint;
  for (uint32_t i = 0; i < m_Count; ++i)
    if (CompareNameText(NameAt(i), name) == 0) return int(i);
  // Aliases get a pass of their own, so a real name in a later record wins over an alias in an
  // earlier one.
  if (m_Aliases)
    for (uint32_t i = 0; i < m_Count; ++i)
      if (const char* alias = AliasAt(i); alias && CompareNameText(alias, name) == 0) return int(i);
  return FindByFileNameText(name);
}

int CStaticNameList::GetCount() { return int(m_Count); }

// Both field pointers advance by whole records.
CEnumNameTable::CEnumNameTable(const EnumNameRecord* table)
    : CStaticNameList(&table->name, sizeof(EnumNameRecord), table, &table->alias), m_Records(table) {}

}  // namespace ql
