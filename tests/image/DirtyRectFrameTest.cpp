// Tests of the dirty grid (cell boxes, joins, merges), the update rectangles of
// the current and previous frames, the background restore and a multi-frame
// copy into game buffers of every buffer mode compared with a full conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blit/NormalBlitType.h"
#include "blit/OutputBlitTypes.h"
#include "image/DirtyRectFrame.h"
#include "image/RunLengthEncode.h"

namespace ql {
namespace {

struct Box {
  int l, t, r, b;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "{" << b.l << ", " << b.t << ", " << b.r << ", " << b.b << "}";
}
Box BoxOf(const CRect& r) { return Box{r.left, r.top, r.right, r.bottom}; }
Box CellBox(const CDirtyGrid& g, int cx, int cy) {
  const DirtyCell* c = g.GetCell(cx, cy);
  return c && c->dirty ? Box{c->left, c->top, c->right, c->bottom} : Box{-1, -1, -1, -1};
}
std::vector<Box> Runs(const CDirtyGrid& g) {
  std::vector<Box> runs;
  g.ForEachDirtyRun([&](const CRect& r) { runs.push_back(BoxOf(r)); });
  return runs;
}
std::vector<Box> ListOf(const CUpdateRectList* list) {
  std::vector<Box> boxes;
  for (uint32_t i = 0; i < list->count; ++i) boxes.push_back(BoxOf(list->storage[i]));
  return boxes;
}

// ------------------------------------------------------------ the grid

TEST(DirtyGrid, CellCounts) {
  CDirtyGrid g;
  EXPECT_EQ(0, g.GetCellsAcross());
  g.SetSize(1024, 768);
  EXPECT_EQ(32, g.GetCellsAcross());
  EXPECT_EQ(24, g.GetCellsDown());
  g.SetSize(1000, 700);
  EXPECT_EQ(32, g.GetCellsAcross());
  EXPECT_EQ(22, g.GetCellsDown());
  g.MarkAll();  // partial edge cells are marked whole
  EXPECT_EQ((Box{0, 0, 32, 32}), CellBox(g, 31, 21));
  EXPECT_FALSE(g.IsDirty(32, 0));
  EXPECT_FALSE(g.IsDirty(-1, 0));
  EXPECT_EQ(nullptr, g.GetCell(0, -1));
  g.Clear();
  EXPECT_FALSE(g.IsDirty(0, 0));
}

TEST(DirtyGrid, MarkBoxesAndJoins) {
  struct Case {
    const char* name;
    std::vector<CRect> marks;
    std::vector<Box> runs;
  };
  const Case cases[] = {
      {"pixel", {{40, 70, 41, 71}}, {{40, 70, 41, 71}}},
      {"wide fill joins", {{10, 10, 100, 20}}, {{10, 10, 100, 20}}},
      {"union in one cell", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {{0, 0, 30, 30}}},
      {"different bottoms do not join", {{0, 0, 64, 10}, {40, 0, 64, 20}}, {{0, 0, 32, 10}, {32, 0, 64, 20}}},
      {"clipped at the left", {{-5, 0, 3, 3}}, {{0, 0, 3, 3}}},
      {"empty marks nothing", {{10, 10, 10, 20}, {30, 5, 20, 6}}, {}},
      {"outside marks nothing", {{200, 0, 300, 10}, {0, -20, 10, -1}}, {}},
      {"rows never join", {{0, 0, 10, 64}}, {{0, 0, 10, 32}, {0, 32, 10, 64}}},
      {"a gap splits", {{0, 0, 31, 5}, {32, 0, 60, 5}}, {{0, 0, 31, 5}, {32, 0, 60, 5}}},
  };
  for (const Case& c : cases) {
    CDirtyGrid g;
    g.SetSize(150, 100);
    for (const CRect& r : c.marks) g.MarkRect(r);
    EXPECT_EQ(c.runs, Runs(g)) << c.name;
  }
  CDirtyGrid g;
  g.SetSize(150, 100);
  g.MarkRect(CRect{10, 10, 100, 20});
  EXPECT_EQ((Box{10, 10, 32, 20}), CellBox(g, 0, 0));
  EXPECT_EQ((Box{0, 10, 32, 20}), CellBox(g, 1, 0));
  EXPECT_EQ((Box{0, 10, 32, 20}), CellBox(g, 2, 0));
  EXPECT_EQ((Box{0, 10, 4, 20}), CellBox(g, 3, 0));
  g.MarkPixel(40, 70);
  EXPECT_EQ((Box{8, 6, 9, 7}), CellBox(g, 1, 2));
}

// Random marks against the cell rule: every cell the clipped rectangle touches
// gets the rectangle relative to its corner, each edge clamped to 0..32, as its
// box (clean cell) or grows its box to the union (dirty cell).
TEST(DirtyGrid, MarkRectFollowsTheCellRule) {
  std::mt19937 random(21);
  for (auto size : {std::pair<int, int>{150, 100}, {1000, 700}, {32, 32}, {33, 1}}) {
    CDirtyGrid grid;
    grid.SetSize(size.first, size.second);
    const int across = grid.GetCellsAcross(), down = grid.GetCellsDown();
    std::vector<Box> model(size_t(across) * down, Box{-1, -1, -1, -1});
    for (int mark = 0; mark < 400; ++mark) {
      const int limit = across * 32 + 80;
      int l = int(random() % uint32_t(limit)) - 40, t = int(random() % uint32_t(down * 32 + 80)) - 40;
      CRect r{l, t, l + int(random() % 120) - 10, t + int(random() % 120) - 10};
      if (mark % 7 == 0) r = CRect{l, t, l + 1, t + 1};
      grid.MarkRect(r);
      const int left = std::max(r.left, 0), top = std::max(r.top, 0);
      const int right = std::min(r.right, across * 32), bottom = std::min(r.bottom, down * 32);
      if (left >= right || top >= bottom) continue;
      for (int cy = top / 32; cy <= (bottom - 1) / 32; ++cy)
        for (int cx = left / 32; cx <= (right - 1) / 32; ++cx) {
          auto clamp = [](int v) { return std::min(std::max(v, 0), 32); };
          const Box box{clamp(left - cx * 32), clamp(top - cy * 32), clamp(right - cx * 32), clamp(bottom - cy * 32)};
          Box& cell = model[size_t(cy) * across + cx];
          cell = cell.l < 0 ? box
                            : Box{std::min(cell.l, box.l), std::min(cell.t, box.t), std::max(cell.r, box.r),
                                  std::max(cell.b, box.b)};
        }
      for (int cy = 0; cy < down; ++cy)
        for (int cx = 0; cx < across; ++cx)
          ASSERT_EQ(model[size_t(cy) * across + cx], CellBox(grid, cx, cy))
              << "cell " << cx << "," << cy << " after mark " << mark << " " << BoxOf(r);
    }
  }
}

TEST(DirtyGrid, MergeAndCopy) {
  CDirtyGrid a, b, c;
  for (CDirtyGrid* g : {&a, &b, &c}) g->SetSize(64, 64);
  a.MarkRect(CRect{2, 2, 4, 4});
  b.MarkRect(CRect{10, 1, 12, 3});
  b.MarkRect(CRect{40, 40, 41, 41});
  a.Merge(b);
  EXPECT_EQ((Box{2, 1, 12, 4}), CellBox(a, 0, 0));
  EXPECT_EQ((Box{8, 8, 9, 9}), CellBox(a, 1, 1));
  c.CopyFrom(a);
  EXPECT_EQ(Runs(a), Runs(c));
  CDirtyGrid other;
  other.SetSize(10, 10);
  other.Merge(a);  // other dimensions: nothing
  EXPECT_TRUE(Runs(other).empty());
}

// Walks cover only the box of marked cells: marks far apart, a copy over a
// grid marked elsewhere and a clear leave exactly the marks the Part's
// whole-grid walks would.
TEST(DirtyGrid, MarksOutsideEachOthersBoxesStayExact) {
  CDirtyGrid a, b, c;
  for (CDirtyGrid* g : {&a, &b, &c}) g->SetSize(320, 320);
  a.MarkRect(CRect{2, 2, 4, 4});        // cell (0, 0)
  b.MarkRect(CRect{290, 300, 300, 310});  // cell (9, 9)
  EXPECT_EQ(BoxOf(CRect{0, 0, 1, 1}), BoxOf(a.GetDirtyCellBox()));
  a.CopyFrom(b);  // a's own mark at (0, 0) goes
  EXPECT_EQ((std::vector<Box>{{290, 300, 300, 310}}), Runs(a));
  EXPECT_EQ((Box{-1, -1, -1, -1}), CellBox(a, 0, 0));
  c.MarkRect(CRect{40, 40, 41, 41});
  c.Merge(b);
  EXPECT_EQ((std::vector<Box>{{40, 40, 41, 41}, {290, 300, 300, 310}}), Runs(c));
  c.Clear();
  EXPECT_TRUE(Runs(c).empty());
  EXPECT_FALSE(c.IsDirty(1, 1));
  EXPECT_FALSE(c.IsDirty(9, 9));
  c.MarkRect(CRect{100, 100, 101, 101});  // a mark after a clear starts a new box
  EXPECT_EQ(BoxOf(CRect{3, 3, 4, 4}), BoxOf(c.GetDirtyCellBox()));
  c.MarkAll();
  EXPECT_EQ(BoxOf(CRect{0, 0, 10, 10}), BoxOf(c.GetDirtyCellBox()));
}

// ------------------------------------------------------------ the surface

// A surface after its first frames: everything marked by Resize is flushed.
struct Surface {
  CDirtyRectFrame frame;
  CFrame target;
  explicit Surface(int w = 256, int h = 128) {
    frame.SetHistoryCount(1);
    frame.Resize(w, h, 16);
    target.Create(w + 20, h + 20, 16);
    for (int i = 0; i < 2; ++i) {
      frame.BuildUpdateRects(&target, 0, 0);
      frame.CopyDirtyTo(&target, 0, 0, g_NormalBlitType);
      frame.Clear();
    }
  }
  // clear false: the surface keeps its picture (as a session's does).
  std::vector<Box> Step(int x = 5, int y = 7, bool clear = true) {
    std::vector<Box> boxes = ListOf(frame.BuildUpdateRects(&target, x, y));
    frame.CopyDirtyTo(&target, x, y, g_NormalBlitType);
    if (clear) frame.Clear();
    return boxes;
  }
  std::vector<Box> Keep() { return Step(5, 7, false); }
};

TEST(DirtyRectFrame, ConstructionAndResize) {
  CDirtyRectFrame f;
  EXPECT_EQ(3, f.GetHistoryCount());
  EXPECT_EQ(0, f.Width());
  f.SetHistoryCount(1);
  f.Resize(100, 40, 16);
  EXPECT_EQ(16, f.BitsPerPixel());
  EXPECT_EQ((std::vector<Box>{{0, 0, 128, 32}, {0, 32, 128, 64}}), Runs(f.GetCurrentGrid()));  // whole cells
  f.SetHistoryCount(2);  // rebuilt clean, not marked
  EXPECT_TRUE(Runs(f.GetCurrentGrid()).empty());
  EXPECT_TRUE(Runs(f.GetAccumulationGrid()).empty());
  f.MarkAllDirty();
  EXPECT_FALSE(Runs(f.GetAccumulationGrid()).empty());
  EXPECT_TRUE(Runs(f.GetPreviousGrid()).empty());
  EXPECT_STREQ("CDirtyRectFrame", f.GetClassInfo()->GetTypeName());
  EXPECT_TRUE(f.IsKindOf(CFrame::GetStaticClassInfo()));
}

TEST(DirtyRectFrame, UpdateRectsOfThisAndThePreviousFrame) {
  Surface s;
  s.frame.SetPixel(40, 70, CColor(255, 255, 255, 255));
  EXPECT_EQ((std::vector<Box>{{45, 77, 46, 78}}), s.Step());
  EXPECT_EQ(0xFFFFu, s.target.GetPixelValue(45, 77));
  EXPECT_EQ((std::vector<Box>{{45, 77, 46, 78}}), s.Step());  // once more for the previous frame
  EXPECT_TRUE(s.Step().empty());
  EXPECT_EQ(0u, s.target.GetPixelValue(45, 77));  // the restored background reached the target
}

TEST(DirtyRectFrame, EveryDrawingOperationMarks) {
  struct Case {
    const char* name;
    void (*draw)(CDirtyRectFrame&);
    std::vector<Box> runs;
  };
  static CFrame sprite;
  sprite.Create(10, 10, 16);
  sprite.FillAll(CColor(1, 2, 3, 255));
  static CColorTable remap;
  remap.SetType(ColorTableRemap);
  const Case cases[] = {
      {"fill", [](CDirtyRectFrame& f) { f.FillRect(CRect{1, 2, 5, 6}, CColor(1, 1, 1, 128)); }, {{1, 2, 5, 6}}},
      {"clear rect", [](CDirtyRectFrame& f) { f.ClearRect(CRect{-3, 1, 2, 3}); }, {{0, 1, 2, 3}}},
      {"remap", [](CDirtyRectFrame& f) { f.RemapRect(CRect{33, 1, 35, 3}, remap); }, {{33, 1, 35, 3}}},
      {"line", [](CDirtyRectFrame& f) { f.DrawLine(9, 3, 2, 1, CColor(1, 1, 1, 255)); }, {{2, 1, 10, 4}}},
      {"anti-aliased line",
       [](CDirtyRectFrame& f) { f.DrawLineAA(4.6f, 2.5f, 10.2f, 3.4f, CColor(1, 1, 1, 255)); },
       {{4, 1, 12, 5}}},  // round(4.6) - 1, round(2.5) - 1 (ties to even), round(11.2) + 1, round(4.4) + 1
      {"blit clipped", [](CDirtyRectFrame& f) { f.BlitFrameAt(&sprite, -5, -4, g_NormalBlitType); }, {{0, 0, 5, 6}}},
      {"fill all", [](CDirtyRectFrame& f) { f.FillAll(CColor(1, 1, 1, 255)); }, {{0, 0, 64, 32}, {0, 32, 64, 64}}},  // whole cells
  };
  for (const Case& c : cases) {
    Surface s(64, 40);
    c.draw(s.frame);
    EXPECT_EQ(c.runs, Runs(s.frame.GetCurrentGrid())) << c.name;
    EXPECT_EQ(c.runs, Runs(s.frame.GetAccumulationGrid())) << c.name;
  }
}

// A background of two gradients, every pixel its own.
void MakeGradient(CFrame& frame, int width, int height) {
  frame.Create(width, height, 16);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame.SetPixel(x, y, CColor(x * 4, y * 6, 77, 255));
}

TEST(DirtyRectFrame, ClearRestoresTheBackgroundUnderTheMarks) {
  Surface s(64, 40);
  s.frame.FillAll(CColor(255, 255, 255, 255));
  s.frame.Clear();  // no background frame: opaque black
  EXPECT_EQ(0u, s.frame.GetPixelValue(63, 39));
  EXPECT_EQ(2u, Runs(s.frame.GetCurrentGrid()).size());  // Clear keeps the marks of the next copy

  CFrame background;
  MakeGradient(background, 64, 40);
  s.frame.SetBackground(&background);
  s.frame.Clear();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(background.GetPixelValue(x, y), s.frame.GetPixelValue(x, y));
  s.frame.FillRect(CRect{3, 3, 6, 6}, CColor(0, 0, 0, 255));
  s.frame.SetPixel(50, 30, CColor(0, 0, 0, 255));
  s.frame.Clear();
  EXPECT_EQ(background.GetPixelValue(4, 4), s.frame.GetPixelValue(4, 4));
  EXPECT_EQ(background.GetPixelValue(50, 30), s.frame.GetPixelValue(50, 30));

  // A background smaller than the surface restores only what it has.
  CFrame small;
  small.Create(10, 10, 16);
  small.FillAll(CColor(255, 0, 0, 255));
  s.frame.SetBackground(&small);
  s.frame.Clear();
  EXPECT_EQ(Index565(255, 0, 0), s.frame.GetPixelValue(9, 9));
  EXPECT_EQ(background.GetPixelValue(20, 20), s.frame.GetPixelValue(20, 20));
}

TEST(DirtyRectFrame, RestoreBackgroundRestoresAndMarksOneRectangle) {
  Surface s(64, 40);
  CFrame background;
  MakeGradient(background, 64, 40);
  s.frame.SetBackground(&background);
  s.frame.Clear();
  s.Step();
  s.Step();
  s.frame.FillAll(CColor(255, 255, 255, 255));
  s.Keep();
  s.Keep();
  s.frame.RestoreBackground(CRect{-4, 30, 10, 50});  // clipped to the surface
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(x < 10 && y >= 30 ? background.GetPixelValue(x, y) : 0xFFFFu, s.frame.GetPixelValue(x, y))
          << x << "," << y;
  EXPECT_EQ((std::vector<Box>{{0, 30, 10, 32}, {0, 32, 10, 40}}), Runs(s.frame.GetCurrentGrid()));
}

// Rows of a rectangle move inside it, up or down; pixels outside it, and the
// rows the move uncovers, stay; the rectangle is marked; moves of a whole
// height or more, or clipped away, do nothing.
TEST(DirtyRectFrame, MoveRowsMovesInsideTheRectangleOnly) {
  struct Case {
    CRect rect;
    int dy;
    bool moves;
  };
  const Case cases[] = {
      {CRect{8, 4, 40, 30}, 5, true},    {CRect{8, 4, 40, 30}, -7, true},   {CRect{8, 4, 40, 30}, 25, true},
      {CRect{-6, 30, 20, 60}, 3, true},  {CRect{8, 4, 40, 30}, 26, false},  {CRect{8, 4, 40, 30}, 0, false},
      {CRect{70, 4, 90, 30}, 2, false},
  };
  const auto original = [](int x, int y) { return uint32_t((x * 37 + y * 101) & 0xFFFF); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << BoxOf(c.rect) << " by " << c.dy);
    Surface s(64, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint16_t v = uint16_t(original(x, y));
        std::memcpy(s.frame.Pixels() + (size_t(s.frame.RowOffsets()[y]) + x) * 2, &v, 2);
      }
    s.Keep();
    s.Keep();
    s.frame.MoveRows(c.rect, c.dy);
    CRect r = c.rect;
    ClipRectToBounds(CRect{0, 0, 64, 40}, &r);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool inside = c.moves && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        const bool from = inside && y + c.dy >= r.top && y + c.dy < r.bottom;
        ASSERT_EQ(from ? original(x, y + c.dy) : original(x, y), s.frame.GetPixelValue(x, y)) << x << "," << y;
      }
    EXPECT_EQ(c.moves, !Runs(s.frame.GetCurrentGrid()).empty());
  }
}

