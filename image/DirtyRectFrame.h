// The menu surface: CDirtyRectFrame records what every drawing touches in grids of
// 32 x 32-pixel cells (CDirtyGrid) and copies only the changed parts to the game.
#pragma once

#include <cstdint>

#include "image/Frame.h"

namespace ql {

// One cell: dirty flag, then the box drawn inside it (relative to the cell's
// corner, right and bottom exclusive, all within 0..32).
struct DirtyCell {
  uint8_t dirty;
  uint8_t left, top, right, bottom;
};
static_assert(sizeof(DirtyCell) == 5, "cells are packed 5-byte records");

class CDirtyGrid {
 public:
  CDirtyGrid() { Rebuild(); }
  CDirtyGrid(const CDirtyGrid&) = delete;
  CDirtyGrid& operator=(const CDirtyGrid&) = delete;
  virtual ~CDirtyGrid() { FreeCells(); }

  void FreeCells();
  // New clean cells for the current size (marks are lost).
  void Rebuild();
  void SetSize(int32_t width, int32_t height);

  // Clipped to the cells; each touched cell's box grows to cover the rectangle.
  void MarkRect(const CRect& rect);
  void MarkPixel(int32_t x, int32_t y) { MarkRect(CRect{x, y, x + 1, y + 1}); }
  void MarkAll();
  void Clear();  // dirty flags off, boxes kept
  // Grids of the same dimensions.
  void CopyFrom(const CDirtyGrid& other);
  void Merge(const CDirtyGrid& other);

  bool IsDirty(int32_t cx, int32_t cy) const;
  bool AnyDirtyIn(const CRect& rect) const;  // a dirty cell under any pixel of rect
  const DirtyCell* GetCell(int32_t cx, int32_t cy) const;

  // Calls visit(rect) for each run of horizontally joined dirty cells, row by row.
  template <class Visit>
  void ForEachDirtyRun(Visit visit) const;
  // Calls visit(cx, cy, cell) for each dirty cell; the visitor may clear the
  // cell's dirty flag.
  template <class Visit>
  void ForEachDirtyCell(Visit visit);

  // Every dirty cell lies inside this box of cells {left, top, right, bottom}
  // (right and bottom exclusive; empty when nothing is marked). Every walk over
  // the cells covers only this box, so a frame that marks little costs little
  // whatever the grid's size.
  const CRect& GetDirtyCellBox() const { return m_DirtyBox; }

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetCellsAcross() const { return m_Across; }
  int32_t GetCellsDown() const { return m_Down; }
  int32_t GetCellSize() const { return m_CellWidth; }  // cells are square

 private:
  int32_t m_Width = 0, m_Height = 0;
  int32_t m_Across = 0, m_Down = 0;
  int32_t* m_RowStarts = nullptr;
  DirtyCell* m_Cells = nullptr;
  int32_t m_CellWidth = 32, m_CellHeight = 32;
  int32_t m_ShiftX = 5, m_ShiftY = 5;
  CRect m_DirtyBox{};  // in cells

