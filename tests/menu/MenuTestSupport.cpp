// Fixtures of the API tests (see the header).
#include "tests/menu/MenuTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "files/FileHandle.h"
#include "files/ZipArchive.h"
#include "menu/APIGlobals.h"
#include "menu/Startup.h"
#include "platform/Platform.h"

namespace qlmenu {
namespace {

// Builds zip archives in memory, redirects the registry and program-files folders to temporary
// ones, and starts the library afresh for the API tests. SetUp saves the working folder and the
// environment before Restart clears the start-up state; TearDown puts them back. A StartupTest
// fills its ProductFolder with archives first and then calls Initialize, which points start-up at
// that folder. The two Put helpers write integers low byte first whatever the host's byte order,
// as zip records need: 0x04034b50 becomes the bytes 50 4b 03 04.
void PutU16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xff));
  out->push_back(char((v >> 8) & 0xff));
}
void PutU32(std::string* out, uint32_t v) {
  PutU16(out, v & 0xffff);
  PutU16(out, v >> 16);
}

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// The had flag tells an unset variable from one set to an empty text, so a variable that was
// absent before the test is absent again after it.
void RestoreEnvironment(const char* name, bool had, const std::string& value) {
  if (had) {
    SetEnvironment(name, value);
    return;
  }
#ifdef _WIN32
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

// Copies the text at once, because a later change of the environment may invalidate the pointer
// from getenv. An unset variable leaves value untouched and answers false.
bool SaveEnvironment(const char* name, std::string* value) {
  const char* current = std::getenv(name);
  if (current) *value = current;
  return current != nullptr;
}

#ifdef _WIN32
constexpr const char kTestProductKey[] = "SOFTWARE\\QuillmossLudora\\MenuTests\\";
void RemoveTestKeys() {
  qlp::RegDeleteKey(qlp::RegRoot::CurrentUser, kTestProductKey);
  qlp::RegDeleteKey(qlp::RegRoot::LocalMachine, kTestProductKey);
}
#endif

}  // namespace

Members SampleLudoraMembers() { return SampleDataMembers("Ludora"); }

