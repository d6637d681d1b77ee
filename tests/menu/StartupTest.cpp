// Start-up and shut-down: result codes and their texts, the settings read from the
// registry, the archives mounted and their order, and the game's working folder.
#include <filesystem>
#include <functional>
#include <memory>

#include "files/MountList.h"
#include "files/PathQueries.h"
#include "core/PlatformHelpers.h"
#include "gui/JWindow.h"
#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "image/SequenceLibrary.h"
#include "object/ClassRegistry.h"
#include "menu/APIGlobals.h"
#include "menu/Startup.h"
#include "menu/update/UpdatePackage.h"
#include "files/FileNameList.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/skins/AlphaTheme.h"
#include "gui/skins/SkinBorder.h"
#include "image/ProxyFrame.h"
#include "gui/skins/SkinThemeList.h"
#include "object/ClassRegistry.h"
#include "object/ResourceCollection.h"
#include "platform/Platform.h"
#include "tests/menu/MenuTestSupport.h"
#include "text/FontLibrary.h"

namespace qlmenu {
namespace {

constexpr const char kNoError[] = "Extended error information is not available for the last error.";
constexpr const char kBadLibText[] =
    "Your application is using an old version of the QuillmossLudora.lib file. Please contact Quillmoss to obtain "
    "the latest version of the SDK.";
constexpr const char kForcedText[] =
    "This was a forced QL_ERROR_CODE_PROBLEM_INITIALIZING_DLL runtime error for test purposes.";
constexpr const char kModuleText[] = "An internal call to GetModuleFileName failed.";
constexpr const char kNotWritableText[] =
    "A test to see if we could write a file the the 'QuillmossLudora' folder failed. Maybe the application is being "
    "run from a CD or some other read only media.";

bool SameFolder(const std::string& a, const std::string& b) {
  return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b));
}

TEST_F(StartupTest, SucceedsAndRecordsTheGame) {
  Product().AddArchive("Ludora.dat", {{"Resources/Ludora.version.txt", "v"}});
  EXPECT_STREQ(kNoError, qldll_GetLastErrorInformation());
  ASSERT_EQ(0, Initialize("Marble Garden", 0, 6, 5));

  EXPECT_TRUE(State().Initialised);
  EXPECT_FALSE(State().Initialising);
  EXPECT_TRUE(State().ResourcesPending);
  EXPECT_EQ(1001, State().ApplicationID);
  EXPECT_STREQ("Marble Garden", State().ApplicationName.GetText());
  EXPECT_FLOAT_EQ(19.95f, State().ApplicationPrice);
  EXPECT_EQ(5, State().DefaultChannelID);
  EXPECT_EQ(6, State().LibVersionNumber);
  EXPECT_FALSE(State().DebugBuild);
  EXPECT_EQ(16, ql::GetFrameBitDepth());
  EXPECT_STREQ(kNoError, qldll_GetLastErrorInformation());
  ql::CTextString modulePath;
  ASSERT_TRUE(ql::GetModulePath(&modulePath));
  EXPECT_EQ(Product().LibraryPath(), modulePath.GetText());
  EXPECT_FALSE(ql::PathExists((Product().Path() + "/TestDestinationReadibility.txt").c_str()));
  EXPECT_TRUE(qltest::CapturedBoxes().empty());
}

TEST_F(StartupTest, FirstSessionSetsUpTheMenuCollections) {
  Members members = SampleDataMembers("Ludora");
  members.emplace_back("Resources/Fonts/Main.FONT.TXT", "CFont\r\n{\r\n}\r\n");
  Product().AddArchive("Ludora.dat", members);
  Product().AddArchive("Channel.dat", SampleDataMembers("Channel"));  // the root form's portal record
  ASSERT_EQ(0, Initialize());
  EXPECT_EQ(0, ql::GetTrueTypeFileList().GetCount());  // start-up leaves fonts to the first session
  qldll_EnterMenuSession(1, 1024, 768);
  EXPECT_FALSE(State().ResourcesPending);
  ASSERT_EQ(1, ql::GetTrueTypeFileList().GetCount());
  EXPECT_STREQ("Resources/!default.ttf", ql::GetTrueTypeFileList().GetName(0));
  for (ql::CNamedObjectLibraryBase* library :
       {static_cast<ql::CNamedObjectLibraryBase*>(&ql::g_FontLibrary), static_cast<ql::CNamedObjectLibraryBase*>(&ql::g_FrameLibrary),
        static_cast<ql::CNamedObjectLibraryBase*>(&ql::g_SequenceLibrary)})
    EXPECT_STREQ("Resources", library->GetSourceText().GetText());
  const int mainFont = ql::g_FontLibrary.FindNameText("Fonts/Ludora Main 1024", -1);
  const int other = ql::g_FontLibrary.FindNameText("Fonts/Main", -1);
  ASSERT_GE(mainFont, 0);
  ASSERT_GE(other, 0);
  // The menu's own font is the windows' default; the root form has read every
  // font to scale it to the layout.
  EXPECT_EQ(ql::g_FontLibrary.GetFont(mainFont), ql::GetDefaultWindowFont());
  EXPECT_TRUE(ql::g_FontLibrary.IsObjectLoaded(mainFont));
  EXPECT_TRUE(ql::g_FontLibrary.IsObjectLoaded(other));
  qldll_EnterMenuSession(1, 1024, 768);
  EXPECT_EQ(1, ql::GetTrueTypeFileList().GetCount());
}