// An opaque background restores through a plain copy made once, with the
// pixels drawing it would give; one with clear pixels (skips, which keep what
// lies under them) is still drawn itself.
TEST(DirtyRectFrame, RestoringAnOpaqueOrAClearingBackgroundGivesItsOwnDrawing) {
  for (bool clearing : {false, true}) {
    SCOPED_TRACE(clearing ? "with clear pixels" : "opaque");
    CFrame background;
    background.Create(64, 40, 16);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) background.SetPixel(x, y, CColor(x * 4, y * 6, 77, 255));
    if (clearing) background.FillRect(CRect{10, 10, 20, 20}, CColor(0, 0, 0, 255));  // value 0: a skip once coded
    ASSERT_TRUE(EncodeRunLengthFrame(background, 1, 16));
    CDirtyRectFrame surface;
    surface.SetHistoryCount(1);
    surface.Resize(64, 40, 16);
    surface.FillAll(CColor(200, 100, 50, 255));
    surface.SetBackground(&background);
    surface.RestoreBackground(CRect{5, 5, 50, 30});
    CFrame expected;
    expected.Create(64, 40, 16);
    expected.FillAll(CColor(200, 100, 50, 255));
    CRect source{5, 5, 50, 30}, target = source;
    expected.Blit(&background, &source, &target, g_NormalBlitType);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(expected.GetPixelValue(x, y), surface.GetPixelValue(x, y)) << x << "," << y;
    if (clearing) {
      EXPECT_EQ(expected.GetPixelValue(12, 12), Index565(200, 100, 50)) << "the clear part kept the old pixels";
    }
  }
}

