// Small fixtures shared by the helper tests: a private registry, a launcher
// that answers per call, a collector that records names, and folder guards.
#pragma once

#include <string>
#include <vector>

#include "core/FileSearchSpec.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace qlhelpers {

// Linux: points the registry at a fresh temporary folder. Windows: the real
// (Wine) registry, so tests use their own key and remove it at the end.
class PrivateRegistry {
 public:
  PrivateRegistry();
  ~PrivateRegistry();
  const std::string& Folder() const { return folder_.Path(); }
  const char* Key() const { return "SOFTWARE\\QuillmossLudora\\HelperTests"; }

 private:
  qltest::TempFolder folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Records every launch and answers the next result of a list (the last one repeats).
class ScriptedLauncher {
 public:
  explicit ScriptedLauncher(std::vector<int> results);
  ~ScriptedLauncher();
  struct Launch {
    std::string file, parameters;
  };
  static std::vector<Launch>& Launches();

 private:
  qlp::ShellOpenHook previous_;
};

// Keeps names in the order given; Contains ignores ASCII case.
class RecordingCollector : public ql::CFileCollector {
 public:
  struct Entry {
    std::string name;
    ql::CFileInfo info;
  };
  int GetCount() const override { return static_cast<int>(entries_.size()); }
  void Add(const char* name, const ql::CFileInfo& info) override { entries_.push_back({name, info}); }
  bool Contains(const char* name) const override;
  std::vector<std::string> SortedNames() const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Restores the current folder at destruction.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() { qlp::GetCurrentFolder(&saved_); }
  ~CurrentFolderGuard() { qlp::SetCurrentFolder(saved_.c_str()); }

 private:
  std::string saved_;
};

// Sets an environment variable for the scope (both builds).
void SetEnvironment(const char* name, const char* value);
void UnsetEnvironment(const char* name);

}  // namespace qlhelpers