TEST_F(StartupTest, SkinClassesAndTheThemeList) {
  UseSampleData();  // the session below needs the menu's font, pointer and forms
  ASSERT_EQ(0, Initialize());
  // The five skin classes are created by name, as skin files name them.
  struct Case {
    const char* name;
    ql::CClassInfo* base;
  };
  const Case cases[] = {{"CJWindowAlphaTheme", ql::CSkinTheme::GetStaticClassInfo()},
                        {"CJWindowClassicTheme", ql::CSkinTheme::GetStaticClassInfo()},
                        {"CAlphaSkinData", nullptr},
                        {"CAlphaSkinBorder", ql::CSkinBorder::GetStaticClassInfo()},
                        {"CClassicSkinBorder", ql::CSkinBorder::GetStaticClassInfo()}};
  for (const Case& c : cases) {
    std::unique_ptr<ql::CObject> object(ql::GetClassRegistry().CreateObject(c.name));
    ASSERT_NE(nullptr, object) << c.name;
    EXPECT_STREQ(c.name, object->GetClassInfo()->GetTypeName()) << c.name;
    if (c.base) {
      EXPECT_TRUE(object->IsKindOf(c.base)) << c.name;
    }
  }
  for (const char* abstract : {"CSkinTheme", "CSkinBorder"}) {
    ql::CClassInfo* info = ql::GetClassRegistry().FindClass(abstract);
    ASSERT_NE(nullptr, info) << abstract;
    EXPECT_TRUE(info->IsAbstract()) << abstract;
  }
  // The first session points the theme list at "Resources".
  qldll_EnterMenuSession(1, 1024, 768);
  EXPECT_STREQ("Resources", ql::GetSkinThemeList().GetSourceText().GetText());
  EXPECT_STREQ("Skin Themes", ql::GetSkinThemeList().GetListName().GetText());
}

// Windows built on a loaded alpha theme outlive it: shut-down unloads the themes
// while windows still point at them, and no window touches its theme when it
// is destroyed (the sanitizer build checks the memory).
TEST_F(StartupTest, AlphaThemedWindowsOutliveTheThemesAtShutDown) {
  // The sample packages (the session needs the font, pointers, forms and portal record) and a theme of its own.
  Members members = SampleDataMembers("Ludora");
  members.emplace_back("Resources/Skin Themes/Mini.JWindowSkin", "CJWindowAlphaTheme\r\n{\r\n}\r\n");
  Product().AddArchive("Ludora.dat", members);
  Product().AddArchive("Channel.dat", SampleDataMembers("Channel"));
  ASSERT_EQ(0, Initialize());
  qldll_EnterMenuSession(1, 1024, 768);
  ql::CJThemedWindow source("Mini");
  ASSERT_TRUE(source.GetTheme()->IsKindOf(ql::CJWindowAlphaTheme::GetStaticClassInfo()));
  auto frame = std::make_unique<ql::CJDialog>(&source, "Dialog");
  auto* button = new ql::CJButton(frame.get(), "OK", nullptr);
  frame->AddChild(button, ql::PlaceTopLeft, nullptr, 0, 0, 0);
  auto* box = new ql::CJCheckBox(frame.get(), "Sound", nullptr);
  frame->AddChild(box, ql::PlaceBelowPrevious, nullptr, 0, 0, 0);
  auto* close = new ql::CJButton(frame.get(), "X", nullptr);
  frame->AddChild(close, ql::PlaceNone, nullptr, 0, 0, 0);
  frame->SetCloseButton(close);
  ql::CFrame surface;
  surface.Create(300, 200, 16);
  ql::COffsetClippedProxyFrame proxy(&surface);
  frame->Draw(&proxy);
  EXPECT_TRUE(close->IsTransparent()) << "the caption took the close button's border";
  qldll_ShutDown();
  frame.reset();
}

