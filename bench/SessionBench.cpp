// Whole menu frames as a game draws them, through the exported functions, into
// a 32-bit buffer at 1024 x 768 and 1920 x 1080: an idle frame (only the
// animated pointer changes) and a frame in which one window is hovered and
// redrawn. Each row reports the time per frame and the heap allocations per
// frame beside memcpy of the whole buffer in the same run. Allocations are
// every global operator new of this binary, every block of the small-block
// pool, and every malloc, calloc and realloc (wrapped at link time).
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
#include "gui/JWindow.h"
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

// A window that paints itself each frame, in another colour while hovered.
class CHoverWindow : public CJWindow {
 public:
  CHoverWindow() : CJWindow(nullptr, "hover") {}
  bool OnHover(const CPoint&) override {
    m_Hovered = true;
    return true;
  }
  void Draw(COffsetClippedProxyFrame* target) override {
    target->FillRectangle(0, 0, GetWidth(), GetHeight(), m_Hovered ? CColor(220, 40, 40) : CColor(40, 40, 220));
    m_Hovered = false;
    CJWindow::Draw(target);
  }

 private:
  bool m_Hovered = false;
};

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
  state.ResourcesPending = true;
}

void SendMouse(int32_t x, int32_t y) {
  qldll_HandleWindowsMessage(nullptr, kWmMouseMove, 0, intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16));
}

// One frame as the game draws it, reading every rectangle; the shared-folder
// pass is timed on its own (below), so these frames pass NoSharedUpdate.
void DrawFrame(std::vector<uint8_t>& buffer, int32_t width) {
  qldll_DrawNextFrameIntoBuffer(buffer.data(), width * 4, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, true, false);
  const int32_t count = qldll_GetNumberOfRectsToUpdate();
  for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(qldll_GetUpdateRect(i));
}

void SessionFrame(benchmark::State& state, int32_t width, int32_t height, bool hover) {
  StartLibrary();
  qlp::SetFixedFrameStepForTests(16);
  qldll_EnterMenuSession(QL_MENU_TYPE_REFERRAL, width, height);
  CMenuSessionState& session = GetMenuSessionState();
  // Layout coordinates of the window; the pointer moves in menu coordinates.
  auto* window = new CHoverWindow;
  window->SetRect(CRect{300, 200, 420, 240});
  session.Screen->AddChild(window, PlaceNone, nullptr, 0, 0, 0);
  std::vector<uint8_t> buffer(size_t(width) * size_t(height) * 4);
  const int32_t x0 = session.OffsetX + 330, y0 = session.OffsetY + 220;
  SendMouse(hover ? x0 : 40, hover ? y0 : 40);
  int step = 0;
  auto frame = [&] {
    if (hover) SendMouse(x0 + (++step & 1) * 40, y0);
    DrawFrame(buffer, width);
  };
  qlbench::MeasureFrames(state, frame, buffer);

  qldll_HandleWindowsMessage(nullptr, kWmClose, 0, 0);
  qldll_IsTheMenuSessionComplete();
  window->CloseLater();
  session.Screen->Update(0.0f);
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

  qldll_HandleWindowsMessage(nullptr, kWmClose, 0, 0);
  qldll_IsTheMenuSessionComplete();
  unsetenv("QL_PROGRAM_FILES");
}

void SessionIdle1024(benchmark::State& s) { SessionFrame(s, 1024, 768, false); }
void SessionHover1024(benchmark::State& s) { SessionFrame(s, 1024, 768, true); }
void SessionIdle1920(benchmark::State& s) { SessionFrame(s, 1920, 1080, false); }
void SessionHover1920(benchmark::State& s) { SessionFrame(s, 1920, 1080, true); }

}  // namespace

BENCHMARK(SessionIdle1024)->Name("Session/idle/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionHover1024)->Name("Session/hover/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionIdle1920)->Name("Session/idle/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionHover1920)->Name("Session/hover/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(SharedPassEqual)->Name("Session/shared-pass/equal")->Unit(benchmark::kMicrosecond);
