// The dirty grid (cell marks, merges, runs), the update-rectangle list and the
// menu surface's marking, copy to the game buffer and background restore.
#include "image/DirtyRectFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "blit/NormalBlitType.h"

namespace ql {

// ------------------------------------------------------------ CDirtyGrid

void CDirtyGrid::FreeCells() {
  // Both arrays are freed and nulled together, so Rebuild can call this before a new allocation
  // and again after a failed one without freeing twice.
  std::free(m_RowStarts);
  std::free(m_Cells);
  m_RowStarts = nullptr;
  m_Cells = nullptr;
}

// Builds an all-clean grid for the current size, so earlier marks are lost and the caller must
// mark again whatever still needs copying. A width or height of zero or less gives no cells.
void CDirtyGrid::Rebuild() {
  m_CellWidth = 1 << m_ShiftX;
  m_CellHeight = 1 << m_ShiftY;
  // The count rounds up so that a partly covered last cell is kept: with a shift of 5, a width of
  // 100 gives (100 + 31) >> 5 = 4 cells, the last one holding only 4 pixels of the surface.
  m_Across = m_Width > 0 ? (m_Width + m_CellWidth - 1) >> m_ShiftX : 0;
  m_Down = m_Height > 0 ? (m_Height + m_CellHeight - 1) >> m_ShiftY : 0;
  FreeCells();
  if (m_Down > 0) {
    m_RowStarts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(m_Down)));
    for (int32_t y = 0; y < m_Down; ++y) m_RowStarts[y] = y * m_Across;
  }
  const size_t cells = size_t(m_Across) * size_t(m_Down);
  if (cells) m_Cells = static_cast<DirtyCell*>(std::calloc(cells, sizeof(DirtyCell)));
  // A grid without cells keeps no row starts either and reports zero cells each way, so GetCell
  // answers null and MarkAll touches nothing.
  if (!m_Cells || !m_RowStarts) {
    FreeCells();
    m_Across = m_Down = 0;
  }
  m_DirtyBox = CRect{};
}

// The box is in cell coordinates with exclusive right and bottom edges. An empty box is replaced,
// not joined, because its zero corner would otherwise stretch the result to cell (0, 0).
void CDirtyGrid::GrowDirtyBox(int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
  CRect& b = m_DirtyBox;
  if (b.left >= b.right) {
    b = CRect{cx0, cy0, cx1, cy1};
    return;
  }
  if (cx0 < b.left) b.left = cx0;
  if (cy0 < b.top) b.top = cy0;
  if (cx1 > b.right) b.right = cx1;
  if (cy1 > b.bottom) b.bottom = cy1;
}

void CDirtyGrid::SetSize(int32_t width, int32_t height) {
  m_Width = width;
  m_Height = height;
  Rebuild();
}

namespace {

// The cell's box grows to cover {left, top, right, bottom}; a clean cell takes it.
inline void MarkCell(DirtyCell& c, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  // Clear resets only the flag, so a clean cell still holds an old box; it must be overwritten
  // whole and not widened.
  if (!c.dirty) {
    c = DirtyCell{1, left, top, right, bottom};
    return;
  }
  if (left < c.left) c.left = left;
  if (top < c.top) c.top = top;
  if (right > c.right) c.right = right;
  if (bottom > c.bottom) c.bottom = bottom;
}

}  // namespace

void CDirtyGrid::MarkRect(const CRect& rect) {
  CRect r = rect;
  // The clip is to whole cells, not to the surface, so a mark in a partial edge cell may reach
  // past the last pixel. Readers of the marks cut it to the surface themselves.
  if (!ClipRectToBounds(CRect{0, 0, m_Across << m_ShiftX, m_Down << m_ShiftY}, &r)) return;
  // Inside the grid the rectangle starts within its first cell and ends within
  // its last one (each way); the cells between are covered edge to edge. So
  // the clamped box edges are those offsets, 0 and the cell size.
  const int32_t cx0 = r.left >> m_ShiftX, cx1 = (r.right - 1) >> m_ShiftX;
  const int32_t cy0 = r.top >> m_ShiftY, cy1 = (r.bottom - 1) >> m_ShiftY;
  // With 32-pixel cells, a rectangle from x = 40 to 70 spans cells 1 and 2: firstLeft is 40 - 32 =
  // 8 and lastRight is 70 - 64 = 6. A right edge of 64 stays in cell 1 with lastRight 32, because
  // the cell comes from right - 1.
  const uint8_t firstLeft = uint8_t(r.left - (cx0 << m_ShiftX)), lastRight = uint8_t(r.right - (cx1 << m_ShiftX));
  const uint8_t cellWidth = uint8_t(m_CellWidth);
  for (int32_t cy = cy0; cy <= cy1; ++cy) {
    const uint8_t top = cy == cy0 ? uint8_t(r.top - (cy << m_ShiftY)) : 0;
    const uint8_t bottom = cy == cy1 ? uint8_t(r.bottom - (cy << m_ShiftY)) : uint8_t(m_CellHeight);
    DirtyCell* row = m_Cells + m_RowStarts[cy];
    MarkCell(row[cx0], firstLeft, top, cx0 == cx1 ? lastRight : cellWidth, bottom);
    for (int32_t cx = cx0 + 1; cx < cx1; ++cx) MarkCell(row[cx], 0, top, cellWidth, bottom);
    if (cx1 > cx0) MarkCell(row[cx1], 0, top, lastRight, bottom);
  }
  // The + 1 turns the last cell's inclusive index into the box's exclusive edge.
  GrowDirtyBox(cx0, cy0, cx1 + 1, cy1 + 1);
}