// With the copy kept, only cells whose pixels differ from what the game was
// last given are reported, in this frame and the next (a game that flips
// between two buffers still gets every change); unknown pixels report all.
TEST(DirtyRectFrame, OnlyCellsWhosePixelsChangedAreReported) {
  Surface s(96, 64);
  s.frame.SetKeepsCopiedPicture(true);
  EXPECT_TRUE(s.frame.KeepsCopiedPicture());
  s.frame.MarkAllDirty();
  s.frame.DropUnchangedCells();  // the copy's first frame: nothing known, all kept
  EXPECT_EQ(2u, s.Keep().size());
  s.Keep();
  EXPECT_TRUE(s.Keep().empty());

  struct Case {
    const char* name;
    void (*draw)(CDirtyRectFrame&);
    std::vector<Box> reported;
  };
  const Case cases[] = {
      {"the same pixels drawn again", [](CDirtyRectFrame& f) { f.FillRect(CRect{0, 0, 96, 64}, CColor(0, 0, 0, 255)); }, {}},
      {"one pixel changed, its cell's box reported",
       [](CDirtyRectFrame& f) {
         f.FillRect(CRect{10, 10, 70, 20}, CColor(0, 0, 0, 255));
         f.SetPixel(40, 12, CColor(255, 255, 255, 255));
       },
       {{37, 17, 69, 27}}},  // cell 1's box {0..32, 10..20}, moved by (5, 7); cells 0 and 2 unchanged
      {"a change and its undoing in one frame", [](CDirtyRectFrame& f) {
         f.SetPixel(50, 50, CColor(255, 0, 0, 255));
         f.SetPixel(50, 50, CColor(0, 0, 0, 255));
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw(s.frame);
    s.frame.DropUnchangedCells();
    EXPECT_EQ(c.reported, s.Keep());
    s.frame.DropUnchangedCells();
    EXPECT_EQ(c.reported, s.Keep()) << "the frame after reports it again";
    s.frame.DropUnchangedCells();
    EXPECT_TRUE(s.Keep().empty());
  }
  // The pixel changed above is back to black: its cell reports once more.
  s.frame.SetPixel(40, 12, CColor(0, 0, 0, 255));
  s.frame.DropUnchangedCells();
  EXPECT_EQ(1u, s.Keep().size());
  // A resize forgets the copy: every cell is reported.
  s.frame.Resize(96, 64, 16);
  s.frame.DropUnchangedCells();
  EXPECT_EQ(2u, s.Keep().size());
}

TEST(DirtyRectFrame, UpdateListGrowthAndReuse) {
  Surface s(1024, 64);
  for (int i = 0; i < 11; ++i) s.frame.SetPixel(i * 64, 3, CColor(255, 255, 255, 255));
  const CUpdateRectList* list = s.frame.BuildUpdateRects(&s.target, 0, 0);
  EXPECT_EQ(11u, list->count);
  const uint32_t capacity = list->capacity;
  EXPECT_GE(capacity, 11u);
  s.frame.CopyDirtyTo(&s.target, 0, 0, g_NormalBlitType);
  s.frame.CopyDirtyTo(&s.target, 0, 0, g_NormalBlitType);
  list = s.frame.BuildUpdateRects(&s.target, 0, 0);
  EXPECT_EQ(0u, list->count);
  EXPECT_EQ(capacity, list->capacity);  // the storage is kept
  EXPECT_EQ(&GetUpdateRectList(), list);

  CUpdateRectList grow;
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 31; ++i) {
    grow.Append(CRect{i, 0, i + 1, 1});
    if (capacities.empty() || capacities.back() != grow.capacity) capacities.push_back(grow.capacity);
  }
  const std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 19, 22, 26, 31};
  EXPECT_EQ(expected, capacities);
  EXPECT_EQ(30, grow.storage[30].left);
}

