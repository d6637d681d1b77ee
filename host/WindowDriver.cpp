// The request link to an outside window driver and the driven window.
#include "WindowDriver.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace qlhost {

namespace fs = std::filesystem;

DriverLink::DriverLink(std::string dir, uint32_t timeoutMs) : dir_(std::move(dir)), timeoutMs_(timeoutMs) {}

// Sends one request line and waits for the answer, which is the driver deleting the file. After
// any failure the link stays broken and later calls return at once, so the timeout is waited out
// only once.
bool DriverLink::Ask(const std::string& request) {
  if (broken_) return false;
  const fs::path path = fs::path(dir_) / "request";
  const fs::path partial = fs::path(dir_) / "request.part";
  std::error_code error;
  // The error is not checked here: a directory that could not be made shows when the file fails to
  // open.
  fs::create_directories(dir_, error);
  {
    // The inner scope closes the stream, and so flushes the line, before the file is renamed.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << request << '\n';
    if (!out) {
      std::fprintf(stderr, "host: window driver: cannot write %s\n", partial.string().c_str());
      broken_ = true;
      return false;
    }
  }
  // Renamed into place, so the driver never reads half a line.
  fs::rename(partial, path, error);
  if (error) {
    std::fprintf(stderr, "host: window driver: cannot place %s: %s\n", path.string().c_str(), error.message().c_str());
    broken_ = true;
    return false;
  }
  // A steady clock keeps the timeout right when the system time is changed.
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  while (fs::exists(path, error)) {
    if (std::chrono::steady_clock::now() > due) {
      std::fprintf(stderr, "host: window driver: no answer to '%s' in %u ms; going on without it\n", request.c_str(),
                   timeoutMs_);
      // Withdrawn so that a driver waking up late does not act on a request the host has given up.
      fs::remove(path, error);
      broken_ = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Builds the driver's line for an event, with the point in screen coordinates: a middle press at
// 110, 70 gives "buttondown 2 110 70". An empty string means there is no such input, and
// PerformInput then leaves the event to the game.
std::string RealInputRequest(const ScriptEvent& event, int32_t screenX, int32_t screenY) {
  const std::string point = std::to_string(screenX) + " " + std::to_string(screenY);
  // The display server's button numbers.
  const char* button = event.button == MouseButton::Left ? "1" : event.button == MouseButton::Middle ? "2" : "3";
  const KeyInfo* key = nullptr;
  switch (event.kind) {
    case ScriptEventKind::MouseMove: return "mousemove " + point;
    case ScriptEventKind::ButtonDown:
    // A double click goes out as a plain press; the window system decides from the presses before
    // it whether it counts as the second.
    case ScriptEventKind::DoubleClick: return std::string("buttondown ") + button + " " + point;
    case ScriptEventKind::ButtonUp: return std::string("buttonup ") + button + " " + point;
    case ScriptEventKind::KeyDown:
    case ScriptEventKind::KeyUp:
    case ScriptEventKind::Key:
      // The driver is given key names, so a code without an entry cannot be sent this way.
      key = FindKeyByCode(event.code);
      if (!key) return "";
      return (event.kind == ScriptEventKind::KeyDown ? "keydown " : event.kind == ScriptEventKind::KeyUp ? "keyup " : "key ") +
             key->name;
    case ScriptEventKind::Char: return "char " + std::to_string(event.code);
    case ScriptEventKind::Text: return "text " + event.text;
    case ScriptEventKind::Close: return "close";
    case ScriptEventKind::SetCursor:
    case ScriptEventKind::Message:
    case ScriptEventKind::Snapshot: return "";
  }
  return "";
}

DrivenWindow::DrivenWindow(std::unique_ptr<GameWindow> window, int32_t width, int32_t height, const std::string& dir,
                           bool realInput, uint32_t timeoutMs)
    : window_(std::move(window)), width_(width), height_(height), link_(dir, timeoutMs), realInput_(realInput) {}

// The origin is read anew for each request, since the window may have moved. If there is no
// screen, x and y stay 0.
std::string DrivenWindow::Area() const {
  int32_t x = 0, y = 0;
  window_->ClientOrigin(&x, &y);
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width_) + " " + std::to_string(height_);
}

bool DrivenWindow::Start() { return link_.Ask("window " + Area()); }

// Blocks until the driver answers, so the game draws no further frame while the shown pixels are
// taken.
void DrivenWindow::SnapshotTaken(const std::string& name) { link_.Ask("snapshot " + name + " " + Area()); }

// Adds the client origin to the script's point: 10, 20 in a window at 100, 50 becomes 110, 70 on
// the screen. With real input off or the link broken, the game sends its own messages.
bool DrivenWindow::PerformInput(const ScriptEvent& event, int32_t x, int32_t y) {
  if (!realInput_ || link_.Broken()) return false;
  int32_t originX = 0, originY = 0;
  window_->ClientOrigin(&originX, &originY);
  const std::string request = RealInputRequest(event, originX + x, originY + y);
  if (request.empty()) return false;
  // Answered or not, the game does not send it too: a lost event shows.
  link_.Ask(request);
  return true;
}

}  // namespace qlhost