// One pass writes each member's local header, name and data to out while its central record
// gathers in directory, which follows the last member. Member counts and name lengths are cut to
// 16 bits and sizes to 32, so this suits small test archives only.
std::string BuildStoredArchive(const Members& members, const std::string& prefix) {
  std::string out = prefix, directory;
  for (const auto& [name, data] : members) {
    // Taken before the header is written, so it is the header's own position and includes the
    // prefix: after a 33-byte prefix the first member's offset is 33.
    const uint32_t offset = uint32_t(out.size());
    const uint32_t crc = ql::ComputeCrc32(data.data(), data.size());
    PutU32(&out, 0x04034b50);
    PutU16(&out, 10);      // version needed
    PutU16(&out, 0);       // flags
    PutU16(&out, 0);       // stored
    // DOS time keeps the hour in the top five bits: 12 << 11 is 0x6000.
    PutU16(&out, 0x6000);  // 12:00
    // DOS date counts years from 1980: 44 << 9 | 1 << 5 | 1 is 0x5821. Fixed stamps keep the
    // archive bytes the same on every run.
    PutU16(&out, 0x5821);  // 2024-01-01
    PutU32(&out, crc);
    // Compressed and plain size are equal, since the data is stored as it is.
    PutU32(&out, uint32_t(data.size()));
    PutU32(&out, uint32_t(data.size()));
    PutU16(&out, uint32_t(name.size()));
    PutU16(&out, 0);
    out += name;
    out += data;

    PutU32(&directory, 0x02014b50);
    PutU16(&directory, 10);
    PutU16(&directory, 10);
    PutU16(&directory, 0);
    PutU16(&directory, 0);
    PutU16(&directory, 0x6000);
    PutU16(&directory, 0x5821);
    PutU32(&directory, crc);
    PutU32(&directory, uint32_t(data.size()));
    PutU32(&directory, uint32_t(data.size()));
    PutU16(&directory, uint32_t(name.size()));
    PutU16(&directory, 0);  // extra
    PutU16(&directory, 0);  // comment
    PutU16(&directory, 0);  // disk
    PutU16(&directory, 0);  // internal attributes
    PutU32(&directory, 0);  // external attributes
    PutU32(&directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended, as the end record gives where the directory
  // starts.
  const uint32_t directoryOffset = uint32_t(out.size());
  out += directory;
  PutU32(&out, 0x06054b50);
  PutU16(&out, 0);
  PutU16(&out, 0);
  // Entries on this disk, then entries in total: the same number for a single-part archive.
  PutU16(&out, uint32_t(members.size()));
  PutU16(&out, uint32_t(members.size()));
  PutU32(&out, uint32_t(directory.size()));
  PutU32(&out, directoryOffset);
  PutU16(&out, 0);
  return out;
}

Members SampleDataMembers(const char* package) {
  Members members;
  const std::filesystem::path root = std::filesystem::path(QL_TEST_SOURCE_DIR) / "data" / package;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // Names are relative to the package folder and use forward slashes on Windows too, so
    // data/Ludora/Resources/a.txt becomes Resources/a.txt. Their order follows the directory
    // iterator, which promises none.
    members.emplace_back(std::filesystem::relative(entry.path(), root).generic_string(),
                         qltest::ReadWholeFile(entry.path().string()));
  }
  return members;
}

std::string UsageLine(const std::string& text) { return "Error In QuillmossLudora API Usage: " + text + "\n"; }

std::string CurrentFolder() {
  std::string folder;
  qlp::GetCurrentFolder(&folder);
  return folder;
}

void MenuApiTest::SetUp() {
  savedFolder_ = CurrentFolder();
  hadRegistryDir_ = SaveEnvironment("QL_REGISTRY_DIR", &savedRegistryDir_);
  hadProgramFiles_ = SaveEnvironment("QL_PROGRAM_FILES", &savedProgramFiles_);
  SetEnvironment("QL_REGISTRY_DIR", registryFolder_.Path());
  SetEnvironment("QL_PROGRAM_FILES", programFilesFolder_.Path());
  Restart();
}

void MenuApiTest::Restart() {
  ql::ResetStartupForTests();
#ifdef _WIN32
  RemoveTestKeys();
  // Has to follow ResetStartupForTests, which forgets overrides.
  ql::SetProductRegistryKeyPathForTests(kTestProductKey);
#else
  // Deleting and recreating the folder empties the registry while the path in QL_REGISTRY_DIR
  // stays valid.
  std::filesystem::remove_all(registryFolder_.Path());
  std::filesystem::create_directories(registryFolder_.Path());
#endif
  qltest::CapturedBoxes().clear();
  ASSERT_TRUE(qlp::SetCurrentFolder(gameFolder_.Path().c_str()));
}

void MenuApiTest::TearDown() {
  ql::ResetStartupForTests();
#ifdef _WIN32
  RemoveTestKeys();
#endif
  RestoreEnvironment("QL_REGISTRY_DIR", hadRegistryDir_, savedRegistryDir_);
  RestoreEnvironment("QL_PROGRAM_FILES", hadProgramFiles_, savedProgramFiles_);
  // Leaves the game folder before the fixture's members are destroyed, since Windows does not
  // delete a folder that is a process's current one.
  qlp::SetCurrentFolder(savedFolder_.c_str());
  qltest::CapturedBoxes().clear();
}

void MenuApiTest::SetProductValue(const char* name, uint32_t value) {
  ASSERT_TRUE(qlp::RegWriteDword(qlp::RegRoot::CurrentUser, ql::GetProductRegistryKeyPath().GetText(), name, value));
}

void MenuApiTest::SetApplicationValue(int32_t application, const char* name, uint32_t value) {
  ASSERT_TRUE(qlp::RegWriteDword(qlp::RegRoot::CurrentUser,
                                 ql::GetApplicationRegistryKeyPath(application).GetText(), name, value));
}

ProductFolder::ProductFolder() { folder_.WriteFile("QuillmossLudora.dll", "a library file without an archive"); }

void ProductFolder::AddArchive(const std::string& name, const Members& members) const {
  folder_.WriteFile(name, BuildStoredArchive(members));
}

// The library file is read completely before WriteFile replaces it, and its old bytes become the
// prefix of the new content.
void ProductFolder::AppendArchiveToLibrary(const Members& members) const {
  // Offsets count from the start of the file, as a tool appending an archive writes them.
  folder_.WriteFile("QuillmossLudora.dll", BuildStoredArchive(members, folder_.ReadFile("QuillmossLudora.dll")));
}

void StartupTest::RestartWithNewProduct() {
  product_.reset();
  product_ = std::make_unique<ProductFolder>();
  Restart();
}

// The library name is set on every call, since Restart forgets it and product_ may be a new folder
// by then. It must come before qldll_Initialize.
int16_t StartupTest::Initialize(const char* name, int16_t debugBuild, int32_t libVersion, int32_t defaultChannel) {
  ql::SetLibraryFileNameForTests(product_->LibraryPath().c_str());
  return qldll_Initialize(1001, name, defaultChannel, 19.95f, debugBuild, libVersion);
}

void StartupTest::UseSampleData() {
  product_->AddArchive("Ludora.dat", SampleDataMembers("Ludora"));
  product_->AddArchive("Application.dat", SampleDataMembers("Application"));
  product_->AddArchive("Channel.dat", SampleDataMembers("Channel"));
}

std::string StartupTest::ReadThroughFileLayer(const char* path) {
  ql::DoPreAPICallCode();
  std::string bytes;
  ql::CFileHandle file;
  if (file.Open(path, ql::FileOpenRead)) {
    bytes.resize(file.GetLength());
    // Shrinks the buffer to the count Read returned, so a short read leaves no zero bytes at the
    // end.
    bytes.resize(file.Read(bytes.data(), uint32_t(bytes.size())));
  }
  file.Close();
  ql::DoPostAPICallCode();
  return bytes;
}

}  // namespace qlmenu
