// The game's side of a menu session and its frame loop.
#include "MenuSession.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "PngFile.h"

namespace qlhost {

DesignFit FitDesign(int32_t menuWidth, int32_t menuHeight) {
  // The library's own numbers, in single precision as it computes them.
  constexpr float kAspectThreshold = 1.3333334f, kWidthScale = 0.0009765625f, kHeightScale = 0.0013020834f;
  DesignFit fit;
  if (menuWidth <= 0 || menuHeight <= 0) return fit;
  const bool wide = !(float(menuWidth) / float(menuHeight) < kAspectThreshold);
  fit.scale = wide ? float(menuHeight) * kHeightScale : float(menuWidth) * kWidthScale;
  const int32_t width = int32_t(1024.0f * fit.scale), height = int32_t(768.0f * fit.scale);
  if (wide) fit.offsetX = (menuWidth - width) / 2;
  else fit.offsetY = (menuHeight - height) / 2;
  return fit;
}

void DesignFit::ToMenu(int32_t* x, int32_t* y) const {
  // Positions scale toward zero, as the library scales its controls.
  *x = offsetX + int32_t(double(*x) * double(scale));
  *y = offsetY + int32_t(double(*y) * double(scale));
}

uint32_t ScriptClock::Now(int64_t frame, uint32_t wallMs) {
  if (fixed_) return static_cast<uint32_t>(frame * stepMs_);
  if (frame == 0) startMs_ = wallMs;
  return wallMs - startMs_;
}

void HeadlessWindow::Pace() {
  if (paced_) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs_));
}

MenuSession::MenuSession(const Library& lib, const SessionSettings& settings)
    : lib_(lib),
      settings_(settings),
      palette_(MakeColourCubePalette()),
      buffer_(settings.layout),
      presented_(settings.layout.width, settings.layout.height),
      fit_(FitDesign(settings.layout.width, settings.layout.height)) {}

QL_ERROR_CODE MenuSession::Enter() {
  if (settings_.layout.mode == QL_BUFFER_MODE_8BIT) lib_.SetPalette(palette_.data());
  return lib_.EnterMenuSession(settings_.menuType, settings_.layout.width, settings_.layout.height);
}

bool MenuSession::IsComplete() { return lib_.IsTheMenuSessionComplete(); }

bool MenuSession::Send(const WindowMessage& message) {
  if (message.message == kWmClose) closeSent_ = true;
  return lib_.HandleWindowsMessage(window_, message.message, message.wParam, message.lParam);
}

void MenuSession::DrawFrame(std::vector<QL_RECT>* copied) {
  const BufferLayout& layout = settings_.layout;
  const int16_t drawType = frames_ == 0 ? QL_DRAW_TYPE_FULL : QL_DRAW_TYPE_MINIMAL;
  lib_.DrawNextFrameIntoBuffer(buffer_.Pointer(), layout.Pitch(), layout.mode, drawType, settings_.noSharedUpdate,
                               settings_.lastUpdateFailed && frames_ == 0);
  ++frames_;
  copied->clear();
  const int32_t count = lib_.GetNumberOfRectsToUpdate();
  for (int32_t i = 0; i < count; ++i) {
    const QL_RECT rect = lib_.GetUpdateRect(i);
    if (rect.left < 0 || rect.top < 0 || rect.right > layout.width || rect.bottom > layout.height ||
        rect.left > rect.right || rect.top > rect.bottom)
      ++rectsOutside_;
    copied->push_back(rect);
  }
  rects_ += count;
  pixels_ += CopyUpdateRects(buffer_, palette_, *copied, &presented_);
  // The frame in which the session ends (a return-to-game press) is still
  // drawn, but an ended session reports no rectangles; the game shows no more
  // frames then, so that frame is not compared.
  if (settings_.checkRects && !lib_.IsTheMenuSessionComplete()) {
    // The library changes the buffer only inside the rectangles it reports, so
    // the presented image always equals the whole buffer converted.
    ++checkedFrames_;
    if (!(ConvertWhole(buffer_, palette_) == presented_)) {
      if (mismatchedFrames_ == 0)
        std::printf("rect check: frame %lld: the presented image differs from the buffer\n",
                    static_cast<long long>(frames_ - 1));
      ++mismatchedFrames_;
    }
  }
}

