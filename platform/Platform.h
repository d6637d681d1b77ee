// The thin platform interface: every operating-system call of the library goes
// through these functions. win32/ holds the real calls, posix/ our own stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qlp {

// ---------------------------------------------------------------- debugger output
// OutputDebugStringA on Windows. On Linux silent unless QL_DEBUG_OUTPUT is
// "stderr" or a file path (appended to). A hook, when set, receives every line
// instead (tests capture the output through it).
using DebugOutputHook = void (*)(const char* text);
void DebugOutput(const char* text);
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);  // returns the previous hook

// ---------------------------------------------------------------- message boxes and cursor
// MessageBoxA (MB_OK, owned by the desktop) on Windows; caption and text to
// standard error on Linux. A hook, when set, is called instead of showing the box.
using MessageBoxHook = void (*)(const char* caption, const char* text);
void MessageBoxOk(const char* caption, const char* text);
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
void SetArrowCursor();
void HideCursor();
void BringDesktopToFront();

// ---------------------------------------------------------------- pointer, windows and keyboard settings
// Windows: SetCursor, LoadCursorA, GetCursorPos, SetCursorPos, ClientToScreen,
// ScreenToClient, GetClientRect, WindowFromPoint and SystemParametersInfoA.
// Linux has no game window or system pointer: the calls answer from a desktop
// of our own (pointer at 0, 0, no windows, delay 1, speed 31). Window and cursor
// handles are opaque; a null or unknown window handle makes the window calls
// answer false and leaves their outputs alone.
void* SetCursorHandle(void* cursor);  // answers the cursor set before; null hides the pointer
void* GetArrowCursorHandle();
bool GetCursorScreenPosition(int32_t* x, int32_t* y);
bool SetCursorScreenPosition(int32_t x, int32_t y);
bool ClientToScreenPoint(void* window, int32_t* x, int32_t* y);
bool ScreenToClientPoint(void* window, int32_t* x, int32_t* y);
bool GetClientSize(void* window, int32_t* width, int32_t* height);
void* GetWindowAtScreenPoint(int32_t x, int32_t y);  // null over no window
int32_t GetKeyboardDelaySetting();  // 0 (shortest) to 3
int32_t GetKeyboardSpeedSetting();  // 0 (slowest) to 31

// A desktop tests can set, on both builds: while set, the calls above answer
// from it and record what they were asked to do.
struct TestDesktop {
  struct Window {
    void* handle = nullptr;
    int32_t left = 0, top = 0, width = 0, height = 0;  // client area on the screen
  };
  static constexpr int kMaxWindows = 4;
  Window windows[kMaxWindows];  // front to back
  int windowCount = 0;
  int32_t cursorX = 0, cursorY = 0;
  void* cursor = nullptr;
  void* arrowCursor = nullptr;
  int32_t keyboardDelay = 1, keyboardSpeed = 31;
  int cursorSets = 0;   // SetCursorHandle calls
  int cursorMoves = 0;  // SetCursorScreenPosition calls
  int desktopRaises = 0;  // BringDesktopToFront calls

  void AddWindow(void* handle, int32_t left, int32_t top, int32_t width, int32_t height);
};
void SetTestDesktop(TestDesktop* desktop);  // null: the system's own again

// ---------------------------------------------------------------- process
[[noreturn]] void ExitProcessWithCode(int code);  // the standard library's exit
// The process environment's value (Windows: the environment itself, values up
// to 255 characters); false when it is not set.
bool GetEnvironmentText(const char* name, std::string* out);

// ---------------------------------------------------------------- module and folders
// The file name the build gives the library itself.
#if defined(_WIN32)
inline constexpr const char kLibraryFileName[] = "QuillmossLudora.dll";
#else
inline constexpr const char kLibraryFileName[] = "libQuillmossLudora.so";
#endif
// Full path of the host program (GetModuleFileNameA(NULL)); of the module holding
// this code (the library itself when built as one).
bool GetHostProgramPath(std::string* out);
bool GetThisModulePath(std::string* out);
bool GetCurrentFolder(std::string* out);
bool SetCurrentFolder(const char* path);
// How many working-folder changes (SetCurrentFolder and
// CHeldFolder::MakeCurrent) have succeeded in this process.
uint32_t CurrentFolderChanges();

