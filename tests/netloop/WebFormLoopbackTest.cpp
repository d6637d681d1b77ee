// The web download and post controls on a fixture form against our loopback
// server, through the process-wide client: downloads that succeed or fail (a
// non-2xx status, a cut body, a refused redirect or connection) and leave the
// previous file whole when they fail, two download windows, a stalled download
// left with the page, every reply variant of the order server, replies cut
// short or redirected, and a repost that reaches the server again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "forms/controls/InputControls.h"
#include "menu/InternetConnection.h"
#include "menu/web/WebDownload.h"
#include "menu/web/WebPost.h"
#include "platform/InternetApi.h"
#include "tests/web/WebFormsSupport.h"

namespace qlweb {
namespace {

using ql::CTextString;
using qlforms::FormText;
using qlforms::Page;
using qlforms::RecordLog;
using qlforms::Static;

// Where the fixture's port list, CA file and request log are looked for. Without QL_TEST_TMP the
// paths are relative to the working directory.
std::string TestTmp() {
  const char* tmp = std::getenv("QL_TEST_TMP");
  return tmp ? tmp : ".";
}

// A test writes a form to disk, loads it into window_, runs an action given as text, and then
// calls Update until an outcome is recorded. The outcomes land in RecordLog, which outlives a
// page, so loops over cases clear it before each one.
class WebFormLoopbackTest : public qlforms::FormsTest {
 protected:
  void SetUp() override {
    // If the file is missing or empty, http_ keeps its 0 and the assertion below reports it. The
    // three numbers are read by position: plain HTTP, HTTPS, then the port used for refused
    // connections.
    std::ifstream ports(TestTmp() + "/loopback/ports.txt");
    ports >> http_ >> https_ >> closed_;
    ASSERT_NE(0, http_) << "the loopback server fixture did not start";
    FormsTest::SetUp();
    ASSERT_TRUE(ql::GetInternetConnection()->IsAvailable());
#ifndef _WIN32
    // The server's certificate comes from the fixture's own CA, so HTTPS needs that CA named here.
    // On Windows it is expected in the machine's Root store instead.
    qlp::SetInternetTrustFile((TestTmp() + "/loopback/ca.pem").c_str());
#endif
  }
  void TearDown() override {
    // The window goes before the base fixture is torn down, because a transfer it still runs is
    // cancelled along with it.
    window_.reset();
#ifndef _WIN32
    qlp::SetInternetTrustFile(nullptr);
#endif
    FormsTest::TearDown();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(http_); }
  // Puts three texts ahead of the test's controls. "none" in Repost and "Default" in Reject are
  // starting values, so a test can tell whether a reply changed them. "Away" is an empty page to
  // switch to.
  void LoadPage(const Lines& controls) {
    Lines children = {Static("Status", "idle"), Static("Repost", "none"), Static("Reject", "Default")};
    children.insert(children.end(), controls.begin(), controls.end());
    WriteDiskForm("Web", FormText({Page("Main", {}, children), Page("Away")}));
    MakeWindow();
    ASSERT_TRUE(window_->LoadForm("Web", ""));
  }
  // Reads an action from its text form and executes it, as a form would. The result is false both
  // when the text cannot be read and when Execute refuses. The action object is gone on return,
  // while a transfer it started goes on in its window.
  bool Run(const std::string& actionText) {
    ql::CReadLimits limits;
    // The read asks for the base class CFormAction, so the concrete action classes named in the
    // text have to be allowed as derived ones.
    limits.allowDerivedClasses = true;
    ql::EReadResult result;
    std::unique_ptr<ql::CObject> object(ql::ReadUntrustedObjectFromMemory(
        actionText.data(), uint32_t(actionText.size()), ql::CFormAction::GetStaticClassInfo(), limits, &result));
    return object && static_cast<ql::CFormAction*>(object.get())->Execute();
  }
  // longest is the slowest single Update, while total also covers the sleeps between frames.
  // Comparing the two shows whether one frame took up most of the wait.
  struct Waited {
    double longest = 0, total = 0;  // ms
    int frames = 0;
  };
  // Frames until the log holds an entry or 20 s pass.
  Waited FramesUntilLogged(float seconds = 1.0f / 60) {
    Waited waited;
    const auto start = std::chrono::steady_clock::now();
    // The 5 ms sleeps alone make 4000 frames last at least 20 s. Running out is not reported here:
    // callers find it by checking the size of the log.
    for (; waited.frames < 4000 && RecordLog().empty(); ++waited.frames) {
      const auto before = std::chrono::steady_clock::now();
      window_->Update(seconds);
      // The clock stops before the sleep below, so the pause cannot pass for a frame that blocked.
      waited.longest = std::max(
          waited.longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waited.total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return waited;
  }
  std::string Text(const char* name) const {
    auto* control = window_->FindControlOf<ql::CFormStaticControl>(CTextString(name));
    // The marker tells a control that is not on the page from one whose text is empty.
    return control ? control->GetCurrentText().GetText() : "<missing>";
  }
  // A file that does not exist reads as an empty string, so tests that care about absence ask the
  // file system instead.
  std::string ReadDisk(const std::string& path) const {
    std::ifstream in(folder_.Path() + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The POST requests the server logged for path.
  int CountPosts(const std::string& path) const {
    // The log is read from its start on each call and also holds the posts of earlier cases, so
    // callers compare counts from before and after. The whole line must match, query included:
    // "/chunked/thanks" does not count "/chunked/thanks?cut=1".
    std::ifstream in(TestTmp() + "/loopback/requests.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line == "REQUEST POST " + path;
    return n;
  }

  int http_ = 0, https_ = 0, closed_ = 0;
};

TEST_F(WebFormLoopbackTest, DownloadsSucceedOnlyWithA2xxBody) {
  struct Case {
    const char* name;
    std::string url;
    const char* outcome;
    bool serverHolds = false;  // the server keeps the reply open for 200 ms or more
  };
  const Case cases[] = {
      {"trickled body", Base() + "/sized/3000?trickle=10", "ok", true},
      {"no length", Base() + "/nolength/500", "ok"},
      {"404", Base() + "/status/404", "failed"},
      {"500", Base() + "/status/500", "failed"},
      {"empty body", Base() + "/empty", "failed"},
      {"truncated", Base() + "/truncated", "failed"},
      {"chunks without their end", Base() + "/chunked/thanks?cut=1", "failed", true},
      {"redirect to another host", Base() + "/redirect-other", "failed"},
      {"closed port", "http://127.0.0.1:" + std::to_string(closed_) + "/sized/10", "failed"},
  };
  // Longer than the 3000 bytes of the trickled reply: if old content stayed behind the new, the
  // size check would see 5000.
  const std::string previous(5000, 'p');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame that waited for the network would take about the whole hold, at
    // every try; frames that poll spread it over many. A machine that stalls
    // can stretch one frame once, so a held reply gets a second try.
    for (int attempt = 0;; ++attempt) {
      // Everything is set up again for each try, because the first one may already have replaced
      // the file and filled the log.
      RecordLog().clear();
      folder_.WriteFile("Files/got.bin", previous);
      LoadPage({Download("Get", c.url, "Files/got.bin", {RecordingOutcomes()})});
      ASSERT_TRUE(Run(StartDownloadAction("Get")));
      // No frame has run yet, so the action itself must have started the transfer.
      EXPECT_TRUE(ql::IsWebTransferActive());
      const Waited waited = FramesUntilLogged();
      // With a total of 300 ms, a longest frame of 20 ms counts as polling, and one of 250 ms,
      // above the limit of 180, as waiting.
      const bool polled = waited.frames >= 3 && waited.longest < waited.total * 0.6;
      if (!c.serverHolds || polled) break;
      // The second try has failed as well. The loop is left with a recorded failure, and the
      // outcome checks below still run.
      if (attempt == 1) {
        ADD_FAILURE() << "no frame waits for the network: " << waited.frames << " frames, the longest "
                      << waited.longest << " ms of " << waited.total << " ms";
        break;
      }
      for (int i = 0; i < 5; ++i) window_->Update(0.02f);
      window_.reset();
    }
    // A few more frames after the outcome give a second report the chance to appear, which the
    // size check then catches.
    for (int i = 0; i < 5; ++i) window_->Update(0.02f);
    ASSERT_EQ(1u, RecordLog().size());
    EXPECT_EQ(c.outcome, RecordLog()[0]);
    EXPECT_FALSE(ql::IsWebTransferActive());
    const std::string got = ReadDisk("Files/got.bin");
    if (std::string(c.name) == "trickled body") {
      ASSERT_EQ(3000u, got.size());
      // The server fills the body with i * 7 modulo 256, so byte 37 is 259 - 256 = 3. A lost or
      // shifted byte shows up at its index.
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(char((i * 7) & 0xFF), got[i]) << i;
    } else if (std::string(c.outcome) == "failed") {
      // Compared inside EXPECT_TRUE so that a failure does not print both files.
      EXPECT_TRUE(got == previous) << "a failed download leaves the previous file whole";
    }
    // The partial file must be gone after success and failure alike.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/Files/got.bin.download"));
    window_.reset();
  }
}

// The first window's transfer ends (its 404) before that window polls; the
// second window's transfer then runs, and each reports its own outcome.
TEST_F(WebFormLoopbackTest, TwoDownloadWindowsEachReportTheirOwnOutcome) {
  // Both windows write to one log, so each entry carries the name of its window.
  const auto outcomes = [](const std::string& who) {
    return qlforms::PObj("Transfer Succeeded Action", qlforms::Record(who + " ok")) +
           qlforms::PObj("Transfer Failed Action", qlforms::Record(who + " failed"));
  };
  LoadPage({Download("A", Base() + "/status/404", "Files/a.bin", {outcomes("A")}),
            Download("B", Base() + "/sized/3000?trickle=6", "Files/b.bin", {outcomes("B")})});
  ASSERT_TRUE(Run(StartDownloadAction("A")));
  ql::CInternetConnection* client = ql::GetInternetConnection();
  // There is no Update in this loop: a frame would let window A notice its 404 before B starts,
  // and the overlap under test would not occur.
  for (int i = 0; i < 4000 && !client->IsTransferDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(client->IsTransferDone());
  ASSERT_TRUE(Run(StartDownloadAction("B")));
  // FramesUntilLogged would stop at the first entry, and this test needs both.
  for (int frame = 0; frame < 4000 && RecordLog().size() < 2; ++frame) {
    window_->Update(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(2u, RecordLog().size());
  EXPECT_EQ("A failed", RecordLog()[0]);
  EXPECT_EQ("B ok", RecordLog()[1]);
  EXPECT_EQ(3000u, ReadDisk("Files/b.bin").size());
  // Nothing was there before, so the failed download must not have created the file.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/Files/a.bin"));
}

TEST_F(WebFormLoopbackTest, LeavingThePageDuringAStalledDownloadCancelsIt) {
  LoadPage({Download("Get", Base() + "/stall", "Files/stalled.bin", {RecordingOutcomes()})});
  ASSERT_TRUE(Run(StartDownloadAction("Get")));
  // About 100 ms of frames, so that the transfer is under way when the page is left.
  for (int i = 0; i < 20; ++i) {
    window_->Update(0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  window_->SwitchPage("Away");
  window_->Update(0.02f);  // the window is deleted with its file handle
  // Done here means cancelled, since the stalled reply has brought no outcome.
  EXPECT_TRUE(ql::GetInternetConnection()->IsTransferDone());
  EXPECT_FALSE(ql::IsWebTransferActive());
  // A late report from the cancelled transfer would show up in these frames. Neither outcome
  // action may run for a page that was left.
  for (int i = 0; i < 20; ++i) {
    window_->Update(0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(RecordLog().empty());
  // The client takes the next transfer.
  LoadPage({Download("Next", Base() + "/sized/10", "Files/next.bin", {RecordingOutcomes()})});
  ASSERT_TRUE(Run(StartDownloadAction("Next")));
  FramesUntilLogged();
  ASSERT_EQ(1u, RecordLog().size());
  EXPECT_EQ("ok", RecordLog()[0]);
}

TEST_F(WebFormLoopbackTest, EveryReplyVariantOfTheServer) {
  std::vector<ReplyCase> cases = ReplyCases();
  cases.push_back({"crlf", "", "rejected", "Sold out"});
  cases.push_back({"return?status=500", "", "rejected", "Card declined"});  // a message with an error status
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "other-class") continue;  // the server has no such route
    RecordLog().clear();
    // The case name is the route, query included, so "return?status=500" is posted to
    // /reply/return?status=500.
    LoadPage({Post("Send", "127.0.0.1", std::string("/reply/") + c.name,
                   {P("Port Number", std::to_string(http_)), P("Send Securely", "0")})});
    // This is the body that gets posted. It belongs to the window, so it has to be set after
    // LoadPage has made a new one.
    window_->GetFormString() = "item=7&qty=1";
    ASSERT_TRUE(Run(StartPostAction("Send")));
    const std::string outcome = c.outcome;
    if (outcome == "repost") {
      // A repost reply records no outcome, so the wait watches the Repost text instead of the log.
      for (int frame = 0; frame < 4000 && Text("Repost") == "none"; ++frame) {
        window_->Update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_EQ(c.message, Text("Repost"));
      const std::string path = std::string("/reply/") + c.name;
      // Taken once the reply has been shown, so the first post is already counted.
      const int before = CountPosts(path);
      window_->Update(5.0f);  // the countdown ends: the same form goes out again
      // Waits up to 4 s for the server's log without running frames, so the second post must come
      // from the single Update above.
      for (int frame = 0; frame < 400 && CountPosts(path) == before; ++frame)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(before + 1, CountPosts(path));
      EXPECT_TRUE(RecordLog().empty());
    } else {
      FramesUntilLogged();
      ASSERT_EQ(1u, RecordLog().size());
      EXPECT_EQ(outcome, RecordLog()[0]);
      // Only a rejection brings its message to the page; the other outcomes leave the starting
      // text.
      EXPECT_EQ(outcome == "rejected" ? c.message : "Default", Text("Reject"));
    }
    window_.reset();  // a repost still running is cancelled with its window
    EXPECT_TRUE(ql::GetInternetConnection()->IsTransferDone());
  }
}

// Both back ends: a reply without its end, or a redirect, never reaches the
// page that thanks for the order.
TEST_F(WebFormLoopbackTest, ACutOrRedirectedReplyRunsTheFailureAction) {
  struct Case {
    const char* name;
    bool secure;
    const char* path;
    const char* outcome;
  };
  // The first case completes and shows its text, so the cut case after it differs only in the
  // missing end. Status 307 asks a client to repeat the POST with its body, so a client that
  // followed it would leave a /reply/thanks entry in the log.
  const Case cases[] = {
      {"whole chunked reply", false, "/chunked/thanks", "rejected"},
      {"chunks without their end", false, "/chunked/thanks?cut=1", "post failed"},
      {"fewer bytes than announced", false, "/short/thanks", "post failed"},
      {"secure post redirected to plain http", true, "/redirect-to/http?status=307&path=/reply/thanks", "post failed"},
      {"secure post redirected on its server", true, "/redirect-to/https?status=307&path=/reply/thanks",
       "post failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordLog().clear();
    // Both counts are taken before the post, because the server's log keeps growing over the whole
    // run.
    const int thanked = CountPosts("/reply/thanks"), asked = CountPosts(c.path);
    LoadPage({Post("Send", c.secure ? "localhost" : "127.0.0.1", c.path,
                   {P("Port Number", std::to_string(c.secure ? https_ : http_)),
                    P("Send Securely", c.secure ? "1" : "0")})});
    window_->GetFormString() = "card=4111";
    ASSERT_TRUE(Run(StartPostAction("Send")));
    FramesUntilLogged();
    ASSERT_EQ(1u, RecordLog().size());
    EXPECT_EQ(c.outcome, RecordLog()[0]);
    EXPECT_EQ(std::string(c.outcome) == "rejected" ? "Thank you! Your order is on its way." : "Default",
              Text("Reject"));
    // Without this, a post that failed while connecting, for example over the certificate, would
    // pass for a refused redirect. It also rules out a silent second try.
    EXPECT_EQ(asked + 1, CountPosts(c.path)) << "the server was reached";
    EXPECT_EQ(thanked, CountPosts("/reply/thanks")) << "the form is never posted to the redirect";
    window_.reset();
  }
}

// A download onto a full disk fails (run through scripts/with-small-disk as root).
class WebDiskFullTest : public WebFormLoopbackTest {
 protected:
  void SetUp() override {
    const char* disk = std::getenv("QL_SMALL_DISK");
    if (!disk || !*disk) GTEST_SKIP() << "no small disk: run through scripts/with-small-disk as root";
    disk_ = disk;
    WebFormLoopbackTest::SetUp();
    std::filesystem::create_directories(disk_ + "/Files");
    // Set after the base SetUp, so that "Files/big.bin" ends up on the small disk.
    ql::SetBaseFolder(disk_.c_str());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(disk_ + "/filler", ec);
    std::filesystem::remove_all(disk_ + "/Files", ec);
    WebFormLoopbackTest::TearDown();
  }
  std::string disk_;
};

TEST_F(WebDiskFullTest, ADownloadThatCannotBeWrittenFails) {
  // With 0 bytes left there is no room from the start; with 16 KB the download can begin and then
  // runs out. The 400000 bytes of the reply exceed both.
  for (uint64_t leave : {uint64_t(0), uint64_t(16) * 1024}) {
    SCOPED_TRACE(leave);
    RecordLog().clear();
    qltest::FillDiskLeaving(disk_, leave);
    LoadPage({Download("Get", Base() + "/sized/400000", "Files/big.bin", {RecordingOutcomes()})});
    ASSERT_TRUE(Run(StartDownloadAction("Get")));
    FramesUntilLogged();
    ASSERT_EQ(1u, RecordLog().size());
    EXPECT_EQ("failed", RecordLog()[0]);
    window_.reset();
    // Frees the space again, so that the next round fills the disk from the same starting point.
    std::filesystem::remove(disk_ + "/filler");
  }
}

}  // namespace
}  // namespace qlweb