  void GrowDirtyBox(int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1);
};

template <class Visit>
void CDirtyGrid::ForEachDirtyRun(Visit visit) const {
  const CRect& box = m_DirtyBox;
  for (int32_t cy = box.top; cy < box.bottom; ++cy) {
    const DirtyCell* row = m_Cells + m_RowStarts[cy];
    const int32_t oy = cy << m_ShiftY;
    for (int32_t cx = box.left; cx < box.right; ++cx) {
      const DirtyCell* r = &row[cx];
      if (!r->dirty) continue;
      const int32_t left = (cx << m_ShiftX) + r->left;
      int32_t right = (cx << m_ShiftX) + r->right;
      // Join the next cell while this box reaches the right edge and the next
      // starts at its left edge with the same top and bottom.
      while (r->right == m_CellWidth && cx + 1 < box.right) {
        const DirtyCell* s = &row[cx + 1];
        if (!s->dirty || s->left != 0 || s->top != r->top || s->bottom != r->bottom) break;
        right += s->right - s->left;
        ++cx;
        r = s;
      }
      visit(CRect{left, oy + r->top, right, oy + r->bottom});
    }
  }
}

template <class Visit>
void CDirtyGrid::ForEachDirtyCell(Visit visit) {
  const CRect box = m_DirtyBox;
  for (int32_t cy = box.top; cy < box.bottom; ++cy) {
    DirtyCell* row = m_Cells + m_RowStarts[cy];
    for (int32_t cx = box.left; cx < box.right; ++cx)
      if (row[cx].dirty) visit(cx, cy, row[cx]);
  }
}

// A list of rectangles whose storage is reused and grows by 1.2: the
// process-wide update list that every CDirtyRectFrame::BuildUpdateRects
// rebuilds, and each surface's runs between that call and CopyDirtyTo.
struct CUpdateRectList {
  CRect* storage = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  CUpdateRectList() = default;
  CUpdateRectList(const CUpdateRectList&) = delete;
  CUpdateRectList& operator=(const CUpdateRectList&) = delete;
  ~CUpdateRectList();
  void Append(const CRect& rect);
};

class CDirtyRectFrame : public CFrame {
  QL_CLASS(CDirtyRectFrame, CFrame)

 public:
  CDirtyRectFrame();
  ~CDirtyRectFrame() override;

  // n history entries of clean grids sized to the frame (n below 1 counts as 1).
  void SetHistoryCount(int32_t n);
  // A new surface of that size and format, everything dirty.
  void Resize(int width, int height, int bitsPerPixel);
  void MarkAllDirty();
  // The frame whose pixels Clear restores (not owned); marks everything dirty.
  // A background that covers every pixel opaquely (it draws the same over
  // black and over white) is kept as a plain copy of the surface's format,
  // which restores with a copy of rows instead of its own drawing.
  void SetBackground(CFrameInterface* frame);
  // The background under one rectangle again (clipped to the surface), marked
  // like any drawing: a surface that keeps its picture between frames restores
  // only what is drawn again.
  void RestoreBackground(const CRect& rect);
  // Marks wholly inside this rectangle are skipped: it is marked already (a
  // drawing pass inside an area RestoreBackground marked). Empty: none are.
  void SetMarkedArea(const CRect& area) { m_MarkedArea = area; }
  // The pixels of the rectangle (clipped to the surface) moved up by dy rows
  // (down when negative), inside it; the rows it uncovers keep their pixels.
  // Marked like drawing, unless the move is mirrored (below).
  void MoveRows(const CRect& rect, int32_t dy);
  // A game buffer that holds the copied picture already (the same buffer as
  // at the last copy, its pixels a conversion that does not depend on the
  // place): moves until StopMirroringMoves are made in it as well, with the
  // surface's pixel (0, 0) at its (x, y), instead of being marked and
  // converted again. The moved rectangles are reported in this frame and the
  // next. Null: no mirror; the last frame's mirrored moves are then marked,
  // for a buffer that did not get them.
  void MirrorMovesInto(const CBlitSurface* buffer, int32_t x, int32_t y);
  void StopMirroringMoves() { m_Mirror.pixels = nullptr; }

  // The picture the game was last given: with the copy kept, DropUnchangedCells
  // takes the marks off every cell of this frame whose pixels equal the copy,
  // and copies the others into it. So a frame reports only cells whose pixels
  // changed since the last copy, and the history of two frames still gives a
  // game that flips between two buffers every change. A mirrored move leaves
  // the copy behind in the cells it moved: such a cell is reported without a
  // compare when it is marked again, and copied whole. Off by default.
  void SetKeepsCopiedPicture(bool on);
  bool KeepsCopiedPicture() const { return m_Copied != nullptr; }
  void DropUnchangedCells();

  // The runs dirty in this frame or the previous one, limited to the surface,
  // moved by (x, y) and clipped to the destination; empty ones are dropped.
  CUpdateRectList* BuildUpdateRects(CFrameInterface* destination, int32_t x, int32_t y);
  // Draws the same runs into destination through the blit type, then moves this
  // frame's marks to the previous grid.
  void CopyDirtyTo(CFrameInterface* destination, int32_t x, int32_t y, CBlitType& blitType);
  // The same two for a plain pixel buffer described by its byte pitch (the
  // game's buffer: any pitch, negative for bottom-up rows); its pixel (0, 0)
  // is destination coordinate (0, 0).
  CUpdateRectList* BuildUpdateRects(const CBlitSurface& destination, int32_t x, int32_t y);
  void CopyDirtyTo(const CBlitSurface& destination, int32_t x, int32_t y, CBlitType& blitType);