void CDirtyGrid::MarkAll() {
  const size_t cells = size_t(m_Across) * size_t(m_Down);
  for (size_t i = 0; i < cells; ++i)
    m_Cells[i] = DirtyCell{1, 0, 0, uint8_t(m_CellWidth), uint8_t(m_CellHeight)};
  m_DirtyBox = cells ? CRect{0, 0, m_Across, m_Down} : CRect{};
}

// Only cells inside the dirty box are visited, so the cost follows what was marked. This relies on
// every marked cell lying in that box, which is why each marking path also grows or sets it.
void CDirtyGrid::Clear() {
  const CRect& b = m_DirtyBox;
  for (int32_t cy = b.top; cy < b.bottom; ++cy) {
    DirtyCell* row = m_Cells + m_RowStarts[cy];
    for (int32_t cx = b.left; cx < b.right; ++cx) row[cx].dirty = 0;
  }
  m_DirtyBox = CRect{};
}

void CDirtyGrid::CopyFrom(const CDirtyGrid& other) {
  // Grids of different cell counts are left alone: the box and row starts of one would not fit the
  // cells of the other.
  if (&other == this || other.m_Across != m_Across || other.m_Down != m_Down || !m_Cells) return;
  // Every cell that is dirty in either grid lies in the union of the two boxes;
  // outside it both are clean, and the boxes of clean cells are never read.
  CRect b = m_DirtyBox;
  const CRect& o = other.m_DirtyBox;
  if (b.left >= b.right) b = o;
  else if (o.left < o.right)
    b = CRect{b.left < o.left ? b.left : o.left, b.top < o.top ? b.top : o.top, b.right > o.right ? b.right : o.right,
              b.bottom > o.bottom ? b.bottom : o.bottom};
  const size_t width = b.right > b.left ? size_t(b.right - b.left) : 0;
  for (int32_t cy = b.top; cy < b.bottom && width; ++cy)
    std::memcpy(m_Cells + m_RowStarts[cy] + b.left, other.m_Cells + other.m_RowStarts[cy] + b.left,
                sizeof(DirtyCell) * width);
  // The other's box is enough although the union was copied: cells dirty only here have just been
  // overwritten with the other's clean ones.
  m_DirtyBox = o;
}

// Joins cell by cell, and two boxes in a cell become the one box around both. Marks {0, 0, 8, 8}
// and {24, 24, 32, 32} merge to {0, 0, 32, 32}, so a merge may cover more pixels than were drawn
// but never fewer.
void CDirtyGrid::Merge(const CDirtyGrid& other) {
  if (&other == this || other.m_Across != m_Across || other.m_Down != m_Down) return;
  const CRect& b = other.m_DirtyBox;
  for (int32_t cy = b.top; cy < b.bottom; ++cy) {
    DirtyCell* row = m_Cells + m_RowStarts[cy];
    const DirtyCell* from = other.m_Cells + other.m_RowStarts[cy];
    for (int32_t cx = b.left; cx < b.right; ++cx) {
      const DirtyCell& o = from[cx];
      if (!o.dirty) continue;
      DirtyCell& c = row[cx];
      if (!c.dirty) {
        c = o;
        continue;
      }
      if (o.left < c.left) c.left = o.left;
      if (o.top < c.top) c.top = o.top;
      if (o.right > c.right) c.right = o.right;
      if (o.bottom > c.bottom) c.bottom = o.bottom;
    }
  }
  // An empty box from the other grid must not be passed on, since its zeros would pull this grid's
  // box towards cell (0, 0).
  if (b.left < b.right) GrowDirtyBox(b.left, b.top, b.right, b.bottom);
}

const DirtyCell* CDirtyGrid::GetCell(int32_t cx, int32_t cy) const {
  // The unsigned casts turn negative indices into huge ones, so one comparison each way rejects
  // both ends.
  if (uint32_t(cx) >= uint32_t(m_Across) || uint32_t(cy) >= uint32_t(m_Down)) return nullptr;
  return m_Cells + m_RowStarts[cy] + cx;
}