// A folder held for quick switches of the working folder. POSIX keeps it open
// with its identity: making it current is one fchdir (no path walk), and
// holding the current folder again when it is still the held one is one status
// call. Win32 keeps its path (reading the current folder makes no system call).
class CHeldFolder {
 public:
  CHeldFolder() = default;
  CHeldFolder(const CHeldFolder&) = delete;
  CHeldFolder& operator=(const CHeldFolder&) = delete;
  ~CHeldFolder() { Release(); }

  bool HoldCurrent();                // false (nothing held) when it cannot be read
  bool HoldPath(const char* path);   // a folder by its path (case resolved on Linux)
  bool IsHeld() const;
  bool IsSameFolder(const CHeldFolder& other) const;  // both held and the same folder
  bool MakeCurrent() const;          // counted as a folder change
  void Release();

 private:
#if defined(_WIN32)
  std::string m_Path;
#else
  int m_Descriptor = -1;
  uint64_t m_Device = 0, m_Inode = 0;
  bool TakeDescriptor(int descriptor);
#endif
};
// The system's temporary folder, ending in a separator (GetTempPathA).
bool GetTempFolder(std::string* out);
// GetTempFileNameA: creates a new empty file "<folder><prefix up to 3 chars><hex>.tmp"
// (the hex number has 1 to 4 digits; a separator is added after the folder when needed).
bool MakeTempFile(const char* folder, const char* prefix, std::string* out);
// The shared "Program Files" folder of the product (Windows: the system's
// Program Files folder; Linux: $QL_PROGRAM_FILES, else ~/.local/share/QuillmossLudora/ProgramFiles).
bool GetProgramFilesFolder(std::string* out);

// ---------------------------------------------------------------- clock
// 32-bit milliseconds that wrap like GetTickCount.
uint32_t TickCount();
// TickCount that the fixed frame clock below never stops: the wall clock, or
// the test clock while one is set (bounds on waits for the outside world).
uint32_t WallTickCount();
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();
// Gives the processor up for about the given milliseconds (the real clock).
void SleepMilliseconds(uint32_t milliseconds);
// A clock tests can set: while set, TickCount answers the given value and the
// performance counter answers ticks * frequency / 1000.
void SetTestClock(uint32_t ticks);
void ClearTestClock();
// The fixed frame clock of reproducible runs: when the environment variable
// QL_FIXED_FRAME_MS holds a whole number of 1 to 60000 (read once), TickCount
// and the performance counter stop following the wall clock and move on by that
// many milliseconds at each AdvanceFrameClock (the menu's frame start). A test
// clock set with SetTestClock still wins.
inline constexpr const char* kFixedFrameClockVariable = "QL_FIXED_FRAME_MS";
void AdvanceFrameClock();
int32_t GetFixedFrameStep();  // 0 when the clocks are real
// Test hook: a step of 0 turns the fixed clock off, -1 makes it read the
// environment again; the clock restarts either way.
void SetFixedFrameStepForTests(int32_t stepMs);
// Win32 MulDiv: 64-bit product, rounded half away from zero, -1 on a zero divisor or overflow.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

// ---------------------------------------------------------------- time conversions
// File times are 100-ns steps since 1601-01-01 UTC.
uint64_t FileTimeNow();
bool FileTimeToLocal(uint64_t utc, uint64_t* local);
bool LocalToFileTime(uint64_t local, uint64_t* utc);
// Calendar form of a file time (no zone conversion).
struct SystemTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
bool FileTimeToSystemTime(uint64_t time, SystemTime* out);
bool SystemTimeToFileTime(const SystemTime& in, uint64_t* out);
// DOS date (bits 9-15 year - 1980, 5-8 month, 0-4 day) and time (11-15 hour,
// 5-10 minute, 0-4 second / 2); no zone conversion.
bool FileTimeToDosDateTime(uint64_t time, uint16_t* dosDate, uint16_t* dosTime);
bool DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, uint64_t* out);

