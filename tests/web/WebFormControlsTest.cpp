// The web download and web post controls on fixture forms, over a scripted
// client: each outcome runs once, progress ticks and the status line, where
// downloads may write, a start refused while another transfer runs, leaving
// the page mid-transfer, the exact post body, every reply variant, and the
// repost on a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "forms/controls/InputControls.h"
#include "gui/controls/EditBox.h"
#include "menu/InternetConnection.h"
#include "menu/update/UpdatePackage.h"
#include "menu/web/WebDownload.h"
#include "menu/web/WebPost.h"
#include "platform/Platform.h"
#include "tests/web/WebFormsSupport.h"

namespace qlweb {
namespace {

using ql::CTextString;
using qlforms::Edit;
using qlforms::FormText;
using qlforms::Page;
using qlforms::PArr;
using qlforms::RecordLog;
using qlforms::Static;

// A client whose transfers the test drives: bytes arrive and transfers end
// when the test says so. Like the real one it owns the web-transfer flag and
// remembers each transfer's outcome by its id.
class ScriptedClient : public ql::CInternetConnection {
 public:
  struct Start {
    std::string kind, url, server, path, form;
    int port = 0;
    bool secure = false;
  };

  bool IsAvailable() override { return true; }
  bool GetConnectedState(bool* connected, CTextString*) override { return *connected = true; }
  bool IsDialUpNeeded() override { return false; }
  bool AutoDial() override { return ++dials, true; }
  bool DownloadURLBlocking(const char*, ql::CFileHandle*, bool, ql::CInternetSecurityInfo*) override { return false; }
  bool PostFormBlocking(const char*, int, bool, const char*, const char*, ql::CFileHandle*,
                        ql::CInternetSecurityInfo*) override {
    return false;
  }
  void BeginDownload(const char* url, ql::CFileHandle* stream, bool, ql::CInternetSecurityInfo*) override {
    TryBeginDownload(url, stream);
  }
  void BeginPost(const char* server, int port, bool secure, const char* path, const char* form, ql::CFileHandle* stream,
                 ql::CInternetSecurityInfo*) override {
    TryBeginPost(server, port, secure, path, form, stream);
  }
  bool IsTransferDone() override { return !active; }
  void GetStatusText(CTextString* out) override { *out = active ? status.c_str() : "Done"; }
  void CancelTransfer() override { End(false); }
  bool DidTransferSucceed() override { return succeeded; }
  bool SupportsReadFileEx() override { return true; }
  int GetContentLength() override { return contentLength; }
  int GetBytesReceived() override { return received; }
  CTextString DecodeURL(const char* text) override { return CTextString(text); }
  uint32_t TryBeginDownload(const char* url, ql::CFileHandle* out) override {
    return Begin(Start{"GET", url, "", "", "", 0, false}, out);
  }
  uint32_t TryBeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                        ql::CFileHandle* out) override {
    return Begin(Start{"POST", "", server, path, form, port, secure}, out);
  }
  ql::CTransferResult GetTransferResult(uint32_t id) override {
    ql::CTransferResult result;
    if (id == 0 || id > outcomes.size()) {
      result.Error = ql::ETransferError::Cancelled;
    } else if (id == outcomes.size() && active) {
      result.Done = false;
    } else {
      result.Succeeded = outcomes[id - 1];
      if (!result.Succeeded) result.Error = ql::ETransferError::Connection;
    }
    return result;
  }
  float GetPercentage() override {
    return contentLength > 0 ? std::clamp(float(received) * 100.0f / float(contentLength), 0.0f, 100.0f) : 0.0f;
  }
  void ForgetStream(ql::CFileHandle* out) override {
    if (!out || out != stream) return;
    if (active) ++cancels;
    End(false);
    stream = nullptr;
  }
  void ShutDown() override { End(false); }

  // The test's side.
  void Deliver(const std::string& bytes) {
    ASSERT_TRUE(active && stream) << "nothing writes after the transfer ended or its stream was forgotten";
    stream->Write(bytes.data(), uint32_t(bytes.size()));
    received += int(bytes.size());
  }
  void End(bool ok) {
    if (active) {
      succeeded = ok;
      outcomes.back() = ok;
      ql::SetWebTransferActive(false);
    }
    active = false;
  }

  std::vector<Start> starts;
  std::vector<bool> outcomes;  // by id - 1
  int refused = 0, cancels = 0, dials = 0;
  bool active = false, succeeded = false;
  ql::CFileHandle* stream = nullptr;
  int contentLength = -1, received = 0;
  std::string status = "Receiving Response";