// Works by whole cells: a mark elsewhere in a cell that the rectangle touches also answers true.
// MirrorMove can rely on a false answer, while a true one may be overcautious.
bool CDirtyGrid::AnyDirtyIn(const CRect& rect) const {
  CRect r = rect;
  if (!ClipRectToBounds(CRect{0, 0, m_Across << m_ShiftX, m_Down << m_ShiftY}, &r)) return false;
  // Cutting the cell range to the dirty box keeps the scan short; with an empty box the range is
  // empty and the answer is false.
  const int32_t cx0 = std::max(r.left >> m_ShiftX, m_DirtyBox.left), cx1 = std::min(((r.right - 1) >> m_ShiftX) + 1, m_DirtyBox.right);
  const int32_t cy0 = std::max(r.top >> m_ShiftY, m_DirtyBox.top), cy1 = std::min(((r.bottom - 1) >> m_ShiftY) + 1, m_DirtyBox.bottom);
  for (int32_t cy = cy0; cy < cy1; ++cy)
    for (int32_t cx = cx0; cx < cx1; ++cx)
      if (m_Cells[m_RowStarts[cy] + cx].dirty) return true;
  return false;
}

bool CDirtyGrid::IsDirty(int32_t cx, int32_t cy) const {
  const DirtyCell* c = GetCell(cx, cy);
  return c && c->dirty;
}

// ------------------------------------------------------------ the update list

CUpdateRectList::~CUpdateRectList() { std::free(storage); }

void CUpdateRectList::Append(const CRect& rect) {
  if (count + 1 > capacity) {
    // Grows by a fifth, or to just what is needed when that is more: capacity 10 goes to 12, but
    // capacity 3 would stay at 3 and so takes 4. If the allocation fails, the list stays as it
    // was, without the new rectangle.
    const uint32_t grown = uint32_t(float(capacity) * 1.2f);
    const uint32_t newCapacity = grown > count + 1 ? grown : count + 1;
    auto* grownStorage = static_cast<CRect*>(std::malloc(sizeof(CRect) * newCapacity));
    if (!grownStorage) return;
    if (count) std::memcpy(grownStorage, storage, sizeof(CRect) * count);
    std::free(storage);
    storage = grownStorage;
    capacity = newCapacity;
  }
  storage[count++] = rect;
}

// One list serves all surfaces, and each build overwrites it, so a returned pointer's contents
// hold only until the next BuildUpdateRects call on any surface.
CUpdateRectList& GetUpdateRectList() {
  static CUpdateRectList list;
  return list;
}

// ------------------------------------------------------------ CDirtyRectFrame

QL_DEFINE_CLASS(CDirtyRectFrame, 0.0f) {}

namespace {

int32_t RoundToInt(float v) {
  float r = std::nearbyint(v);
  // The negated test also catches NaN, for which every comparison is false. Both range checks must
  // precede the cast, because converting an out-of-range float to an integer is undefined.
  if (!(r > -2147483648.0f)) return INT32_MIN;
  if (r >= 2147483648.0f) return INT32_MAX;
  return int32_t(r);
}

}  // namespace

CDirtyRectFrame::CDirtyRectFrame() {
  m_BackgroundColor.SetPaletteRelative(0, 0, 0, 255);
  // Allocates the grids as well, so the marking methods have grids to index even before the first
  // Resize.
  SetHistoryCount(3);
}

// m_Background is not deleted: it belongs to the caller and must outlive its use here. The plain
// background and the copied picture are this object's own.
CDirtyRectFrame::~CDirtyRectFrame() {
  delete[] m_CurrentGrids;
  delete[] m_PreviousGrids;
  delete m_Copied;
  delete m_PlainBackground;
  std::free(m_StaleCells);
}

void CDirtyRectFrame::SizeGrids() {
  // Mark skips rectangles inside this area because they count as marked already; the rebuilt grids
  // below hold no marks, so the shortcut must end here.
  m_MarkedArea = CRect{};
  for (int32_t i = 0; i < m_HistoryCount; ++i) {
    m_CurrentGrids[i].SetSize(Width(), Height());
    m_PreviousGrids[i].SetSize(Width(), Height());
  }
  m_WorkGrid.SetSize(Width(), Height());
  m_AccumulationGrid.SetSize(Width(), Height());
  m_WorkGridReady = false;
  std::free(m_StaleCells);
  const size_t cells = size_t(m_WorkGrid.GetCellsAcross()) * size_t(m_WorkGrid.GetCellsDown());
  // One byte per cell, row by row in the grid's layout, set where a mirrored move has made the
  // copied picture unreliable.
  m_StaleCells = cells ? static_cast<uint8_t*>(std::calloc(cells, 1)) : nullptr;
  m_MovesNow.count = m_MovesBefore.count = 0;
}