TEST(DirtyRectFrame, RectsAreClippedToASmallerDestination) {
  Surface s(256, 128);
  s.frame.FillRect(CRect{0, 0, 256, 128}, CColor(255, 255, 255, 255));
  CFrame small;
  small.Create(70, 50, 16);
  for (auto offset : {std::pair<int, int>{0, 0}, {30, 20}, {-40, -35}, {-300, 0}}) {
    const CUpdateRectList* list = s.frame.BuildUpdateRects(&small, offset.first, offset.second);
    long area = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
      const CRect& r = list->storage[i];
      EXPECT_LT(r.left, r.right);
      EXPECT_LT(r.top, r.bottom);
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, 70);
      EXPECT_LE(r.bottom, 50);
      area += long(r.right - r.left) * (r.bottom - r.top);
    }
    const int w = std::max(0, std::min(70, 256 + offset.first) - std::max(0, offset.first));
    const int h = std::max(0, std::min(50, 128 + offset.second) - std::max(0, offset.second));
    EXPECT_EQ(long(w) * h, area) << offset.first << "," << offset.second;
  }
  s.frame.CopyDirtyTo(&small, -40, -35, g_NormalBlitType);
  EXPECT_EQ(0xFFFFu, small.GetPixelValue(0, 0));
  EXPECT_EQ(0xFFFFu, small.GetPixelValue(69, 49));
}

