// CFileNameList: the names a folder scan delivered (disk first, then archives,
// newest mount first), each with its size and last-write time. Used by the
// start-up mounting and by callers that list data files.
#pragma once

#include <cstdint>
#include <vector>

#include "core/NamedList.h"
#include "core/TextString.h"

namespace ql {

class CFileSearchSpec;

class CFileNameList : public CNamedListBase {
 public:
  CFileNameList();
  ~CFileNameList() override;

  // Clears, then scans; answers the count.
  int Fill(const CFileSearchSpec& spec, uint32_t flags);
  void Clear();

  const char* GetName(int index) override;
  CTextString GetNameString(int index) override;
  int GetCount() override { return static_cast<int>(m_Records.size()); }
  uint32_t GetFileSize(int index) const { return m_Records[index].size; }
  uint64_t GetFileTime(int index) const { return m_Records[index].writeTime; }

 private:
  friend class CFileNameListCollector;
  struct Record {
    CTextString name;
    uint32_t size;
    uint64_t writeTime;
  };
  std::vector<Record> m_Records;
};

}  // namespace ql