// Replaces all grids with clean ones and returns to slot 0, so pending marks are dropped. Counts
// below 1 become 1, which keeps m_HistoryIndex a valid index.
void CDirtyRectFrame::SetHistoryCount(int32_t n) {
  m_HistoryCount = n < 1 ? 1 : n;
  m_HistoryIndex = 0;
  delete[] m_CurrentGrids;
  delete[] m_PreviousGrids;
  m_CurrentGrids = new CDirtyGrid[size_t(m_HistoryCount)];
  m_PreviousGrids = new CDirtyGrid[size_t(m_HistoryCount)];
  SizeGrids();
}

void CDirtyRectFrame::Resize(int width, int height, int bitsPerPixel) {
  // Create comes first because the sizing steps read the new dimensions, and marking comes last
  // because SizeGrids leaves every grid clean.
  Create(width, height, bitsPerPixel);
  SizeGrids();
  SizeCopiedPicture();
  MarkAllDirty();
}

void CDirtyRectFrame::SizeCopiedPicture() {
  m_CopiedValid = false;
  if (m_Copied) m_Copied->Create(Width(), Height(), BitsPerPixel());
}

void CDirtyRectFrame::SetKeepsCopiedPicture(bool on) {
  // The pointer itself is the on/off state, so switching on twice keeps the existing copy and its
  // validity.
  if (on == (m_Copied != nullptr)) return;
  if (!on) {
    delete m_Copied;
    m_Copied = nullptr;
    return;
  }
  m_Copied = new CFrame;
  SizeCopiedPicture();
}

// Compares each marked box with the picture the game is known to hold and unmarks those with equal
// pixels, updating the copy where they differ. It has to run after drawing and before CopyDirtyTo,
// which consumes the marks. Only marked cells are compared, so unmarked changes go unnoticed.
void CDirtyRectFrame::DropUnchangedCells() {
  if (!m_Copied || !Pixels() || !m_Copied->Pixels()) return;
  const int bytes = BytesPerPixel();
  const int32_t width = Width(), height = Height();
  // Both pictures described once, not asked through the frames per row.
  const CBlitSurface own = PixelSurface(), copied = m_Copied->PixelSurface();
  auto row = [](const CBlitSurface& f, int32_t x, int32_t y) { return f.PixelAt(x, y); };
  CDirtyGrid& grid = m_CurrentGrids[m_HistoryIndex];
  const int32_t cw = grid.GetCellSize(), across = grid.GetCellsAcross();
  if (!m_CopiedValid) {
    // Nothing is known of what the game holds: every mark stays.
    for (int32_t y = 0; y < height; ++y) std::memcpy(row(copied, 0, y), row(own, 0, y), size_t(width) * bytes);
    if (m_StaleCells) std::memset(m_StaleCells, 0, size_t(across) * size_t(grid.GetCellsDown()));
    m_CopiedValid = true;
    return;
  }
  // Changed cells are copied in runs: side by side cells of one row with the
  // same rows changed are copied a row of the run at a time.
  struct Run {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  } run;
  const auto flush = [&] {
    const size_t span = size_t(run.x1 - run.x0) * bytes;
    for (int32_t y = run.y0; y < run.y1; ++y) std::memcpy(row(copied, run.x0, y), row(own, run.x0, y), span);
    run = Run{};
  };
  grid.ForEachDirtyCell([&](int32_t cx, int32_t cy, DirtyCell& cell) {
    uint8_t* stale = m_StaleCells ? &m_StaleCells[size_t(cy) * size_t(across) + size_t(cx)] : nullptr;
    if (stale && *stale) {
      // A mirrored move left the copy behind here. The game holds the
      // surface's pixels wherever the cell was not drawn since, and gets the
      // drawn part now: reported as it is, and the copy takes the whole cell.
      *stale = 0;
      // The pending run is written out first, since assigning a new one would lose it.
      if (run.x0 < run.x1) flush();
      run = Run{cx * cw, std::min((cx + 1) * cw, width), cy * cw, std::min((cy + 1) * cw, height)};
      flush();
      return;
    }
    const int32_t x0 = cx * cw + cell.left, y0 = cy * cw + cell.top;
    // Edge cells may reach past the surface: at width 100 with 32-pixel cells, a full last cell
    // spans 96 to 128 and is cut to 100.
    const int32_t x1 = std::min(cx * cw + int32_t(cell.right), width), y1 = std::min(cy * cw + int32_t(cell.bottom), height);
    if (x0 >= x1 || y0 >= y1) {
      cell.dirty = 0;
      return;
    }
    const size_t span = size_t(x1 - x0) * bytes;
    int32_t y = y0;
    while (y < y1 && std::memcmp(row(own, x0, y), row(copied, x0, y), span) == 0) ++y;
    // Every row matched, so the drawing put back the pixels already delivered and the cell need
    // not be copied.
    if (y == y1) {
      cell.dirty = 0;
      return;
    }
    // The rows above the first that differs are equal: copying them too keeps
    // the runs whole.
    if (run.x1 == x0 && run.y0 == y0 && run.y1 == y1) {
      run.x1 = x1;
      return;
    }
    if (run.x0 < run.x1) flush();
    run = Run{x0, x1, y0, y1};
  });
  // The run still open when the walk ends has not been copied yet.
  if (run.x0 < run.x1) flush();
  m_WorkGridReady = false;
}

