// Whole menu frames as a game draws them, through the exported functions, into
// a 32-bit buffer at 1024 x 768 and 1920 x 1080, on the catalogue's front page
// and on the order page: an idle frame (only the animated pointer changes)
// and frames in which the pointer goes on and off one of the page's buttons
// (on the order page also one whose hover rewrites the hint line).
// Each row reports the time per frame, the heap allocations per frame and the
// pixels the update rectangles report per frame beside memcpy of the whole
// buffer in the same run. Allocations are every global operator new of this
// binary, every block of the small-block pool, and every malloc, calloc and
// realloc (wrapped at link time).
#define QUILLMOSSLUDORA_STATIC
#include "QuillmossLudora.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/FrameMeasure.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/JWindow.h"
#include "gui/controls/Button.h"
#include "gui/ScreenWindow.h"
#include "image/Frame.h"
#include "menu/MenuSessionState.h"
#include "menu/update/SharedFolderSync.h"
#include "menu/update/SharedFolderWatch.h"
#include "menu/update/UpdatePackage.h"
#include "menu/WindowMessageIds.h"
#include "object/ResourceCollection.h"
#include "platform/Platform.h"

using namespace ql;

namespace {

// The sample product's own package and its catalogue (the root form reads the
// portal record), copied once to a folder of the run (the first session writes
// compiled frames beside their sources).
const std::string& ProductFolder() {
  static const std::string folder = [] {
    const std::filesystem::path to = std::filesystem::temp_directory_path() / "ql-session-bench";
    std::filesystem::remove_all(to);
    std::filesystem::copy(QL_SOURCE_DIR "/data/Ludora", to, std::filesystem::copy_options::recursive);
    std::filesystem::copy(QL_SOURCE_DIR "/data/Channel", to, std::filesystem::copy_options::recursive);
    return to.string();
  }();
  return folder;
}

// The menu collections on the plain package folder, as a started library has them.
void StartLibrary() {
  static bool started = false;
  if (started) return;
  started = true;
  SetBaseFolder(ProductFolder().c_str());
  // Start-up makes the library's own file the module path: its folder is the
  // one every framed call switches to.
  SetModulePathOverride((ProductFolder() + "/libQuillmossLudora.so").c_str());
  SetFrameBitDepth(16);
  GetResourceCollectionRegistry().SetUpAll();  // the catalogue collections, as start-up points them
  CMenuSessionState& state = GetMenuSessionState();
  state.Initialised = true;
  state.StartupSucceeded = true;
  state.ResourcesPending = true;
}

void SendMouse(int32_t x, int32_t y) {
  qldll_HandleWindowsMessage(nullptr, kWmMouseMove, 0, intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16));
}

// One frame as the game draws it, reading every rectangle; the shared-folder
// pass is timed on its own (below), so these frames pass NoSharedUpdate.
void DrawFrame(std::vector<uint8_t>& buffer, int32_t width) {
  qldll_DrawNextFrameIntoBuffer(buffer.data(), width * 4, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, true, false);
  qlbench::ReadUpdateRects();
}

