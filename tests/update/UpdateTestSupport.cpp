// Fixtures of the update tests (see the header).
#include "tests/update/UpdateTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "files/ZipArchive.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/Startup.h"
#include "platform/Platform.h"

namespace qlupdate {
namespace {

#ifdef _WIN32
constexpr const char kWindowsVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
#endif

uint16_t U16(const std::string& b, size_t p) { return uint16_t(uint8_t(b[p]) | (uint8_t(b[p + 1]) << 8)); }
uint32_t U32(const std::string& b, size_t p) { return U16(b, p) | (uint32_t(U16(b, p + 2)) << 16); }

// Without a start-up the catalogue's version records are not there: the
// passes compare with the product folder's own archives instead.
int32_t OwnArchiveVersion(const char* archive, const char* member) {
  int32_t version = 0;
  ql::ReadArchiveVersion(archive, member, &version);
  return version;
}
int32_t OwnLudoraVersion() { return OwnArchiveVersion("Ludora.dat", ql::kLudoraVersionMember); }
int32_t OwnApplicationVersion() { return OwnArchiveVersion("Application.dat", ql::kApplicationVersionMember); }
int32_t OwnChannelVersion() { return OwnArchiveVersion("Channel.dat", ql::kChannelVersionMember); }

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string PackagesFolder() { return QL_TEST_PACKAGES; }

void UseOwnArchiveVersions() { ql::SetOwnVersionGetters(OwnLudoraVersion, OwnApplicationVersion, OwnChannelVersion); }

std::string LibraryName() { return qlp::kLibraryFileName; }

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<ZipMember> ReadStoredZip(const std::string& b) {
  std::vector<ZipMember> out;
  if (b.size() < 22) return {};
  const size_t end = b.size() - 22;
  if (U32(b, end) != 0x06054b50) return {};
  const uint32_t count = U16(b, end + 10), start = U32(b, end + 16);
  size_t p = start;
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 46 > b.size() || U32(b, p) != 0x02014b50) return {};
    const uint32_t size = U32(b, p + 24), nameLength = U16(b, p + 28), local = U32(b, p + 42);
    if (local + 30 > b.size()) return {};
    const uint32_t localName = U16(b, local + 26), localExtra = U16(b, local + 28);
    ZipMember m;
    m.name = b.substr(p + 46, nameLength);
    m.dosTime = U16(b, p + 12);
    m.dosDate = U16(b, p + 14);
    const size_t data = local + 30 + localName + localExtra;
    if (data + size > b.size()) return {};
    m.data = b.substr(data, size);
    if (ql::ComputeCrc32(m.data.data(), m.data.size()) != U32(b, p + 16)) return {};
    out.push_back(m);
    p += 46 + nameLength + U16(b, p + 30) + U16(b, p + 32);
  }
  return out;
}

void UpdateTest::SetUp() {
  MenuApiTest::SetUp();
  for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
    std::filesystem::copy_file(PackagesFolder() + "/current/" + name, product_.Join(name));
  ASSERT_TRUE(qlp::SetCurrentFolder(product_.Path().c_str()));
  UseOwnArchiveVersions();
  TrustTestKey(true);
#ifdef _WIN32
  hadProgramFilesDir_ = qlp::RegReadString(qlp::RegRoot::LocalMachine, kWindowsVersionKey, "ProgramFilesDir",
                                           &savedProgramFilesDir_);
  ASSERT_TRUE(qlp::RegWriteString(qlp::RegRoot::LocalMachine, kWindowsVersionKey, "ProgramFilesDir",
                                  programFilesFolder_.Path().c_str()));
#endif
}

void UpdateTest::TearDown() {
  ql::SetOwnVersionGetters(nullptr, nullptr, nullptr);
#ifdef _WIN32
  if (hadProgramFilesDir_)
    qlp::RegWriteString(qlp::RegRoot::LocalMachine, kWindowsVersionKey, "ProgramFilesDir",
                        savedProgramFilesDir_.c_str());
  else
    qlp::RegDeleteValue(qlp::RegRoot::LocalMachine, kWindowsVersionKey, "ProgramFilesDir");
#endif
  MenuApiTest::TearDown();
}

void UpdateTest::InstallPackage(const std::string& variant) const {
  for (const std::string& name : FilesIn(PackagesFolder() + "/" + variant))
    product_.WriteFile("Update/" + name, qltest::ReadWholeFile(PackagesFolder() + "/" + variant + "/" + name));
}

void UpdateTest::TrustTestKey(bool trusted) {
  const std::string key = Trimmed(qltest::ReadWholeFile(PackagesFolder() + "/trusted.pub"));
  ASSERT_EQ(64u, key.size());
  const char* path = ql::GetProductRegistryKeyPath().GetText();
  if (trusted)
    ASSERT_TRUE(qlp::RegWriteString(qlp::RegRoot::LocalMachine, path, "UpdateSigningKeys", key.c_str()));
  else
    qlp::RegDeleteValue(qlp::RegRoot::LocalMachine, path, "UpdateSigningKeys");
}

void UpdateTest::UseProgramFilesFolder(const std::string& folder) {
#ifdef _WIN32
  qlp::RegWriteString(qlp::RegRoot::LocalMachine, kWindowsVersionKey, "ProgramFilesDir", folder.c_str());
#else
  setenv("QL_PROGRAM_FILES", folder.c_str(), 1);
#endif
}

std::string UpdateTest::SharedLudoraFolder() const { return programFilesFolder_.Join("QuillmossLudora/Ludora"); }

std::string UpdateTest::SharedChannelFolder(int32_t channel) const {
  return programFilesFolder_.Join("QuillmossLudora/Channels/" + std::to_string(channel));
}

}  // namespace qlupdate