// Our sample data in the library's archive: the first session points the frame
// and sequence collections at "Resources"; the background and the pointer that
// the session draws load on demand (the frames' caches go to the disk).
TEST_F(StartupTest, FirstSessionSetsUpFramesAndSequencesOfTheResources) {
  UseSampleData();
  ASSERT_EQ(0, Initialize());
  EXPECT_NE(nullptr, ql::GetClassRegistry().FindClass(ql::CTextString("CFontBitmap")));
  qldll_EnterMenuSession(1, 1024, 768);
  // The collections list their items without loading them.
  for (const char* name : {"Frames/Purchase_Background", "Frames/Referral_Background"}) {
    const int index = ql::g_FrameLibrary.FindNameText(name, -1);
    ASSERT_GE(index, 0) << name;
  }
  ASSERT_GE(ql::g_SequenceLibrary.FindNameText("Sequences/MousePointer", -1), 0);
  // Items load inside the exported calls, in the library's folder.
  std::string gameFolder;
  ASSERT_TRUE(qlp::GetCurrentFolder(&gameFolder));
  ASSERT_TRUE(qlp::SetCurrentFolder(Product().Path().c_str()));
  ql::CFrame* background = ql::g_FrameLibrary.FindFrame("Referral_Background");
  ASSERT_NE(nullptr, background);
  EXPECT_EQ(1024, background->Width());
  EXPECT_EQ(16, background->BitsPerPixel());
  EXPECT_TRUE(ql::FileExists("Cache/Resources/Frames/-Referral_Background.frm16", 0));
  ql::CSequence* pointer = ql::g_SequenceLibrary.FindSequence("MousePointer");
  ASSERT_NE(nullptr, pointer);
  EXPECT_EQ(4u, pointer->GetFrameCount());
  EXPECT_NE(nullptr, pointer->GetFrameAtCurrentTime());
  EXPECT_TRUE(qltest::CapturedBoxes().empty());
  qlp::SetCurrentFolder(gameFolder.c_str());
}

