// The framework's helpers over the platform layer (registry, ticks, module path,
// boxes, shell, file times, folders, disk scan, path text); see the header.
#include "core/PlatformHelpers.h"

#include <cstring>
#include <vector>

#include "core/FileSearchSpec.h"
#include "platform/Platform.h"

namespace ql {
namespace {

using qlp::RegRoot;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    unsigned char a = static_cast<unsigned char>(*text), b = static_cast<unsigned char>(*prefix);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

bool EqualsNoCase(const char* a, const char* b) { return std::strlen(a) == std::strlen(b) && StartsWithNoCase(a, b); }

size_t FindTextNoCase(const std::string& text, const char* part) {
  for (size_t i = 0; i < text.size(); ++i)
    if (StartsWithNoCase(text.c_str() + i, part)) return i;
  return std::string::npos;
}

// Copies text into a caller's buffer, or answers false when it does not fit.
bool CopyToBuffer(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

bool HasControlCharacter(const char* text) {
  for (; *text; ++text) {
    unsigned char c = static_cast<unsigned char>(*text);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

CTextString& ModulePathOverride() {
  static CTextString* path = new CTextString();  // kept to the end of the process
  return *path;
}

// The host program's path (not the library's) unless the override is set.
bool GetModulePathText(std::string* out) {
  const CTextString& override = ModulePathOverride();
  if (override.IsNotEmpty()) {
    out->assign(override.GetText(), static_cast<size_t>(override.GetLength()));
    return true;
  }
  return qlp::GetHostProgramPath(out);
}

// Cut after the last "\" or, without one, after the last "/".
void CutAfterProgramFolder(std::string* path) {
  size_t cut = path->rfind('\\');
  if (cut == std::string::npos) cut = path->rfind('/');
  path->resize(cut == std::string::npos ? 0 : cut + 1);
}

bool GetProgramFolderText(std::string* out) {
  if (!GetModulePathText(out)) return false;
  CutAfterProgramFolder(out);
  return true;
}

// The document types the shell may open: the texts, pages, documents and
// images this system writes. Any other file could be run rather than opened.
constexpr const char* kDocumentExtensions[] = {
    ".txt", ".log", ".htm", ".html", ".pdf", ".bmp", ".gif", ".jpg", ".jpeg", ".png", ".tga",
};

// Names Windows reads as devices in any folder and with any extension.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

bool IsDeviceName(const char* name) {
  // The name up to its first "." less trailing blanks ("nul .txt" is NUL too).
  size_t length = 0;
  while (name[length] && name[length] != '.') ++length;
  while (length > 0 && name[length - 1] == ' ') --length;
  const std::string stem(name, length);
  for (const char* device : kDeviceNames)
    if (EqualsNoCase(stem.c_str(), device)) return true;
  // COM1-COM9 and LPT1-LPT9 (COM0 and LPT0 too, which some versions reserve).
  return length == 4 && (StartsWithNoCase(stem.c_str(), "COM") || StartsWithNoCase(stem.c_str(), "LPT")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// A scheme is two or more letters, digits, "+", "-" or "." before a ":"
// ("C:" is a drive letter, not a scheme).
bool HasUrlScheme(const char* text) {
  int n = 0;
  for (; text[n]; ++n) {
    char c = text[n];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '-' && c != '.') break;
  }
  return n >= 2 && text[n] == ':';
}

// An existing local file of a document type the shell opens with a viewer.
// Refused: network (UNC) and device paths ("\\server\share", "\\.\", "\\?\"),
// drive-relative paths ("C:name"), device names ("nul.txt"), and the forms
// Windows reads otherwise: trailing dots and blanks ("a.exe." runs a.exe) and
// "name:x" (a stream of the file).
bool IsOpenableDocument(const char* path) {
  if (!*path || HasControlCharacter(path) || HasUrlScheme(path)) return false;
  if (IsSeparator(path[0]) && IsSeparator(path[1])) return false;
  const char* colon = std::strchr(path, ':');
  if (colon && (colon != path + 1 || !IsSeparator(colon[1]) || std::strchr(colon + 1, ':'))) return false;
  const char last = path[std::strlen(path) - 1];
  if (last == '.' || last == ' ') return false;
  for (const char* part = path; *part;) {
    if (IsDeviceName(part)) return false;
    while (*part && !IsSeparator(*part)) ++part;
    while (IsSeparator(*part)) ++part;
  }
  const char* extension = FindExtension(path);
  bool document = false;
  for (const char* allowed : kDocumentExtensions) document = document || EqualsNoCase(extension, allowed);
  if (!document) return false;
  qlp::FileAttributes attributes;
  return qlp::GetFileAttributes(path, &attributes) && attributes.exists && !attributes.folder;
}

bool ShellOpenChecked(const char* file, const char* parameters) {
  BringDesktopToFront();
  return qlp::ShellExecuteOpen(file, parameters) > 32;
}

// Replaces every "%s" and "%1" of the argument text by the address, as plain
// text (the registry text is never used as a format).
std::string FillBrowserArguments(const std::string& arguments, const char* address) {
  std::string out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == '%' && i + 1 < arguments.size() && (arguments[i + 1] == 's' || arguments[i + 1] == '1')) {
      out += address;
      ++i;
    } else {
      out += arguments[i];
    }
  }
  return out;
}

void StripEnclosingQuotes(std::string* text) {
  if (text->size() >= 2 && text->front() == '"' && text->back() == '"') *text = text->substr(1, text->size() - 2);
}

// Characters an address may hold after its host, unescaped (RFC 3986 without
// the single quote); "%" must start a two-digit hex escape.
bool IsUrlTailChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("-._~:/?#[]@!$&()*+,;=", c) != nullptr;
}
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

constexpr size_t kMaxUrlLength = 2048;

// ---- disk scan

bool IsZipSearch(const CFileSearchSpec& spec) {
  return !spec.IsFolderSearch() && spec.GetExtensionCount() == 1 && EqualsNoCase(spec.GetExtension(0).GetText(), "zip");
}

// One level of the scan: folder is the folder text cut after its last separator.
void ScanDiskLevel(CFileCollector* collector, const CFileSearchSpec& spec, const std::string& folder, bool stripExtension,
                   const char* mustContainExtension, int relativeOffset) {
  const std::string relative = folder.substr(static_cast<size_t>(relativeOffset) < folder.size() ? relativeOffset : folder.size());
  std::vector<qlp::FolderEntry> entries;
  for (int e = 0; e < spec.GetExtensionCount(); ++e) {
    const CTextString& extension = spec.GetExtension(e);
    std::string pattern = folder + spec.GetNamePrefix() + "*." + (extension.IsEmpty() ? "*" : extension.GetText());
    entries.clear();
    if (!qlp::FindEntries(pattern.c_str(), &entries)) continue;
    for (const qlp::FolderEntry& entry : entries) {
      if (entry.folder != spec.IsFolderSearch() || entry.name.empty() || entry.name[0] == '.') continue;
      if (mustContainExtension && entry.folder) {
        // The entry's own folder, searched for files with that one extension.
        const std::string inner = folder + entry.name + "/";
        CFileSearchSpec files(spec);
        files.SetFilesWithExtension(inner.c_str(), mustContainExtension);
        CFileCounter counter;
        ScanDiskFolder(&counter, files, false, nullptr, 0);
        if (counter.GetCount() == 0) continue;
      }
      std::string name = entry.name;
      if (stripExtension) ReplaceExtension(&name, "");
      std::string reported = spec.GetBareNames() ? name : relative + name;
      AddUnique(collector, reported.c_str(), static_cast<uint32_t>(entry.size), entry.writeTime);
    }
  }

  const uint32_t mode = spec.GetRecurseMode();
  if (mode != 0 && mode != 1) return;
  const bool zipSearch = IsZipSearch(spec);
  entries.clear();
  if (!qlp::FindEntries((folder + "*.").c_str(), &entries)) return;
  for (const qlp::FolderEntry& entry : entries) {
    if (!entry.folder || entry.name.empty() || entry.name[0] == '.') continue;
    if (mode == 1 && entry.name[0] == '-') continue;
    if (zipSearch && EqualsNoCase(entry.name.c_str(), "cache")) continue;
    ScanDiskLevel(collector, spec, folder + entry.name + "/", stripExtension, mustContainExtension, relativeOffset);
  }
}

}  // namespace

// ---------------------------------------------------------------- time and counters

uint32_t GetTicks() { return qlp::TickCount(); }
uint32_t GetTicks24() { return GetTicks() & 0x00ffffffu; }
uint64_t GetPerformanceCounter() { return qlp::PerformanceCounter(); }
uint64_t GetPerformanceFrequency() { return qlp::PerformanceFrequency(); }

int32_t MulDivShift(int32_t number, int32_t denominator, int shift) {
  const int32_t power = static_cast<int32_t>(1u << (shift & 31));
  return qlp::MulDiv(number, power, denominator);
}

bool IsBadBufferPointer(void* pointer) { return qlp::IsBadWritePointer(pointer, 1) || qlp::IsBadReadPointer(pointer, 1); }

// ---------------------------------------------------------------- registry

uint32_t RegReadDword(const char* keyPath, const char* valueName, bool* found) {
  if (found) *found = false;
  uint32_t value = 0;
  if (qlp::RegReadDword(RegRoot::CurrentUser, keyPath, valueName, &value) ||
      qlp::RegReadDword(RegRoot::LocalMachine, keyPath, valueName, &value)) {
    if (found) *found = true;
    return value;
  }
  return 0;
}

bool RegWriteDword(const char* keyPath, const char* valueName, uint32_t value) {
  const bool machine = qlp::RegWriteDword(RegRoot::LocalMachine, keyPath, valueName, value);
  uint32_t userValue = 0;
  const bool userHolds = qlp::RegReadDword(RegRoot::CurrentUser, keyPath, valueName, &userValue);
  if (machine && !userHolds) return true;
  // The machine root refused, or the user's value would hide the machine's.
  return qlp::RegWriteDword(RegRoot::CurrentUser, keyPath, valueName, value);
}

// ---------------------------------------------------------------- module path and folders

namespace {
uint32_t g_ModulePathChanges = 0;
}  // namespace

void SetModulePathOverride(const char* path) {
  ModulePathOverride().AssignText(path);
  ++g_ModulePathChanges;
}

uint32_t ModulePathChanges() { return g_ModulePathChanges; }

bool GetModulePath(char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  const CTextString& override = ModulePathOverride();
  if (override.IsNotEmpty()) {
    // The override is cut to the buffer, as start-up expects.
    int count = override.GetLength() < size - 1 ? override.GetLength() : size - 1;
    std::memcpy(buffer, override.GetText(), static_cast<size_t>(count));
    buffer[count] = 0;
    return true;
  }
  std::string path;
  return qlp::GetHostProgramPath(&path) && CopyToBuffer(path, buffer, size);
}

bool GetModulePath(CTextString* out) {
  std::string path;
  if (!GetModulePathText(&path)) return false;
  out->AssignBytes(path.data(), static_cast<int>(path.size()));
  return true;
}

bool GetProgramFolder(char* buffer, int size) {
  if (!GetModulePath(buffer, size)) return false;
  std::string path(buffer);
  CutAfterProgramFolder(&path);
  buffer[path.size()] = 0;
  return true;
}

bool GetProgramFolder(CTextString* out) {
  std::string folder;
  if (!GetProgramFolderText(&folder)) return false;
  out->AssignBytes(folder.data(), static_cast<int>(folder.size()));
  return true;
}

bool GetProgramFolder(std::string* out) { return GetProgramFolderText(out); }

bool SetCurrentFolderToProgramFolder() {
  // Every framed API call comes here: the text keeps its storage between calls.
  static std::string folder;
  if (!GetProgramFolderText(&folder)) return false;
  if (folder.empty()) return true;  // a bare file name: its folder is the current one
  return qlp::SetCurrentFolder(folder.c_str());
}

namespace {

bool IsFullPath(const char* path) {
  return IsSeparator(path[0]) || (path[0] && path[1] == ':');
}

}  // namespace

std::string InLibraryFolder(const char* path) {
  if (!path) return std::string();
  const CTextString& library = ModulePathOverride();
  if (library.IsEmpty() || IsFullPath(path)) return path;
  std::string folder(library.GetText(), static_cast<size_t>(library.GetLength()));
  CutAfterProgramFolder(&folder);
  return folder + path;
}

// ---------------------------------------------------------------- windows and the shell

void ShowMessageBox(const char* caption, const char* text) {
  qlp::SetArrowCursor();
  BringDesktopToFront();
  qlp::MessageBoxOk(caption, text);
  qlp::HideCursor();
}

void BringDesktopToFront() { qlp::BringDesktopToFront(); }

bool IsAcceptableUrl(const char* address) {
  if (!address) return false;
  const size_t length = std::strlen(address);
  if (length > kMaxUrlLength) return false;
  const char* p;
  if (StartsWithNoCase(address, "http://"))
    p = address + 7;
  else if (StartsWithNoCase(address, "https://"))
    p = address + 8;
  else
    return false;

  // Host: dot-separated labels of letters, digits and "-".
  const char* label = p;
  for (;; ++p) {
    char c = *p;
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '-') continue;
    if (p == label) return false;  // empty label
    if (c == '.') {
      label = p + 1;
      continue;
    }
    break;
  }
  if (*p == ':') {
    const char* digits = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == digits || p - digits > 5) return false;
  }
  if (*p && *p != '/' && *p != '?' && *p != '#') return false;