// A plain frame takes the runs straight from the routine; any other frame goes
// through its own Blit (a dirty-rectangle frame then marks what it receives).
// Both copy the same pixels, hot spots included.
TEST(DirtyRectFrame, CopyIntoAnyFrameClassCopiesTheSamePixels) {
  Surface s(200, 90);
  for (int i = 0; i < 40; ++i) s.frame.SetPixel(i * 5, i * 2, CColor(255, i * 6, 0, 255));
  s.frame.FillRect(CRect{30, 10, 170, 70}, CColor(10, 200, 30, 255));
  s.frame.FillRect(CRect{60, 20, 90, 80}, CColor(250, 250, 250, 100));
  CFrame plain;
  plain.Create(180, 100, 16);
  plain.SetHotSpotOffset(-7, 3);
  CDirtyRectFrame marked;
  marked.Resize(180, 100, 16);
  marked.SetHistoryCount(1);  // clean grids
  marked.SetHotSpotOffset(-7, 3);
  // This frame's runs go to the plain frame; the next frame reports the same
  // runs once more (the previous frame's), which go to the other.
  std::vector<Box> reported[2];
  int i = 0;
  for (CFrameInterface* destination : {static_cast<CFrameInterface*>(&plain), static_cast<CFrameInterface*>(&marked)}) {
    reported[i++] = ListOf(s.frame.BuildUpdateRects(destination, -11, 4));
    s.frame.CopyDirtyTo(destination, -11, 4, g_NormalBlitType);
  }
  ASSERT_EQ(reported[0], reported[1]);
  ASSERT_FALSE(reported[0].empty());
  CDirtyGrid expectedMarks;
  expectedMarks.SetSize(180, 100);
  for (const Box& r : reported[0]) expectedMarks.MarkRect(CRect{r.l + 7, r.t - 3, r.r + 7, r.b - 3});
  EXPECT_EQ(Runs(expectedMarks), Runs(marked.GetCurrentGrid()));
  int copied = 0;
  for (int y = 3; y < 103; ++y)
    for (int x = -7; x < 173; ++x) {
      // Frame point (x, y) of a destination shows surface point (x + 11, y - 4) when a run covers it.
      bool covered = false;
      for (const Box& r : reported[0]) covered |= x >= r.l && x < r.r && y >= r.t && y < r.b;
      const uint32_t want = covered ? s.frame.GetPixelValue(x + 11, y - 4) : 0;
      copied += covered;
      ASSERT_EQ(want, plain.GetPixelValue(x, y)) << x << "," << y;
      ASSERT_EQ(want, marked.GetPixelValue(x, y)) << x << "," << y;
    }
  EXPECT_GT(copied, 140 * 60);
}

