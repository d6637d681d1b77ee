// The file name list and the collector that fills it from a folder scan.
#include "files/FileNameList.h"

#include <string>
#include <unordered_set>

#include "core/FileSearchSpec.h"
#include "files/FolderScan.h"

namespace ql {

namespace {

std::string Lowered(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}

}  // namespace

// Appends records; a name already held (ignoring case) is refused. The set of
// lowered names keeps that test constant-time for scans of thousands of files.
class CFileNameListCollector : public CFileCollector {
 public:
  explicit CFileNameListCollector(CFileNameList* list) : m_List(list) {
    for (auto& record : list->m_Records) m_Seen.insert(Lowered(record.name.GetText()));
  }
  int GetCount() const override { return static_cast<int>(m_List->m_Records.size()); }
  void Add(const char* name, const CFileInfo& info) override {
    m_List->m_Records.push_back({CTextString(name), info.size, info.writeTime});
    m_Seen.insert(Lowered(name));
  }
  bool Contains(const char* name) const override { return m_Seen.count(Lowered(name)) != 0; }

 private:
  CFileNameList* m_List;
  std::unordered_set<std::string> m_Seen;
};

CFileNameList::CFileNameList() = default;

CFileNameList::~CFileNameList() = default;

int CFileNameList::Fill(const CFileSearchSpec& spec, uint32_t flags) {
  Clear();
  CFileNameListCollector collector(this);
  return ScanFolder(&collector, spec, flags);
}

void CFileNameList::Clear() { m_Records.clear(); }

const char* CFileNameList::GetName(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_Records[index].name.GetText();
}

CTextString CFileNameList::GetNameString(int index) {
  if (index < 0 || index >= GetCount()) return CTextString();
  return m_Records[index].name;
}

}  // namespace ql