// Each row: the archives of the library folder, and which copy of a member
// present in several of them a read finds (the later mount wins).
TEST_F(StartupTest, MountsTheArchivesInOrder) {
  struct Row {
    const char* label;
    std::function<void(const ProductFolder&)> arrange;
    size_t roots;
    const char* winner;
  };
  auto archive = [](const ProductFolder& p, const char* file, const char* tag) {
    p.AddArchive(file, {{"Resources/Which.txt", tag}, {std::string("Resources/") + tag + ".txt", tag}});
  };
  const std::vector<Row> rows = {
      {"all three packages",
       [&](const ProductFolder& p) {
         archive(p, "Ludora.dat", "ludora");
         archive(p, "Application.dat", "application");
         archive(p, "Channel.dat", "channel");
       },
       3, "channel"},
      {"no channel package",
       [&](const ProductFolder& p) {
         archive(p, "Ludora.dat", "ludora");
         archive(p, "Application.dat", "application");
       },
       2, "application"},
      {"packages of the working folder after the product archive, before the two packages",
       [&](const ProductFolder& p) {
         archive(p, "Ludora.dat", "ludora");
         archive(p, "b.qxd", "second");
         archive(p, "A.QXD", "first");
       },
       3, "second"},
      {"the library's own archive replaces Ludora.dat",
       [&](const ProductFolder& p) {
         p.AppendArchiveToLibrary({{"Resources/Which.txt", "library"}, {"Resources/library.txt", "library"}});
         archive(p, "Ludora.dat", "ludora");
         archive(p, "Channel.dat", "channel");
       },
       2, "channel"},
      {"Ludora.zip before Ludora.dat",
       [&](const ProductFolder& p) {
         archive(p, "Ludora.zip", "zip");
         archive(p, "Ludora.dat", "ludora");
       },
       1, "zip"},
      {"nothing but the disk", [&](const ProductFolder& p) { p.AddFile("Ludora/Resources/Which.txt", "disk"); }, 0,
       "disk"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    RestartWithNewProduct();
    row.arrange(Product());
    ASSERT_EQ(0, Initialize());
    EXPECT_EQ(row.roots, ql::GetMountList().GetRootCount());
    EXPECT_EQ(row.winner, ReadThroughFileLayer("Resources/Which.txt"));
  }
  // The last rows' archives: the members of every mounted archive stay visible.
  RestartWithNewProduct();
  Product().AppendArchiveToLibrary({{"Resources/library.txt", "library"}});
  Product().AddArchive("Ludora.dat", {{"Resources/ludora.txt", "ludora"}});
  Product().AddArchive("Application.dat", {{"Resources/application.txt", "application"}});
  ASSERT_EQ(0, Initialize());
  EXPECT_EQ("library", ReadThroughFileLayer("Resources/library.txt"));
  EXPECT_EQ("", ReadThroughFileLayer("Resources/ludora.txt"));
  EXPECT_EQ("application", ReadThroughFileLayer("Resources/application.txt"));
}

TEST_F(StartupTest, OldImportLibraryFailsWithABox) {
  EXPECT_EQ(5, Initialize("Marble Garden", 0, 5));
  ASSERT_EQ(1u, qltest::CapturedBoxes().size());
  EXPECT_EQ("Bad Lib Version", qltest::CapturedBoxes()[0].caption);
  EXPECT_EQ(kBadLibText, qltest::CapturedBoxes()[0].text);
  EXPECT_FALSE(State().Initialised);
  EXPECT_FALSE(State().Initialising);
  EXPECT_EQ(0u, ql::GetMountList().GetRootCount());

  // The text stays until the next start-up (a menu session it refuses keeps
  // it), and is answered after the usage report of a library that is not started.
  qltest::DebugCapture debug;
  EXPECT_STREQ(kBadLibText, qldll_GetLastErrorInformation());
  EXPECT_EQ(std::vector<std::string>{UsageLine(
                "QL_GetLastErrorInformation: Must call QL_Initialize before calling this function.")},
            debug.Lines());
  qldll_GetDLLVersionAsString();
  qldll_GetValueAsInt("Name", 1);
  EXPECT_STREQ(kBadLibText, qldll_GetLastErrorInformation());
  EXPECT_EQ(5, qldll_EnterMenuSession(0, 640, 480));
  EXPECT_STREQ(kBadLibText, qldll_GetLastErrorInformation());
}

TEST_F(StartupTest, ForcedFailureOfDebugModeTwo) {
  SetProductValue("DebugMode", 2);
  EXPECT_EQ(5, Initialize());
  EXPECT_STREQ(kForcedText, qldll_GetLastErrorInformation());
  EXPECT_TRUE(State().Initialised);  // set before the failure
  EXPECT_FALSE(State().Initialising);
  EXPECT_EQ(2, State().DebugMode);
  EXPECT_EQ(0u, ql::GetMountList().GetRootCount());
  // No menu session after a failed start-up; the text stays.
  EXPECT_EQ(5, qldll_EnterMenuSession(0, 640, 480));
  EXPECT_STREQ(kForcedText, qldll_GetLastErrorInformation());
}

TEST_F(StartupTest, LibraryFileNameUnavailable) {
  for (const std::string& name : {std::string(), Product().Path() + "/" + std::string(260, 'x') + ".dll"}) {
    SCOPED_TRACE(name.size());
    Restart();
    ql::SetLibraryFileNameForTests(name.c_str());
    EXPECT_EQ(5, qldll_Initialize(1001, "Sample Game", 1, 1.0f, 0, 6));
    EXPECT_STREQ(kModuleText, qldll_GetLastErrorInformation());
    EXPECT_TRUE(State().Initialised);
    EXPECT_EQ(0u, ql::GetMountList().GetRootCount());
  }
}

// Root ignores permission bits, so the folder is made unwritable for the test
// file by a folder of that name standing in its way.
TEST_F(StartupTest, ReadOnlyLibraryFolderFailsWithSix) {
  Product().AddArchive("Ludora.dat", {{"Resources/Which.txt", "ludora"}});
  std::filesystem::create_directory(Product().Path() + "/TestDestinationReadibility.txt");
  EXPECT_EQ(6, Initialize());
  EXPECT_STREQ(kNotWritableText, qldll_GetLastErrorInformation());
  EXPECT_TRUE(State().Initialised);
  EXPECT_FALSE(State().Initialising);
  EXPECT_EQ(0u, ql::GetMountList().GetRootCount());
  EXPECT_FALSE(ql::GetMountList().IsMounted());
  EXPECT_TRUE(std::filesystem::is_directory(Product().Path() + "/TestDestinationReadibility.txt"));
  // The game's own folder was never the one tested.
  EXPECT_FALSE(ql::PathExists(gameFolder_.Join("TestDestinationReadibility.txt").c_str()));
}

TEST_F(StartupTest, ReadsTheRegistrySettings) {
  struct Row {
    const char* label;
    std::function<void()> arrange;
    int16_t debugBuild;
    int32_t debugMode, channel;
    bool alwaysConnected, firstUpdateDone;
    std::vector<std::string> reports;
  };
  const std::vector<Row> rows = {
      {"nothing in the registry", [] {}, 0, 0, 5, false, false, {}},
      {"values of 1 and a channel",
       [&] {
         SetProductValue("AlwaysConnected", 1);
         SetApplicationValue(1001, "ChannelID", 7);
         SetApplicationValue(1001, "DoneFirstSharedUpdateAttempt", 1);
       },
       0, 0, 7, true, true, {}},
      {"other values count as false",
       [&] {
         SetProductValue("AlwaysConnected", 2);
         SetApplicationValue(1001, "DoneFirstSharedUpdateAttempt", 2);
         SetApplicationValue(1002, "ChannelID", 9);
       },
       0, 0, 5, false, false, {}},
      {"a debug build without a debug mode gets mode 1", [] {}, 1, 1, 5, false, false, {}},
      {"a debug build with a debug mode is reported", [&] { SetProductValue("DebugMode", 1); }, 1, 1, 5, false, false,
       {"Application was built with debug mode ON."}},
      {"a debug mode of a release build", [&] { SetProductValue("DebugMode", 3); }, 0, 3, 5, false, false, {}},
      {"nothing left of the rows before", [] {}, 0, 0, 5, false, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Restart();
    row.arrange();
    qltest::DebugCapture debug;
    ASSERT_EQ(0, Initialize("Sample Game", row.debugBuild, 6, 5));
    EXPECT_EQ(row.debugBuild != 0, State().DebugBuild);
    EXPECT_EQ(row.debugMode, State().DebugMode);
    EXPECT_EQ(row.channel, State().ChannelID);
    EXPECT_EQ(row.alwaysConnected, State().AlwaysConnected);
    EXPECT_EQ(row.firstUpdateDone, State().FirstSharedUpdateDone);
    std::vector<std::string> lines;
    for (const std::string& text : row.reports) lines.push_back(UsageLine(text));
    EXPECT_EQ(lines, debug.Lines());
    EXPECT_EQ(row.reports.size(), qltest::CapturedBoxes().size());
  }
}

TEST_F(StartupTest, MissingApplicationNameIsReportedAndStartUpGoesOn) {
  qltest::DebugCapture debug;
  EXPECT_EQ(0, Initialize(nullptr));
  EXPECT_EQ(std::vector<std::string>{UsageLine(
                "QL_Initialize: 'ApplicationName' parameter must contain the application name.")},
            debug.Lines());
  EXPECT_TRUE(State().ApplicationName.IsEmpty());
  EXPECT_TRUE(State().Initialised);
}

// Whatever a framed export does to the working folder, the game's folder is
// current again when it returns.
TEST_F(StartupTest, FramedExportsRestoreTheGamesFolder) {
  Members members = SampleDataMembers("Ludora");
  members.emplace_back("Resources/Which.txt", "ludora");
  Product().AddArchive("Ludora.dat", members);
  Product().AddArchive("Channel.dat", SampleDataMembers("Channel"));
  const uint8_t palette[768] = {};
  std::vector<uint8_t> buffer(800 * 600 * 4);
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"qldll_Initialize", [&] { ASSERT_EQ(0, Initialize()); }},
      {"qldll_EnterMenuSession", [] { qldll_EnterMenuSession(1, 800, 600); }},
      {"qldll_DrawNextFrameIntoBuffer", [&] { qldll_DrawNextFrameIntoBuffer(buffer.data(), 3200, 4, 1, false, false); }},
      {"qldll_SetPalette", [&] { qldll_SetPalette(palette); }},
      {"qldll_GetValueAsString", [] { qldll_GetValueAsString("Name", "x"); }},
      {"qldll_GetValueAsInt", [] { qldll_GetValueAsInt("Name", 1); }},
      {"qldll_GetValueAsFloat", [] { qldll_GetValueAsFloat("Name", 1.0f); }},
      {"qldll_ShutDown", [] { qldll_ShutDown(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(qlp::SetCurrentFolder(gameFolder_.Path().c_str()));
    call();
    EXPECT_TRUE(SameFolder(gameFolder_.Path(), CurrentFolder())) << CurrentFolder();
    EXPECT_FALSE(ql::GetAPIGlobals().WorkingFolderSaved);
  }
}

TEST_F(StartupTest, FramedCallsRunInTheLibraryFolderAndNest) {
  Product().AddArchive("Ludora.dat", {});
  ASSERT_EQ(0, Initialize());
  ql::DoPreAPICallCode();
  EXPECT_TRUE(SameFolder(Product().Path(), CurrentFolder()));
  // A framed call inside a framed call (the game's window procedure while a
  // box is open) is reported and runs in the library's folder; only the
  // outermost end restores the game's.
  qltest::DebugCapture debug;
  ql::DoPreAPICallCode();
  ql::DoPreAPICallCode();
  EXPECT_EQ(2u, debug.Lines().size());
  EXPECT_EQ(UsageLine("DoPreAPICallCode: Tried to overwrite stored working folder string."), debug.Lines().at(0));
  for (int inner = 0; inner < 2; ++inner) {
    EXPECT_TRUE(SameFolder(Product().Path(), CurrentFolder()));
    ql::DoPostAPICallCode();
    EXPECT_TRUE(SameFolder(Product().Path(), CurrentFolder())) << "inner end " << inner;
    EXPECT_TRUE(ql::GetAPIGlobals().WorkingFolderSaved);
  }
  ql::DoPostAPICallCode();
  EXPECT_TRUE(SameFolder(gameFolder_.Path(), CurrentFolder()));
  EXPECT_FALSE(ql::GetAPIGlobals().WorkingFolderSaved);
  ql::DoPostAPICallCode();
  EXPECT_TRUE(SameFolder(gameFolder_.Path(), CurrentFolder()));
  EXPECT_EQ(2u, debug.Lines().size());
}

std::vector<std::pair<std::string, std::string>>& SeenExports();
void RecordExport(const char* name);

// A game whose working folder already is the library's: the framed exports
// change no folder (neither on the way in nor out); from another folder each
// switches there and back once.
TEST_F(StartupTest, FramedCallsSwitchOnlyWhenTheFolderIsNotTheLibrarys) {
  Product().AddArchive("Ludora.dat", {});
  // The library's path as the system names the folder (under Wine the tests'
  // own paths have no drive letter), as a game's loader gives it.
  ASSERT_TRUE(qlp::SetCurrentFolder(Product().Path().c_str()));
#ifdef _WIN32
  const std::string library = CurrentFolder() + "\\QuillmossLudora.dll";
#else
  const std::string library = CurrentFolder() + "/QuillmossLudora.dll";
#endif
  ASSERT_TRUE(qlp::SetCurrentFolder(gameFolder_.Path().c_str()));
  ql::SetLibraryFileNameForTests(library.c_str());
  ASSERT_EQ(0, qldll_Initialize(1001, "Sample Game", 5, 19.95f, 0, 6));
  struct Case {
    const char* name;
    std::string folder;
    uint32_t changes;  // for three framed calls
  };
  const Case cases[] = {
      {"the library's folder", Product().Path(), 0},
      {"the game's folder", gameFolder_.Path(), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qlp::SetCurrentFolder(c.folder.c_str()));
    const std::string before = CurrentFolder();
    const uint32_t changes = qlp::CurrentFolderChanges();
    qldll_GetValueAsInt("Name", 1);
    qldll_GetValueAsString("Name", "x");
    ql::SetExportCallHookForTests(RecordExport);
    SeenExports().clear();
    qldll_GetValueAsFloat("Name", 1.0f);
    ql::SetExportCallHookForTests(nullptr);
    EXPECT_EQ(c.changes, qlp::CurrentFolderChanges() - changes);
    ASSERT_EQ(1u, SeenExports().size());
    EXPECT_TRUE(SameFolder(Product().Path(), SeenExports()[0].second));
    EXPECT_EQ(before, CurrentFolder());
  }
}

// The update folders are emptied in the library's folder whatever the working
// folder is; the game's folders of the same names keep their files.
TEST_F(StartupTest, UpdateFolderDeletesStayInTheLibrarysFolder) {
  Product().AddArchive("Ludora.dat", {});
  Product().AddFile("Update/Old.txt", "old");
  Product().AddFile("Backup/Old.txt", "old");
  gameFolder_.WriteFile("Update/Keep.txt", "the game's");
  gameFolder_.WriteFile("Backup/Keep.txt", "the game's");
  ASSERT_EQ(0, Initialize());
  ASSERT_TRUE(SameFolder(gameFolder_.Path(), CurrentFolder()));
  ql::DeleteAllFilesInFolder(ql::kUpdateFolder, true);
  ql::DeleteAllFilesInFolder(ql::kBackupFolder);
  EXPECT_EQ("the game's", gameFolder_.ReadFile("Update/Keep.txt"));
  EXPECT_EQ("the game's", gameFolder_.ReadFile("Backup/Keep.txt"));
  EXPECT_FALSE(std::filesystem::exists(Product().Path() + "/Update/Old.txt"));
  EXPECT_FALSE(std::filesystem::exists(Product().Path() + "/Backup/Old.txt"));
}

// Start-up is meant once per process; a second one mounts nothing again.
TEST_F(StartupTest, SecondStartUpMountsNothingTwice) {
  Product().AddArchive("Ludora.dat", {{"Resources/Which.txt", "ludora"}});
  Product().AddArchive("Channel.dat", {{"Resources/Which.txt", "channel"}});
  ASSERT_EQ(0, Initialize());
  qldll_ShutDown();
  ASSERT_EQ(2u, ql::GetMountList().GetRootCount());
  EXPECT_EQ(0, Initialize());
  EXPECT_EQ(2u, ql::GetMountList().GetRootCount());
  EXPECT_TRUE(State().Initialised);
  EXPECT_EQ("channel", ReadThroughFileLayer("Resources/Which.txt"));
}

TEST_F(StartupTest, ShutDownEndsTheStartedState) {
  Product().AddArchive("Ludora.dat", {});
  ASSERT_EQ(0, Initialize());
  qldll_GetValueAsString("Name", "kept until shut-down");
  ASSERT_NE(nullptr, ql::GetAPIGlobals().ValueBuffer);
  State().InSession = State().RectsAskedThisFrame = true;
  qltest::DebugCapture debug;
  qldll_ShutDown();
  EXPECT_TRUE(debug.Lines().empty());  // no session, no rectangle reports
  EXPECT_FALSE(State().Initialised);
  EXPECT_FALSE(State().InSession);
  EXPECT_FALSE(State().RectsAskedThisFrame);
  EXPECT_EQ(nullptr, ql::GetAPIGlobals().ValueBuffer);
}

// ------------------------------------------------------------ the export frame

// Exports seen by the export hook, with the working folder inside the call.
std::vector<std::pair<std::string, std::string>>& SeenExports() {
  static std::vector<std::pair<std::string, std::string>> seen;
  return seen;
}
void RecordExport(const char* name) { SeenExports().emplace_back(name, CurrentFolder()); }

// The export table's frame column: the framed exports run their QL_ function
// in the library's folder, the others in the game's.
TEST_F(StartupTest, EveryExportRunsInTheFolderItsFrameSays) {
  Product().AddArchive("Ludora.dat", SampleDataMembers("Ludora"));
  Product().AddArchive("Channel.dat", SampleDataMembers("Channel"));
  const uint8_t palette[768] = {};
  std::vector<uint8_t> buffer(800 * 600 * 4);
  struct Case {
    const char* name;
    bool framed;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"qldll_Initialize", true, [&] { ASSERT_EQ(0, Initialize()); }},
      {"qldll_IsTheMenuSessionComplete", false, [] { qldll_IsTheMenuSessionComplete(); }},
      {"qldll_EnterMenuSession", true, [] { qldll_EnterMenuSession(1, 800, 600); }},
      {"qldll_DrawNextFrameIntoBuffer", true,
       [&] { qldll_DrawNextFrameIntoBuffer(buffer.data(), 3200, 4, 1, false, false); }},
      {"qldll_GetNumberOfRectsToUpdate", false, [] { qldll_GetNumberOfRectsToUpdate(); }},
      {"qldll_GetUpdateRect", false, [] { qldll_GetUpdateRect(0); }},
      {"qldll_HandleWindowsMessage", false, [] { qldll_HandleWindowsMessage(nullptr, 0, 0, 0); }},
      {"qldll_SetPalette", true, [&] { qldll_SetPalette(palette); }},
      {"qldll_GetValueAsString", true, [] { qldll_GetValueAsString("Name", "x"); }},
      {"qldll_GetValueAsInt", true, [] { qldll_GetValueAsInt("Name", 1); }},
      {"qldll_GetValueAsFloat", true, [] { qldll_GetValueAsFloat("Name", 1.0f); }},
      {"qldll_GetLastErrorInformation", false, [] { qldll_GetLastErrorInformation(); }},
      {"qldll_GetDLLVersionAsString", false, [] { qldll_GetDLLVersionAsString(); }},
      {"qldll_GetDLLVersionAsInt", false, [] { qldll_GetDLLVersionAsInt(); }},
      {"qldll_IsASystemUpdateRequired", false, [] { qldll_IsASystemUpdateRequired(); }},
      {"qldll_ShutDown", true, [] { qldll_ShutDown(); }},
  };
  ASSERT_EQ(16u, cases.size());
  ASSERT_FALSE(SameFolder(gameFolder_.Path(), Product().Path()));
  // Start-up itself runs in the folder of the module path it finds: the library's.
  ql::SetModulePathOverride(Product().LibraryPath().c_str());
  ql::SetExportCallHookForTests(RecordExport);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qlp::SetCurrentFolder(gameFolder_.Path().c_str()));
    SeenExports().clear();
    c.call();
    ASSERT_EQ(1u, SeenExports().size());
    EXPECT_EQ(c.name, SeenExports()[0].first);
    const std::string& inside = SeenExports()[0].second;
    EXPECT_TRUE(SameFolder(c.framed ? Product().Path() : gameFolder_.Path(), inside)) << inside;
    EXPECT_TRUE(SameFolder(gameFolder_.Path(), CurrentFolder())) << CurrentFolder();
  }
  ql::SetExportCallHookForTests(nullptr);
}

