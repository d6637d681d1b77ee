// Fuzz target for the mount tree and the folder scans over a product folder of
// fuzzed archives: the input is cut at "\n--zip--\n" into up to six pieces;
// the first byte of each picks where it lies (the product archive, a package,
// data zips at several depths, one in a cache folder, one loose data file) and
// the rest is its bytes. The start-up mounting and every scan must end
// cleanly or in the product's fatal data error, and whatever a scan lists must
// answer the path queries and read back at the length the file layer gives.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/FatalError.h"
#include "core/FileSearchSpec.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "files/FolderScan.h"
#include "files/MountList.h"
#include "files/PathQueries.h"
#include "platform/Platform.h"

namespace {

struct FatalReport : std::exception {};

[[noreturn]] void ThrowReport(const char*, const char*) { throw FatalReport(); }

// The folder the fuzzer started in: the scans run in the product folder, and
// a failing check goes back first so that the crash input lands beside it.
std::string g_StartFolder;

void Check(bool condition) {
  if (condition) return;
  qlp::SetCurrentFolder(g_StartFolder.c_str());
  std::abort();
}

// Where a piece goes, below the product folder (the data folder is Ludora/).
const char* const kPlaces[] = {
    "Ludora.DAT",            // the product archive, mounted at once, read-only
    "Extra.QXD",             // a package
    "Ludora/Frames.zip",     // data zips, mounted writable with the directory deferred
    "Ludora/Art/Deep/Buttons.zip",
    "Ludora/Cache/Skipped.zip",  // never mounted: inside a cache folder
    "Ludora/-Dash/Hidden.zip",
    "Ludora/Sub.Dir/Dotted.zip",
    "Ludora/Frames/b.tga",   // a disk file a member may shadow or be shadowed by
};

// The product folder of this process, removed at exit.
struct ProductFolder {
  std::string path =
      (std::filesystem::temp_directory_path() / ("ql-fuzz-mounts-" + std::to_string(::getpid()))).string();
  ~ProductFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& Folder() {
  static const ProductFolder folder;
  return folder.path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Every name a scan lists answers the queries and reads back whole.
void CheckListed(ql::CFileNameList& list) {
  std::vector<char> buffer;
  for (int i = 0; i < list.GetCount(); ++i) {
    const char* name = list.GetName(i);
    Check(name && *name);
    if (list.GetFileSize(i) > (2u << 20)) continue;
    ql::CFileHandle file;
    if (!file.Open(name, ql::FileOpenRead)) continue;  // a member whose local header does not hold up
    const uint32_t length = file.GetLength();
    buffer.resize(size_t(length) + 1);
    Check(file.Read(buffer.data(), length + 1) == length);
    Check(file.Read(buffer.data(), 1) == 0);
    file.Close();
    Check(ql::FileExists(name, 0));
    ql::GetFileTimeByPath(name, 0, 0);
    ql::IsPathWritable(name, 0);
    ql::CFileHandle whole;
    if (whole.Open(name, ql::FileOpenRead | ql::FileOpenWholeFile)) Check(whole.GetLength() == length);
  }
}

void Scan(bool folders, const char* folder, const char* extension, uint32_t mode, bool bare) {
  ql::CFileSearchSpec spec;
  if (folders)
    spec.SetFolders(folder, false);
  else
    spec.SetFilesWithExtension(folder, extension);
  spec.SetRecurseMode(mode);
  spec.SetBareNames(bare);
  ql::CFileNameList list;
  list.Fill(spec, 0);
  if (!folders && !bare) CheckListed(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const bool installed = (ql::SetFatalHandler(ThrowReport), qlp::SetMessageBoxHook([](const char*, const char*) {}),
                                 true);
  (void)installed;
  qlp::GetCurrentFolder(&g_StartFolder);
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  std::filesystem::create_directories(Folder() + "/Ludora");
  WriteFile(Folder() + "/Program.exe", reinterpret_cast<const uint8_t*>("MZ"), 2);

  static const char kCut[] = "\n--zip--\n";
  const size_t cutLength = sizeof kCut - 1;
  size_t start = 0;
  for (int piece = 0; piece < 6 && start < size; ++piece) {
    const uint8_t* end = static_cast<const uint8_t*>(memmem(data + start, size - start, kCut, cutLength));
    const size_t stop = end ? size_t(end - data) : size;
    if (stop > start) {
      const char* place = kPlaces[data[start] % (sizeof kPlaces / sizeof kPlaces[0])];
      WriteFile(Folder() + "/" + place, data + start + 1, stop - start - 1);
    }
    start = stop + cutLength;
  }

  qlp::SetCurrentFolder(Folder().c_str());
  ql::ResetArchiveMounts();
  ql::SetModulePathOverride((Folder() + "/Program.exe").c_str());
  try {
    ql::MountArchives("Ludora", 0, false);
    for (bool bare : {false, true})
      for (uint32_t mode = 0; mode < 3; ++mode) {
        Scan(false, "", "", mode, bare);
        Scan(false, "Frames/", "tga", mode, bare);
        Scan(false, "Art/", "", mode, bare);
        Scan(true, "", "", mode, bare);
      }
    // Lookups of names no scan listed, and below mounted folders.
    for (const char* name : {"Frames/b.tga", "Art/Deep/Buttons/x.txt", "Data/where.txt", "Frames/../escape"}) {
      ql::CFileHandle file;
      if (file.Open(name, ql::FileOpenRead)) file.GetLength();
      ql::GetFileTimeByPath(name, 0, 0);
      ql::MountedFileExists(name, 0);
    }
  } catch (const FatalReport&) {
    // A damaged or compressed data archive: the product's fatal data error.
  }
  ql::ResetArchiveMounts();
  ql::SetModulePathOverride("");
  qlp::SetCurrentFolder(g_StartFolder.c_str());
  return 0;
}