// Marks the current grid of every history slot, so that each slot's next copy carries the whole
// picture.
void CDirtyRectFrame::MarkAllDirty() {
  for (int32_t i = 0; i < m_HistoryCount; ++i) m_CurrentGrids[i].MarkAll();
  m_AccumulationGrid.MarkAll();
  m_WorkGridReady = false;
}

// When the background proves opaque, a flattened copy of it is kept and RestoreRun draws from
// that. Later changes to the frame's pixels then show only after another SetBackground call. The
// surface's own pixels are not redrawn here.
void CDirtyRectFrame::SetBackground(CFrameInterface* frame) {
  m_Background = frame;
  delete m_PlainBackground;
  m_PlainBackground = nullptr;
  MarkAllDirty();
  if (!frame || !Pixels() || Width() <= 0 || Height() <= 0) return;
  // Drawn whole over black and over white: the same pixels mean every pixel
  // is opaque, so drawing any part of it anywhere gives those pixels.
  auto over = [&](const CColor& ground) {
    auto* f = new CFrame;
    f->Create(Width(), Height(), BitsPerPixel());
    f->FillAll(ground);
    CRect bounds{0, 0, Width(), Height()}, source = bounds, target = bounds;
    // Where the background does not cover the surface, the ground colour stays visible, so the
    // black and white pictures differ and no flattened copy is kept.
    if (ClipBlitRects(bounds, &source, &target) && ClipBlitToSource(frame, g_NormalBlitType, &source, &target))
      f->BlitThroughType(frame, source, target, g_NormalBlitType);
    return f;
  };
  CFrame* black = over(CColor(0, 0, 0, 255));
  CFrame* white = over(CColor(255, 255, 255, 255));
  bool same = true;
  const size_t rowBytes = size_t(Width()) * size_t(BytesPerPixel());
  for (int32_t y = 0; y < Height() && same; ++y)
    same = std::memcmp(black->Pixels() + size_t(black->RowOffsets()[y]) * BytesPerPixel(),
                       white->Pixels() + size_t(white->RowOffsets()[y]) * BytesPerPixel(), rowBytes) == 0;
  delete white;
  // Exactly one owner remains: the black picture is either kept as the flattened copy or freed.
  if (same) m_PlainBackground = black;
  else delete black;
}

void CDirtyRectFrame::Mark(const CRect& rect) {
  if (RectContains(m_MarkedArea, rect)) return;  // an empty area holds no drawing
  // Two grids take each mark because they end at different times: the current one is emptied by
  // every copy, while the accumulation grid lasts until Clear, which must restore all that was
  // drawn since the previous Clear.
  m_CurrentGrids[m_HistoryIndex].MarkRect(rect);
  m_AccumulationGrid.MarkRect(rect);
  m_WorkGridReady = false;
}

// Visits what changed in this frame or in the slot's previous one, giving each run in surface
// coordinates and again at its place in the target.
template <class Visit>
void CDirtyRectFrame::ForEachUpdateRun(const CRect& target, int32_t x, int32_t y, Visit visit) {
  // BuildUpdateRects and then CopyDirtyTo of one frame share the union and its runs.
  if (!m_WorkGridReady) {
    m_WorkGrid.CopyFrom(m_CurrentGrids[m_HistoryIndex]);
    m_WorkGrid.Merge(m_PreviousGrids[m_HistoryIndex]);
    // The cached runs are clipped to the surface but not yet offset or cut to a target, so calls
    // with different targets and positions can share them.
    m_WorkRuns.count = 0;
    const CRect surface{0, 0, Width(), Height()};
    m_WorkGrid.ForEachDirtyRun([&](CRect run) {
      if (ClipRectToBounds(surface, &run)) m_WorkRuns.Append(run);
    });
    m_WorkGridReady = true;
  }
  for (uint32_t i = 0; i < m_WorkRuns.count; ++i) {
    const CRect& run = m_WorkRuns.storage[i];
    CRect moved = OffsetRectSaturating(run, x, y);
    if (!ClipRectToBounds(target, &moved)) continue;
    // The clipped rectangle is moved back so both describe the same pixels: with x = 10 and a
    // target 100 wide, run 80..120 becomes 90..130, is cut to 90..100 and returns as 80..90.
    // Negating in 64 bits avoids overflow for the smallest 32-bit offset.
    visit(OffsetRectSaturating(moved, -int64_t(x), -int64_t(y)), moved);
  }
}

