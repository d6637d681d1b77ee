// The catalogue menu's Browse page as a game draws it, through the exported
// functions into a 32-bit buffer at 1024 x 768: a game list of six rows (the
// sample catalogue's filter "All": seven games, so the list can scroll by one
// row) with their buttons and thumbnails; `emptylist` is the same page showing
// an empty filter, for what the rows cost. `idle`: the pointer rests beside the
// list; `hover`: the pointer moves between two rows' "More Info..." buttons
// before every frame; `scroll`: the grid scrolls smoothly between its top and
// its last row and back. Each reports the time per frame and the heap
// allocations per frame beside memcpy of the buffer in the same run, at
// 1024 x 768 and 1920 x 1080. Rows wrap their descriptions once, when made.
#define QUILLMOSSLUDORA_STATIC
#include "QuillmossLudora.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/FrameMeasure.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "forms/FormWindow.h"
#include "gui/ScreenWindow.h"
#include "image/DirtyRectFrame.h"
#include "image/Frame.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralGameList.h"
#include "menu/WindowMessageIds.h"
#include "object/ResourceCollection.h"
#include "platform/Platform.h"

using namespace ql;

namespace {

constexpr int32_t kListX = 40, kListY = 120, kRowHeight = 90;

// A frame source of one colour with a lighter band, as a game picture.
std::string PictureSource(int32_t width, int32_t height, uint32_t seed) {
  CFrame frame;
  frame.Create(width, height, 32);
  frame.FillAll(CColor(uint8_t(40 + seed * 30), uint8_t(90 + seed * 10), 160, 255));
  frame.FillRect(CRect{0, height / 3, width, height / 2}, CColor(230, 230, 200, 255));
  CFileHandle file;
  file.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  const uint32_t hotSpot[2] = {0, 0};
  file.Write(hotSpot, sizeof hotSpot);
  frame.WriteFrameContainer(&file, 65, true);
  const auto* memory = static_cast<const CMemoryStream*>(file.GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), file.GetLength());
}

// A name for the frame collection: a TGA header of the size (its pixels are not read).
std::string TgaHeader(int32_t width, int32_t height) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(width & 0xff), out[13] = char(width >> 8);
  out[14] = char(height & 0xff), out[15] = char(height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  return out + std::string(size_t(width) * size_t(height) * 4, '\x80');
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string BrowseLayout() {
  const std::string list = "CFormReferralApplicationListControl\r\n{\r\nControl Name=Application List\r\n"
                           "Control Position=" + std::to_string(kListX) + "," + std::to_string(kListY) +
                           "\r\nControl Width=900\r\nNumber Of Rows=6\r\nHeight Of Each Row=" +
                           std::to_string(kRowHeight) + "\r\n}\r\n";
  return "CForm\r\n{\r\nFields=Array\r\n{\r\nItem Count=2\r\n"
         "Field=CFormFrameControl\r\n{\r\nControl Name=Browse\r\nWidth=1024\r\nHeight=768\r\nFull Screen=1\r\n"
         "Child Controls=Array\r\n{\r\nItem Count=1\r\nChild Control=" + list + "}\r\n}\r\n"
         "Field=CFormFrameControl\r\n{\r\nControl Name=Game Info\r\nWidth=1024\r\nHeight=768\r\n}\r\n}\r\n}\r\n";
}

// The sample product's packages with a Browse layout, the theme of the rows
// and a picture for every game, in a folder of the run.
const std::string& ProductFolder() {
  static const std::string folder = [] {
    namespace fs = std::filesystem;
    const fs::path to = fs::temp_directory_path() / "ql-browse-bench";
    fs::remove_all(to);
    fs::copy(QL_SOURCE_DIR "/data/Ludora", to, fs::copy_options::recursive);
    fs::copy(QL_SOURCE_DIR "/data/Channel", to, fs::copy_options::recursive);
    WriteFile(to / "Resources/Forms/QLReferralLayout.guiform.txt", BrowseLayout());
    fs::copy_file(to / "Resources/Skin Themes/Plain.JWindowSkin", to / "Resources/Skin Themes/Main_Regular_Font.JWindowSkin",
                  fs::copy_options::overwrite_existing);
    std::set<std::string> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(to / "Resources")) {
      if (entry.path().string().find(".gameinfo.txt") == std::string::npos) continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Bitmap Name=");
        if (at == std::string::npos || line.find("Logo") != std::string::npos || line.find("ESRB") != std::string::npos)
          continue;
        std::string name = line.substr(at + 12);
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        if (!name.empty()) pictures.insert(name);
      }
    }
    // The collection's items are the "TGA" files; their pixels come from the
    // ".Frame" sources below "Cache".
    uint32_t seed = 0;
    for (const std::string& name : pictures) {
      if (fs::exists(to / "Resources" / (name + ".TGA"))) continue;
      WriteFile(to / "Resources" / (name + ".TGA"), TgaHeader(200, 150));
      WriteFile(to / "Cache/Resources" / (name + ".Frame"), PictureSource(200, 150, seed++ % 5));
    }
    return to.string();
  }();
  return folder;
}

void StartLibrary() {
  SetBaseFolder(ProductFolder().c_str());
  SetModulePathOverride((ProductFolder() + "/libQuillmossLudora.so").c_str());
  SetFrameBitDepth(16);
  GetResourceCollectionRegistry().SetUpAll();
  CMenuSessionState& state = GetMenuSessionState();
  state.Initialised = true;
  state.StartupSucceeded = true;
  state.ResourcesPending = true;
}