// ------------------------------------------------------------ failed start-ups skip the later steps

// A collection that only counts the sources start-up gives it.
class CProbeCollection : public ql::CResourceCollection {
 public:
  int sourcesSet = 0;
  ql::CResourceUsage* GetItemUsage(int) override { return nullptr; }
  ql::CObject* FetchObject(int) override { return nullptr; }
  void UnloadItem(int) override {}
  void SetSource(const char*, const char*, uint32_t) override { ++sourcesSet; }
  const char* GetName(int) override { return nullptr; }
  ql::CTextString GetNameString(int) override { return ql::CTextString(); }
  int FindName(const ql::CTextString&, int) override { return -1; }
  int GetCount() override { return 0; }
};

// Each failure returns before the archives are mounted, the collections are
// given their sources and the frame depth is set; a start-up that succeeds
// does all three.
TEST_F(StartupTest, FailedStartUpsSkipTheLaterSteps) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<int16_t()> start;
    int16_t code;
  };
  auto nothing = [] {};
  auto initialize = [this] { return Initialize(); };
  const std::vector<Case> cases = {
      {"old import library", nothing, [this] { return Initialize("Game", 0, 5); }, 5},
      {"debug mode 2", [this] { SetProductValue("DebugMode", 2); }, initialize, 5},
      {"no library file name", nothing,
       [] {
         ql::SetLibraryFileNameForTests("");
         return qldll_Initialize(1001, "Game", 1, 1.0f, 0, 6);
       },
       5},
      {"library folder not writable",
       [this] { std::filesystem::create_directory(Product().Path() + "/TestDestinationReadibility.txt"); }, initialize,
       6},
      {"success", nothing, initialize, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartWithNewProduct();
    Product().AddArchive("Ludora.dat", {{"Resources/Which.txt", "ludora"}});
    CProbeCollection probe;
    ql::GetResourceCollectionRegistry().Register("StartupProbe", "Probe", &probe, nullptr, 0);
    c.prepare();
    ASSERT_EQ(8, ql::GetFrameBitDepth());
    EXPECT_EQ(c.code, c.start());
    const bool started = c.code == 0;
    EXPECT_EQ(started ? 1 : 0, probe.sourcesSet);
    EXPECT_EQ(started ? 16 : 8, ql::GetFrameBitDepth());
    EXPECT_EQ(started, ql::GetMountList().IsMounted());
  }
}