// ------------------------------------------------------------ frames into game buffers

uint32_t Expand5(uint32_t v) {
  static const uint8_t kTable[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  91,  99,  107, 115, 123,
                                     132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
  return kTable[v];
}
uint32_t Expand6(uint32_t v) { return uint32_t(std::floor(v * 255.0 / 63.0 + 0.5)); }

// The game buffer's pixel for a surface pixel, written from the formats.
uint32_t Converted(int mode, uint32_t p, const uint8_t* inverse) {
  const uint32_t bgr = Expand5(p & 31) | Expand6(p >> 5 & 63) << 8 | Expand5(p >> 11) << 16;
  switch (mode) {
    case 0: return inverse[p];
    case 1: return (p >> 11) << 10 | ((p >> 5 & 63) >> 1) << 5 | (p & 31);
    case 2: return p;
    case 3: return bgr;
    default: return bgr | 0xFF000000u;
  }
}

// One game frame as the per-frame draw call runs it, with the game's buffer
// wrapped in a frame of its own pitch.
struct GameBuffer {
  static constexpr int kWidth = 1101, kHeight = 790, kPitch = 1103, kX = 38, kY = 11;
  int mode, bytes;
  std::vector<uint8_t> memory;  // rows of kPitch pixels, then a canary row
  CFrame wrapper;

  explicit GameBuffer(int m) : mode(m), bytes(m == 0 ? 1 : m <= 2 ? 2 : m == 3 ? 3 : 4) {
    // Zeroed rows whose padding and the row after the buffer hold other bytes.
    memory.assign(size_t(kPitch) * bytes * (kHeight + 1), 0xA5);
    for (int y = 0; y < kHeight; ++y) std::memset(&memory[size_t(y) * kPitch * bytes], 0, size_t(kWidth) * bytes);
    wrapper.SetPixels(memory.data());
    wrapper.SetSize(kWidth, kHeight);
    wrapper.SetBitsPerPixel(bytes * 8);
    wrapper.UpdateLayout(kPitch * bytes / bytes, true);
  }
  ~GameBuffer() { wrapper.SetPixels(nullptr); }
  CBlitType& Type() { return mode == 1 ? static_cast<CBlitType&>(g_Convert565To555BlitType) : g_NormalBlitType; }
  uint32_t At(int x, int y) const {
    uint32_t v = 0;
    const uint8_t* p = memory.data() + (size_t(y) * kPitch + x) * bytes;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
  }
};

// A 1024 x 768 background of gradients and a 37 x 23 sprite centred on its
// hot spot, for the scenes below.
void MakeSceneFrames(CFrame& background, CFrame& sprite) {
  background.Create(1024, 768, 16);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) background.SetPixel(x, y, CColor(x / 4, y / 3, (x ^ y) & 255, 255));
  sprite.Create(37, 23, 16);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) sprite.SetPixel(x, y, CColor(x * 7, 255 - y * 11, 128, 255));
  sprite.SetHotSpotOffset(-18, -11);
}

// Windows, a translucent panel, a sprite, lines and pixels in a frame's draw.
void DrawScene(CDirtyRectFrame& surface, CFrame& sprite, std::mt19937& random, int windows) {
  for (int i = 0; i < windows; ++i) {
    const int x = int(random() % 900) - 20, y = int(random() % 700) - 20;
    const int w = 40 + int(random() % 200), h = 30 + int(random() % 150);
    const CColor colour(int(random() % 256), int(random() % 256), int(random() % 256), 255);
    surface.FillRect(CRect{x, y, x + w, y + h}, colour);
    surface.FillRect(CRect{x + 5, y + 5, x + w - 5, y + 20}, CColor(255, 255, 255, 90));
    surface.DrawRectOutline(CRect{x, y, x + w, y + h}, CColor(0, 0, 0, 255));
    surface.BlitFrameAt(&sprite, x + w / 2, y + h / 2, g_NormalBlitType);
  }
  surface.DrawLineAA(3.5f, 700.25f, 1020.0f, 20.75f, CColor(250, 20, 20, 255));
  surface.DrawLine(1023, 0, 0, 767, CColor(20, 250, 20, 255));
  surface.SetPixel(int(random() % 1024), int(random() % 768), CColor(255, 255, 0, 255));
}

