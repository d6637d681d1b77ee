// Where a web download may write (see the header).
#include "menu/web/DownloadDestination.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/CatalogLibraries.h"
#include "catalog/NameValueList.h"
#include "files/FileHandle.h"
#include "forms/GUIFormsManager.h"
#include "gui/skins/SkinThemeList.h"
#include "object/ResourceCollection.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// The update processing's package and its signature, the only names a
// download may give a file in the staging folder (whose files the game's
// updater installs).
constexpr const char kStagingFolder[] = "update";
constexpr const char kPackageName[] = "Update/Update.qxd";
constexpr const char kSignatureName[] = "Update/Update.qxd.sig";

// Folders below the data folder that the collections scan.
constexpr const char* kDataFolders[] = {"resources", "cache"};

// Extensions the library reads besides its collections' kinds: frame and
// sequence sources and caches, fonts, archives, packages and their parts,
// signatures, text files (forms are read from the data folder itself),
// settings, libraries and programs.
constexpr const char* kOwnDataExtensions[] = {
    "frame", "frm",  "frm16", "frm24", "frm32", "sequence", "seq", "seq16", "seq24", "seq32", "ttf", "txt",
    "zip",   "dat",  "qxd",   "upd",   "sig",   "ini",      "dll", "so",    "exe"};

// The kinds of the collections: an item's file ends in one of their extensions.
const CLibraryKind* const kCollectionKinds[] = {
    &kGUIFormsLibraryKind,          &kSkinThemeLibraryKind,          &kFontLibraryKind,
    &kFrameLibraryKind,             &kSequenceLibraryKind,           &kFrameOverlayOptionsLibraryKind,
    &kGameInformationLibraryKind,   &kApplicationListLibraryKind,    &kManagerInformationLibraryKind,
    &kAssetVersionLibraryKind,      &kNameValuePairListLibraryKind,
};

char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Folded(std::string text) {
  for (char& c : text) c = Fold(c);
  return text;
}

bool EndsWithExtension(const std::string& name, const char* extension) {
  if (!extension || !*extension) return false;
  const std::string suffix = "." + Folded(extension);
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Windows opens these devices in any folder, whatever follows a dot; the
// digits include the superscripts one, two and three (Windows-1252).
bool IsDeviceStem(const std::string& folded) {
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  for (const char* device : kDevices)
    if (folded == device) return true;
  if (folded.size() != 4 || (folded.compare(0, 3, "com") != 0 && folded.compare(0, 3, "lpt") != 0)) return false;
  const unsigned char digit = static_cast<unsigned char>(folded[3]);
  return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// "NAME~1" or "NAME~12.EXT": the form of the short names Windows makes.
bool IsShortNameAlias(const std::string& component) {
  const size_t tilde = component.find('~');
  if (tilde == std::string::npos || tilde == 0) return false;
  size_t i = tilde + 1;
  const size_t digitsStart = i;
  while (i < component.size() && component[i] >= '0' && component[i] <= '9') ++i;
  return i > digitsStart && (i == component.size() || component[i] == '.');
}

bool Refuse(const char** reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

bool IsReadOnlyFile(const CTextString& path) {
  qlp::FileAttributes attributes;
  return qlp::GetFileAttributes(path.GetText(), &attributes) && attributes.exists &&
         (attributes.readOnly || attributes.folder);
}

}  // namespace

bool ResolveWindowsName(const char* path, CTextString* resolved) {
  if (!path || !*path) return false;
  const size_t length = std::strlen(path);
  if (path[0] == '/' || path[0] == '\\') return false;
  std::string out;
  size_t start = 0;
  while (start <= length) {
    size_t end = start;
    while (end < length && path[end] != '/' && path[end] != '\\') ++end;
    std::string component(path + start, end - start);
    for (const char c : component) {
      const unsigned char u = static_cast<unsigned char>(c);
      // ";" also: the file layer reads "archive;member" as a member to append.
      if (u < 32 || u == 127 || std::strchr("<>:\"|?*;", c)) return false;
    }
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.pop_back();
    if (component.empty() || component == "." || component == "..") return false;
    std::string stem = Folded(component.substr(0, component.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (IsDeviceStem(stem) || IsShortNameAlias(component)) return false;
    if (!out.empty()) out += '/';
    out += component;
    start = end + 1;
  }
  if (resolved) *resolved = out.c_str();
  return true;
}

bool ResolveDownloadDestination(const char* destination, CTextString* file, const char** reason) {
  CTextString resolved;
  if (!ResolveWindowsName(destination, &resolved) || resolved.GetLength() > int(kMaxFilePathLength))
    return Refuse(reason, "not a plain file name");
  const std::string name = Folded(resolved.GetText());
  const size_t slash = name.find('/');
  const std::string first = name.substr(0, slash);
  const std::string last = name.substr(name.rfind('/') + 1);
  if (first == kStagingFolder) {
    const char* staged = nullptr;
    for (const char* allowed : {kPackageName, kSignatureName})
      if (name == Folded(allowed)) staged = allowed;
    if (!staged) return Refuse(reason, "only the update package and its signature go to Update/");
    resolved = staged;
  } else {
    for (const char* folder : kDataFolders)
      if (first == folder) return Refuse(reason, "a folder of the library's own data");
    for (const char* extension : kOwnDataExtensions)
      if (EndsWithExtension(last, extension)) return Refuse(reason, "a kind of file the library reads as its own");
    for (const CLibraryKind* kind : kCollectionKinds)
      for (const char* extension : {kind->firstPassExtension, kind->fallbackExtension, kind->itemExtension})
        if (EndsWithExtension(last, extension)) return Refuse(reason, "a kind of file the library reads as its own");
    resolved = JoinBaseFolder(resolved.GetText(), 0);
  }
  if (IsReadOnlyFile(resolved)) return Refuse(reason, "a read-only file or a folder");
  if (file) *file = resolved;
  return true;
}

bool IsAllowedDownloadDestination(const char* destination) {
  return ResolveDownloadDestination(destination, nullptr, nullptr);
}

}  // namespace ql
