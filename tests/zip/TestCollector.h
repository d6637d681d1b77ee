// A folder-scan collector for the archive and mount tests: keeps every name in
// order with its size and time, and refuses names it holds (ignoring case).
#pragma once

#include <string>
#include <vector>

#include "core/FileSearchSpec.h"
#include "files/FileStream.h"

namespace qltest {

class TestCollector : public ql::CFileCollector {
 public:
  struct Item {
    std::string name;
    uint32_t size;
    uint64_t time;
  };
  int GetCount() const override { return static_cast<int>(items.size()); }
  void Add(const char* name, const ql::CFileInfo& info) override { items.push_back({name, info.size, info.writeTime}); }
  bool Contains(const char* name) const override {
    for (const Item& item : items)
      if (Lower(item.name) == Lower(name)) return true;
    return false;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Item& item : items) names.push_back(item.name);
    return names;
  }
  static std::string Lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
  std::vector<Item> items;
};

// Everything left in the stream from its position.
inline std::string ReadRest(ql::CFileStream* stream) {
  std::string out;
  char buffer[4096];
  for (;;) {
    uint32_t got = stream->Read(buffer, sizeof buffer);
    if (got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

}  // namespace qltest