TEST_F(MenuApiTest, RegistryKeysAndChannel) {
  ql::SetProductRegistryKeyPathForTests(nullptr);
  EXPECT_STREQ("SOFTWARE\\QuillmossLudora\\", ql::GetProductRegistryKeyPath().GetText());
  EXPECT_STREQ("SOFTWARE\\QuillmossLudora\\1234", ql::GetApplicationRegistryKeyPath(1234).GetText());
  Restart();
  SetApplicationValue(55, "ChannelID", 12);
  EXPECT_EQ(12, ql::ReadChannelID(55, 3));
  EXPECT_EQ(3, ql::ReadChannelID(56, 3));
}

TEST_F(MenuApiTest, SharedProductFolders) {
  const std::string programFiles = ql::GetProgramFilesFolder().GetText();
#ifdef _WIN32
  std::string registered;
  ASSERT_TRUE(qlp::RegReadString(qlp::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                 "ProgramFilesDir", &registered));
  EXPECT_EQ(registered, programFiles);
#else
  EXPECT_EQ(programFilesFolder_.Path(), programFiles);
#endif
  EXPECT_EQ(programFiles + "\\QuillmossLudora", ql::GetSharedProductFolder().GetText());
  EXPECT_EQ(programFiles + "\\QuillmossLudora\\Ludora", ql::GetSharedLudoraFolder().GetText());
  EXPECT_EQ(programFiles + "\\QuillmossLudora\\Channels\\12", ql::GetSharedChannelFolder(12).GetText());
  EXPECT_STREQ("C:\\Program Files\\QuillmossLudora", ql::GetSharedProductFolderUnder(ql::CTextString()).GetText());
}

}  // namespace
}  // namespace qlmenu