 private:
  uint32_t Begin(const Start& start, ql::CFileHandle* out) {
    if (active) return ++refused, 0;
    starts.push_back(start);
    outcomes.push_back(false);
    active = true;
    ql::SetWebTransferActive(true);
    succeeded = false;
    stream = out;
    received = 0;
    contentLength = -1;
    return uint32_t(outcomes.size());
  }
};

class WebFormControlsTest : public qlforms::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    previous_ = ql::SetInternetConnectionOverride(&client_);
    ql::SetWebTransferActive(false);
  }
  void TearDown() override {
    window_.reset();
    ql::SetInternetConnectionOverride(previous_);
    ql::SetWebTransferActive(false);
    FormsTest::TearDown();
  }
  // Loads a form of one page "Main" holding these controls (and the statics
  // "Status", "Repost" and "Reject"), with a second page "Away".
  void LoadPage(const Lines& controls) {
    Lines children = {Static("Status", "idle"), Static("Repost", "none"), Static("Reject", "Default")};
    children.insert(children.end(), controls.begin(), controls.end());
    WriteDiskForm("Web", FormText({Page("Main", {}, children), Page("Away")}));
    MakeWindow();
    ASSERT_TRUE(window_->LoadForm("Web", ""));
  }
  bool Run(const std::string& actionText) {
    ql::CReadLimits limits;
    limits.allowDerivedClasses = true;
    ql::EReadResult result;
    std::unique_ptr<ql::CObject> object(ql::ReadUntrustedObjectFromMemory(
        actionText.data(), uint32_t(actionText.size()), ql::CFormAction::GetStaticClassInfo(), limits, &result));
    EXPECT_NE(nullptr, object) << actionText;
    return object && static_cast<ql::CFormAction*>(object.get())->Execute();
  }
  void Frames(int n, float seconds = 1.0f / 60) {
    for (int i = 0; i < n; ++i) window_->Update(seconds);
  }
  std::string Text(const char* name) const {
    auto* control = window_->FindControlOf<ql::CFormStaticControl>(CTextString(name));
    return control ? control->GetCurrentText().GetText() : "<missing>";
  }
  std::string Log() const {
    std::string out;
    for (const std::string& s : RecordLog()) out += (out.empty() ? "" : ",") + s;
    return out;
  }
  std::string ReadDisk(const std::string& path) const {
    std::ifstream in(folder_.Path() + "/" + path, std::ios::binary);
    if (!in) return "<absent>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ScriptedClient client_;
  ql::CInternetConnection* previous_ = nullptr;
};

// ------------------------------------------------------------ downloads