void SendMouse(int32_t x, int32_t y) {
  qldll_HandleWindowsMessage(nullptr, kWmMouseMove, 0, intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16));
}

void DrawFrame(std::vector<uint8_t>& buffer, int32_t width) {
  // No shared-folder pass: only the page's own work is measured.
  qldll_DrawNextFrameIntoBuffer(buffer.data(), width * 4, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, true, false);
  qlbench::ReadUpdateRects();
}

enum class EBrowse { Idle, Hover, Scroll, EmptyList };

void BrowseFrame(benchmark::State& state, EBrowse mode, int32_t width, int32_t height) {
  static bool started = false;
  if (!started) StartLibrary();
  started = true;
  qlp::SetFixedFrameStepForTests(16);
  qldll_EnterMenuSession(QL_MENU_TYPE_REFERRAL, width, height);
  CFormWindow* form = GetCurrentFormWindow();
  auto* list = form ? form->FindControlOf<CFormReferralApplicationListControl>(CTextString("Application List")) : nullptr;
  if (!list || !list->GetGrid() || list->GetGrid()->GetRowCount() < 6) {
    state.SkipWithError("the Browse page has no game list of six rows");
    return;
  }
  CReferralGridWindow* grid = list->GetGrid();
  // The same page with the list showing the sample's empty filter: what the rows cost.
  if (mode == EBrowse::EmptyList) GetMenuSessionState().SelectFilter(3);
  std::vector<uint8_t> buffer(size_t(width) * size_t(height) * 4);
  // "More Info..." of rows 0 and 1 (530 + a few pixels, row top + 60 + a few),
  // in menu pixels.
  const CMenuSessionState& session = GetMenuSessionState();
  auto at = [&](int32_t design) { return int32_t(float(design) * session.LayoutScale); };
  const int32_t hoverX = session.OffsetX + at(kListX + 540), hoverY0 = session.OffsetY + at(kListY + 66);
  const int32_t hoverY1 = session.OffsetY + at(kListY + kRowHeight + 66);
  // At rest: inside the menu's corner, where the pointer shows and animates at every size.
  SendMouse(mode == EBrowse::Hover ? hoverX : session.OffsetX + 10, mode == EBrowse::Hover ? hoverY0 : session.OffsetY + 10);
  const int32_t lastTop = grid->GetContentHeight() - grid->GetViewHeight();
  int step = 0;
  auto frame = [&] {
    if (mode == EBrowse::Hover) SendMouse(hoverX, (++step & 1) ? hoverY1 : hoverY0);
    if (mode == EBrowse::Scroll && grid->GetScrollY() == grid->GetScrollTarget())
      grid->SetScrollTarget(grid->GetScrollY() == 0 ? lastTop : 0);
    DrawFrame(buffer, width);
  };
  qlbench::MeasureFrames(state, frame, buffer);
  if (mode == EBrowse::Scroll) {
    // What a step cannot do without: moving the grid's moving rows in a 16-bit
    // picture of the menu's size and in the game's 32-bit buffer, by 8 rows,
    // nothing drawn, compared or converted.
    const CRect area = grid->GetMovingContentArea();
    const int32_t menuWidth = session.Surface->Width(), step = 8;
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    std::vector<uint8_t> picture(size_t(menuWidth) * size_t(session.Surface->Height()) * 2);
    auto at16 = [&](int32_t y) { return &picture[(size_t(y) * size_t(menuWidth) + size_t(area.left)) * 2]; };
    auto at32 = [&](int32_t y) {
      return &buffer[(size_t(y + session.OffsetY) * size_t(width) + size_t(area.left + session.OffsetX)) * 4];
    };
    const double moveSeconds = qlbench::SecondsPerCall([&] {
      for (int32_t y = area.top; y + step < area.top + h; ++y) {
        std::memmove(at16(y), at16(y + step), size_t(w) * 2);
        std::memmove(at32(y), at32(y + step), size_t(w) * 4);
      }
      benchmark::ClobberMemory();
    });
    state.counters["moves/memcpy"] = moveSeconds / (state.counters["memcpy_us"].value / 1e6);
  }

  qldll_HandleWindowsMessage(nullptr, kWmClose, 0, 0);
  qldll_IsTheMenuSessionComplete();
  GetMenuSessionState().Screen->Update(0.0f);
}

void BrowseIdle(benchmark::State& s) { BrowseFrame(s, EBrowse::Idle, 1024, 768); }
void BrowseHover(benchmark::State& s) { BrowseFrame(s, EBrowse::Hover, 1024, 768); }
void BrowseScroll(benchmark::State& s) { BrowseFrame(s, EBrowse::Scroll, 1024, 768); }
void BrowseEmpty(benchmark::State& s) { BrowseFrame(s, EBrowse::EmptyList, 1024, 768); }
void BrowseIdle1920(benchmark::State& s) { BrowseFrame(s, EBrowse::Idle, 1920, 1080); }
void BrowseHover1920(benchmark::State& s) { BrowseFrame(s, EBrowse::Hover, 1920, 1080); }
void BrowseScroll1920(benchmark::State& s) { BrowseFrame(s, EBrowse::Scroll, 1920, 1080); }

}  // namespace

BENCHMARK(BrowseIdle)->Name("Browse/idle/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseHover)->Name("Browse/hover/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseScroll)->Name("Browse/scroll/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseEmpty)->Name("Browse/emptylist/1024x768")->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseIdle1920)->Name("Browse/idle/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseHover1920)->Name("Browse/hover/1920x1080")->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseScroll1920)->Name("Browse/scroll/1920x1080")->Unit(benchmark::kMicrosecond);
