// Fixtures shared by the helper tests (see the header).
#include "tests/helpers/HelpersTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace qlhelpers {
namespace {

// Backs the shared fixtures, which change process-wide state in their constructors and undo it in
// their destructors. The shell-open hook is a plain function without an object, so the answers to
// give and the launches seen are kept in function-local statics. Because ScriptedLauncher objects
// share these, only one should be active at a time.
std::deque<int>& PendingResults() {
  static std::deque<int> results;
  return results;
}

int ScriptedLaunch(const char* file, const char* parameters) {
  // Null arguments are recorded as empty texts.
  ScriptedLauncher::Launches().push_back({file ? file : "", parameters ? parameters : ""});
  std::deque<int>& results = PendingResults();
  int result = results.empty() ? 2 : results.front();
  // The last result stays in the list: {5, 42} answers 5, 42, 42 and so on. An empty list answers
  // 2.
  if (results.size() > 1) results.pop_front();
  return result;
}

std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

}  // namespace

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

void UnsetEnvironment(const char* name) {
#ifdef _WIN32
  // On Windows, setting an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

PrivateRegistry::PrivateRegistry() {
  if (const char* previous = std::getenv("QL_REGISTRY_DIR")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  // Must come before the deletes, so that on Linux they act on the private folder and not on the
  // previous registry.
  SetEnvironment("QL_REGISTRY_DIR", folder_.Path().c_str());
  qlp::RegDeleteKey(qlp::RegRoot::CurrentUser, Key());
  qlp::RegDeleteKey(qlp::RegRoot::LocalMachine, Key());
}

PrivateRegistry::~PrivateRegistry() {
  // The write blocks are lifted first so that they cannot hinder the deletes below.
  qlp::SetRegistryWriteBlocked(qlp::RegRoot::CurrentUser, false);
  qlp::SetRegistryWriteBlocked(qlp::RegRoot::LocalMachine, false);
  qlp::SetRegistryWriteBlocked(qlp::RegRoot::ClassesRoot, false);
  qlp::RegDeleteKey(qlp::RegRoot::CurrentUser, Key());
  qlp::RegDeleteKey(qlp::RegRoot::LocalMachine, Key());
  // The variable goes back only after the deletes, which still need the private folder.
  if (hadPrevious_)
    SetEnvironment("QL_REGISTRY_DIR", previous_.c_str());
  else
    UnsetEnvironment("QL_REGISTRY_DIR");
}

ScriptedLauncher::ScriptedLauncher(std::vector<int> results) : previous_(qlp::SetShellOpenHook(ScriptedLaunch)) {
  // Launches left by an earlier launcher are dropped here; the destructor keeps them.
  Launches().clear();
  PendingResults().assign(results.begin(), results.end());
}

ScriptedLauncher::~ScriptedLauncher() {
  qlp::SetShellOpenHook(previous_);
  PendingResults().clear();
}

std::vector<ScriptedLauncher::Launch>& ScriptedLauncher::Launches() {
  static std::vector<Launch> launches;
  return launches;
}

bool RecordingCollector::Contains(const char* name) const {
  // Both names are folded, so "frames/a.TGA" finds "Frames/A.tga".
  const std::string wanted = Folded(name);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return Folded(e.name) == wanted; });
}

std::vector<std::string> RecordingCollector::SortedNames() const {
  std::vector<std::string> names;
  for (const Entry& e : entries_) names.push_back(e.name);
  // Sorts a copy, so Entries keeps the order of arrival.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qlhelpers
