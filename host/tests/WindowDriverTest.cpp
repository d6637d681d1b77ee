// The game's side of the window driver: the request lines for real input, the
// driven window's requests as a driver sees them, and a driver that does not
// answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "WindowDriver.h"

namespace qlhost {
namespace {

namespace fs = std::filesystem;

std::string TempDir(const char* name) {
  const char* root = std::getenv("QL_TEST_TMP");
  const fs::path dir = fs::path(root ? root : ".") / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

ScriptEvent Event(const std::string& line) {
  ScriptEvent event;
  bool isEvent = false;
  std::string error;
  EXPECT_TRUE(ParseScriptLine(line, &event, &isEvent, &error)) << error;
  return event;
}

TEST(WindowDriver, RealInputRequestsNameWhatTheDriverDoes) {
  struct Case {
    const char* line;
    const char* request;
  };
  const Case cases[] = {
      {"0 mousemove 1 2", "mousemove 11 22"},
      {"0 lbuttondown 1 2", "buttondown 1 11 22"},
      {"0 rbuttonup 1 2", "buttonup 3 11 22"},
      {"0 mbuttondown 1 2", "buttondown 2 11 22"},
      {"0 lbuttondblclk 1 2", "buttondown 1 11 22"},  // the system makes a quick second press a double click
      {"0 key escape", "key escape"},
      {"0 keydown rshift", "keydown rshift"},
      {"0 keyup 0x41", "keyup a"},
      {"0 key 0x07", ""},  // no key of the keyboard's
      {"0 char 233", "char 233"},
      {"0 text O'Neill", "text O'Neill"},
      {"0 close", "close"},
      {"0 setcursor 1", ""},
      {"0 message 256 65 0", ""},
      {"0 snapshot s", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RealInputRequest(Event(c.line), 11, 22), c.request);
  }
}

// A window at a place on the screen, with nothing else to it.
class PlacedWindow : public HeadlessWindow {
 public:
  PlacedWindow() : HeadlessWindow(20) {}
  bool ClientOrigin(int32_t* x, int32_t* y) const override {
    *x = 100;
    *y = 50;
    return true;
  }
};

// Plays the driver: takes each request and answers by removing it.
class FakeDriver {
 public:
  explicit FakeDriver(std::string dir) : dir_(std::move(dir)), thread_([this] { Run(); }) {}
  ~FakeDriver() { Stop(); }
  // The requests it answered, once it stopped.
  std::vector<std::string> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return requests_;
  }

 private:
  void Run() {
    const fs::path path = fs::path(dir_) / "request";
    while (!stop_) {
      std::ifstream in(path);
      std::string line;
      if (in && std::getline(in, line)) {
        in.close();
        requests_.push_back(line);
        fs::remove(path);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  std::string dir_;
  std::vector<std::string> requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(WindowDriver, DrivenWindowAsksAtStartSnapshotsAndRealInput) {
  for (bool realInput : {true, false}) {
    SCOPED_TRACE(realInput ? "real input" : "messages");
    const std::string dir = TempDir("host-driven-window");
    FakeDriver driver(dir);
    DrivenWindow window(std::make_unique<PlacedWindow>(), 64, 48, dir, realInput);
    EXPECT_TRUE(window.Start());
    EXPECT_EQ(window.PerformInput(Event("0 lbuttondown 1 2"), 5, 6), realInput);
    EXPECT_FALSE(window.PerformInput(Event("0 message 256 65 0"), 5, 6));
    window.SnapshotTaken("s");
    EXPECT_FALSE(window.Failed());
    const std::vector<std::string> seen = driver.Stop();  // every request waited for its answer
    std::vector<std::string> expected{"window 100 50 64 48"};
    if (realInput) expected.push_back("buttondown 1 105 56");
    expected.push_back("snapshot s 100 50 64 48");
    EXPECT_EQ(seen, expected);
  }
}

TEST(WindowDriver, ADriverThatDoesNotAnswerIsLeftAlone) {
  const std::string dir = TempDir("host-driver-silent");
  DriverLink link(dir, 30);
  EXPECT_FALSE(link.Ask("snapshot s 0 0 1 1"));
  EXPECT_TRUE(link.Broken());
  EXPECT_FALSE(fs::exists(fs::path(dir) / "request")) << "the unanswered request is taken back";
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Ask("snapshot t 0 0 1 1"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30)) << "no second wait";
  EXPECT_FALSE(fs::exists(fs::path(dir) / "request"));
  // A driven window on such a link reports the failure and sends its input as messages.
  DrivenWindow window(std::make_unique<PlacedWindow>(), 8, 8, TempDir("host-driver-silent-window"), true, 30);
  EXPECT_FALSE(window.Failed());
  (void)window.Start();
  EXPECT_TRUE(window.Failed());
  EXPECT_FALSE(window.PerformInput(Event("0 mousemove 1 2"), 1, 2));
}

}  // namespace
}  // namespace qlhost
