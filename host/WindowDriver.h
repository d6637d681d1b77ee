// The game's side of an outside window driver (host/window_driver.py): the
// game asks in a folder and waits for the answer, so the driver takes the
// window's pixels at each snapshot point and, for real input, moves the
// pointer, clicks, types and closes the window through the display server
// between two frames. DrivenWindow puts it around a real window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MenuSession.h"

namespace qlhost {

// One request at a time: DIR/request holds its line until the driver, done,
// removes it.
class DriverLink {
 public:
  explicit DriverLink(std::string dir, uint32_t timeoutMs = 60000);
  // Writes the request and waits for the answer; false when none came in time
  // (the link then asks nothing more).
  bool Ask(const std::string& request);
  bool Broken() const { return broken_; }

 private:
  std::string dir_;
  uint32_t timeoutMs_;
  bool broken_ = false;
};

// The request that has the driver perform a script event as real input, with
// its point in screen coordinates: "mousemove X Y", "buttondown B X Y",
// "buttonup B X Y" (B 1 left, 2 middle, 3 right; a double click is a press,
// which the system makes a double click after a quick click), "keydown NAME",
// "keyup NAME", "key NAME", "char CODE", "text WORD", "close". Empty for the
// events only the game can send (cursor messages, any message, snapshots).
std::string RealInputRequest(const ScriptEvent& event, int32_t screenX, int32_t screenY);

// A window with a driver: "window X Y W H" when it starts (the client area on
// the screen; the driver puts the pointer on its top-left pixel, where a
// headless run has it), "snapshot NAME X Y W H" at each snapshot point, and
// with real input the script's pointer, key and close events.
class DrivenWindow : public GameWindow {
 public:
  DrivenWindow(std::unique_ptr<GameWindow> window, int32_t width, int32_t height, const std::string& dir,
               bool realInput, uint32_t timeoutMs = 60000);
  // Tells the driver where the window is; false when it did not answer.
  bool Start();

  uint32_t NowMs(int64_t frame) override { return window_->NowMs(frame); }
  bool Pump(MenuSession& session) override { return window_->Pump(session); }
  void Present(const RgbImage& image, const std::vector<QL_RECT>& copied) override { window_->Present(image, copied); }
  void Pace() override { window_->Pace(); }
  void PointerMoved(int32_t x, int32_t y) override { window_->PointerMoved(x, y); }
  bool Interactive() const override { return window_->Interactive(); }
  bool ClientOrigin(int32_t* x, int32_t* y) const override { return window_->ClientOrigin(x, y); }
  void SnapshotTaken(const std::string& name) override;
  bool PerformInput(const ScriptEvent& event, int32_t x, int32_t y) override;
  bool Failed() const override { return link_.Broken() || window_->Failed(); }

 private:
  std::string Area() const;  // "X Y W H" of the client area on the screen
  std::unique_ptr<GameWindow> window_;
  int32_t width_, height_;
  DriverLink link_;
  bool realInput_;
};

}  // namespace qlhost
