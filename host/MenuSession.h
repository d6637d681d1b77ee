// One menu session as the game drives it: entering, forwarding window messages,
// drawing each frame into the game's buffer and copying only the reported
// rectangles into the presented image; and the frame loop over a window (real
// or headless) with timed script events and PNG snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GameBuffer.h"
#include "HostLibrary.h"
#include "InputScript.h"
#include "WindowMessages.h"

namespace qlhost {

// How the library fits its 1024 x 768 design into a menu of a given size:
// scaled by the width (up to 4:3) or by the height (wider menus), centred on
// the other axis. Scripts give points in design coordinates; ToMenu answers
// where such a point lands in the game's window.
struct DesignFit {
  float scale = 1;
  int32_t offsetX = 0, offsetY = 0;
  void ToMenu(int32_t* x, int32_t* y) const;
};
DesignFit FitDesign(int32_t menuWidth, int32_t menuHeight);

struct SessionSettings {
  int16_t menuType = QL_MENU_TYPE_REFERRAL;
  BufferLayout layout;
  bool noSharedUpdate = false;
  bool lastUpdateFailed = false;  // passed with the first frame only: the failure page opens once
  bool checkRects = false;  // compare the presented image with a full conversion after every frame
};

class MenuSession {
 public:
  MenuSession(const Library& lib, const SessionSettings& settings);

  // Gives the library the palette (8-bit mode), then enters the session.
  QL_ERROR_CODE Enter();
  bool IsComplete();
  // Forwards one message with the game window's handle; true when the library consumed it.
  bool Send(const WindowMessage& message);
  void SetWindowHandle(QL_HWND window) { window_ = window; }
  // Draws a frame (the first in full, later ones minimal), reads the update
  // rectangles and copies them; *copied gets them.
  void DrawFrame(std::vector<QL_RECT>* copied);

  const RgbImage& Presented() const { return presented_; }
  const GameBuffer& Buffer() const { return buffer_; }
  const Palette& BufferPalette() const { return palette_; }
  int64_t Frames() const { return frames_; }
  int64_t Rects() const { return rects_; }
  int64_t PixelsCopied() const { return pixels_; }
  int64_t CheckedFrames() const { return checkedFrames_; }
  int64_t MismatchedFrames() const { return mismatchedFrames_; }
  int64_t RectsOutside() const { return rectsOutside_; }
  bool CloseSent() const { return closeSent_; }
  const DesignFit& Fit() const { return fit_; }

 private:
  const Library& lib_;
  SessionSettings settings_;
  Palette palette_;
  GameBuffer buffer_;
  RgbImage presented_;
  DesignFit fit_;
  QL_HWND window_ = nullptr;
  int64_t frames_ = 0, rects_ = 0, pixels_ = 0;
  int64_t checkedFrames_ = 0, mismatchedFrames_ = 0, rectsOutside_ = 0;
  bool closeSent_ = false;
};

// Where the frames are shown and where input comes from.
class GameWindow {
 public:
  virtual ~GameWindow() = default;
  // The time of the frame about to be drawn, in milliseconds since the start.
  virtual uint32_t NowMs(int64_t frame) = 0;
  // Forwards the window's own pending input; false once the window was closed.
  virtual bool Pump(MenuSession& session) = 0;
  virtual void Present(const RgbImage& image, const std::vector<QL_RECT>& copied) = 0;
  // Waits until the next frame is due (real windows only).
  virtual void Pace() {}
  // The script moved the pointer: a window may move the system cursor to match.
  virtual void PointerMoved(int32_t x, int32_t y) {}
  // Whether the run has no natural end but the window's or the session's.
  virtual bool Interactive() const = 0;
  // Where the client area's top-left pixel lies on the screen; false without a screen.
  virtual bool ClientOrigin(int32_t* x, int32_t* y) const { return false; }
  // A snapshot point was written: a driven window has its shown pixels taken now.
  virtual void SnapshotTaken(const std::string& name) {}
  // A script event (points in the window's client coordinates) performed as
  // the user's own input, which then reaches the session through the
  // window's input (Pump); false when the game is to send its messages itself.
  virtual bool PerformInput(const ScriptEvent& event, int32_t x, int32_t y) { return false; }
  // Whether something outside the session failed (a driver that stopped answering).
  virtual bool Failed() const { return false; }
};

// The script time of a real window: with a fixed clock it counts frames of the
// step (as a headless run does); else it follows the wall clock from the
// session's first frame (the window opens, and the library loads its menu,
// before that).
class ScriptClock {
 public:
  ScriptClock(uint32_t stepMs, bool fixed) : stepMs_(stepMs), fixed_(fixed) {}
  // The time of the frame about to be drawn, given the wall clock's milliseconds.
  uint32_t Now(int64_t frame, uint32_t wallMs);

 private:
  uint32_t stepMs_;
  bool fixed_;
  uint32_t startMs_ = 0;
};

// The headless window: a fixed-step clock, no input of its own, nothing shown.
// Paced, each frame also lets at least its step of wall-clock time pass (for
// sessions that wait on something outside, such as a web server).
class HeadlessWindow : public GameWindow {
 public:
  explicit HeadlessWindow(uint32_t stepMs, bool paced = false) : stepMs_(stepMs), paced_(paced) {}
  uint32_t NowMs(int64_t frame) override { return static_cast<uint32_t>(frame * stepMs_); }
  bool Pump(MenuSession&) override { return true; }
  void Present(const RgbImage&, const std::vector<QL_RECT>&) override {}
  void Pace() override;
  bool Interactive() const override { return false; }

 private:
  uint32_t stepMs_;
  bool paced_;
};

struct RunSettings {
  int64_t maxFrames = -1;  // -1: no limit
  int64_t maxMs = -1;      // -1: the last script event's time (headless) or no limit (window)
  std::string snapshotDir = ".";
  std::string lastSnapshot;  // name of a snapshot of the last image, empty: none
  std::string bufferSnapshot;  // name of a snapshot of the whole buffer at the end, empty: none
};

struct RunResult {
  std::string endReason;
  bool complete = false;
  int snapshotsWritten = 0;
  bool snapshotFailed = false;
};

// Runs frames until the session completes, the window closes or the limits are
// reached; then closes the window if still open, asks for completion once more
// and writes the snapshots not yet taken from the image as it stands.
RunResult RunSession(MenuSession& session, GameWindow& window, const std::vector<ScriptEvent>& script,
                     const RunSettings& settings);

}  // namespace qlhost
