// The framework's helpers over the platform layer: registry values, ticks,
// module path, message boxes, shell opening, file times, folder tests, the disk
// scan and path text functions. Every subsystem reaches the system through these.
#pragma once

#include <cstdint>
#include <string>

#include "core/TextString.h"

namespace ql {

class CFileCollector;
class CFileSearchSpec;

// ---------------------------------------------------------------- time and counters
uint32_t GetTicks();    // milliseconds since system start, wrapping at 2^32
uint32_t GetTicks24();  // GetTicks masked to its low 24 bits
uint64_t GetPerformanceCounter();
uint64_t GetPerformanceFrequency();
// number x 2^(shift & 31) / denominator, rounded as Win32 MulDiv (the power
// passes as a 32-bit int, so shift 31 multiplies by -2^31); -1 on a zero
// denominator or overflow.
int32_t MulDivShift(int32_t number, int32_t denominator, int shift);
// True when the first byte at the pointer cannot be written or cannot be read.
bool IsBadBufferPointer(void* pointer);

// ---------------------------------------------------------------- registry (DWORD values)
// The current user's value, else the local machine's; 0 with the flag false
// when neither root holds a DWORD value of that name. The flag may be null.
uint32_t RegReadDword(const char* keyPath, const char* valueName, bool* found);
// Written to the local machine, else to the current user. When the current
// user already holds the value it is written there too, so the next read sees
// it; true when the value that a read now gives is the one written.
bool RegWriteDword(const char* keyPath, const char* valueName, uint32_t value);

// ---------------------------------------------------------------- module path and folders
void SetModulePathOverride(const char* path);
// How many times the override was set: the program folder changes only then.
uint32_t ModulePathChanges();
// The override when set (cut to size - 1 characters), else the host program's
// path; false when that does not fit the buffer.
bool GetModulePath(char* buffer, int size);
bool GetModulePath(CTextString* out);
// The module path cut after its last "\" (after its last "/" when it has no
// "\"), keeping that separator; "" for a path without a separator.
bool GetProgramFolder(char* buffer, int size);
bool GetProgramFolder(CTextString* out);
bool GetProgramFolder(std::string* out);
bool SetCurrentFolderToProgramFolder();
// A path inside the library's folder: once start-up has named the library
// (SetModulePathOverride), a relative path is joined to its folder; before
// that, and for full paths, the path as given. Code that deletes files builds
// its paths with it, so a working folder that is not the library's (the
// game's, in the middle of a call) never decides what is deleted.
std::string InLibraryFolder(const char* path);

// ---------------------------------------------------------------- windows and the shell
// Arrow cursor, desktop to the front, an OK box owned by the desktop, cursor hidden.
void ShowMessageBox(const char* caption, const char* text);
void BringDesktopToFront();
// Opens an existing local document file (text, web page, PDF or image: the
// types this system writes) or an http(s) address with its default program;
// anything else is refused. True when the system reports success.
bool ShellOpen(const char* fileOrAddress);
// Opens an http:// or https:// address; when the shell fails, starts the
// browser registered for web addresses with the address as one argument.
bool OpenUrl(const char* address);
// True for a well-formed http:// or https:// address: a host name or number,
// an optional port, then only characters an address may hold unescaped
// (no blanks, quotes, control characters or bytes above 127).
bool IsAcceptableUrl(const char* address);
// The registered open command for http (else https) split into the program and
// its argument text, in which "%s" stands for the address ("%1" is turned into
// "%s", or " %s" appended). The buffer form keeps both texts in the caller's
// buffer and answers false when the command does not fit.
bool GetBrowserOpenCommand(char* buffer, int size, char** program, char** arguments);
bool GetBrowserOpenCommand(std::string* program, std::string* arguments);

// ---------------------------------------------------------------- file times
// The current time as LOCAL DOS date and time words (what zip tools expect and
// what DosTimeToFileTime reads back).
bool GetDosDateTimeNow(uint16_t* dosDate, uint16_t* dosTime);
bool FileTimeToLocalDosTime(uint64_t time, uint16_t* dosDate, uint16_t* dosTime);
uint64_t DosTimeToFileTime(uint16_t dosDate, uint16_t dosTime);  // 0 when invalid
// Selector 1 creation, 2 last access, anything else last write; 0 when the
// path is not an existing file.
uint64_t GetFileTimeOnDisk(const char* path, int selector);
// Mask 1 creation, 2 last access, 4 last write; the file must exist and be writable.
bool SetFileTimeOnDisk(const char* path, uint64_t time, int mask);

// ---------------------------------------------------------------- files and folders
bool PathExists(const char* pathOrPattern);
// True when folder + "/*.*" finds anything. As on Windows, where every folder
// lists "." and "..", an existing folder counts as having entries.
bool FolderHasEntries(const char* folder);
// An existing path: not read-only. A missing one: its folder has entries.
bool CanWritePath(const char* path);
// Creates the folder and every missing parent; true when the last attempt
// created the full path (false when it existed already).
bool CreateFolderChain(const char* folder);
// A new empty file in the system's temporary folder ("" on failure).
CTextString GetTempFilePath(const char* prefix);
bool GetTempFilePath(char* buffer, int size, const char* prefix);
bool IsReadOnlyFile(const char* path);
bool SetReadOnlyFile(const char* path, bool readOnly);

// Lists one disk folder (and its subfolders by the recurse mode) into the
// collector: names relative to the folder text from relativeOffset on, or bare.
// stripExtension removes each name's extension; a must-contain extension keeps
// only folders that hold at least one file with it.
void ScanDiskFolder(CFileCollector* collector, const CFileSearchSpec& spec, bool stripExtension,
                    const char* mustContainExtension, int relativeOffset);

// ---------------------------------------------------------------- path text
// "/" and "\" are both separators; "/" is the one written. The buffer forms
// answer false (leaving the buffer as it was) when the result does not fit.
const char* GetFileNamePart(const char* path);  // "In Path Name Null!" for null
inline char* GetFileNamePart(char* path) { return const_cast<char*>(GetFileNamePart(static_cast<const char*>(path))); }
char* CutFileNamePart(char* path);  // cuts where the file name begins; returns that place
const char* FindExtension(const char* path);  // last "." of the file name, else the end
inline char* FindExtension(char* path) { return const_cast<char*>(FindExtension(static_cast<const char*>(path))); }
bool ReplaceExtension(char* path, int size, const char* extension);
void ReplaceExtension(std::string* path, const char* extension);
void StripTrailingSlash(char* path);
void StripTrailingSlash(std::string* path);
bool AppendPathComponent(char* path, int size, const char* name);
void AppendPathComponent(std::string* path, const char* name);
bool JoinPath(char* output, int size, const char* folder, const char* name);
std::string JoinPath(const char* folder, const char* name);

}  // namespace ql
