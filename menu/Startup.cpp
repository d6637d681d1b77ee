// QL_Initialize and QL_ShutDown, the product's registry keys and settings and the
// shared product folders (see the header); called through the exports.
#include "menu/Startup.h"

#include <string>

#include "catalog/AssetVersions.h"
#include "files/FileHandle.h"
#include "forms/GUIFormsManager.h"
#include "core/MathTables.h"
#include "files/MountList.h"
#include "files/PathQueries.h"
#include "core/PlatformHelpers.h"
#include "object/ResourceCollection.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "image/SequenceLibrary.h"
#include "core/ModuleGlobals.h"
#include "gui/JWindow.h"
#include "gui/input/KeyboardState.h"
#include "gui/input/MouseState.h"
#include "menu/APIGlobals.h"
#include "menu/InternetConnection.h"
#include "menu/MenuSessionState.h"
#include "menu/SharedFolderPass.h"
#include "menu/ValueStore.h"
#include "platform/Platform.h"
#include "gui/skins/AlphaTheme.h"
#include "text/FontBitmap.h"
#include "text/FontLibrary.h"

namespace ql {
namespace {

constexpr const char kProductKey[] = "SOFTWARE\\QuillmossLudora\\";
constexpr const char kDataFolderName[] = "Ludora";
constexpr const char* kPackageArchives[] = {"Application.dat", "Channel.dat"};
constexpr const char kWriteTestFile[] = "TestDestinationReadibility.txt";
constexpr const char kDefaultProgramFiles[] = "C:\\Program Files";
constexpr size_t kModuleNameBufferSize = 260;  // the system's path limit, terminator included
constexpr int32_t kLowestLibVersion = 6;

constexpr const char kBadLibVersionCaption[] = "Bad Lib Version";
constexpr const char kBadLibVersionText[] =
    "Your application is using an old version of the QuillmossLudora.lib file. Please contact Quillmoss to obtain "
    "the latest version of the SDK.";
constexpr const char kForcedFailureText[] =
    "This was a forced QL_ERROR_CODE_PROBLEM_INITIALIZING_DLL runtime error for test purposes.";
constexpr const char kModuleNameText[] = "An internal call to GetModuleFileName failed.";
constexpr const char kNotWritableText[] =
    "A test to see if we could write a file the the 'QuillmossLudora' folder failed. Maybe the application is being "
    "run from a CD or some other read only media.";

// The product key text, made at load.
const CTextString& ProductKeyText() {
  static const CTextString text(kProductKey);
  return text;
}
[[maybe_unused]] const bool g_ProductKeyAtLoad = (ProductKeyText(), true);

struct CStartupOverrides {
  bool libraryFileNameSet = false;
  std::string libraryFileName;
  CTextString productKey;  // empty: the real key
};
CStartupOverrides& Overrides() {
  static CStartupOverrides overrides;
  return overrides;
}

// The package archives join the mount list once per process.
bool g_PackagesMounted = false;

// A DWORD setting: its value, or the fallback when absent.
int32_t ReadSetting(const CTextString& key, const char* name, int32_t fallback) {
  bool found = false;
  const uint32_t value = RegReadDword(key.GetText(), name, &found);
  return found ? static_cast<int32_t>(value) : fallback;
}

// The library's own file name; false when the system cannot give it in full.
bool ReadLibraryFileName(std::string* path) {
  const CStartupOverrides& overrides = Overrides();
  if (overrides.libraryFileNameSet)
    *path = overrides.libraryFileName;
  else if (!qlp::GetThisModulePath(path))
    return false;
  return !path->empty() && path->size() < kModuleNameBufferSize;
}

// The write test: a file made and removed in the working folder, outside the archives.
bool CanWriteWorkingFolder() {
  CFileHandle file;
  if (!file.Open(kWriteTestFile, FileOpenCreate | FileOpenWrite | FileOpenAsGiven)) return false;
  file.Close();
  RemoveFile(kWriteTestFile, FileOpenAsGiven);
  return true;
}

void MountPackageArchives() {
  if (g_PackagesMounted) return;
  g_PackagesMounted = true;
  // A missing package is no error.
  for (const char* archive : kPackageArchives) GetMountList().Mount(archive, true, false, "/", false, FileOpenAsGiven);
}

// The bitmap font is registered with the class registry here (its class-info
// getter registers it); the window toolkit's alpha skin theme
// (CJWindowAlphaTheme) joins once that class exists.
void RegisterMenuClasses() {
  CFontBitmap::GetStaticClassInfo();
  CJWindowAlphaTheme::GetStaticClassInfo();
}

int16_t FailStartup(int16_t code, const char* text) {
  GetMenuSessionState().Initialising = false;
  GetAPIGlobals().LastErrorText = text;
  return code;
}

}  // namespace

int16_t QL_Initialize(int32_t applicationID, const char* applicationName, int32_t defaultChannelID,
                      float applicationPrice, int16_t debugBuild, int32_t libVersionNumber) {
  CMenuSessionState& state = GetMenuSessionState();
  GetAPIGlobals().LastErrorText = nullptr;
  state.Initialising = true;
  state.StartupSucceeded = false;

  state.LibVersionNumber = libVersionNumber;
  if (libVersionNumber < kLowestLibVersion) {
    ShowMessageBox(kBadLibVersionCaption, kBadLibVersionText);
    return FailStartup(kErrorCodeProblemInitializingDll, kBadLibVersionText);
  }
  state.DebugBuild = debugBuild != 0;
  const CTextString productKey = GetProductRegistryKeyPath();
  state.DebugMode = ReadSetting(productKey, "DebugMode", 0);
  if (state.DebugMode != 0)
    AssertAPIUsage(!state.DebugBuild, "Application was built with debug mode ON.");
  else if (state.DebugBuild)
    state.DebugMode = 1;
  AssertAPIUsage(applicationName != nullptr,
                 "QL_Initialize: 'ApplicationName' parameter must contain the application name.");
  state.Initialised = true;  // stays set even when a later step fails

  if (state.DebugMode == 2) return FailStartup(kErrorCodeProblemInitializingDll, kForcedFailureText);
  std::string libraryFile;
  if (!ReadLibraryFileName(&libraryFile)) return FailStartup(kErrorCodeProblemInitializingDll, kModuleNameText);
  SetModulePathOverride(libraryFile.c_str());
  SetCurrentFolderToProgramFolder();  // every later framed call returns to it

  state.ResourcesPending = true;
  state.ApplicationID = applicationID;
  state.ApplicationName = applicationName;
  state.ApplicationPrice = applicationPrice;
  state.DefaultChannelID = defaultChannelID;
  state.ChannelID = ReadChannelID(applicationID, defaultChannelID);
  state.AlwaysConnected = ReadSetting(productKey, "AlwaysConnected", 0) == 1;
  state.FirstSharedUpdateDone =
      ReadSetting(GetApplicationRegistryKeyPath(applicationID), "DoneFirstSharedUpdateAttempt", 0) == 1;

  if (!CanWriteWorkingFolder()) return FailStartup(kErrorCodeFolderNotWritable, kNotWritableText);
  MountArchives(kDataFolderName, 0, false);
  GetResourceCollectionRegistry().SetUpAll();
  MountPackageArchives();
  SetFrameBitDepth(16);  // frames load as 5-6-5
  InitMathTables();
  RegisterMenuClasses();

  state.Initialising = false;
  state.StartupSucceeded = true;
  return kErrorCodeNone;
}

void QL_ShutDown() {
  CAPIGlobals& api = GetAPIGlobals();
  if (api.ExportDepth > 1) {
    api.ShutDownPending = true;
    qlp::DebugOutput("QL_ShutDown: called inside another call; the shut-down follows when that call returns.\n");
    return;
  }
  api.ShutDownPending = false;
  CMenuSessionState& state = GetMenuSessionState();
  AssertAPIUsage(state.Initialised, "QL_ShutDown: Must call QL_Initialize before calling this function.");
  if (state.SessionEverEntered) {
    AssertAPIUsage(state.RectsUsed,
                   "QL_ShutDown: We detected that QL_GetNumberOfRectsToUpdate was never called. We recommended that "
                   "the update rect system is used to ensure fast GUI response.");
    if (!state.UpdateRequired)
      AssertAPIUsage(state.MinimalDrawSeen,
                     "QL_ShutDown: We detected that QL_DrawNextFrameIntoBuffer was never called with 'DrawType' set "
                     "to 'QL_DRAW_TYPE_MINIMAL'. We recommended that the update rect system is used to ensure fast "
                     "GUI response.");
  }
  // A session still running ends first, as the game's close would end it:
  // nothing of it may outlive the items unloaded below.
  state.ShutDownSession();
  state.Initialised = false;
  state.StartupSucceeded = false;
  state.InSession = false;
  state.RectsAskedThisFrame = false;
  // The value store and the version view point into items that the unload deletes.
  GetValueStore().Clear();
  ForgetAssetVersions();
  ResetSharedFolderPassForTests();
  ShutDownInternetConnection();
  GetResourceCollectionRegistry().UnloadAll();
  GetAPIGlobals().FreeValueBuffer();
}

// ---------------------------------------------------------------- registry

CTextString GetProductRegistryKeyPath() {
  const CTextString& override = Overrides().productKey;
  return override.IsNotEmpty() ? override : ProductKeyText();
}

CTextString GetApplicationRegistryKeyPath(int32_t application) {
  CTextString key = GetProductRegistryKeyPath();
  key.AppendInt(application);
  return key;
}

int32_t ReadChannelID(int32_t application, int32_t defaultChannel) {
  return ReadSetting(GetApplicationRegistryKeyPath(application), "ChannelID", defaultChannel);
}

// ---------------------------------------------------------------- shared product folders

CTextString GetProgramFilesFolder() {
  std::string folder;
#if defined(_WIN32)
  if (!qlp::RegReadString(qlp::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                          "ProgramFilesDir", &folder) ||
      folder.size() >= kModuleNameBufferSize)
    folder.clear();
#else
  if (!qlp::GetProgramFilesFolder(&folder)) folder.clear();
#endif
  return CTextString(folder.data(), static_cast<int>(folder.size()));
}

CTextString GetSharedProductFolderUnder(const CTextString& programFilesFolder) {
  CTextString folder = programFilesFolder.IsNotEmpty() ? programFilesFolder : CTextString(kDefaultProgramFiles);
  folder += "\\QuillmossLudora";
  return folder;
}

CTextString GetSharedProductFolder() { return GetSharedProductFolderUnder(GetProgramFilesFolder()); }

CTextString GetSharedLudoraFolder() { return GetSharedProductFolder() + "\\Ludora"; }

CTextString GetSharedChannelFolder(int32_t channel) {
  CTextString folder = GetSharedProductFolder() + "\\Channels" + "\\";
  folder.AppendInt(channel);
  return folder;
}

// ---------------------------------------------------------------- test hooks

void SetLibraryFileNameForTests(const char* path) {
  CStartupOverrides& overrides = Overrides();
  overrides.libraryFileNameSet = path != nullptr;
  overrides.libraryFileName = path ? path : "";
}

void SetProductRegistryKeyPathForTests(const char* keyPath) { Overrides().productKey = keyPath; }

void ResetStartupForTests() {
  ResetArchiveMounts();
  g_PackagesMounted = false;
  GetMenuSessionState().ResetForTests();
  GetGUIFormsManager().RemoveAllItems();  // tag substitution changed them
  CAPIGlobals& api = GetAPIGlobals();
  api.FreeValueBuffer();
  api.LastErrorText = nullptr;
  api.WorkingFolderSaved = false;
  api.FramedCallDepth = 0;
  api.ExportDepth = 0;
  api.ShutDownPending = false;
  api.SavedWorkingFolder.Release();
  api.LibraryFolder.Release();
  api.WorkingFolderSwitched = false;
  SetModulePathOverride(nullptr);
  ResetTrueTypeFileListForTests();
  // The session's screen and surface are gone (above); then the items they drew.
  SetDefaultWindowFont(nullptr);
  SetWindowFrameLibraries(nullptr, nullptr);
  g_FontLibrary.RemoveAllItems();
  GetValueStore().Clear();
  ForgetAssetVersions();
  ResetSharedFolderPassForTests();
  g_FrameLibrary.RemoveAllItems();
  g_SequenceLibrary.RemoveAllItems();
  SetLibraryFileNameForTests(nullptr);
  SetProductRegistryKeyPathForTests(nullptr);
  SetExportCallHookForTests(nullptr);
  SetFrameBitDepth(0);
  // The input records and the game window of the last session's messages.
  GetMouseState().Clear();
  ForgetRememberedCursorForTests();
  GetKeyboardStateInstance().ClearAll();
  GetModuleGlobals().m_GameWindow = nullptr;
}

}  // namespace ql