  for (; *p; ++p) {
    if (*p == '%') {
      if (!IsHexDigit(p[1]) || !IsHexDigit(p[2])) return false;
      p += 2;
    } else if (!IsUrlTailChar(*p)) {
      return false;
    }
  }
  return true;
}

bool ShellOpen(const char* fileOrAddress) {
  if (!fileOrAddress) return false;
  if (!IsAcceptableUrl(fileOrAddress) && !IsOpenableDocument(fileOrAddress)) return false;
  return ShellOpenChecked(fileOrAddress, nullptr);
}

bool GetBrowserOpenCommand(std::string* program, std::string* arguments) {
  const char* key = "http\\shell\\open\\command";
  if (!qlp::RegKeyExists(RegRoot::ClassesRoot, key)) key = "https\\shell\\open\\command";
  if (!qlp::RegKeyExists(RegRoot::ClassesRoot, key)) return false;
  std::string command;
  if (!qlp::RegReadString(RegRoot::ClassesRoot, key, nullptr, &command)) return false;
  size_t exe = FindTextNoCase(command, ".exe");
  if (exe == std::string::npos) return false;
  size_t blank = command.find(' ', exe);
  if (blank == std::string::npos) return false;
  *program = command.substr(0, blank);
  *arguments = command.substr(blank + 1);
  size_t placeholder = arguments->find("%1");
  if (placeholder != std::string::npos)
    (*arguments)[placeholder + 1] = 's';
  else
    *arguments += " %s";
  return true;
}