TEST_F(WebFormControlsTest, EachDownloadRunsOneOutcomeOnceAndAPageNeverStartedRunsNothing) {
  struct Case {
    const char* name;
    bool start;
    bool otherTransferRuns;  // another window's transfer holds the client
    bool ends;
    bool succeeds;
    const char* log;
  };
  const Case cases[] = {
      {"never started", false, false, false, false, ""},
      {"succeeds", true, false, true, true, "ok"},
      {"fails", true, false, true, false, "failed"},
      {"refused while another runs", true, true, false, false, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordLog().clear();
    client_ = ScriptedClient();
    LoadPage({Download("Get", "http://files.invalid/a.bin", "Files/a.bin", {RecordingOutcomes()})});
    ql::CFileHandle other;
    if (c.otherTransferRuns) {
      ASSERT_TRUE(client_.TryBeginDownload("http://other.invalid/", &other));
    }
    if (c.start) {
      EXPECT_TRUE(Run(StartDownloadAction("Get")));
    }
    Frames(3);
    if (c.ends) {
      client_.Deliver("abc");
      client_.End(c.succeeds);
    }
    Frames(20);
    EXPECT_EQ(c.log, Log());
    if (c.otherTransferRuns) {
      EXPECT_TRUE(client_.active) << "the other transfer goes on";
      EXPECT_EQ(&other, client_.stream);
      client_.ForgetStream(&other);
    }
    if (c.ends && c.succeeds) {
      EXPECT_EQ("abc", ReadDisk("Files/a.bin"));
    }
    EXPECT_FALSE(ql::IsWebTransferActive());
    window_.reset();
  }
}

TEST_F(WebFormControlsTest, ProgressTicksFollowWholePercentsAndTheStatusLineShowsThePercentage) {
  const std::string bar = Obj("CFormProgressBarControl", {P("Control Name", "Bar"), P("Width", "100"), P("Height", "8")});
  LoadPage({bar, Download("Get", "http://files.invalid/a.bin", "a.bin",
                          {PObj("Progress Tick Action", Obj("CFormActionTickProgressBarForm",
                                                            {P("Name Of Progress Bar Form Control", "Bar")}))})});
  auto* progress = window_->FindControlOf<ql::CFormProgressBarControl>(CTextString("Bar"));
  ASSERT_NE(nullptr, progress);
  ASSERT_TRUE(Run(StartDownloadAction("Get")));
  EXPECT_TRUE(ql::IsWebTransferActive());
  client_.contentLength = 1000;
  struct Step {
    int bytes;  // received so far
    int count;  // the bar's count after the frame
    const char* status;
  };
  const Step steps[] = {{0, 0, "Receiving Response 0.000000"},    {109, 10, "Receiving Response 10.900000"},
                        {121, 12, "Receiving Response 12.100000"}, {125, 12, "Receiving Response 12.500000"},
                        {999, 99, "Receiving Response 99.900002"}, {1000, 100, "Receiving Response 100.000000"}};
  for (const Step& s : steps) {
    client_.Deliver(std::string(size_t(s.bytes - client_.received), 'x'));
    Frames(1);
    EXPECT_EQ(s.count, progress->GetProgressCount()) << s.bytes;
    EXPECT_EQ(s.status, Text("Status")) << s.bytes;
  }
  // A length the server over-reports stays within 100 percent.
  client_.Deliver(std::string(500, 'y'));
  Frames(1);
  EXPECT_EQ(100, progress->GetProgressCount());
  EXPECT_EQ("Receiving Response 100.000000", Text("Status"));
  // The reset action sets the bar back; nothing else does.
  EXPECT_TRUE(Run(Obj("CFormActionResetProgressBarForm", {P("Name Of Progress Bar Form Control", "Bar")})));
  EXPECT_EQ(0, progress->GetProgressCount());
  EXPECT_FALSE(Run(Obj("CFormActionTickProgressBarForm", {P("Name Of Progress Bar Form Control", "Status")})))
      << "a control of another class counts as missing";
  client_.End(true);
  Frames(1);
  EXPECT_FALSE(ql::IsWebTransferActive());
}

TEST_F(WebFormControlsTest, WithoutALengthNoTicksAndAMissingStatusControlIsIgnored) {
  LoadPage({Download("Get", "http://files.invalid/a.bin", "a.bin",
                     {P("Name Of Status Form Static Control", "Nowhere"), PObj("Progress Tick Action", Record("tick")),
                      RecordingOutcomes()})});
  ASSERT_TRUE(Run(StartDownloadAction("Get")));
  for (int i = 0; i < 5; ++i) {
    client_.Deliver(std::string(300, 'n'));
    Frames(1);
  }
  EXPECT_EQ("idle", Text("Status"));
  auto* control = window_->FindControlOf<ql::CFormWebDownloadURLControl>(CTextString("Get"));
  EXPECT_STREQ("Receiving Response 0.000000", control->GetDownloadWindow()->GetStatusLine().GetText());
  client_.End(true);
  Frames(2);
  EXPECT_EQ("ok", Log());
}

TEST_F(WebFormControlsTest, NamesResolveAsTheWindowsFileSystemResolvesThem) {
  struct Case {
    const char* name;
    const char* resolved;  // null: refused
  };
  const Case cases[] = {
      {"Files/a.bin", "Files/a.bin"},     {"Files\\Sub\\a.bin", "Files/Sub/a.bin"},
      {"Data/evil.zip.", "Data/evil.zip"}, {"run.exe ", "run.exe"},
      {"x.dll...", "x.dll"},              {"Sub. ./pack.dat. . ", "Sub/pack.dat"},
      {" lead.bin", " lead.bin"},         {"NUL", nullptr},
      {"nul.bin", nullptr},               {"Files/Con .txt.x", nullptr},
      {"COM1.tmp", nullptr},              {"lpt9", nullptr},
      {"COM\xB9.bin", nullptr},           {"conout$.log", nullptr},
      {"COM10.bin", "COM10.bin"},         {"CONSOLE.bin", "CONSOLE.bin"},
      {"a.bin:stream", nullptr},          {"a.bin::$DATA", nullptr},
      {"C:a.bin", nullptr},               {"LUDORA~1.BIN", nullptr},
      {"PROGRA~12/x.bin", nullptr},       {"tilde~x.bin", "tilde~x.bin"},
      {"Files/x<y.bin", nullptr},         {"a|b", nullptr},
      {"a?.bin", nullptr},                {"a*.bin", nullptr},
      {"q\"uote", nullptr},               {"tab\t.bin", nullptr},
      {"a;b.bin", nullptr},               {"Files/ ./x.bin", nullptr},
      {"Files/../x.bin", nullptr},        {"...", nullptr},
      {"Files//x.bin", nullptr},          {"Files/", nullptr},
      {"/abs.bin", nullptr},              {"\\\\server\\share\\x", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextString resolved("untouched");
    EXPECT_EQ(c.resolved != nullptr, ql::ResolveWindowsName(c.name, &resolved));
    EXPECT_STREQ(c.resolved ? c.resolved : "untouched", resolved.GetText());
  }
}

TEST_F(WebFormControlsTest, DestinationsMayNotBeTheLibrarysOwnDataInAnySpelling) {
  folder_.WriteFile("locked.bin", "kept");
  folder_.WriteFile("Files/.keep", "");
  ASSERT_TRUE(qlp::SetReadOnly(folder_.Join("locked.bin").c_str(), true));
  struct Case {
    const char* destination;
    bool allowed;
  };
  const Case cases[] = {
      // Plain files below the data folder, and the package with its signature.
      {"Files/a.bin", true},
      {"Downloads/demo.pdf", true},
      {"notes.bin. ", true},
      {"Update/Update.qxd", true},
      {"update\\UPDATE.QXD. ", true},
      {"Update/Update.qxd.sig", true},
      // Spellings Windows resolves to a refused kind.
      {"Data/evil.zip.", false},
      {"run.exe ", false},
      {"x.dll...", false},
      {"pack.dat.", false},
      {"Sub/Mods.ZIP . .", false},
      {"nul.bin", false},
      {"a.bin:stream", false},
      {"QLPURC~1.BIN", false},
      // The library's own data: forms (also at the data folder's root), skins,
      // pictures, fonts, catalogue records, lists, archives, settings, programs.
      {"QLPurchasingLayout.guiform.txt", false},
      {"Forms/My.GUIFORM.TXT", false},
      {"Resources/Forms/x.bin", false},
      {"resources\\readme.pdf", false},
      {"Cache/x.bin", false},
      {"CACHE./Resources/y.bin", false},
      {"Blue.JWindowSkin", false},
      {"Pic.tga", false},
      {"Pic.Frame", false},
      {"-pic.frm16", false},
      {"Anim.Sequence", false},
      {"Font.ttf", false},
      {"Default.FONT.TXT", false},
      {"Game.gameinfo.txt", false},
      {"Main.applicationlist.txt", false},
      {"QLManagerData.managerinfo.txt", false},
      {"Ludora.version.txt", false},
      {"Channel.nameval.txt", false},
      {"Overlay.FOO", false},
      {"Cached.property", false},
      {"settings.ini", false},
      {"Ludora.dat", false},
      {"QuillmossLudora.DLL", false},
      {"libQuillmossLudora.so", false},
      {"Game.exe", false},
      {"pack.qxd", false},
      {"part.upd", false},
      {"x.sig", false},
      // The staging folder holds nothing but the package and its signature.
      {"Update/Ludora.dat", false},
      {"Update/QuillmossLudora.dll", false},
      {"Update/Channel.qxd", false},
      {"Update/x.bin", false},
      {"Update/Sub/Update.qxd", false},
      // Outside the folders, and files that cannot be replaced.
      {"../outside.bin", false},
      {"/abs.bin", false},
      {"C:evil.bin", false},
      {"a;b.bin", false},
      {"Files/../../x.bin", false},
      {"locked.bin", false},
      {"Files", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    EXPECT_EQ(c.allowed, ql::IsAllowedDownloadDestination(c.destination));
    client_ = ScriptedClient();
    RecordLog().clear();
    LoadPage({Download("Get", "http://files.invalid/f", c.destination, {RecordingOutcomes()})});
    EXPECT_EQ(c.allowed, Run(StartDownloadAction("Get")));
    EXPECT_EQ(c.allowed ? 1u : 0u, client_.starts.size());
    if (c.allowed) client_.End(true);
    Frames(2);
    EXPECT_EQ(c.allowed ? "ok" : "", Log()) << "a refused destination runs no outcome";
    window_.reset();
  }
  EXPECT_EQ("kept", ReadDisk("locked.bin"));
  qlp::SetReadOnly(folder_.Join("locked.bin").c_str(), false);
  // The update processing reads these two names.
  EXPECT_TRUE(ql::IsAllowedDownloadDestination(ql::kUpdatePackagePath));
  EXPECT_TRUE(ql::IsAllowedDownloadDestination(ql::kUpdateSignaturePath));
}

// The update package lands beside the library, under its exact name, where the
// update processing reads it, while other files go below the data folder.
TEST_F(WebFormControlsTest, ThePackageLandsWhereTheUpdateProcessingReadsIt) {
  ql::SetBaseFolder("Ludora");
  LoadPage({Download("Pkg", "http://files.invalid/p", "update\\UPDATE.QXD. "),
            Download("Doc", "http://files.invalid/d", "Files/readme.bin.")});
  for (const char* name : {"Pkg", "Doc"}) {
    ASSERT_TRUE(Run(StartDownloadAction(name)));
    client_.Deliver(std::string("data of ") + name);
    client_.End(true);
    Frames(1);
  }
  ql::CFileHandle package;
  ASSERT_TRUE(package.Open(ql::kUpdatePackagePath, ql::FileOpenRead | ql::FileOpenAsGiven));
  EXPECT_EQ(uint32_t(strlen("data of Pkg")), package.GetLength());
  std::vector<qlp::FolderEntry> staged;
  ASSERT_TRUE(qlp::ListFolder(folder_.Join("Update").c_str(), &staged));
  ASSERT_EQ(1u, staged.size());
  EXPECT_EQ("Update.qxd", staged[0].name) << "the name the processing opens, in both builds";
  EXPECT_EQ("data of Doc", ReadDisk("Ludora/Files/readme.bin"));
}

// The previous file stays whole until a download has succeeded, and no
// temporary file stays behind.
TEST_F(WebFormControlsTest, OnlyASucceededDownloadReplacesItsDestination) {
  struct Case {
    const char* name;
    const char* end;  // "ok", "fail", "busy" (another transfer runs), "leave" (the page), "again" (restarted, then fails)
    const char* log;
    bool replaced;
  };
  const Case cases[] = {{"succeeds", "ok", "ok", true},
                        {"fails after bytes came", "fail", "failed", false},
                        {"refused while another runs", "busy", "failed", false},
                        {"page left mid-transfer", "leave", "", false},
                        {"started again, then fails", "again", "failed", false}};
  const std::string previous(5000, 'p');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedClient();
    RecordLog().clear();
    folder_.WriteFile("Files/keep.bin", previous);
    LoadPage({Download("Get", "http://files.invalid/f", "Files/keep.bin", {RecordingOutcomes()})});
    ql::CFileHandle other;
    const std::string end = c.end;
    if (end == "busy") {
      ASSERT_TRUE(client_.TryBeginDownload("http://other.invalid/", &other));
    }
    ASSERT_TRUE(Run(StartDownloadAction("Get")));
    if (end != "busy") {
      client_.Deliver("new bytes");
      Frames(1);
      EXPECT_EQ(previous, ReadDisk("Files/keep.bin")) << "untouched while the transfer runs";
    }
    if (end == "again") {
      ASSERT_TRUE(Run(StartDownloadAction("Get")));
      client_.Deliver("more");
    }
    if (end == "leave") window_->SwitchPage("Away");
    else if (end != "busy") client_.End(end == "ok");
    Frames(3);
    EXPECT_EQ(c.log, Log());
    EXPECT_EQ(c.replaced ? "new bytes" : previous, ReadDisk("Files/keep.bin"));
    std::vector<qlp::FolderEntry> files;
    ASSERT_TRUE(qlp::ListFolder(folder_.Join("Files").c_str(), &files));
    ASSERT_EQ(1u, files.size()) << "no temporary file stays";
    client_.ForgetStream(&other);
    window_.reset();
  }
}

// A window whose transfer ended before it polled reports that transfer's
// outcome, not the next one's; closing it leaves the other's transfer and the
// web-transfer flag alone.
TEST_F(WebFormControlsTest, TwoDownloadWindowsEachOwnOnlyTheirTransfer) {
  const auto outcomes = [](const std::string& who) {
    return PObj("Transfer Succeeded Action", Record(who + " ok")) +
           PObj("Transfer Failed Action", Record(who + " failed"));
  };
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst ? "the first window closes" : "both windows stay");
    client_ = ScriptedClient();
    RecordLog().clear();
    LoadPage({Download("A", "http://files.invalid/missing", "Files/a.bin", {outcomes("A")}),
              Download("B", "http://files.invalid/b", "Files/b.bin", {outcomes("B")})});
    ASSERT_TRUE(Run(StartDownloadAction("A")));
    client_.Deliver("404 page");
    client_.End(false);  // before A's window polled
    ASSERT_TRUE(Run(StartDownloadAction("B")));
    ASSERT_EQ(2u, client_.starts.size());
    if (closeFirst) window_->FindControlOf<ql::CFormWebDownloadURLControl>(CTextString("A"))->DestroyWindow();
    Frames(2);
    EXPECT_EQ(closeFirst ? "" : "A failed", Log());
    EXPECT_TRUE(client_.active) << "B's transfer goes on";
    EXPECT_TRUE(ql::IsWebTransferActive());
    client_.Deliver("B's file");
    client_.End(true);
    Frames(2);
    EXPECT_EQ(closeFirst ? "B ok" : "A failed,B ok", Log());
    EXPECT_EQ("B's file", ReadDisk("Files/b.bin"));
    EXPECT_EQ("<absent>", ReadDisk("Files/a.bin"));
    EXPECT_FALSE(ql::IsWebTransferActive());
    window_.reset();
  }
}

