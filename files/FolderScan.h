// Folder scans over the virtual file system: the disk below the base folder
// first, then the mounted archives (newest mount first); a name already taken
// is not taken again. Used by the collections, the mounting and the loaders.
#pragma once

#include <cstdint>

#include "core/FileSearchSpec.h"

namespace ql {

// Lists what the search request asks for into the collector; answers the
// collector's count afterwards. With FileOpenAsGiven the disk part scans the
// folder as given (the archive part always takes it as relative).
int ScanFolder(CFileCollector* collector, const CFileSearchSpec& spec, uint32_t flags);
int CountFiles(const CFileSearchSpec& spec, uint32_t flags);

// Copies the names into a caller's table, one per width bytes, at most
// maximumCount of them; a name of width or more characters is fatal.
class CFileNameTable : public CFileCollector {
 public:
  CFileNameTable(char* names, uint32_t* sizes, int width, int maximumCount);
  int GetCount() const override { return m_Count; }
  void Add(const char* name, const CFileInfo& info) override;
  bool Contains(const char* name) const override;

 private:
  char* m_Names;
  uint32_t* m_Sizes;
  int m_Width;
  int m_Maximum;
  int m_Count = 0;
};

// The names (and, when sizes is not null, each file's size at the same stride)
// into a table; answers the count.
int ListFilesIntoTable(const CFileSearchSpec& spec, char* names, uint32_t* sizes, int width, int maximumCount,
                       uint32_t flags);

}  // namespace ql
