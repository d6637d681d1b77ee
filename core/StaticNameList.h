// Named lists over constant tables: CStaticNameList (any record layout) and
// CEnumNameTable ({value, name, alias} records). Enumeration properties use them.
#pragma once

#include <cstdint>

#include "core/NamedList.h"

namespace ql {

// A list over records in constant data, never copied. Names (and aliases) are
// text-pointer fields at a fixed place in every record; the table ends at the
// first record whose name is null.
class CStaticNameList : public CNamedList {
 public:
  // firstName and firstAlias point at the fields of the first record; the
  // stride is the record size in bytes. firstAlias is null when there are none.
  CStaticNameList(const char* const* firstName, uint32_t strideBytes, const void* table, const char* const* firstAlias);

  const char* GetName(int index) override;  // null outside the table
  CTextString GetNameString(int index) override;
  int FindName(const CTextString& name, int hint) override;  // always -1: only the text form searches
  // The hint, then the names, then the aliases in table order, then the file-name part match.
  int FindNameText(const char* name, int hint) override;
  int GetCount() override;

  const void* GetTable() const { return m_Table; }

 protected:
  const char* NameAt(uint32_t index) const { return FieldAt(m_Names, index); }
  const char* AliasAt(uint32_t index) const { return m_Aliases ? FieldAt(m_Aliases, index) : nullptr; }

 private:
  const char* FieldAt(const char* const* first, uint32_t index) const {
    return *reinterpret_cast<const char* const*>(reinterpret_cast<const char*>(first) + size_t(index) * m_Stride);
  }

  const char* const* m_Names;
  const char* const* m_Aliases;
  const void* m_Table;
  uint32_t m_Stride;
  uint32_t m_Count = 0;
};

// One record of an enumeration's name table.
struct EnumNameRecord {
  int32_t value;
  const char* name;
  const char* alias;  // or null
};

// The list over an enumeration's table, which ends with a record whose name is null.
class CEnumNameTable : public CStaticNameList {
 public:
  explicit CEnumNameTable(const EnumNameRecord* table);

  const EnumNameRecord& GetRecord(int index) const { return m_Records[index]; }

 private:
  const EnumNameRecord* m_Records;
};

}  // namespace ql