namespace {

// Sends one script event's messages (points converted from design
// coordinates); false when it closed the window.
bool Deliver(MenuSession& session, InputTranslator& input, GameWindow& window, const ScriptEvent& event) {
  std::vector<WindowMessage> messages;
  int32_t x = event.x, y = event.y;
  session.Fit().ToMenu(&x, &y);
  switch (event.kind) {
    case ScriptEventKind::MouseMove:
      input.MouseMove(x, y, &messages);
      window.PointerMoved(x, y);
      break;
    case ScriptEventKind::ButtonDown:
      input.ButtonDown(event.button, x, y, &messages);
      window.PointerMoved(x, y);
      break;
    case ScriptEventKind::ButtonUp:
      input.ButtonUp(event.button, x, y, &messages);
      window.PointerMoved(x, y);
      break;
    case ScriptEventKind::DoubleClick:
      input.DoubleClick(event.button, x, y, &messages);
      window.PointerMoved(x, y);
      break;
    case ScriptEventKind::KeyDown: input.KeyDown(event.code, &messages); break;
    case ScriptEventKind::KeyUp: input.KeyUp(event.code, &messages); break;
    case ScriptEventKind::Key: input.TypeKey(event.code, &messages); break;
    case ScriptEventKind::Char: input.Char(event.code, &messages); break;
    case ScriptEventKind::Text:
      for (unsigned char c : event.text) input.Char(c, &messages);
      break;
    case ScriptEventKind::SetCursor: input.SetCursor(static_cast<uint16_t>(event.code), &messages); break;
    case ScriptEventKind::Message:
      messages.push_back({event.code, event.wParam, static_cast<QL_LPARAM>(event.lParam)});
      break;
    case ScriptEventKind::Close:
      // Not consumed: the game goes on closing its window.
      return session.Send({kWmClose, 0, 0});
    case ScriptEventKind::Snapshot: break;
  }
  for (const WindowMessage& m : messages) session.Send(m);
  return true;
}

std::string SnapshotPath(const RunSettings& settings, const std::string& name) {
  return settings.snapshotDir + "/" + name + ".png";
}

bool WriteSnapshot(const RgbImage& image, const RunSettings& settings, const std::string& name,
                   const std::string& note, RunResult* result) {
  const std::string path = SnapshotPath(settings, name);
  std::string error;
  if (WritePng(path, image, &error)) {
    std::printf("snapshot: %s (%s)\n", path.c_str(), note.c_str());
    ++result->snapshotsWritten;
    return true;
  }
  std::fprintf(stderr, "host: %s\n", error.c_str());
  result->snapshotFailed = true;
  return false;
}

// Has the window perform a due event as real input (points converted from
// design coordinates); false when the game sends its messages instead.
bool Perform(MenuSession& session, GameWindow& window, const ScriptEvent& event) {
  int32_t x = event.x, y = event.y;
  session.Fit().ToMenu(&x, &y);
  return window.PerformInput(event, x, y);
}

}  // namespace

RunResult RunSession(MenuSession& session, GameWindow& window, const std::vector<ScriptEvent>& script,
                     const RunSettings& settings) {
  RunResult result;
  InputTranslator input;
  int64_t end = settings.maxMs;
  if (end < 0 && !window.Interactive() && settings.maxFrames < 0) end = script.empty() ? 0 : script.back().timeMs;
  size_t next = 0;          // next script event to deliver
  size_t nextReal = 0;      // next script event to offer the window as real input
  size_t nextSnapshot = 0;  // next script event to look at for snapshots
  std::vector<bool> performed(script.size(), false);
  bool windowOpen = true;
  std::vector<QL_RECT> copied;
  for (int64_t frame = 0;; ++frame) {
    if (session.IsComplete()) {
      result.complete = true;
      result.endReason = "the session is complete";
      break;
    }
    if (settings.maxFrames >= 0 && frame >= settings.maxFrames) {
      result.endReason = "frame limit reached";
      break;
    }
    const uint32_t now = window.NowMs(frame);
    if (end >= 0 && now > end) {
      result.endReason = settings.maxMs >= 0 ? "time limit reached" : "end of the script";
      break;
    }
    // Input the window performs itself is due before the window's input is read.
    for (; nextReal < script.size() && script[nextReal].timeMs <= now; ++nextReal)
      performed[nextReal] = Perform(session, window, script[nextReal]);
    if (!window.Pump(session)) {
      windowOpen = false;
      result.endReason = "the window was closed";
      break;
    }
    for (; next < script.size() && script[next].timeMs <= now && windowOpen; ++next)
      if (!performed[next]) windowOpen = Deliver(session, input, window, script[next]);
    if (!windowOpen) {
      result.endReason = "the window was closed";
      break;
    }
    session.DrawFrame(&copied);
    window.Present(session.Presented(), copied);
    for (; nextSnapshot < script.size() && script[nextSnapshot].timeMs <= now; ++nextSnapshot) {
      const ScriptEvent& e = script[nextSnapshot];
      if (e.kind == ScriptEventKind::Snapshot &&
          WriteSnapshot(session.Presented(), settings, e.text,
                        "frame " + std::to_string(frame) + " at " + std::to_string(now) + " ms", &result))
        window.SnapshotTaken(e.text);
    }
    window.Pace();
  }
  if (!result.complete) {
    // The game's window closes at the end of the run; that ends the session.
    if (windowOpen && !session.CloseSent()) session.Send({kWmClose, 0, 0});
    result.complete = session.IsComplete();
  }
  const std::string lastNote = "the image as the session left it after " + std::to_string(session.Frames()) +
                               " frame" + (session.Frames() == 1 ? "" : "s");
  for (; nextSnapshot < script.size(); ++nextSnapshot) {
    const ScriptEvent& e = script[nextSnapshot];
    if (e.kind == ScriptEventKind::Snapshot)
      WriteSnapshot(session.Presented(), settings, e.text,
                    "no frame reached " + std::to_string(e.timeMs) + " ms: " + lastNote, &result);
  }
  if (!settings.lastSnapshot.empty()) WriteSnapshot(session.Presented(), settings, settings.lastSnapshot, lastNote, &result);
  // The frame that ends a session reports no rectangles: only the buffer shows it.
  if (!settings.bufferSnapshot.empty())
    WriteSnapshot(ConvertWhole(session.Buffer(), session.BufferPalette()), settings, settings.bufferSnapshot,
                  "the whole buffer after " + std::to_string(session.Frames()) + " frames", &result);
  return result;
}

}  // namespace qlhost
