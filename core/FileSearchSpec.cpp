// Folder-scan requests and the shared collector helper; the disk scan, the
// mount tree and the archives read a request through its getters.
#include "core/FileSearchSpec.h"

namespace ql {

// Fills in folder-scan requests and passes found names to a collector without duplicates.
// SetFilesWithExtension and SetFolders replace the folder, prefix and extensions but leave the
// recurse mode and bare-names flag alone, so those can be set before or after them. For a name
// already held, AddUnique keeps the first entry's size and time.
bool AddUnique(CFileCollector* collector, const char* name, uint32_t size, uint64_t writeTime) {
  if (collector->Contains(name)) return false;
  CFileInfo info;
  info.size = size;
  info.writeTime = writeTime;
  collector->Add(name, info);
  return true;
}

CFileSearchSpec::CFileSearchSpec() { Reset(); }

CFileSearchSpec::~CFileSearchSpec() = default;

void CFileSearchSpec::Reset() {
  m_RecurseMode = 1;
  m_FolderSearch = 0;
  m_BareNames = 0;
  m_Folder = nullptr;
  m_NamePrefix = nullptr;
  m_ExtensionCount = 0;
}

void CFileSearchSpec::AddExtension(const char* extension) {
  if (m_ExtensionCount >= kMaxExtensions) return;
  if (!extension) extension = "";
  // Only one dot goes: ".txt" and "txt" both store "txt", while "..txt" stores ".txt".
  if (*extension == '.') ++extension;
  m_Extensions[m_ExtensionCount++].AssignText(extension);
}

void CFileSearchSpec::SetFilesWithExtension(const char* folder, const char* extension) {
  m_FolderSearch = 0;
  m_Folder = folder;
  m_NamePrefix = "";
  m_ExtensionCount = 0;
  AddExtension(extension);
}

void CFileSearchSpec::SetFolders(const char* folder, bool dashPrefix) {
  m_FolderSearch = 1;
  m_Folder = folder;
  m_NamePrefix = dashPrefix ? "-" : "";
  m_ExtensionCount = 0;
  AddExtension("");
}

}  // namespace ql
