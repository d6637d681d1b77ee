// Fixtures of the update tests: a product folder made from the signed test
// packages' current product, the test key trusted in the machine's registry,
// and the shared Program Files folder in a temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/menu/MenuTestSupport.h"

namespace qlupdate {

// Folder of the packages the build made (see tests/CMakeLists.txt).
std::string PackagesFolder();
// The library file name of this build.
std::string LibraryName();
// File names directly inside a folder, sorted ("" entries for none).
std::vector<std::string> FilesIn(const std::string& folder);

// The installed versions the updates compare with, read from the current
// folder's own archives (without a start-up the catalogue has no records).
void UseOwnArchiveVersions();

struct ZipMember {
  std::string name, data;
  uint16_t dosTime = 0, dosDate = 0;
};
// The members of a stored zip read by the tests' own parser (empty when malformed).
std::vector<ZipMember> ReadStoredZip(const std::string& bytes);

class UpdateTest : public qlmenu::MenuApiTest {
 public:
  // Points the shared Program Files folder elsewhere (restored at the end).
  static void UseProgramFilesFolder(const std::string& folder);

 protected:
  void SetUp() override;
  void TearDown() override;
  // The library's folder of the test (the current folder while it runs).
  const std::string& Product() const { return product_.Path(); }
  std::string ProductFile(const std::string& name) const { return product_.Join(name); }
  // Copies a package variant's files into "Update/".
  void InstallPackage(const std::string& variant) const;
  void TrustTestKey(bool trusted);
  // The shared folders of the product under the temporary Program Files folder.
  std::string SharedLudoraFolder() const;
  std::string SharedChannelFolder(int32_t channel) const;

  qltest::TempFolder product_;

 private:
#ifdef _WIN32
  std::string savedProgramFilesDir_;
  bool hadProgramFilesDir_ = false;
#endif
};

}  // namespace qlupdate