TEST(DirtyRectFrame, FramesIntoEveryBufferModeMatchAFullConversion) {
  CColorTable palette;
  palette.SetType(ColorTablePalette);
  std::mt19937 paletteRandom(11);
  for (int i = 0; i < 256; ++i)
    palette.SetPaletteEntry(i, int(paletteRandom() % 256), int(paletteRandom() % 256), int(paletteRandom() % 256));
  BuildInverse565Table(g_GamePaletteInverse, palette);

  CFrame background, sprite;
  MakeSceneFrames(background, sprite);

  for (int mode = 0; mode < 5; ++mode) {
    SCOPED_TRACE("buffer mode " + std::to_string(mode));
    GameBuffer game(mode);
    CDirtyRectFrame surface;
    surface.SetHistoryCount(1);
    surface.Resize(1024, 768, 16);
    surface.SetBackground(&background);
    surface.Clear();
    std::mt19937 random(3);
    const int windowsPerFrame[] = {6, 3, 0, 0, 2};
    for (int frame = 0; frame < 5; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      if (frame == 0) surface.MarkAllDirty();
      if (windowsPerFrame[frame] || frame == 0) DrawScene(surface, sprite, random, windowsPerFrame[frame]);
      const std::vector<uint8_t> before = game.memory;
      const std::vector<Box> rects = ListOf(surface.BuildUpdateRects(&game.wrapper, GameBuffer::kX, GameBuffer::kY));
      surface.CopyDirtyTo(&game.wrapper, GameBuffer::kX, GameBuffer::kY, game.Type());
      if (frame == 3) {
        EXPECT_TRUE(rects.empty());
      }

      // Inside the surface's place: the converted surface; elsewhere: untouched zeros.
      const CBlitSurface pixels = surface.PixelSurface();
      for (int y = 0; y < GameBuffer::kHeight; ++y)
        for (int x = 0; x < GameBuffer::kWidth; ++x) {
          const int sx = x - GameBuffer::kX, sy = y - GameBuffer::kY;
          uint32_t want = 0;
          if (sx >= 0 && sy >= 0 && sx < 1024 && sy < 768) {
            uint16_t p;
            std::memcpy(&p, pixels.PixelAt(sx, sy), 2);
            want = Converted(mode, p, g_GamePaletteInverse.GetData());
          }
          if (want != game.At(x, y)) FAIL() << "pixel " << x << "," << y << ": " << game.At(x, y) << ", not " << want;
        }
      // Padding after each row and the row after the buffer are not written.
      for (int y = 0; y <= GameBuffer::kHeight; ++y)
        for (int x = y == GameBuffer::kHeight ? 0 : GameBuffer::kWidth; x < GameBuffer::kPitch; ++x)
          for (int i = 0; i < game.bytes; ++i)
            if (game.memory[(size_t(y) * GameBuffer::kPitch + x) * game.bytes + i] != 0xA5)
              FAIL() << "padding written at " << x << "," << y;
      // Every changed pixel lies in a reported rectangle, each inside the buffer.
      for (const Box& r : rects) {
        EXPECT_TRUE(r.l < r.r && r.t < r.b && r.l >= 0 && r.t >= 0) << r;
        EXPECT_TRUE(r.r <= GameBuffer::kWidth && r.b <= GameBuffer::kHeight) << r;
      }
      for (int y = 0; y < GameBuffer::kHeight; ++y)
        for (int x = 0; x < GameBuffer::kWidth; ++x) {
          const size_t at = (size_t(y) * GameBuffer::kPitch + x) * game.bytes;
          if (std::memcmp(&before[at], &game.memory[at], size_t(game.bytes)) == 0) continue;
          bool covered = false;
          for (const Box& r : rects) covered |= x >= r.l && x < r.r && y >= r.t && y < r.b;
          if (!covered) FAIL() << "pixel " << x << "," << y << " changed outside the update rectangles";
        }
      surface.Clear();
    }
  }
  g_GamePaletteInverse.SetType(ColorTableEmpty);
}