// ---------------------------------------------------------------- registry
enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };
// Linux: one file-backed store per root under $QL_REGISTRY_DIR (default
// ~/.config/QuillmossLudora/registry): "user.reg", "machine.reg", "classes.reg",
// read on every call and rewritten whole (temporary file, then rename). A store
// file without write bits, or a store folder without them, makes the root
// unwritable even for root (tests run as root, where the bits alone don't stop it).
// Key paths use "\" as separator and ignore case; value names ignore case; an
// empty or null value name is the key's default value.
bool RegKeyExists(RegRoot root, const char* key);
bool RegReadDword(RegRoot root, const char* key, const char* name, uint32_t* value);  // DWORD values only
bool RegWriteDword(RegRoot root, const char* key, const char* name, uint32_t value);  // creates the key
bool RegReadString(RegRoot root, const char* key, const char* name, std::string* value);
bool RegWriteString(RegRoot root, const char* key, const char* name, const char* value);
bool RegDeleteValue(RegRoot root, const char* key, const char* name);
// Removes the key with all its values and subkeys; false when it did not exist.
bool RegDeleteKey(RegRoot root, const char* key);
// Test override, both builds: while blocked, every write to the root fails as
// if access were denied (Linux tests can also make the store file read-only).
void SetRegistryWriteBlocked(RegRoot root, bool blocked);

// ---------------------------------------------------------------- shell
// ShellExecuteA "open" with SW_SHOWNORMAL; answers the system's result code
// (above 32 is success). Linux: xdg-open with an argument vector for a document
// or address; a program with arguments is started directly (arguments split on
// blanks, never through a shell). A hook, when set, is called instead and its
// answer returned (tests: nothing is really opened). Without a hook, the
// environment setting QL_LAUNCH_RECORD naming a file makes it append the line
// "open FILE[ PARAMETERS]" to that file instead, and answer success (headless runs).
using ShellOpenHook = int (*)(const char* file, const char* parameters);
int ShellExecuteOpen(const char* file, const char* parameters);
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);
// Opens a web address with the user's default program: the desktop comes to
// the front, then ShellExecuteOpen (url, no parameters); true when launched.
// A launcher hook, when set, receives the address instead (tests). Without
// one, QL_LAUNCH_RECORD naming a file makes it append "open URL" to that file
// as one line instead of opening anything (headless runs).
using OpenUrlHook = bool (*)(const char* url);
bool OpenUrl(const char* url);
OpenUrlHook SetOpenUrlHook(OpenUrlHook hook);

// ---------------------------------------------------------------- recursive mutex
// A Win32 mutex (same thread may lock again) / a recursive pthread mutex.
struct MutexHandle;
MutexHandle* MutexCreate();
void MutexLock(MutexHandle* m);
void MutexUnlock(MutexHandle* m);
void MutexDestroy(MutexHandle* m);

// ---------------------------------------------------------------- files and folders
// Paths accept "/" and "\" as separators. On Linux a name that does not exist
// as written is looked up case-insensitively, component by component.
// ResolvePath answers the name as it exists on disk (for a missing last
// component: the resolved folder plus the name as given).
std::string ResolvePath(const char* path);
// fopen on the resolved path (mode as fopen's, "b" always implied).
FILE* OpenFile(const char* path, const char* mode);

struct FileAttributes {
  bool exists = false;
  bool folder = false;
  bool readOnly = false;
  uint64_t size = 0;
  uint64_t creationTime = 0, accessTime = 0, writeTime = 0;  // file times
};
bool GetFileAttributes(const char* path, FileAttributes* out);
// A cheap look for checks made every frame: exists, size and write time of
// the path, without allocating. On Linux the name is taken as written ("\"
// read as "/"), with no case-insensitive search; false when it is not there.
struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  uint64_t writeTime = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && writeTime == other.writeTime;
  }
};
bool GetFileStamp(const char* path, FileStamp* out);
bool SetReadOnly(const char* path, bool readOnly);  // keeps the other attributes
// Sets the chosen times (null: leave as is) with an exact 100-ns round trip.
// Linux keeps no settable creation time: it reads back as the write time.
bool SetFileTimes(const char* path, const uint64_t* creation, const uint64_t* access, const uint64_t* write);
bool CreateFolder(const char* path);  // one level; false when it exists or fails
bool RemoveFolder(const char* path);
// Both builds follow Win32: a read-only file is not deleted, not replaced by a
// rename and not overwritten by a copy; a copy keeps the read-only attribute and
// the write time of its source; a rename may move a file across volumes.
bool DeleteFile(const char* path);
bool RenameFile(const char* from, const char* to, bool replaceExisting);
bool CopyFileRaw(const char* from, const char* to, bool failIfExists);
// Creates the file only when nothing (file, folder or link) has that name,
// writes the bytes and closes it; a failed write removes it again.
bool WriteNewFile(const char* path, const void* data, size_t size);