bool GetBrowserOpenCommand(char* buffer, int size, char** program, char** arguments) {
  std::string programText, argumentText;
  if (!buffer || size <= 0 || !GetBrowserOpenCommand(&programText, &argumentText)) return false;
  // The buffer holds the program, a 0, then the argument text.
  if (programText.size() + 1 + argumentText.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(buffer, programText.c_str(), programText.size() + 1);
  char* args = buffer + programText.size() + 1;
  std::memcpy(args, argumentText.c_str(), argumentText.size() + 1);
  if (program) *program = buffer;
  if (arguments) *arguments = args;
  return true;
}

bool OpenUrl(const char* address) {
  if (!IsAcceptableUrl(address)) return false;
  if (ShellOpenChecked(address, nullptr)) return true;
  std::string program, arguments;
  if (!GetBrowserOpenCommand(&program, &arguments)) return false;
  StripEnclosingQuotes(&program);
  const std::string filled = FillBrowserArguments(arguments, address);
  return qlp::ShellExecuteOpen(program.c_str(), filled.c_str()) > 32;
}

// ---------------------------------------------------------------- file times

bool GetDosDateTimeNow(uint16_t* dosDate, uint16_t* dosTime) { return FileTimeToLocalDosTime(qlp::FileTimeNow(), dosDate, dosTime); }

bool FileTimeToLocalDosTime(uint64_t time, uint16_t* dosDate, uint16_t* dosTime) {
  uint64_t local = 0;
  return qlp::FileTimeToLocal(time, &local) && qlp::FileTimeToDosDateTime(local, dosDate, dosTime);
}

uint64_t DosTimeToFileTime(uint16_t dosDate, uint16_t dosTime) {
  uint64_t local = 0, utc = 0;
  if (!qlp::DosDateTimeToFileTime(dosDate, dosTime, &local) || !qlp::LocalToFileTime(local, &utc)) return 0;
  return utc;
}

uint64_t GetFileTimeOnDisk(const char* path, int selector) {
  qlp::FileAttributes attributes;
  if (!path || !qlp::GetFileAttributes(path, &attributes) || !attributes.exists || attributes.folder) return 0;
  if (selector == 1) return attributes.creationTime;
  if (selector == 2) return attributes.accessTime;
  return attributes.writeTime;
}

bool SetFileTimeOnDisk(const char* path, uint64_t time, int mask) {
  qlp::FileAttributes attributes;
  // Opening for writing fails on folders and read-only files.
  if (!path || !qlp::GetFileAttributes(path, &attributes) || !attributes.exists || attributes.folder || attributes.readOnly)
    return false;
  return qlp::SetFileTimes(path, (mask & 1) ? &time : nullptr, (mask & 2) ? &time : nullptr, (mask & 4) ? &time : nullptr);
}

// ---------------------------------------------------------------- files and folders

bool PathExists(const char* pathOrPattern) {
  if (!pathOrPattern || !*pathOrPattern) return false;
  std::vector<qlp::FolderEntry> entries;
  return qlp::FindEntries(pathOrPattern, &entries) && !entries.empty();
}

bool FolderHasEntries(const char* folder) {
  const std::string pattern = JoinPath(folder ? folder : "", "*.*");
  if (PathExists(pattern.c_str())) return true;
  // Windows lists "." and ".." in every folder; the platform layer leaves them out.
  std::string path = folder ? folder : "";
  StripTrailingSlash(&path);
  if (path.empty()) return true;  // the current folder
  qlp::FileAttributes attributes;
  return qlp::GetFileAttributes(path.c_str(), &attributes) && attributes.exists && attributes.folder;
}

bool CanWritePath(const char* path) {
  if (!path) return false;
  qlp::FileAttributes attributes;
  if (qlp::GetFileAttributes(path, &attributes) && attributes.exists) return !attributes.readOnly;
  const char* name = GetFileNamePart(path);
  const std::string folder(path, static_cast<size_t>(name - path));
  return FolderHasEntries(folder.c_str());
}

bool CreateFolderChain(const char* folder) {
  if (!folder) return false;
  std::string full = folder;
  StripTrailingSlash(&full);
  // Each pass creates the deepest folder whose parent exists; k missing levels
  // take k passes. The bound only guards against a system that keeps
  // reporting success without making progress.
  const size_t maxPasses = full.size() + 1;
  for (size_t pass = 0; pass < maxPasses; ++pass) {
    std::string attempt = full;
    bool first = true;
    for (;;) {
      if (qlp::CreateFolder(attempt.c_str())) {
        if (first) return true;
        break;  // a parent was made: start again with the full path
      }
      first = false;
      // Cut at the later separator of either kind, so that mixed paths work.
      size_t cut = attempt.find_last_of("/\\");
      if (cut == std::string::npos) return false;
      attempt.resize(cut);
    }
  }
  return false;
}

CTextString GetTempFilePath(const char* prefix) {
  std::string folder, path;
  if (!qlp::GetTempFolder(&folder) || !qlp::MakeTempFile(folder.c_str(), prefix ? prefix : "", &path)) return CTextString();
  return CTextString(path.data(), static_cast<int>(path.size()));
}

bool GetTempFilePath(char* buffer, int size, const char* prefix) {
  if (!buffer || size <= 0) return false;
  std::string folder, path;
  if (!qlp::GetTempFolder(&folder) || !qlp::MakeTempFile(folder.c_str(), prefix ? prefix : "", &path)) return false;
  if (CopyToBuffer(path, buffer, size)) return true;
  qlp::DeleteFile(path.c_str());  // made but not reportable: leave nothing behind
  return false;
}

bool IsReadOnlyFile(const char* path) {
  qlp::FileAttributes attributes;
  return path && qlp::GetFileAttributes(path, &attributes) && attributes.exists && attributes.readOnly;
}

bool SetReadOnlyFile(const char* path, bool readOnly) {
  qlp::FileAttributes attributes;
  if (!path || !qlp::GetFileAttributes(path, &attributes) || !attributes.exists) return false;
  return qlp::SetReadOnly(path, readOnly);
}

void ScanDiskFolder(CFileCollector* collector, const CFileSearchSpec& spec, bool stripExtension,
                    const char* mustContainExtension, int relativeOffset) {
  // The folder text cut after its last separator: a folder given without one
  // is cut back to its parent, and "" scans the current folder.
  std::string folder = spec.GetFolder();
  size_t cut = folder.find_last_of("/\\");
  folder.resize(cut == std::string::npos ? 0 : cut + 1);
  ScanDiskLevel(collector, spec, folder, stripExtension, mustContainExtension, relativeOffset < 0 ? 0 : relativeOffset);
}

// ---------------------------------------------------------------- path text

const char* GetFileNamePart(const char* path) {
  if (!path) return "In Path Name Null!";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  return name;
}

char* CutFileNamePart(char* path) {
  char* name = GetFileNamePart(path);
  if (path) *name = 0;
  return path ? name : nullptr;
}

const char* FindExtension(const char* path) {
  const char* name = GetFileNamePart(path);
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : name + std::strlen(name);
}

void ReplaceExtension(std::string* path, const char* extension) {
  path->resize(static_cast<size_t>(FindExtension(path->c_str()) - path->c_str()));
  if (extension) *path += extension;
}

bool ReplaceExtension(char* path, int size, const char* extension) {
  if (!path) return false;
  std::string text = path;
  ReplaceExtension(&text, extension);
  return CopyToBuffer(text, path, size);
}

void StripTrailingSlash(std::string* path) {
  if (!path->empty() && IsSeparator(path->back())) path->pop_back();
}

void StripTrailingSlash(char* path) {
  if (!path) return;
  size_t length = std::strlen(path);
  if (length && IsSeparator(path[length - 1])) path[length - 1] = 0;
}

void AppendPathComponent(std::string* path, const char* name) {
  if (!path->empty() && !IsSeparator(path->back())) *path += '/';
  if (name) *path += name;
}

bool AppendPathComponent(char* path, int size, const char* name) {
  if (!path) return false;
  std::string text = path;
  AppendPathComponent(&text, name);
  return CopyToBuffer(text, path, size);
}

std::string JoinPath(const char* folder, const char* name) {
  std::string text = folder ? folder : "";
  AppendPathComponent(&text, name);
  return text;
}

bool JoinPath(char* output, int size, const char* folder, const char* name) {
  return CopyToBuffer(JoinPath(folder, name), output, size);
}

}  // namespace ql