// Scroll moves mirrored into a buffer that holds the last copy (the same one
// again), with the copy falling back to converting when the game changes
// buffers: after every frame each buffer mode's buffer is the surface's full
// conversion, and every pixel the frame changed lies in a reported rectangle.
TEST(DirtyRectFrame, MirroredMovesKeepTheBufferAFullConversion) {
  CFrame background, sprite;
  MakeSceneFrames(background, sprite);
  // Buffer A, then the game flips between B and A, then stays on B. 'a' and
  // 'b' are a buffer's first frame, drawn whole. (Modes 1, 3 and 4: two,
  // three and four bytes a pixel.)
  const char kBuffers[] = "aAAbABB";
  for (int mode : {1, 3, 4}) {
    SCOPED_TRACE("buffer mode " + std::to_string(mode));
    GameBuffer games[2] = {GameBuffer(mode), GameBuffer(mode)};
    CDirtyRectFrame surface;
    surface.SetHistoryCount(1);
    surface.SetKeepsCopiedPicture(true);
    surface.Resize(1024, 768, 16);
    surface.SetBackground(&background);
    surface.Clear();
    std::mt19937 random(5);
    int mirrored = 0;
    for (int frame = 0; kBuffers[frame]; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const char b = kBuffers[frame];
      GameBuffer& game = games[b == 'a' || b == 'A' ? 0 : 1];
      const bool whole = b == 'a' || b == 'b';
      const bool same = frame > 0 && kBuffers[frame - 1] != 0 && (kBuffers[frame - 1] | 0x20) == (b | 0x20) && !whole;
      const CBlitSurface buffer =
          MakeBlitSurface(game.memory.data(), GameBuffer::kWidth, GameBuffer::kHeight, GameBuffer::kPitch * game.bytes,
                          game.bytes * 8);
      surface.MirrorMovesInto(same ? &buffer : nullptr, GameBuffer::kX, GameBuffer::kY);
      // A scroll of a list's rows, its uncovered rows drawn; on odd frames a
      // window is drawn over the area first, so that move cannot be mirrored.
      const int dy = (frame % 3 == 0 ? -1 : 1) * (3 + frame % 4);
      const CRect area{100, 120, 700, 600};
      if (frame % 2) DrawScene(surface, sprite, random, 1);
      const uint32_t before = surface.GetCurrentGrid().IsDirty(10, 10) ? 1u : 0u;
      surface.MoveRows(area, dy);
      if (same && frame % 2 == 0 && !before) {
        EXPECT_FALSE(surface.GetCurrentGrid().IsDirty(10, 10)) << "a mirrored move is not marked";
        ++mirrored;
      }
      surface.FillRect(dy > 0 ? CRect{100, 600 - dy, 700, 600} : CRect{100, 120, 700, 120 - dy},
                       CColor(frame * 20, 200, 90, 255));
      DrawScene(surface, sprite, random, 2);
      surface.StopMirroringMoves();
      surface.DropUnchangedCells();
      if (whole) surface.MarkAllDirty();
      const std::vector<uint8_t> old = game.memory;
      const std::vector<Box> rects = ListOf(surface.BuildUpdateRects(buffer, GameBuffer::kX, GameBuffer::kY));
      surface.CopyDirtyTo(buffer, GameBuffer::kX, GameBuffer::kY, game.Type());

      // Row by row: the expected bytes, then the pixels that changed.
      const CBlitSurface pixels = surface.PixelSurface();
      std::vector<uint8_t> want(size_t(GameBuffer::kWidth) * game.bytes);
      for (int y = 0; y < GameBuffer::kHeight; ++y) {
        std::fill(want.begin(), want.end(), 0);
        const int sy = y - GameBuffer::kY;
        if (sy >= 0 && sy < 768)
          for (int sx = 0; sx < 1024 && sx + GameBuffer::kX < GameBuffer::kWidth; ++sx) {
            uint16_t p;
            std::memcpy(&p, pixels.PixelAt(sx, sy), 2);
            const uint32_t v = Converted(mode, p, nullptr);
            for (int i = 0; i < game.bytes; ++i) want[size_t(sx + GameBuffer::kX) * game.bytes + i] = uint8_t(v >> (8 * i));
          }
        const size_t at = size_t(y) * GameBuffer::kPitch * game.bytes;
        if (std::memcmp(want.data(), &game.memory[at], want.size()) != 0) {
          for (int x = 0; x < GameBuffer::kWidth; ++x)
            if (std::memcmp(&want[size_t(x) * game.bytes], &game.memory[at + size_t(x) * game.bytes], game.bytes) != 0)
              FAIL() << "pixel " << x << "," << y << " is not the surface's";
        }
        if (std::memcmp(&old[at], &game.memory[at], want.size()) == 0) continue;
        for (int x = 0; x < GameBuffer::kWidth; ++x) {
          if (std::memcmp(&old[at + size_t(x) * game.bytes], &game.memory[at + size_t(x) * game.bytes], game.bytes) == 0)
            continue;
          bool covered = false;
          for (const Box& r : rects) covered |= x >= r.l && x < r.r && y >= r.t && y < r.b;
          if (!covered) FAIL() << "pixel " << x << "," << y << " changed outside the update rectangles";
        }
      }
    }
    EXPECT_EQ(2, mirrored);  // frames 2 and 6
  }
}

// After a mirrored move the copy no longer knows the moved cells: drawing
// there the very pixels the copy holds (the ones from before the move) is
// still reported and converted, since the buffer holds the moved ones.
TEST(DirtyRectFrame, DrawingBackWhatAMirroredMoveTookIsConverted) {
  CDirtyRectFrame surface;
  surface.SetHistoryCount(1);
  surface.SetKeepsCopiedPicture(true);
  surface.Resize(128, 96, 16);
  std::vector<uint16_t> memory(128 * 96, 0);
  const CBlitSurface buffer = MakeBlitSurface(memory.data(), 128, 96, 256, 16);
  const auto frame = [&](bool mirror, auto draw) {
    surface.MirrorMovesInto(mirror ? &buffer : nullptr, 0, 0);
    draw();
    surface.StopMirroringMoves();
    surface.DropUnchangedCells();
    const std::vector<Box> rects = ListOf(surface.BuildUpdateRects(buffer, 0, 0));
    surface.CopyDirtyTo(buffer, 0, 0, g_NormalBlitType);
    return rects;
  };
  const CColor grey(90, 90, 90, 255), red(250, 0, 0, 255);
  frame(false, [&] {
    surface.FillRect(CRect{0, 0, 128, 96}, grey);
    surface.FillRect(CRect{0, 40, 128, 44}, red);
  });
  frame(true, [] {});
  // The red band moves up 8 rows, then grey is drawn where it went.
  const std::vector<Box> moved = frame(true, [&] { surface.MoveRows(CRect{0, 0, 128, 96}, 8); });
  EXPECT_EQ((std::vector<Box>{{0, 0, 128, 96}}), moved);
  EXPECT_EQ(red.Value565(), memory[34 * 128 + 5]);
  const std::vector<Box> drawn = frame(true, [&] { surface.FillRect(CRect{0, 32, 128, 36}, grey); });
  EXPECT_FALSE(drawn.empty());
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x)
      ASSERT_EQ(surface.GetPixelValue(x, y), memory[size_t(y) * 128 + x]) << x << "," << y;
}

TEST(DirtyRectFrame, EightBitBufferBeforeAPaletteDrawsNothing) {
  g_GamePaletteInverse.SetType(ColorTableEmpty);
  GameBuffer game(0);
  CDirtyRectFrame surface;
  surface.SetHistoryCount(1);
  surface.Resize(1024, 768, 16);
  surface.FillAll(CColor(255, 255, 255, 255));
  surface.CopyDirtyTo(&game.wrapper, GameBuffer::kX, GameBuffer::kY, g_NormalBlitType);
  for (int x = 0; x < GameBuffer::kWidth; x += 7) ASSERT_EQ(0u, game.At(x, 100));
}

}  // namespace
}  // namespace ql