TEST_F(WebFormControlsTest, AStartRefusedWhileAnotherTransferRunsLeavesTheFileAlone) {
  folder_.WriteFile("keep.bin", "earlier download");
  LoadPage({Download("Get", "http://files.invalid/f", "keep.bin", {RecordingOutcomes()})});
  ql::CFileHandle other;
  ASSERT_TRUE(client_.TryBeginDownload("http://other.invalid/", &other));
  EXPECT_TRUE(Run(StartDownloadAction("Get")));
  EXPECT_EQ("earlier download", ReadDisk("keep.bin"));
  EXPECT_EQ("", Log());
  Frames(1);
  EXPECT_EQ("failed", Log()) << "the failure outcome runs on the next frame";
  EXPECT_EQ("earlier download", ReadDisk("keep.bin"));
  client_.ForgetStream(&other);
}

TEST_F(WebFormControlsTest, StartingAgainCancelsTheRunningTransferAndStartsOver) {
  LoadPage({Download("Get", "http://files.invalid/f", "again.bin", {RecordingOutcomes()})});
  ASSERT_TRUE(Run(StartDownloadAction("Get")));
  client_.Deliver("first transfer's bytes");
  Frames(1);
  ASSERT_TRUE(Run(StartDownloadAction("Get")));
  EXPECT_EQ(1, client_.cancels);
  EXPECT_EQ(2u, client_.starts.size());
  client_.Deliver("second");
  client_.End(true);
  Frames(3);
  EXPECT_EQ("ok", Log());
  EXPECT_EQ("second", ReadDisk("again.bin"));
}