// Whether a shown button of the tree covers the surface point.
bool OnAnyButton(CJWindow* window, int32_t x, int32_t y) {
  for (CJWindow* w = window->GetFirstChild(); w; w = w->GetNextSibling()) {
    if (!w->IsShownOnScreen()) continue;
    const CRect& r = w->GetAbsoluteRect();
    if (dynamic_cast<CJButton*>(w) && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return true;
    if (OnAnyButton(w, x, y)) return true;
  }
  return false;
}

// menuType 1: the catalogue's front page; 0: the order page. hover: every
// frame the pointer goes onto the named button or off it again (beside it);
// else it rests in a corner.
void SessionFrame(benchmark::State& state, int16_t menuType, int32_t width, int32_t height, bool hover,
                  const char* name) {
  StartLibrary();
  qlp::SetFixedFrameStepForTests(16);
  qldll_EnterMenuSession(menuType, width, height);
  CMenuSessionState& session = GetMenuSessionState();
  CFormWindow* form = GetCurrentFormWindow();
  if (form && menuType == 0) form->SwitchPage("OrderPage");
  auto* control = form ? form->FindControlOf<CFormButtonControl>(CTextString(name)) : nullptr;
  if (!control || !control->GetButton()) {
    state.SkipWithError("the page has no such button");
    return;
  }
  std::vector<uint8_t> buffer(size_t(width) * size_t(height) * 4);
  DrawFrame(buffer, width);
  // Client coordinates: the menu's offsets and the button's place on the surface.
  const CRect& b = control->GetButton()->GetAbsoluteRect();
  const int32_t onX = session.OffsetX + (b.left + b.right) / 2, onY = session.OffsetY + (b.top + b.bottom) / 2;
  // Off the button: beside it (right, else left, else above), where no other
  // button hovers. At rest: inside the menu's corner, where the pointer shows
  // and animates at every size.
  const int32_t centreY = (b.top + b.bottom) / 2;
  int32_t offX = b.right + 24, offY = centreY;
  CJWindow* screen = form->GetScreen();
  if (OnAnyButton(screen, offX, offY)) offX = b.left - 24;
  if (OnAnyButton(screen, offX, offY)) {
    offX = (b.left + b.right) / 2;
    offY = b.top - 24;
  }
  offX += session.OffsetX;
  offY += session.OffsetY;
  SendMouse(hover ? onX : session.OffsetX + 4, hover ? onY : session.OffsetY + 4);
  int step = 0;
  auto frame = [&] {
    if (hover) SendMouse((++step & 1) ? offX : onX, (step & 1) ? offY : onY);
    DrawFrame(buffer, width);
  };
  qlbench::MeasureFrames(state, frame, buffer);

  qldll_HandleWindowsMessage(nullptr, kWmClose, 0, 0);
  qldll_IsTheMenuSessionComplete();
}

// The shared-folder pass of every catalogue frame, with equal versions: the
// shared folder and the product folder hold the assembled product's own Ludora
// pair and channel archive, so once a pass found them in step the later ones
// only look at the six files (within the look interval, not even that).
// Timed: the pass a frame runs (pass_us), a pass that looks and finds nothing
// changed (look_us, the frame clock moved on by the interval each time), and,
// in the same run, one stat() of a shared file, an idle catalogue frame
// without the pass (NoSharedUpdate) and the same frame with it.
void SharedPassEqual(benchmark::State& state) {
  StartLibrary();
  qlp::SetFixedFrameStepForTests(16);
  const std::string sharedRoot = (std::filesystem::temp_directory_path() / "ql-session-bench-programfiles").string();
  std::filesystem::remove_all(sharedRoot);
  setenv("QL_PROGRAM_FILES", sharedRoot.c_str(), 1);
  qldll_EnterMenuSession(QL_MENU_TYPE_REFERRAL, 1024, 768);
  CMenuSessionState& session = GetMenuSessionState();
  const std::filesystem::path product(QL_PRODUCT_DIR), shared = sharedRoot + "/QuillmossLudora";
  const std::filesystem::path channel = shared / "Channels" / std::to_string(session.ChannelID);
  const auto overwrite = std::filesystem::copy_options::overwrite_existing;
  for (const std::filesystem::path& folder : {shared / "Ludora", std::filesystem::path(ProductFolder())}) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(product / "Ludora.dat", folder / "Ludora.dat", overwrite);
    std::filesystem::copy_file(product / GetLibraryFileName(), folder / GetLibraryFileName(), overwrite);
  }
  std::filesystem::create_directories(channel);
  std::filesystem::copy_file(product / "Channel.dat", channel / "Channel.dat", overwrite);
  std::filesystem::copy_file(product / "Channel.dat", std::filesystem::path(ProductFolder()) / "Channel.dat", overwrite);
  std::filesystem::create_directories(ProductFolder() + "/Update");
  std::vector<uint8_t> buffer(size_t(1024) * 768 * 4);
  auto frame = [&](bool noSharedUpdate) {
    qldll_DrawNextFrameIntoBuffer(buffer.data(), 1024 * 4, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, noSharedUpdate,
                                  false);
    const int32_t count = qldll_GetNumberOfRectsToUpdate();
    for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(qldll_GetUpdateRect(i));
  };
  SendMouse(40, 40);
  for (int i = 0; i < 8; ++i) frame(false);  // the session's first pass finds the folders in step
  // The passes run in the library's folder, as inside a frame.
  qlp::SetCurrentFolder(ProductFolder().c_str());
  bool changed = false;
  for (auto _ : state) changed |= SyncSharedFolderUpdate();
  const double passSeconds = qlbench::SecondsPerCall([&] { changed |= SyncSharedFolderUpdate(); });
  uint32_t ticks = 1000000;
  const double lookSeconds = qlbench::SecondsPerCall([&] {
    qlp::SetTestClock(ticks += kSharedFolderLookMs);
    changed |= SyncSharedFolderUpdate();
  });
  qlp::ClearTestClock();
  const std::string sharedLudora = (shared / "Ludora" / "Ludora.dat").string();
  const double statSeconds = qlbench::SecondsPerCall([&] {
    struct stat st;
    benchmark::DoNotOptimize(stat(sharedLudora.c_str(), &st));
  });
  const double frameSeconds = qlbench::SecondsPerCall([&] { frame(true); });
  const double frameWithPassSeconds = qlbench::SecondsPerCall([&] { frame(false); });
  if (changed || session.UpdateRequired || !session.Active)
    state.SkipWithError("the pass staged or published: the versions are not equal");
  state.counters["pass_us"] = passSeconds * 1e6;
  state.counters["look_us"] = lookSeconds * 1e6;
  state.counters["stat_us"] = statSeconds * 1e6;
  state.counters["frame_us"] = frameSeconds * 1e6;
  state.counters["frame_with_pass_us"] = frameWithPassSeconds * 1e6;
  state.counters["pass/frame"] = passSeconds / frameSeconds;
  state.counters["look/frame"] = lookSeconds / frameSeconds;
  // The look spread over the frames between two looks at 60 frames a second.
  state.counters["look_at_60Hz/frame"] = lookSeconds / (kSharedFolderLookMs / (1000.0 / 60)) / frameSeconds;

  qldll_HandleWindowsMessage(nullptr, kWmClose, 0, 0);
  qldll_IsTheMenuSessionComplete();
  unsetenv("QL_PROGRAM_FILES");
}

