// The exported API's own layer: the process-wide API record, the usage report,
// the call log, the working-folder switch, the error and version texts. Used by every QL_ function.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "platform/Platform.h"

namespace ql {

// The API layer's record: one per process, made at load and kept to the end.
struct CAPIGlobals {
  qlp::CHeldFolder SavedWorkingFolder;  // the game's folder while a framed export runs
  qlp::CHeldFolder LibraryFolder;       // the library's, held once for the switches
  uint32_t LibraryFolderHeldAt = 0;     // ModulePathChanges() when it was held
  bool WorkingFolderSwitched = false;   // the outermost framed call left the game's folder
  uint32_t FolderChangesAtStart = 0;    // the folder-change count when that call began
  char* ValueBuffer = nullptr;          // text of the last string value query (std::malloc)
  const char* LastErrorText = nullptr;  // extended text of the last failed start-up (not owned)
  bool WorkingFolderSaved = false;      // between the outermost framed call's start and end
  int32_t FramedCallDepth = 0;          // framed exports running, one inside the other
  int32_t ExportDepth = 0;              // exports running, framed or not, one inside the other
  bool ShutDownPending = false;         // a shut-down asked for inside another export, run when it returns

  void FreeValueBuffer();
};

CAPIGlobals& GetAPIGlobals();

// Error codes of QL_Initialize and QL_EnterMenuSession.
constexpr int16_t kErrorCodeNone = 0;
constexpr int16_t kErrorCodeProblemInitializingDll = 5;
constexpr int16_t kErrorCodeFolderNotWritable = 6;

// ---------------------------------------------------------------- usage report and call log
// Misuse is reported, never stopped: a failed test writes
// "Error In QuillmossLudora API Usage: <text>\n" to the debugger output and, when
// the debug mode is non-zero, shows the text in a box; the caller then goes on.
void AssertAPIUsage(bool ok, const CTextString& text);
// The same for a constant text, which becomes a string only when the test
// fails (the frame's tests pass every frame and must not allocate).
void AssertAPIUsage(bool ok, const char* text);
bool IsAPICallLogEnabled();  // debug mode 4
void LogAPICall(const CTextString& text);  // "DLL call: " + text + "\n"

// The game's working folder is saved and the library's folder made current for
// the duration of the framed exports. The switch nests: a framed export called
// while another runs (the game's window procedure during a box, a shell open or
// a link) is reported and leaves the folder alone, and only the outermost call
// restores the game's folder. A working folder that already is the library's
// is not switched (nor restored).
void DoPreAPICallCode();
void DoPostAPICallCode();
// The library's folder for the scope's work in an export that is not framed
// (the game's close ends the session there); inside a framed one it is the
// library's already and nothing is switched or reported.
class CLibraryFolderScope {
 public:
  CLibraryFolderScope();
  ~CLibraryFolderScope();
  CLibraryFolderScope(const CLibraryFolderScope&) = delete;
  CLibraryFolderScope& operator=(const CLibraryFolderScope&) = delete;

 private:
  bool switched_;
};

// Test hook: called inside every export just before its QL_ function (after
// the folder switch of the framed ones) with the export's name; null: none.
using ExportCallHook = void (*)(const char* exportName);
ExportCallHook SetExportCallHookForTests(ExportCallHook hook);
ExportCallHook GetExportCallHook();

// A text argument from the game: itself when it is null or a readable
// zero-ended text, else null (an unreadable pointer is taken as no text).
const char* CheckedTextArgument(const char* text);

// ---------------------------------------------------------------- state queries
const char* QL_GetLastErrorInformation();
const char* QL_GetDLLVersionAsString();  // valid until the next call
int32_t QL_GetDLLVersionAsInt();
bool QL_IsASystemUpdateRequired();

// "1.0 Build 3" and "Quillmoss Ludora DLL Version 1.0 Build 3" (the words
// "Version" and "Build" are localisable).
CTextString GetDllBuildText();
CTextString GetDllVersionText();

}  // namespace ql