// Leaving the page closes the window: its transfer is cancelled and the client
// forgets the file (the sanitizer build checks that nothing writes it later).
TEST_F(WebFormControlsTest, LeavingThePageMidTransferCancelsItAndRunsNoOutcome) {
  struct Case {
    const char* name;
    std::string control;
    std::string start;
    bool endsAsThePageCloses;  // the transfer ends on the frame the closed window is deleted
  };
  const std::string download = Download("Web", "http://files.invalid/f", "left.bin", {RecordingOutcomes()});
  const std::string post = Post("Web", "orders.invalid", "/order");
  const Case cases[] = {{"download", download, StartDownloadAction("Web"), false},
                        {"post", post, StartPostAction("Web"), false},
                        {"download ending then", download, StartDownloadAction("Web"), true},
                        {"post ending then", post, StartPostAction("Web"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedClient();
    RecordLog().clear();
    LoadPage({c.control});
    ASSERT_TRUE(Run(c.start));
    client_.Deliver("CPurchaseRequestResponse\r\n{\r\n}\r\n");
    Frames(1);
    ASSERT_TRUE(ql::IsWebTransferActive());
    window_->SwitchPage("Away");
    if (c.endsAsThePageCloses) client_.End(true);
    Frames(2);  // the closed window is deleted
    EXPECT_EQ(nullptr, client_.stream);
    EXPECT_FALSE(client_.active);
    EXPECT_EQ(c.endsAsThePageCloses ? 0 : 1, client_.cancels);
    EXPECT_FALSE(ql::IsWebTransferActive());
    Frames(5);
    EXPECT_EQ("", Log());
    window_.reset();
  }
}

TEST_F(WebFormControlsTest, ActionsNeedANamedControlOfTheirClass) {
  LoadPage({Download("Get", "http://files.invalid/f", "a.bin"), Post("Send", "orders.invalid", "/o")});
  const std::string cases[] = {StartDownloadAction(""), StartDownloadAction("Nobody"), StartDownloadAction("Send"),
                               StartDownloadAction("Status"), StartPostAction(""), StartPostAction("Get")};
  for (const std::string& action : cases) EXPECT_FALSE(Run(action)) << action;
  EXPECT_TRUE(client_.starts.empty());
  EXPECT_TRUE(Run(Obj("CFormActionAutoDialWeb", {})));
  EXPECT_EQ(1, client_.dials);
}

// ------------------------------------------------------------ posts

TEST_F(WebFormControlsTest, ThePostSendsTheFormStringAsBuiltWithTheControlsSettings) {
  const std::string build = Obj(
      "CMultipleActionsFormAction",
      {PArr("Action", "Action",
            {Obj("CFormActionClearFormString", {}),
             Obj("CFormActionAppendFormStringFromEditControlAsWebForm",
                 {P("Field Name", "name"), P("Name Of Form Edit Control", "Name")}),
             Obj("CFormActionAppendFormStringNameValuePairAsWebForm", {P("Field Name", "qty"), P("Field Value", "2")}),
             StartPostAction("Send")})});
  struct Case {
    const char* name;
    Lines settings;
    int port;
    bool secure;
  };
  const Case cases[] = {{"defaults", {}, -1, true},
                        {"in clear on purpose", {P("Send Securely", "0")}, -1, false},
                        {"named port", {P("Port Number", "8443")}, 8443, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedClient();
    LoadPage({Edit("Name", ""), Post("Send", "orders.invalid", "/cgi/order", c.settings)});
    auto* edit = window_->FindControlOf<ql::CFormEditControl>(CTextString("Name"));
    ASSERT_NE(nullptr, edit->GetEditBox());
    edit->GetEditBox()->SetText("A&B=C+D%E \xE9");
    EXPECT_TRUE(Run(build));
    ASSERT_EQ(1u, client_.starts.size());
    const ScriptedClient::Start& s = client_.starts[0];
    EXPECT_EQ("POST", s.kind);
    EXPECT_EQ("orders.invalid", s.server);
    EXPECT_EQ("/cgi/order", s.path);
    EXPECT_EQ(c.port, s.port);
    EXPECT_EQ(c.secure, s.secure);
    EXPECT_EQ("name=A%26B%3DC%2BD%25E+%E9&qty=2", s.form);
    client_.End(false);
    window_.reset();
  }
}

// "Send Securely" is on unless a form turns it off; a form that turns it off
// but names the secure port is a mistake that would send the order in clear
// text where the server expects TLS: it fails with a debugger line, nothing sent.
TEST_F(WebFormControlsTest, APlainPostToTheSecurePortFailsClearly) {
  struct Case {
    const char* name;
    Lines settings;
    bool sent;
  };
  const Case cases[] = {
      {"in clear to port 443", {P("Send Securely", "0"), P("Port Number", "443")}, false},
      {"secure to port 443", {P("Port Number", "443")}, true},
      {"in clear to the default port", {P("Send Securely", "0")}, true},
      {"in clear to port 8080", {P("Send Securely", "0"), P("Port Number", "8080")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedClient();
    RecordLog().clear();
    LoadPage({Post("Send", "orders.invalid", "/order", c.settings)});
    qltest::DebugCapture debug;
    EXPECT_TRUE(Run(StartPostAction("Send")));
    Frames(2);
    EXPECT_EQ(c.sent ? 1u : 0u, client_.starts.size());
    EXPECT_EQ(c.sent ? "" : "post failed", Log());
    const std::string refusal = "Web post refused: the form sends to port 443 without \"Send Securely\".\n";
    EXPECT_EQ(c.sent ? std::string::npos : size_t(0), debug.All().find(refusal)) << debug.All();
    EXPECT_FALSE(!c.sent && ql::IsWebTransferActive());
    client_.End(false);
    window_.reset();
  }
}

TEST_F(WebFormControlsTest, EveryReplyVariantRunsItsOutcomeOnce) {
  for (const ReplyCase& c : ReplyCases()) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedClient();
    RecordLog().clear();
    LoadPage({Post("Send", "orders.invalid", "/order")});
    ASSERT_TRUE(Run(StartPostAction("Send")));
    Frames(1);
    EXPECT_EQ("Receiving Response", Text("Status"));
    client_.Deliver(c.body);
    client_.End(true);
    Frames(3);
    const std::string outcome = c.outcome;
    EXPECT_EQ(outcome == "repost" ? "" : outcome, Log());
    EXPECT_EQ(outcome == "repost" ? c.message : "none", Text("Repost"));
    EXPECT_EQ(outcome == "rejected" ? c.message : "Default", Text("Reject"));
    EXPECT_FALSE(ql::IsWebTransferActive());
    window_.reset();
  }
}

TEST_F(WebFormControlsTest, AFailedTransferOrAnEmptyBodyRunsTheFailureAction) {
  struct Case {
    const char* name;
    const char* body;
    bool succeeds;
  };
  const Case cases[] = {{"failed transfer with a valid body", "CPurchaseRequestResponse\r\n{\r\n}\r\n", false},
                        {"nothing arrived", "", true},
                        {"shorter than the class name", "CPurchase", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = ScriptedClient();
    RecordLog().clear();
    LoadPage({Post("Send", "orders.invalid", "/order")});
    ASSERT_TRUE(Run(StartPostAction("Send")));
    if (*c.body) client_.Deliver(c.body);
    client_.End(c.succeeds);
    Frames(4);
    EXPECT_EQ("post failed", Log());
    window_.reset();
  }
}

TEST_F(WebFormControlsTest, ARepostReplyPostsTheFormStringOfThatMomentFiveSecondsLater) {
  LoadPage({Post("Send", "orders.invalid", "/order")});
  window_->GetFormString() = "first=1";
  ASSERT_TRUE(Run(StartPostAction("Send")));
  client_.Deliver("CPurchaseRequestResponse\r\n{\r\nMessage From Server=Wait\r\nNavigation Mode=AutoRepost Form\r\n}\r\n");
  client_.End(true);
  Frames(1, 0.5f);  // reads the reply
  EXPECT_EQ("Wait", Text("Repost"));
  window_->GetFormString() = "second=2";
  Frames(2, 2.0f);  // 4 s of the 5
  EXPECT_EQ(1u, client_.starts.size());
  Frames(1, 0.75f);  // 4.75 s: not yet
  EXPECT_EQ(1u, client_.starts.size());
  Frames(1, 0.25f);  // the frame that reaches the time left reposts
  ASSERT_EQ(2u, client_.starts.size());
  EXPECT_EQ("second=2", client_.starts[1].form);
  EXPECT_EQ("first=1", client_.starts[0].form);
  // The second answer rejects: its message shows and nothing posts again.
  client_.Deliver("CPurchaseRequestResponse\r\n{\r\nMessage From Server=Declined\r\n}\r\n");
  client_.End(true);
  Frames(10, 1.0f);
  EXPECT_EQ("rejected", Log());
  EXPECT_EQ("Declined", Text("Reject"));
  EXPECT_EQ(2u, client_.starts.size());
  // A later rejection with an empty message restores the display's default text.
  ASSERT_TRUE(Run(StartPostAction("Send")));
  client_.Deliver("CPurchaseRequestResponse\r\n{\r\nMessage From Server=\r\n}\r\n");
  client_.End(true);
  Frames(2);
  EXPECT_EQ("Default", Text("Reject"));
}

TEST_F(WebFormControlsTest, APostStartedWhileADownloadRunsFailsAndTheDownloadGoesOn) {
  LoadPage({Download("Get", "http://files.invalid/f", "d.bin", {RecordingOutcomes()}),
            Post("Send", "orders.invalid", "/order")});
  ASSERT_TRUE(Run(StartDownloadAction("Get")));
  client_.Deliver("half");
  Frames(1);
  EXPECT_TRUE(Run(StartPostAction("Send")));
  EXPECT_EQ(1u, client_.starts.size()) << "the post never reaches the busy client";
  Frames(1);
  EXPECT_EQ("post failed", Log());
  EXPECT_TRUE(client_.active);
  EXPECT_TRUE(ql::IsWebTransferActive()) << "the download still runs";
  client_.Deliver(" and the rest");
  client_.End(true);
  Frames(3);
  EXPECT_EQ("post failed,ok", Log());
  EXPECT_EQ("half and the rest", ReadDisk("d.bin"));
  EXPECT_FALSE(ql::IsWebTransferActive());
}

}  // namespace
}  // namespace qlweb