// Directory listing: every entry of one folder (not "." or ".."), in the order
// the system gives. Pattern matching is done by WildcardMatch, the same on both builds.
struct FolderEntry {
  std::string name;
  bool folder = false;
  bool readOnly = false;
  uint64_t size = 0;
  uint64_t writeTime = 0;
};
bool ListFolder(const char* folder, std::vector<FolderEntry>* out);
// Find-first/next over a pattern "folder/namepattern": ListFolder plus
// WildcardMatch on the last component, results sorted by name in byte order
// (so both builds list alike). Like FindFirstFileA: false when nothing matched
// (or the folder cannot be listed). ListFolder answers false only when the
// folder cannot be listed.
bool FindEntries(const char* pattern, std::vector<FolderEntry>* out);
// Win32 wildcard rules, ASCII case-insensitive: "*" any run, "?" one character;
// "*.*" matches every name; a pattern ending in "." matches names without a dot
// ("*." lists names that have no extension); a pattern ending in ".*" also
// matches the names without a dot that match what stands before it.
bool WildcardMatch(const char* pattern, const char* name);

// ---------------------------------------------------------------- INI files
// GetPrivateProfileIntA / WritePrivateProfileStringA rules: sections and keys
// ignore case, other lines are kept as they are. A missing file, section or key,
// or an empty value, reads as the default; a value reads as its leading number
// (blanks, optional sign, "0x" hex, "0o" octal, "0b" binary prefixes; no digits
// gives 0; a negative number comes back as its 32-bit two's complement). Writing
// a null value removes the key, a null key the whole section. Pass a path: a bare
// name is the current folder's file on Linux but Windows' own folder's on Windows.
// Linux: a file without write bits is never written, even by root.
uint32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file);
bool IniWriteString(const char* section, const char* key, const char* value, const char* file);

// ---------------------------------------------------------------- clipboard
// Windows: the system clipboard (CF_TEXT and registered formats). Linux: an
// in-process clipboard of the same rules.
// Setting puts the first length bytes (up to a zero byte) with a terminating zero;
// reading answers the text up to its first zero byte, and a block without one
// still ends at its size.
bool ClipboardSetText(const char* text, size_t length);
bool ClipboardGetText(std::string* out);  // false when it holds no text
bool ClipboardClear();                    // EmptyClipboard
// Formats registered by name (RegisterClipboardFormatA): the same number
// (0xC000 and up) for the same name in any letter case; 0 for an empty name.
uint32_t ClipboardRegisterFormat(const char* name);
// Replaces the clipboard with a block of exactly count bytes in the format.
bool ClipboardSetData(uint32_t format, const void* bytes, size_t count);
// The whole block of that format (its size as the system keeps it, which may
// be more than was written); false when there is none.
bool ClipboardGetData(uint32_t format, std::string* out);

// ---------------------------------------------------------------- processor
// CPUID leaf (sub-leaf 0); false when the instruction is missing or the leaf
// is above the highest one of its range.
bool CpuId(uint32_t leaf, uint32_t regs[4]);
// Extended control register (XGETBV; index 0 is XCR0, the register state the
// system saves); false when the system has not enabled XSAVE or on a non-x86 build.
bool ReadExtendedControl(uint32_t index, uint64_t* value);
// Runs PXOR MM0, MM0 (and EMMS) under an exception guard: true when it ran,
// false on an illegal-instruction fault or a non-x86 build.
bool ProbeMmxInstruction();
// Runs PXOR XMM0, XMM0 under the same guard.
bool ProbeSse2Instruction();

// ---------------------------------------------------------------- game buffer checks
// Windows: every page of the range committed, readable (writable), not a guard
// page, from VirtualQuery (nothing is touched). Linux: null is bad; readability is
// probed page by page by a write() of one byte into a pipe (the kernel answers
// EFAULT, nothing faults); writability also needs every page mapped writable in
// /proc/self/maps. Zero bytes are never bad (as on Windows).
bool IsBadReadPointer(const void* p, size_t bytes);
bool IsBadWritePointer(void* p, size_t bytes);

// ---------------------------------------------------------------- dynamic libraries
void* LoadLibraryByName(const char* name);
void* GetLibrarySymbol(void* library, const char* name);
void FreeLibraryHandle(void* library);

}  // namespace qlp