// The front page's "Browse" button (classic look), the order page's "Back"
// (alpha look: its border changes when hovered) and its "Submit", whose hover
// and hover-off actions also rewrite the hint line under the form.
constexpr const char* kBrowse = "BrowseButton";
constexpr const char* kBack = "OrderBackButton";
constexpr const char* kSubmit = "SubmitButton";
void SessionIdle1024(benchmark::State& s) { SessionFrame(s, 1, 1024, 768, false, kBrowse); }
void SessionHover1024(benchmark::State& s) { SessionFrame(s, 1, 1024, 768, true, kBrowse); }
void SessionIdle1920(benchmark::State& s) { SessionFrame(s, 1, 1920, 1080, false, kBrowse); }
void SessionHover1920(benchmark::State& s) { SessionFrame(s, 1, 1920, 1080, true, kBrowse); }
void OrderIdle1024(benchmark::State& s) { SessionFrame(s, 0, 1024, 768, false, kBack); }
void OrderHover1024(benchmark::State& s) { SessionFrame(s, 0, 1024, 768, true, kBack); }
void OrderHint1024(benchmark::State& s) { SessionFrame(s, 0, 1024, 768, true, kSubmit); }
void OrderIdle1920(benchmark::State& s) { SessionFrame(s, 0, 1920, 1080, false, kBack); }
void OrderHover1920(benchmark::State& s) { SessionFrame(s, 0, 1920, 1080, true, kBack); }
void OrderHint1920(benchmark::State& s) { SessionFrame(s, 0, 1920, 1080, true, kSubmit); }

}  // namespace

BENCHMARK(SessionIdle1024)->Name("Session/idle/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionHover1024)->Name("Session/hover/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionIdle1920)->Name("Session/idle/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionHover1920)->Name("Session/hover/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderIdle1024)->Name("Order/idle/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderHover1024)->Name("Order/hover/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderHint1024)->Name("Order/hover-hint/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderIdle1920)->Name("Order/idle/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderHover1920)->Name("Order/hover/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderHint1920)->Name("Order/hover-hint/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(SharedPassEqual)->Name("Session/shared-pass/equal")->Unit(benchmark::kMicrosecond);
