// Folder scans over the disk and the mounted archives, and the collectors that
// count names or copy them into a caller's table.
#include "files/FolderScan.h"

#include <cstring>
#include <string>

#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "files/MountList.h"
#include "core/PlatformHelpers.h"

namespace ql {

namespace {

int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (LowerAscii(static_cast<uint8_t>(*a)) != LowerAscii(static_cast<uint8_t>(*b))) return false;
    if (*a == 0) return true;
  }
}

}  // namespace

int ScanFolder(CFileCollector* collector, const CFileSearchSpec& spec, uint32_t flags) {
  // The disk first: names relative to the base folder (the base folder and one
  // separator cut from the front) unless the folder is used as given.
  const char* folder = spec.GetFolder();
  CTextString root;
  int relativeOffset = 0;
  if (flags & FileOpenAsGiven) {
    root = folder;
  } else {
    const CTextString& base = GetBaseFolder();
    root = JoinBaseFolder(folder, 0);
    relativeOffset = base.GetLength();
    if (base.IsNotEmpty()) {
      int last = base.GetAt(base.GetLength() - 1);
      if (last != '/' && last != '\\') ++relativeOffset;
    }
  }
  CFileSearchSpec disk = spec;
  disk.SetFolder(root.GetText());
  ScanDiskFolder(collector, disk, false, nullptr, relativeOffset);
  // Then the archives, newest mount first.
  CMountList& mounts = GetMountList();
  if (mounts.IsMounted()) mounts.List(collector, spec);
  return collector->GetCount();
}

int CountFiles(const CFileSearchSpec& spec, uint32_t flags) {
  CFileCounter counter;
  return ScanFolder(&counter, spec, flags);
}

CFileNameTable::CFileNameTable(char* names, uint32_t* sizes, int width, int maximumCount)
    : m_Names(names), m_Sizes(sizes), m_Width(width), m_Maximum(maximumCount) {}

void CFileNameTable::Add(const char* name, const CFileInfo& info) {
  if (m_Count >= m_Maximum) return;
  const size_t length = std::strlen(name);
  if (m_Width <= 0 || length > static_cast<size_t>(m_Width - 1)) {
    std::string text = "\"" + std::string(name) + "\" is an illegal file name because it is more than " +
                       std::to_string(m_Width - 1) + " characters long";
    FatalDataError("Illegal file name", text.c_str());
  }
  std::memcpy(m_Names + static_cast<size_t>(m_Count) * m_Width, name, length + 1);
  if (m_Sizes)
    std::memcpy(reinterpret_cast<char*>(m_Sizes) + static_cast<size_t>(m_Count) * m_Width, &info.size, sizeof info.size);
  ++m_Count;
}

bool CFileNameTable::Contains(const char* name) const {
  for (int i = 0; i < m_Count; ++i)
    if (EqualNoCase(m_Names + static_cast<size_t>(i) * m_Width, name)) return true;
  return false;
}

int ListFilesIntoTable(const CFileSearchSpec& spec, char* names, uint32_t* sizes, int width, int maximumCount,
                       uint32_t flags) {
  CFileNameTable table(names, sizes, width, maximumCount);
  return ScanFolder(&table, spec, flags);
}

}  // namespace ql
