// The list controls' share of a menu frame: a 10,000-row list box showing 30
// rows, and a three-column grid, scrolled on a 1024 x 768 32-bit surface; each
// frame is a wheel step, the smooth-scroll step, drawing and the dirty copy to
// the game's buffer. Beside them in the same run: cairo (FreeType, the same
// font) drawing the same visible rows (selection, bevel lines, texts) on
// RGB16_565, and memcpy of the list's area. Heap (operator new) and pool
// allocations per frame are counted. Also SetSource of 10,000 rows, sorted and
// unsorted, and one type-ahead key.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bench/BenchTiming.h"
#include "blit/NormalBlitType.h"
#include "core/SmallBlockAllocator.h"
#include "core/StringPairList.h"
#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "gui/ScreenWindow.h"
#include "gui/lists/GridControl.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "image/DirtyRectFrame.h"
#include "image/Frame.h"
#include "text/Font.h"

// Heap allocations are counted by bench/AllocationCounter.cpp.
using namespace ql;

namespace {

constexpr int kWidth = 1024, kHeight = 768, kRows = 10000, kVisible = 30;
constexpr int kListLeft = 100, kListTop = 100;

// 7919 shares no factor with 10000, so the shuffled numbers are a permutation: i = 1 gives 7919, i
// = 2 gives 5838, and no title repeats. Row 7919 reads "Title 07919", "3", "Genre 2" between tabs.
// The zero padding makes text order equal number order. The largest product, 9999 * 7919, still
// fits an int.
void FillRows(CStringPairList* list, bool shuffled) {
  char name[80];
  for (int i = 0; i < kRows; ++i) {
    const int n = shuffled ? (i * 7919) % kRows : i;
    std::snprintf(name, sizeof name, "Title %05d\t%d\tGenre %d", n, (n * 37) % 1000, n % 7);
    list->AddWithData(name, 0);
  }
}

// Members are destroyed in reverse order of declaration, which would end the list before the
// screen whose windows point to it; the destructor therefore drops the screen by hand.
struct CListFixture {
  CFont font;
  CDirtyRectFrame surface;
  CFrame buffer;  // the game's buffer
  std::unique_ptr<CScreenWindow> screen;
  CStringPairList list;
  CJListBox* box = nullptr;
  CJHeader header{nullptr};

  CListFixture() {
    SetBaseFolder(QL_SOURCE_DIR "/data/Ludora");
    ScanTrueTypeFontFiles();
    // The font is looked up by name in the file list, so the base folder and the scan must come
    // first.
    font.SetFontFamily(GetTrueTypeFileList().FindNameText(kDefaultFontFamily, -1));
    font.SetPointSize(14.0f);
    // Windows created later rely on this default, so it is set before the screen is made.
    SetDefaultWindowFont(&font);
    surface.SetHistoryCount(1);
    surface.Resize(kWidth, kHeight, 32);
    buffer.Create(kWidth, kHeight, 32);
    screen = std::make_unique<CScreenWindow>(&surface, nullptr);
    FillRows(&list, false);
  }
  ~CListFixture() {
    // The screen goes while the list, the surface and the font are still alive; the default font
    // pointer is cleared next, before the font member itself is destroyed.
    screen.reset();
    SetDefaultWindowFont(nullptr);
  }
  void Frame() {
    // A fixed step of 16 ms, about 60 frames a second, keeps the smooth scroll independent of how
    // long a frame really took.
    screen->Update(0.016f);
    screen->Render();
    // Comes last because it passes on what Render has just drawn into the surface.
    surface.CopyDirtyTo(&buffer, 0, 0, g_NormalBlitType);
  }
};

// Cells: the tab-separated parts of the list's names, drawn in place.
class CTextGrid : public CGridControl {
 public:
  CTextGrid(CJWindow* theme, CJHeader* header, CNamedList* list) : CGridControl(theme, header), m_List(list) {}
  // Finds the cell by stepping over one tab per column. For "Title 00005", "185", "Genre 5" and
  // column 1, the first tab is at 11, so start is 12; the next tab is at 15, so three characters
  // are drawn.
  void DrawCell(int32_t row, int32_t column, COffsetClippedProxyFrame* target, const CRect& rect) override {
    const CTextString name = m_List->GetNameString(row);
    int32_t start = 0;
    for (int32_t k = 0; k < column && start >= 0; ++k) {
      start = name.FindChar('\t', start);
      if (start >= 0) ++start;
    }
    // A name with too few tabs leaves start negative, and the cell stays empty.
    if (start < 0) return;
    int32_t end = name.FindChar('\t', start);
    // The last column has no tab after it and runs to the end of the name.
    if (end < 0) end = name.GetLength();
    // Passes the whole name with a range, so no substring is built for each cell.
    GetFont()->DrawTextRange(target, rect.left + GetHeader()->GetColumnX(column) + 3, rect.top + 2, name, start,
                             end - start, 0, 0);
  }

 private:
  // Borrowed, not owned: the list must outlive the grid.
  CNamedList* m_List;
};

// cairo drawing the same rows: bevel lines, the selection bar, the texts.
struct CCairoRows {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* fontFace = nullptr;
  cairo_surface_t* target = nullptr;
  cairo_t* cr = nullptr;
  int width, height, rowHeight;
  std::vector<std::string> texts;

