// The API layer's record, usage report, call log, working-folder switch and the
// error and version texts (see the header); called by the exports and every QL_ function.
#include "menu/APIGlobals.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Localization.h"
#include "core/PlatformHelpers.h"
#include "menu/MenuSessionState.h"
#include "platform/Platform.h"

namespace ql {
namespace {

constexpr const char kUsageCaption[] = "Error In QuillmossLudora API Usage";
constexpr const char kNoErrorInformation[] = "Extended error information is not available for the last error.";
constexpr const char kDllName[] = "Quillmoss Ludora DLL";
constexpr const char kDllVersionNumber[] = "1.0";
constexpr int32_t kDllBuildNumber = 3;

// Built at load, so the record exists before any export runs.
[[maybe_unused]] const bool g_APIGlobalsAtLoad = (GetAPIGlobals(), true);

QL_DEFINE_LOCALIZABLE_STRING(VersionWordText, "Version",
                             "The word VERSION in a version line, as in: Marble Garden VERSION 2.1 Build 14");
QL_DEFINE_LOCALIZABLE_STRING(BuildWordText, "Build",
                             "The word BUILD in a version line, as in: Marble Garden Version 2.1 BUILD 14");

}  // namespace

void CAPIGlobals::FreeValueBuffer() {
  std::free(ValueBuffer);
  ValueBuffer = nullptr;
}

CAPIGlobals& GetAPIGlobals() {
  static CAPIGlobals globals;
  return globals;
}

void AssertAPIUsage(bool ok, const char* text) {
  if (!ok) AssertAPIUsage(false, CTextString(text));
}

void AssertAPIUsage(bool ok, const CTextString& text) {
  if (ok) return;
  CTextString line(kUsageCaption);
  line += ": ";
  line += text;
  line += "\n";
  qlp::DebugOutput(line.GetText());
  if (GetMenuSessionState().DebugMode != 0) ShowMessageBox(kUsageCaption, text.GetText());
}

bool IsAPICallLogEnabled() { return GetMenuSessionState().DebugMode == 4; }

void LogAPICall(const CTextString& text) {
  CTextString line("DLL call: ");
  line += text;
  line += "\n";
  qlp::DebugOutput(line.GetText());
}

namespace {

// The library's folder, held again whenever the module path override is set
// (tests move it); the host program's path does not change.
bool HoldLibraryFolder(CAPIGlobals& api) {
  if (api.LibraryFolder.IsHeld() && api.LibraryFolderHeldAt == ModulePathChanges()) return true;
  api.LibraryFolderHeldAt = ModulePathChanges();
  static std::string folder;  // keeps its storage between calls
  if (!GetProgramFolder(&folder) || folder.empty() || !api.LibraryFolder.HoldPath(folder.c_str()))
    api.LibraryFolder.Release();
  return api.LibraryFolder.IsHeld();
}

}  // namespace

void DoPreAPICallCode() {
  CAPIGlobals& api = GetAPIGlobals();
  if (api.FramedCallDepth > 0) {
    // Counted before the report: its box runs the game's window procedure,
    // which may call in again.
    ++api.FramedCallDepth;
    AssertAPIUsage(false, "DoPreAPICallCode: Tried to overwrite stored working folder string.");
    return;
  }
  api.FramedCallDepth = 1;
  api.WorkingFolderSaved = true;
  api.WorkingFolderSwitched = false;
  // Called around every frame: both folders stay held between calls, so an
  // unchanged game folder costs one status call and each switch one change.
  if (!api.SavedWorkingFolder.HoldCurrent()) {
    SetCurrentFolderToProgramFolder();  // nothing to return to
    api.FolderChangesAtStart = qlp::CurrentFolderChanges();
    return;
  }
  if (HoldLibraryFolder(api)) {
    if (!api.SavedWorkingFolder.IsSameFolder(api.LibraryFolder))
      api.WorkingFolderSwitched = api.LibraryFolder.MakeCurrent() || SetCurrentFolderToProgramFolder();
  } else {
    api.WorkingFolderSwitched = SetCurrentFolderToProgramFolder();
  }
  api.FolderChangesAtStart = qlp::CurrentFolderChanges();
}

void DoPostAPICallCode() {
  CAPIGlobals& api = GetAPIGlobals();
  if (api.FramedCallDepth > 1) {
    --api.FramedCallDepth;
    return;
  }
  api.FramedCallDepth = 0;
  api.WorkingFolderSaved = false;
  if (!api.SavedWorkingFolder.IsHeld()) return;
  // Back to the game's folder only when the call left another one current.
  if (api.WorkingFolderSwitched || qlp::CurrentFolderChanges() != api.FolderChangesAtStart)
    api.SavedWorkingFolder.MakeCurrent();
  api.WorkingFolderSwitched = false;
}

CLibraryFolderScope::CLibraryFolderScope() : switched_(GetAPIGlobals().FramedCallDepth == 0) {
  if (switched_) DoPreAPICallCode();
}

CLibraryFolderScope::~CLibraryFolderScope() {
  if (switched_) DoPostAPICallCode();
}

namespace {
ExportCallHook g_ExportCallHook = nullptr;
}  // namespace

ExportCallHook SetExportCallHookForTests(ExportCallHook hook) {
  ExportCallHook previous = g_ExportCallHook;
  g_ExportCallHook = hook;
  return previous;
}
ExportCallHook GetExportCallHook() { return g_ExportCallHook; }

const char* CheckedTextArgument(const char* text) {
  if (!text) return nullptr;
  // Page by page: a page that reads is searched for the terminator; a text
  // longer than a megabyte is not a text a game passes.
  constexpr uintptr_t kPage = 4096;
  constexpr size_t kLimit = size_t(1) << 20;
  const char* p = text;
  for (size_t seen = 0; seen < kLimit;) {
    const size_t run = static_cast<size_t>(kPage - reinterpret_cast<uintptr_t>(p) % kPage);
    if (qlp::IsBadReadPointer(p, run)) return nullptr;
    if (std::memchr(p, 0, run)) return text;
    p += run;
    seen += run;
  }
  return nullptr;
}

const char* QL_GetLastErrorInformation() {
  AssertAPIUsage(GetMenuSessionState().Initialised,
                 "QL_GetLastErrorInformation: Must call QL_Initialize before calling this function.");
  const char* text = GetAPIGlobals().LastErrorText;
  return text ? text : kNoErrorInformation;
}

const char* QL_GetDLLVersionAsString() {
  static CTextString version;
  version = GetDllVersionText();
  return version.GetText();
}

int32_t QL_GetDLLVersionAsInt() { return kDllBuildNumber; }

bool QL_IsASystemUpdateRequired() { return GetMenuSessionState().UpdateRequired; }

CTextString GetDllBuildText() {
  CTextString text;
  text.Format("%s %s %d", kDllVersionNumber, BuildWordText().GetText(), kDllBuildNumber);
  return text;
}

CTextString GetDllVersionText() {
  CTextString text;
  text.Format("%s %s %s", kDllName, VersionWordText().GetText(), GetDllBuildText().GetText());
  return text;
}

}  // namespace ql
