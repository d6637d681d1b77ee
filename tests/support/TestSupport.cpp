// Shared test helpers and the test main: hooks so that no test ever shows a
// box, opens a program or ends the process on a data error by accident.
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <cstdio>

#include "core/FatalError.h"
#include "platform/Platform.h"

namespace qltest {
namespace {

// Records message boxes, shell launches and debugger text in lists that tests can read, and
// provides scratch folders and file helpers. main installs the box and launch hooks for the whole
// run, while the fatal and debug hooks last as long as a FatalCapture or DebugCapture object,
// which then puts the previous one back. The box and launch lists are shared by all tests and grow
// until a test clears them. The pointer below is null unless a DebugCapture is alive.
std::vector<std::string>* g_debugLines = nullptr;
int g_launchResult = 2;

void CaptureBox(const char* caption, const char* text) {
  CapturedBoxes().push_back({caption ? caption : "", text ? text : ""});
}
void CaptureDebug(const char* text) {
  if (g_debugLines) g_debugLines->push_back(text ? text : "");
}
int CaptureLaunch(const char* file, const char* parameters) {
  CapturedLaunches().push_back({file ? file : "", parameters ? parameters : ""});
  return g_launchResult;
}
// Leaves by exception, so control does not return to the code that raised the error.
void ThrowFatal(const char* caption, const char* text) {
  throw FatalError(caption ? caption : "", text ? text : "");
}

// An empty QL_TEST_TMP counts as unset. The generic form gives forward slashes, which the callers'
// path joins use too.
std::string TempRoot() {
  const char* env = std::getenv("QL_TEST_TMP");
  std::filesystem::path root = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "ql-tests";
  std::filesystem::create_directories(root);
  return root.generic_string();
}

}  // namespace

FatalCapture::FatalCapture() : previous_(reinterpret_cast<void*>(ql::SetFatalHandler(ThrowFatal))) {}
FatalCapture::~FatalCapture() { ql::SetFatalHandler(reinterpret_cast<ql::FatalHandler>(previous_)); }

// A static inside the function is built at first use, so a hook can call this at any time.
std::vector<CapturedBox>& CapturedBoxes() {
  static std::vector<CapturedBox> boxes;
  return boxes;
}

DebugCapture::DebugCapture() : previous_(reinterpret_cast<void*>(qlp::SetDebugOutputHook(CaptureDebug))) {
  g_debugLines = new std::vector<std::string>();
}
// The hook goes back first; otherwise CaptureDebug could still write to the deleted list.
DebugCapture::~DebugCapture() {
  qlp::SetDebugOutputHook(reinterpret_cast<qlp::DebugOutputHook>(previous_));
  delete g_debugLines;
  g_debugLines = nullptr;
}
const std::vector<std::string>& DebugCapture::Lines() const { return *g_debugLines; }
// Joins without separators, so a message sent in several pieces can be searched as one.
std::string DebugCapture::All() const {
  std::string all;
  for (const auto& line : *g_debugLines) all += line;
  return all;
}
void DebugCapture::Clear() { g_debugLines->clear(); }

std::vector<CapturedLaunch>& CapturedLaunches() {
  static std::vector<CapturedLaunch> launches;
  return launches;
}
// The value outlives the test that sets it, so that test must set 2 again for later ones.
void SetLaunchResult(int result) { g_launchResult = result; }

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tmp";
  // Parameterised test names contain slashes, which would make nested folders: Suite.Case/0
  // becomes Suite.Case_0, plus a counter for each folder of the run.
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  std::ostringstream path;
  path << TempRoot() << "/" << name << "." << counter++;
  path_ = path.str();
  // The counter restarts with each process, so an earlier run may have left a folder of this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}
TempFolder::~TempFolder() {
  // The error-code overloads keep a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  // Read-only files left by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}
void TempFolder::WriteFile(const std::string& name, const std::string& bytes) const { WriteWholeFile(Join(name), bytes); }
std::string TempFolder::ReadFile(const std::string& name) const { return ReadWholeFile(Join(name)); }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Writes up to limit bytes to a new file at path; the bytes written.
uint64_t WriteFiller(const std::string& path, uint64_t limit) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::vector<char> chunk(4 * 1024, 'x');
  uint64_t total = 0;
  while (total < limit) {
    const size_t want = limit - total < chunk.size() ? size_t(limit - total) : chunk.size();
    const size_t wrote = std::fwrite(chunk.data(), 1, want, file);
    total += wrote;
    // The flush after each chunk makes a full disk show here, not later in the stdio buffer.
    if (wrote != want || std::fflush(file) != 0) break;
  }
  std::fclose(file);
  return total;
}

}  // namespace

void FillDiskLeaving(const std::string& folder, uint64_t leave) {
  const std::string filler = folder + "/filler";
  // The limit is out of reach, so this pass ends when the disk is full and total tells how much
  // fitted. With 10,000,000 bytes and leave 4096, the second pass writes 9,995,904.
  const uint64_t total = WriteFiller(filler, ~uint64_t(0));
  std::filesystem::remove(filler);
  WriteFiller(filler, total > leave ? total - leave : 0);
}

}  // namespace qltest

int main(int argc, char** argv) {
  qlp::SetMessageBoxHook(qltest::CaptureBox);
  qlp::SetShellOpenHook(qltest::CaptureLaunch);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  return RUN_ALL_TESTS();
}