  CCairoRows(int w, int h, int rowH, double pointSize) : width(w), height(h), rowHeight(rowH) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, QL_SOURCE_DIR "/data/Ludora/Resources/!default.ttf", 0, &face);
    fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    target = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h);
    cr = cairo_create(target);
    cairo_set_font_face(cr, fontFace);
    // cairo takes the size in pixels, so points are converted at 96 dpi: 14 points become 18.67
    // pixels.
    cairo_set_font_size(cr, pointSize * 96.0 / 72.0);
  }
  ~CCairoRows() {
    // Users are released before what they use: the context before its surface, the cairo font face
    // before the FreeType face under it, the library last.
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // firstRow is the row at the top and offset the number of its pixels already scrolled out of
  // view.
  void Draw(int firstRow, int offset, int selected, const CStringPairList& list) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.1);
    // A line one pixel wide centred on a half coordinate covers exactly one pixel row or column;
    // on whole coordinates it would smear over two. The second rectangle sits one pixel further
    // in.
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_rectangle(cr, 1.5, 1.5, width - 3, height - 3);
    cairo_stroke(cr);
    // Draws kVisible + 1 rows, since a scrolled view cuts the top row and shows part of one more
    // at the bottom.
    for (int r = 0; r <= kVisible; ++r) {
      const int row = firstRow + r;
      if (row >= kRows) break;
      const double y = 3 + r * rowHeight - offset;
      if (row == selected) {
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.6);
        cairo_rectangle(cr, 3, y, width - 6, rowHeight);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
      // The y given to cairo is the text's baseline, here 4 pixels above the row's bottom edge.
      cairo_move_to(cr, 5, y + rowHeight - 4);
      cairo_show_text(cr, const_cast<CStringPairList&>(list).GetName(row));
    }
    // Finishes pending drawing, so that its cost falls inside the timed call.
    cairo_surface_flush(target);
  }
};

// Times three things in one pass: our frame, cairo's drawing of the same number of rows, and a
// copy of the area. The allocation counts come from our frames alone.
void ListScroll(benchmark::State& state) {
  CListFixture f;
  f.box = new CJListBox(f.screen.get(), &f.list, nullptr, 10000, 0);
  f.screen->AddChild(f.box, PlaceNone, nullptr, 0, 0, kPlaceNoParentGrowth);
  const int32_t rowHeight = f.box->RowHeight();
  // The two margins are added so that exactly 30 whole rows fit inside.
  const int32_t width = 600, height = 2 * f.box->Margin() + kVisible * rowHeight;
  f.box->SetRect(CRect{kListLeft, kListTop, kListLeft + width, kListTop + height});
  f.box->SelectRow(5, true);
  int direction = -1;
  int64_t frames = 0;
  uint64_t heap = 0, pool = 0;  // allocations inside our frames (the peers run in between)
  auto frame = [&] {
    const uint64_t heapBefore = uint64_t(BenchHeapCalls()), poolBefore = GetPoolAllocCount();
    // The target position is tested rather than the current one, which trails it during smooth
    // scrolling. Turning round at both ends keeps each wheel step moving the list.
    if (f.box->GetTargetScroll() == 0) direction = -1;
    if (int64_t(f.box->GetTargetScroll()) >= f.box->GetMaximumScroll()) direction = 1;
    f.box->Wheel(direction, CPoint{});
    f.Frame();
    ++frames;
    heap += uint64_t(BenchHeapCalls()) - heapBefore;
    pool += GetPoolAllocCount() - poolBefore;
  };
  for (int i = 0; i < 200; ++i) frame();  // glyphs made
  // The counts restart after the warm-up, but frames runs on, so its value is kept to be
  // subtracted later.
  heap = pool = 0;
  const int64_t framesBefore = frames;
  double oursSeconds = 0, cairoSeconds = 0, memcpySeconds = 0;
  CCairoRows cairoRows(width, height, rowHeight, 14.0);
  // Four bytes per pixel. Filling both buffers here touches their memory before the copy is timed.
  std::vector<uint8_t> from(size_t(width) * height * 4, 7), to(from.size());
  for (auto _ : state) {
    oursSeconds = qlbench::SecondsPerCall(frame);
    int first = 0;
    cairoSeconds = qlbench::SecondsPerCall([&] {
      // Moves one row per draw and wraps after 9969, where the extra row is 9999, the last of the
      // list. The offset changes along with it, so partly visible rows are drawn too.
      first = (first + 1) % (kRows - kVisible);
      cairoRows.Draw(first, first % rowHeight, 5, f.list);
    });
    memcpySeconds = qlbench::SecondsPerCall([&] {
      for (int y = 0; y < height; ++y)
        std::memcpy(to.data() + size_t(y) * width * 4, from.data() + size_t(y) * width * 4, size_t(width) * 4);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    });
  }
  // SecondsPerCall decides how many frames to run, so the divisor is the number really drawn since
  // the counts were cleared.
  const double measured = double(frames - framesBefore);
  state.counters["ours_us"] = oursSeconds * 1e6;
  state.counters["cairo_us"] = cairoSeconds * 1e6;
  state.counters["memcpy_us"] = memcpySeconds * 1e6;
  // Above 1 means that our frame took less time than cairo's.
  state.counters["cairo/ours"] = cairoSeconds / oursSeconds;
  state.counters["heap_allocs_per_frame"] = double(heap) / measured;
  state.counters["pool_allocs_per_frame"] = double(pool) / measured;
}