  // Drawing marks the current and accumulation grids, then draws.
  void ClearRect(const CRect& rect) override;
  // Restores the background under everything drawn since the last Clear.
  void Clear() override;
  void FillAll(const CColor& color) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  void GetBounds(CRect* bounds) const override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;
  void BlitThroughType(CFrameInterface* source, const CRect& sourceRect, const CRect& destinationRect,
                       CBlitType& blitType) override;

  int32_t GetHistoryCount() const { return m_HistoryCount; }
  const CDirtyGrid& GetCurrentGrid() const { return m_CurrentGrids[m_HistoryIndex]; }
  const CDirtyGrid& GetPreviousGrid() const { return m_PreviousGrids[m_HistoryIndex]; }
  const CDirtyGrid& GetAccumulationGrid() const { return m_AccumulationGrid; }
  CFrameInterface* GetBackground() const { return m_Background; }

 protected:
  // The current grid of the history entry and the accumulation grid.
  void Mark(const CRect& rect);

 private:
  void SizeGrids();
  // Work grid := current merged with previous, and its runs limited to the
  // surface; visit(surface rect, destination rect) for each run clipped to the
  // destination moved back by (x, y). The runs are kept until the next mark.
  template <class Visit>
  void ForEachUpdateRun(const CRect& destinationBounds, int32_t x, int32_t y, Visit visit);
  // Copies the runs into pixels with the routine looked up once; dx, dy: the
  // destination's frame coordinates of its pixel (0, 0).
  void CopyRunsToPixels(const CBlitSurface& to, const CRect& bounds, int32_t dx, int32_t dy, int32_t x, int32_t y,
                        CBlitType& blitType);
  void FinishCopy();
  // The background (or colour) into run, unmarked and unclipped.
  void RestoreRun(const CRect& run);
  void SizeCopiedPicture();

  CColor m_BackgroundColor{0, 0, 0, 255};
  CFrameInterface* m_Background = nullptr;
  int32_t m_HistoryIndex = 0;
  int32_t m_HistoryCount = 0;
  CDirtyGrid* m_CurrentGrids = nullptr;
  CDirtyGrid* m_PreviousGrids = nullptr;
  CDirtyGrid m_AccumulationGrid;
  CDirtyGrid m_WorkGrid;
  CUpdateRectList m_WorkRuns;    // the work grid's runs within the surface
  bool m_WorkGridReady = false;  // work grid and runs hold the union of current and previous
  CRect m_MarkedArea{};          // marked already: marks inside it are skipped
  static constexpr int32_t kMaxMirroredMoves = 8;
  struct CMoves {
    CRect rects[kMaxMirroredMoves];
    int32_t count = 0;
    bool Contain(const CRect& r) const;  // one of them holds all of r
  };
  bool MirrorMove(const CRect& r, int32_t dy);
  void BuildUpdateList(CUpdateRectList& list, const CRect& target, int32_t x, int32_t y);

  CBlitSurface m_Mirror;         // the buffer moves are mirrored into (pixels null: none)
  int32_t m_MirrorX = 0, m_MirrorY = 0;
  CMoves m_MovesNow, m_MovesBefore;  // mirrored moves of this frame and of the last
  uint8_t* m_StaleCells = nullptr;   // owned, one per cell: the copy does not know its pixels
  CFrame* m_Copied = nullptr;    // owned: the picture as the game was last given it
  CFrame* m_PlainBackground = nullptr;  // owned: the opaque background, drawn once
  bool m_CopiedValid = false;    // false: its pixels are not known yet (new size, unmarked changes)
};

// The list the last BuildUpdateRects filled (empty before the first).
CUpdateRectList& GetUpdateRectList();

}  // namespace ql