namespace {
CRect BoundsOf(CFrameInterface* frame) {
  CRect bounds;
  frame->GetBounds(&bounds);
  return bounds;
}
}  // namespace

// The rectangle must lie wholly inside a single move; one that straddles two is not contained and
// is listed on its own.
bool CDirtyRectFrame::CMoves::Contain(const CRect& r) const {
  for (int32_t i = 0; i < count; ++i)
    if (RectContains(rects[i], r)) return true;
  return false;
}

void CDirtyRectFrame::BuildUpdateList(CUpdateRectList& list, const CRect& target, int32_t x, int32_t y) {
  list.count = 0;
  // The mirrored moves are reported whole (this frame's and the last's, once
  // each): the runs inside them are left out.
  ForEachUpdateRun(target, x, y, [&](const CRect& run, const CRect& moved) {
    if (!m_MovesNow.Contain(run) && !m_MovesBefore.Contain(run)) list.Append(moved);
  });
  const auto append = [&](const CRect& r) {
    CRect moved = OffsetRectSaturating(r, x, y);
    if (ClipRectToBounds(target, &moved)) list.Append(moved);
  };
  for (int32_t i = 0; i < m_MovesNow.count; ++i) append(m_MovesNow.rects[i]);
  for (int32_t i = 0; i < m_MovesBefore.count; ++i)
    if (!m_MovesNow.Contain(m_MovesBefore.rects[i])) append(m_MovesBefore.rects[i]);
}

// Leaves the marks in place, so it belongs before CopyDirtyTo, which clears them and turns this
// frame's moves into the last frame's.
CUpdateRectList* CDirtyRectFrame::BuildUpdateRects(CFrameInterface* destination, int32_t x, int32_t y) {
  CUpdateRectList& list = GetUpdateRectList();
  BuildUpdateList(list, BoundsOf(destination), x, y);
  return &list;
}

CUpdateRectList* CDirtyRectFrame::BuildUpdateRects(const CBlitSurface& destination, int32_t x, int32_t y) {
  CUpdateRectList& list = GetUpdateRectList();
  BuildUpdateList(list, CRect{0, 0, destination.width, destination.height}, x, y);
  return &list;
}

// The amounts dx and dy are subtracted from destination coordinates to reach pixel positions: a
// frame's hot spot, or zero for a bare surface.
void CDirtyRectFrame::CopyRunsToPixels(const CBlitSurface& to, const CRect& bounds, int32_t dx, int32_t dy, int32_t x,
                                       int32_t y, CBlitType& blitType) {
  // The runs are clipped to the destination already: the routine is looked up
  // once and handed the runs in pixel coordinates.
  const CBlitSurface from = DescribeForBlit();
  BlitCallback routine = to.pixels && Pixels() ? blitType.GetBlitFunction(from, to) : nullptr;
  if (!routine) return;
  const int32_t sx = HotSpotX(), sy = HotSpotY();
  ForEachUpdateRun(bounds, x, y, [&](const CRect& run, const CRect& moved) {
    CRect source{run.left - sx, run.top - sy, run.right - sx, run.bottom - sy};
    CRect target{moved.left - dx, moved.top - dy, moved.right - dx, moved.bottom - dy};
    if (ClipBlitToSource(this, blitType, &source, &target)) routine(from, source, to, target, blitType);
  });
}

// The order matters: the moves and the current marks must be saved as the previous ones before
// they are cleared. A change is thus offered in this slot's copy and once more in its next one.
void CDirtyRectFrame::FinishCopy() {
  m_MovesBefore = m_MovesNow;
  m_MovesNow.count = 0;
  m_PreviousGrids[m_HistoryIndex].CopyFrom(m_CurrentGrids[m_HistoryIndex]);
  m_CurrentGrids[m_HistoryIndex].Clear();
  m_WorkGridReady = false;
}

void CDirtyRectFrame::CopyDirtyTo(CFrameInterface* destination, int32_t x, int32_t y, CBlitType& blitType) {
  // The test is for the exact class: a frame of a derived class takes the other branch, so that
  // its own Blit still runs.
  if (destination->GetClassInfo() == CFrame::GetStaticClassInfo()) {
    // A plain frame: its Blit would only re-clip each run and look up the same
    // routine for every one.
    auto* plain = static_cast<CFrame*>(destination);
    CopyRunsToPixels(plain->PixelSurface(), BoundsOf(destination), plain->HotSpotX(), plain->HotSpotY(), x, y,
                     blitType);
  } else {
    ForEachUpdateRun(BoundsOf(destination), x, y, [&](const CRect& run, const CRect& moved) {
      // Blit takes its rectangles by non-const pointer, so it gets copies and the visited run
      // stays intact.
      CRect source = run, target = moved;
      destination->Blit(this, &source, &target, blitType);
    });
  }
  FinishCopy();
}