void GridScroll(benchmark::State& state) {
  CListFixture f;
  auto* header = new CJHeader(f.screen.get());
  f.screen->AddChild(header, PlaceNone, nullptr, 0, 0, kPlaceNoParentGrowth);
  // The header takes the 20 pixels above the grid, and its columns of 300, 100 and 200 fill the
  // width of 600.
  header->SetRect(CRect{kListLeft, kListTop - 20, kListLeft + 600, kListTop});
  header->AddColumn("Title", 300, nullptr, 0, 1, 0);
  header->AddColumn("Score", 100, nullptr, 2, 0, 0);
  header->AddColumn("Genre", 200, nullptr, 0, 1, 0);
  auto* grid = new CTextGrid(f.screen.get(), header, &f.list);
  f.screen->AddChild(grid, PlaceNone, nullptr, 0, 0, kPlaceNoParentGrowth);
  const int32_t rowHeight = 18;
  grid->SetRowHeight(rowHeight);
  grid->SetRect(CRect{kListLeft, kListTop, kListLeft + 600, kListTop + kVisible * rowHeight});
  grid->SetRowCount(kRows);
  grid->SetSelectedRow(5, true);
  int direction = -1;
  int64_t frames = 0;
  uint64_t heap = 0, pool = 0;
  auto frame = [&] {
    const uint64_t heapBefore = uint64_t(BenchHeapCalls()), poolBefore = GetPoolAllocCount();
    if (grid->GetScrollTarget() == 0) direction = -1;
    // The lowest scroll position is the content height less the view height; there the direction
    // turns back.
    if (grid->GetScrollTarget() >= grid->GetContentHeight() - grid->GetViewHeight()) direction = 1;
    grid->Wheel(direction, CPoint{});
    f.Frame();
    ++frames;
    heap += uint64_t(BenchHeapCalls()) - heapBefore;
    pool += GetPoolAllocCount() - poolBefore;
  };
  // As in ListScroll, the first frames are left out of the allocation counts.
  for (int i = 0; i < 200; ++i) frame();
  heap = pool = 0;
  const int64_t framesBefore = frames;
  double oursSeconds = 0;
  for (auto _ : state) oursSeconds = qlbench::SecondsPerCall(frame);
  const double measured = double(frames - framesBefore);
  state.counters["ours_us"] = oursSeconds * 1e6;
  state.counters["heap_allocs_per_frame"] = double(heap) / measured;
  state.counters["pool_allocs_per_frame"] = double(pool) / measured;
}

// Sets the same shuffled list again in each iteration. The fixture matters here for the default
// font it installs. The box is declared last, so it is destroyed before the list it points to.
void SetSourceRows(benchmark::State& state, int sortMode) {
  CListFixture f;
  CStringPairList shuffled;
  FillRows(&shuffled, true);
  // The cast picks the constructor that takes a CVirtualArray; the box starts without rows.
  CJListBox box(nullptr, static_cast<CVirtualArray*>(nullptr), nullptr, 10000, sortMode);
  for (auto _ : state) box.SetNamedListSource(&shuffled, nullptr);
  state.counters["rows"] = box.GetRowCount();
}
void SetSourceUnsorted(benchmark::State& state) { SetSourceRows(state, 0); }
void SetSourceSorted(benchmark::State& state) { SetSourceRows(state, 1); }

// One key of the type-ahead whose only match is the last row.
void TypeAhead(benchmark::State& state) {
  // The added row has index 10000, after 10,000 rows that begin with "Title", so a search from the
  // top passes them all.
  CListFixture f;
  f.list.AddWithData("Zephyr Sands", 0);
  CJListBox box(nullptr, &f.list, nullptr, 10000, 0);
  for (auto _ : state) {
    // Drops the letter typed in the iteration before, so each key begins a new search.
    box.ClearSearch();
    box.OnKey('z');
  }
  // Shows whether the key found its row: 10000 when it did.
  state.counters["selected"] = box.GetSelectedRow();
}

}  // namespace

// One iteration is enough because the body repeats its frames inside SecondsPerCall. The time the
// library prints covers the whole body, so the per-frame figures are the counters.
BENCHMARK(ListScroll)->Name("Lists/ListScroll10000")->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(GridScroll)->Name("Lists/GridScroll10000")->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(SetSourceUnsorted)->Name("Lists/SetSource10000Unsorted")->Unit(benchmark::kMicrosecond);
BENCHMARK(SetSourceSorted)->Name("Lists/SetSource10000Sorted")->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeAhead)->Name("Lists/TypeAheadKey")->Unit(benchmark::kMicrosecond);
