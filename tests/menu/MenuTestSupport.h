// Fixtures of the API tests: a private registry, a product folder with stored
// archives, and a clean start-up state for every test.
//
// Start-up runs once per process in a game. The tests start the library many
// times in one program: every test begins and ends with ResetStartupForTests
// (mounts, session and API records, overrides forgotten) and points start-up at
// its own product folder with SetLibraryFileNameForTests.
#pragma once

#define QUILLMOSSLUDORA_STATIC
#include "QuillmossLudora.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/TextString.h"
#include "menu/MenuSessionState.h"
#include "tests/support/TestSupport.h"

namespace qlmenu {

using Members = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// A stored-only zip archive holding the members (standard end record), after
// the prefix bytes (a program file with an archive appended).
std::string BuildStoredArchive(const Members& members, const std::string& prefix = "");

// The files of one package folder of the sample product data (data/<package>)
// as archive members, named as make-product.py names them.
Members SampleDataMembers(const char* package);
// Every file of the sample product's own package (data/Ludora) as archive
// members named by their paths below it.
Members SampleLudoraMembers();

// The usage-report line of a text.
std::string UsageLine(const std::string& text);

std::string CurrentFolder();

// Linux: the registry and the shared program-files folder in temporary folders.
// Windows (the shared Wine registry): a product key of the tests' own, removed
// at both ends. The session record and the API record start fresh.
class MenuApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh start: start-up state forgotten, the private registry emptied (and
  // on Windows the tests' product key in use again), no boxes, the game's folder current.
  void Restart();

  ql::CMenuSessionState& State() { return ql::GetMenuSessionState(); }
  // DWORD values under the product key and the application key (current user).
  void SetProductValue(const char* name, uint32_t value);
  void SetApplicationValue(int32_t application, const char* name, uint32_t value);

  qltest::TempFolder registryFolder_;
  qltest::TempFolder programFilesFolder_;
  qltest::TempFolder gameFolder_;  // the working folder of the "game"

 private:
  std::string savedFolder_;
  std::string savedRegistryDir_, savedProgramFiles_;
  bool hadRegistryDir_ = false, hadProgramFiles_ = false;
};

// A library folder: a library file (optionally with an archive appended) and
// the archives and files the test puts beside it.
class ProductFolder {
 public:
  ProductFolder();
  const std::string& Path() const { return folder_.Path(); }
  std::string LibraryPath() const { return folder_.Join("QuillmossLudora.dll"); }
  void AddArchive(const std::string& name, const Members& members) const;
  void AppendArchiveToLibrary(const Members& members) const;
  void AddFile(const std::string& name, const std::string& bytes) const { folder_.WriteFile(name, bytes); }

 private:
  qltest::TempFolder folder_;
};

// A product folder and start-up through the exported function.
class StartupTest : public MenuApiTest {
 protected:
  int16_t Initialize(const char* name = "Sample Game", int16_t debugBuild = 0, int32_t libVersion = 6,
                     int32_t defaultChannel = 5);
  ProductFolder& Product() { return *product_; }
  // Restart with a new, empty product folder.
  void RestartWithNewProduct();
  // A file's bytes through the file layer, read in the library's folder as the
  // library does ("" when it does not open).
  std::string ReadThroughFileLayer(const char* path);
  // The three packages of the sample product data beside the library.
  void UseSampleData();

  std::unique_ptr<ProductFolder> product_ = std::make_unique<ProductFolder>();
};

}  // namespace qlmenu