void CDirtyRectFrame::CopyDirtyTo(const CBlitSurface& destination, int32_t x, int32_t y, CBlitType& blitType) {
  CopyRunsToPixels(destination, CRect{0, 0, destination.width, destination.height}, 0, 0, x, y, blitType);
  FinishCopy();
}

// Draws the background if there is one, else a background colour of non-zero alpha, else clears.
// The explicit CFrame calls bypass this class's overrides, which would mark the run and so change
// the accumulation grid while Clear is walking it.
void CDirtyRectFrame::RestoreRun(const CRect& run) {
  CFrameInterface* background = m_PlainBackground ? static_cast<CFrameInterface*>(m_PlainBackground) : m_Background;
  if (background) {
    // The background's pixel (x, y) lands on the surface's pixel (x, y).
    CRect bounds;
    CFrame::GetBounds(&bounds);
    CRect source = run, target = run;
    if (ClipBlitRects(bounds, &source, &target) && ClipBlitToSource(background, g_NormalBlitType, &source, &target))
      CFrame::BlitThroughType(background, source, target, g_NormalBlitType);
  } else if (m_BackgroundColor.Alpha() != 0) {
    CFrame::FillRect(run, m_BackgroundColor);
  } else {
    CFrame::ClearRect(run);
  }
}

void CDirtyRectFrame::Clear() {
  // Restores pixels without marking them: the copy no longer knows them.
  m_AccumulationGrid.ForEachDirtyRun([&](const CRect& run) { RestoreRun(run); });
  m_AccumulationGrid.Clear();
  // Until the next DropUnchangedCells retakes the copy, which keeps every mark, MirrorMove refuses
  // as well.
  m_CopiedValid = false;
}

// With a buffer, later MoveRows calls may shift its rows directly, the surface lying at (x, y) in
// it. Only the description is stored, so the pixels must stay valid until the next call here.
void CDirtyRectFrame::MirrorMovesInto(const CBlitSurface* buffer, int32_t x, int32_t y) {
  m_Mirror = buffer ? *buffer : CBlitSurface{};
  m_MirrorX = x;
  m_MirrorY = y;
  if (buffer) return;
  // This buffer did not get the last frame's mirrored moves: they are drawn
  // into it like any change (their cells are stale, so never compared).
  for (int32_t i = 0; i < m_MovesBefore.count; ++i) Mark(m_MovesBefore.rects[i]);
  m_MovesBefore.count = 0;
}

namespace {
// Rows top..bottom of a rectangle moved up by dy (down when negative) inside
// it, row(y) giving the start of its row y; the rows it uncovers stay.
template <class Row>
void MoveRowsInside(int32_t top, int32_t bottom, int32_t dy, size_t span, Row row) {
  // The direction keeps each source row unread-over: for rows 0..9 and dy = 3, rows 0..6 take rows
  // 3..9 from the top down; for dy = -3, rows 9..3 take rows 6..0 from the bottom up. The other
  // order would copy rows already overwritten.
  if (dy > 0)
    for (int32_t y = top; y < bottom - dy; ++y) std::memmove(row(y), row(y + dy), span);
  else
    for (int32_t y = bottom - 1; y >= top - dy; --y) std::memmove(row(y), row(y + dy), span);
}
}  // namespace

// Makes the same row move in the game's buffer, so the moved pixels need no copying. Every refusal
// comes before the first write, so on false the caller can simply mark the area.
bool CDirtyRectFrame::MirrorMove(const CRect& r, int32_t dy) {
  const CBlitSurface& b = m_Mirror;
  if (!b.pixels || !m_Copied || !m_CopiedValid || !m_StaleCells || m_MovesNow.count == kMaxMirroredMoves) return false;
  if (b.bitsPerPixel != 16 && b.bitsPerPixel != 24 && b.bitsPerPixel != 32) return false;
  // The sums are made in 64 bits so that a large offset cannot wrap round and pass the bounds
  // test.
  const int64_t left = int64_t(r.left) + m_MirrorX, top = int64_t(r.top) + m_MirrorY;
  const int64_t right = int64_t(r.right) + m_MirrorX, bottom = int64_t(r.bottom) + m_MirrorY;
  if (left < 0 || top < 0 || right > b.width || bottom > b.height) return false;
  // Changes not yet copied would move in the surface but not in the buffer.
  const CDirtyGrid& grid = m_CurrentGrids[m_HistoryIndex];
  if (r.left < 0 || r.top < 0 || grid.AnyDirtyIn(r)) return false;
  const size_t span = size_t(r.right - r.left) * size_t(b.BytesPerPixel());
  MoveRowsInside(r.top, r.bottom, dy, span, [&](int32_t y) { return b.PixelAt(int32_t(left), y + m_MirrorY); });
  const int32_t cells = grid.GetCellSize(), across = grid.GetCellsAcross();
  const int32_t cx0 = r.left / cells, cx1 = (r.right - 1) / cells, cy0 = r.top / cells, cy1 = (r.bottom - 1) / cells;
  // The copied picture is not moved along, so every cell the rectangle touches, even partly, is
  // flagged; DropUnchangedCells then reports such a cell without comparing it.
  for (int32_t cy = cy0; cy <= cy1; ++cy) std::memset(m_StaleCells + size_t(cy) * size_t(across) + cx0, 1, size_t(cx1 - cx0 + 1));
  // No grid is marked for a mirrored move; this entry is what gets it into the update list.
  m_MovesNow.rects[m_MovesNow.count++] = r;
  return true;
}

