// A named list over a vector of names that records which items were read, for
// checking the search order of the shared named-list algorithms.
#pragma once

#include <string>
#include <vector>

#include "core/NamedList.h"

namespace qltest {

class VectorNameList : public ql::CNamedListBase {
 public:
  explicit VectorNameList(std::vector<std::string> names, bool sorted = false) : names_(std::move(names)) {
    SetSorted(sorted);
  }

  const char* GetName(int index) override {
    probes.push_back(index);
    return names_.at(size_t(index)).c_str();
  }
  ql::CTextString GetNameString(int index) override {
    probes.push_back(index);
    return ql::CTextString(names_.at(size_t(index)).c_str());
  }
  int GetCount() override { return int(names_.size()); }
  ql::CTextString GetListName() override { return ql::CTextString(listName.c_str()); }
  const char* GetFolderName() override { return folder; }

  std::string listName;
  const char* folder = nullptr;
  std::vector<int> probes;

 private:
  std::vector<std::string> names_;
};

}  // namespace qltest