void CDirtyRectFrame::MoveRows(const CRect& rect, int32_t dy) {
  CRect r = rect, bounds;
  CFrame::GetBounds(&bounds);
  if (!ClipRectToBounds(bounds, &r) || r.left >= r.right || r.top >= r.bottom || !Pixels()) return;
  const int32_t height = r.bottom - r.top;
  // A shift by the full height or more leaves no row to keep, so nothing is moved or marked: with
  // height 10, dy = 9 still moves one row and dy = 10 none.
  if (dy == 0 || dy >= height || -dy >= height) return;
  const int bytes = BytesPerPixel();
  const size_t span = size_t(r.right - r.left) * size_t(bytes);
  auto row = [&](int32_t y) { return Pixels() + (intptr_t(RowOffsets()[y - HotSpotY()]) + r.left - HotSpotX()) * bytes; };
  // The buffer's rows first: it refuses a move over changes not yet copied.
  const bool mirrored = MirrorMove(r, dy);
  MoveRowsInside(r.top, r.bottom, dy, span, row);
  // Without the mirror, the whole rectangle goes through the normal copy, including the uncovered
  // rows that kept their old pixels.
  if (!mirrored) Mark(r);
}

// Unlike Clear, this marks what it restores, so the next copy delivers it.
void CDirtyRectFrame::RestoreBackground(const CRect& rect) {
  CRect r = rect, bounds;
  CFrame::GetBounds(&bounds);
  if (!ClipRectToBounds(bounds, &r) || r.left >= r.right || r.top >= r.bottom) return;
  RestoreRun(r);
  Mark(r);
}

void CDirtyRectFrame::ClearRect(const CRect& rect) {
  Mark(rect);
  CFrame::ClearRect(rect);
}

void CDirtyRectFrame::FillAll(const CColor& color) {
  // Only the current slot's grid is marked here, whereas MarkAllDirty marks those of all slots.
  m_CurrentGrids[m_HistoryIndex].MarkAll();
  m_AccumulationGrid.MarkAll();
  m_WorkGridReady = false;
  CFrame::FillAll(color);
}

void CDirtyRectFrame::FillRect(const CRect& rect, const CColor& color) {
  Mark(rect);
  CFrame::FillRect(rect, color);
}

void CDirtyRectFrame::GetBounds(CRect* bounds) const { CFrame::GetBounds(bounds); }

void CDirtyRectFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  // Both end points belong to the line, so the exclusive edges are one further: (5, 9) to (2, 3)
  // marks {2, 3, 6, 10}. Saturation keeps an end at the largest integer from wrapping to a
  // negative edge.
  Mark(CRect{x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, SaturatingAdd(x0 > x1 ? x0 : x1, 1),
             SaturatingAdd(y0 > y1 ? y0 : y1, 1)});
  CFrame::DrawLine(x0, y0, x1, y1, color);
}

void CDirtyRectFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  const float minX = x0 < x1 ? x0 : x1, minY = y0 < y1 ? y0 : y1;
  const float maxX = x0 > x1 ? x0 : x1, maxY = y0 > y1 ? y0 : y1;
  // Leaves a margin for blended neighbour pixels: x from 2.0 to 5.0 marks 1 up to, but not
  // including, 7.
  Mark(CRect{SaturatingAdd(RoundToInt(minX), -1), SaturatingAdd(RoundToInt(minY), -1),
             SaturatingAdd(RoundToInt(maxX + 1.0f), 1), SaturatingAdd(RoundToInt(maxY + 1.0f), 1)});
  CFrame::DrawLineAA(x0, y0, x1, y1, color);
}

void CDirtyRectFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  Mark(CRect{x, y, SaturatingAdd(x, 1), SaturatingAdd(y, 1)});
  CFrame::SetPixel(x, y, color);
}

void CDirtyRectFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  Mark(rect);
  CFrame::RemapRect(rect, remap);
}

void CDirtyRectFrame::BlitThroughType(CFrameInterface* source, const CRect& sourceRect, const CRect& destinationRect,
                                      CBlitType& blitType) {
  CFrame::BlitThroughType(source, sourceRect, destinationRect, blitType);
  // The whole destination is marked even where the blit type may leave pixels unchanged;
  // DropUnchangedCells can drop such cells later.
  Mark(destinationRect);
}

}  // namespace ql
