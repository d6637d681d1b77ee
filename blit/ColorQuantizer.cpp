// Median-cut quantiser over the 64 x 64 x 64 colour histogram: boxes of cells
// split at the cut of least summed squared error, the box of largest error
// first (a 1-based max-heap); and the palette built from it.
#include "blit/ColorQuantizer.h"

#include <cstdlib>
#include <cstring>

#include "blit/Color.h"
#include "blit/ExpandTables.h"

namespace ql {

// The counters have no initialiser, so a new histogram needs this call before its first AddFrame.
// Later frames add to the same counters.
void CColorHistogram::Clear() { std::memset(counts, 0, sizeof(counts)); }

void CColorHistogram::AddFrame(const CBlitSurface& frame) {
  if (!frame.pixels || frame.RunLengthKind() != 0 || frame.width <= 0 || frame.height <= 0) return;
  const int32_t bytes = frame.BytesPerPixel();
  // Indexed frames are counted through their B, G, R palette, so without one their pixels have no
  // colour to count.
  if (bytes == 1 && !frame.palette) return;
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint8_t* p = frame.PixelAt(0, y);
    for (int32_t x = 0; x < frame.width; ++x, p += bytes) {
      switch (bytes) {
        case 1: {
          const uint8_t* e = frame.palette + 3 * p[0];
          Add(e[2], e[1], e[0]);
          break;
        }
        case 2: {
          const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
          // Add drops the low two bits again: red 11 expands to 91 and lands in cell 22. Six-bit
          // green v lands in cell v, while five-bit channels reach just 32 of the 64 cells.
          Add(Expand5To8Table[v >> 11], Expand6To8Table[v >> 5 & 63], Expand5To8Table[v & 31]);
          break;
        }
        case 3:
        case 4: Add(p[2], p[1], p[0]); break;
        default: return;
      }
    }
  }
}

namespace {

// Cell coordinates per axis (0 = B, 1 = G, 2 = R), inclusive bounds. Sums are
// 64-bit so that large images do not wrap.
struct CBoxStats {
  // Sums weighted by pixel count: squares holds the squared length of the cell coordinates. Even
  // with saturated counters it fits, as 2^18 cells x 2^32 x 11907 is below 2^64.
  uint64_t n = 0, squares = 0, sum[3] = {0, 0, 0};

  void Add(const CBoxStats& o) {
    n += o.n, squares += o.squares;
    for (int k = 0; k < 3; ++k) sum[k] += o.sum[k];
  }
  // The argument must be part of this box's pixels, otherwise the unsigned differences wrap.
  CBoxStats Minus(const CBoxStats& o) const {
    CBoxStats r;
    r.n = n - o.n, r.squares = squares - o.squares;
    for (int k = 0; k < 3; ++k) r.sum[k] = sum[k] - o.sum[k];
    return r;
  }
  // S - (s0^2 + s1^2 + s2^2) / n in extended precision, truncated; 0 for an empty part.
  uint64_t Error() const {
    if (n == 0) return 0;
    const long double s0 = (long double)sum[0], s1 = (long double)sum[1], s2 = (long double)sum[2];
    // Two pixels at 0 and 2 on one axis give n = 2, sum = 2, squares = 4, so the error is 4 - 4 /
    // 2 = 2. Rounding can leave a tiny negative value, which must not be converted to unsigned.
    const long double e = (long double)squares - (s0 * s0 + s1 * s1 + s2 * s2) / (long double)n;
    return e > 0 ? uint64_t(e) : 0;
  }
};

struct CBox {
  uint64_t error = 0;
  CBoxStats stats;
  int32_t min[3] = {0, 0, 0}, max[3] = {63, 63, 63};

  // Comparing sums is enough because min <= max holds on each axis, so equal sums mean equal
  // bounds everywhere.
  bool SeveralCells() const { return max[0] + max[1] + max[2] != min[0] + min[1] + min[2]; }
};

class CQuantizer {
 public:
  explicit CQuantizer(const CColorHistogram& h) : m_H(h) {}

  uint32_t Cell(int axis, int c, int u, int v) const {
    // (c on axis, u and v on the other two in order)
    switch (axis) {
      case 0: return m_H.counts[c][u][v];
      case 1: return m_H.counts[u][c][v];
      default: return m_H.counts[u][v][c];
    }
  }

  // Statistics of the one-cell-thick slice at c of the box along axis.
  CBoxStats Slice(const CBox& box, int axis, int c) const {
    // The other two axes in ascending order, as Cell expects u and v: axis 1 gives 0 and 2.
    const int a1 = axis == 0 ? 1 : 0, a2 = axis == 2 ? 1 : 2;
    CBoxStats s;
    for (int u = box.min[a1]; u <= box.max[a1]; ++u)
      for (int v = box.min[a2]; v <= box.max[a2]; ++v) {
        const uint64_t count = Cell(axis, c, u, v);
        if (!count) continue;
        int coord[3];
        coord[axis] = c, coord[a1] = u, coord[a2] = v;
        s.n += count;
        s.squares += count * uint64_t(coord[0] * coord[0] + coord[1] * coord[1] + coord[2] * coord[2]);
        for (int k = 0; k < 3; ++k) s.sum[k] += count * uint64_t(coord[k]);
      }
    return s;
  }

  bool SliceOccupied(const CBox& box, int axis, int c) const {
    const int a1 = axis == 0 ? 1 : 0, a2 = axis == 2 ? 1 : 2;
    for (int u = box.min[a1]; u <= box.max[a1]; ++u)
      for (int v = box.min[a2]; v <= box.max[a2]; ++v)
        if (Cell(axis, c, u, v)) return true;
    return false;
  }

  // Bounds moved in to the occupied cells; false when the box holds none.
  bool Shrink(CBox* box) const {
    // Each axis is scanned within the bounds already narrowed on earlier ones; that loses nothing,
    // since the slices cut away are empty. An empty box fails on the first axis and keeps its
    // bounds. The downward scan needs no limit because slice lo is known to be occupied.
    for (int axis = 0; axis < 3; ++axis) {
      int lo = box->min[axis], hi = box->max[axis];
      while (lo <= hi && !SliceOccupied(*box, axis, lo)) ++lo;
      if (lo > hi) return false;
      while (!SliceOccupied(*box, axis, hi)) --hi;
      box->min[axis] = lo, box->max[axis] = hi;
    }
    return true;
  }

  CBoxStats Stats(const CBox& box) const {
    CBoxStats s;
    for (int c = box.min[0]; c <= box.max[0]; ++c) s.Add(Slice(box, 0, c));
    return s;
  }

 private:
  const CColorHistogram& m_H;
};

// 1-based max-heap of box indices by error (unsigned compares).
class CBoxHeap {
 public:
  // The heap holds indices and reads errors from the boxes at each comparison, so a box whose
  // error changes must be sifted again. Slot 0 is unused, hence one slot more than there are
  // boxes.
  CBoxHeap(int32_t* slots, const CBox* boxes) : m_Slots(slots), m_Boxes(boxes) {}
  int32_t Size() const { return m_Size; }
  int32_t Top() const { return m_Slots[1]; }
  void SetTop(int32_t box) { m_Slots[1] = box; }
  void Push(int32_t box) {
    int32_t i = ++m_Size;
    while (i > 1 && Error(m_Slots[i / 2]) < Error(box)) m_Slots[i] = m_Slots[i / 2], i /= 2;
    m_Slots[i] = box;
  }
  // The last index replaces the top and sinks to its place; with a single entry the heap just
  // becomes empty.
  void DropTop() {
    m_Slots[1] = m_Slots[m_Size--];
    if (m_Size > 0) SiftDown();
  }
  void SiftDown() {
    const int32_t box = m_Slots[1];
    int32_t i = 1;
    for (;;) {
      int32_t child = 2 * i;
      if (child > m_Size) break;
      if (child + 1 <= m_Size && Error(m_Slots[child + 1]) > Error(m_Slots[child])) ++child;
      if (!(Error(m_Slots[child]) > Error(box))) break;
      m_Slots[i] = m_Slots[child];
      i = child;
    }
    m_Slots[i] = box;
  }

 private:
  uint64_t Error(int32_t box) const { return m_Boxes[box].error; }
  int32_t* m_Slots;
  const CBox* m_Boxes;
  int32_t m_Size = 0;
};

// Splits boxes[index] into itself (the lower part) and boxes[fresh] (the upper).
void SplitBox(const CQuantizer& q, CBox* boxes, int32_t index, int32_t fresh, CBoxHeap* heap) {
  const CBox b = boxes[index];
  int bestAxis = -1, bestCut = 0;
  uint64_t bestCost = UINT64_MAX;
  for (int axis = 0; axis < 3; ++axis) {
    if (b.min[axis] == b.max[axis]) continue;
    CBoxStats lower;
    uint64_t axisCost = UINT64_MAX;
    int axisCut = b.min[axis];
    // c is the last cell of the lower part, so it stops before max. The lower sums grow by one
    // slice per step and the upper ones follow by subtraction. The strict comparisons keep the
    // lowest cut on a tie, and the earlier axis in B, G, R order.
    for (int c = b.min[axis]; c < b.max[axis]; ++c) {
      lower.Add(q.Slice(b, axis, c));
      const uint64_t cost = b.stats.Minus(lower).Error() + lower.Error();
      if (cost < axisCost) axisCost = cost, axisCut = c;
    }
    if (bestAxis < 0 || axisCost < bestCost) bestAxis = axis, bestCut = axisCut, bestCost = axisCost;
  }
  CBox lower = b, upper = b;
  lower.max[bestAxis] = bestCut;
  upper.min[bestAxis] = bestCut + 1;
  // The parent's bounds were already tight, so its end slices are occupied and both parts hold
  // pixels. Shrink therefore cannot fail here.
  q.Shrink(&lower);
  q.Shrink(&upper);
  lower.stats = q.Stats(lower);
  // Subtraction from the parent is exact because shrinking drops only empty cells.
  upper.stats = b.stats.Minus(lower.stats);
  lower.error = lower.stats.Error();
  upper.error = upper.stats.Error();
  boxes[index] = lower;
  boxes[fresh] = upper;
  // Boxes of one cell stay colours but leave the heap.
  const bool lowerSplits = lower.SeveralCells(), upperSplits = upper.SeveralCells();
  if (lowerSplits && upperSplits) {
    // The top slot still names this box, now with the lower part's error, so heap order is
    // restored before the new box is pushed.
    heap->SiftDown();
    heap->Push(fresh);
  } else if (lowerSplits) {
    heap->SiftDown();
  } else if (upperSplits) {
    heap->SetTop(fresh);
    heap->SiftDown();
  } else {
    heap->DropTop();
  }
}

}  // namespace

int QuantizeHistogram(const CColorHistogram& histogram, int32_t maxColors, uint8_t* paletteBytes,
                      int32_t* colourCount) {
  *colourCount = 0;
  if (maxColors <= 0) return 0;
  auto* boxes = static_cast<CBox*>(std::malloc(sizeof(CBox) * size_t(maxColors)));
  auto* slots = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (size_t(maxColors) + 1)));
  if (!boxes || !slots) {
    std::free(boxes);
    std::free(slots);
    return 1;
  }
  const CQuantizer q(histogram);
  CBoxHeap heap(slots, boxes);
  int32_t made = 0;
  CBox first;
  if (q.Shrink(&first)) {
    first.stats = q.Stats(first);
    // A placeholder: this box is alone in the heap, so its error is compared with no other.
    first.error = 1;
    boxes[0] = first;
    made = 1;
    if (first.SeveralCells()) heap.Push(0);
  }
  while (made < maxColors && heap.Size() > 0) {
    SplitBox(q, boxes, heap.Top(), made, &heap);
    ++made;
  }
  for (int32_t i = 0; i < made; ++i) {
    const CBoxStats& s = boxes[i].stats;
    // Mean cell coordinate scaled from 6 to 8 bits, rounded half up.
    for (int k = 0; k < 3; ++k) paletteBytes[3 * i + k] = uint8_t((s.n / 2 + 4 * s.sum[k]) / s.n);
  }
  *colourCount = made;
  std::free(boxes);
  std::free(slots);
  return 0;
}

bool CColorTable::BuildPaletteFromHistogram(const CColorHistogram& histogram, int first, int count) {
  if (first < 0) first = 0;
  if (first > 256) first = 256;
  // Keeps the copy inside the 256 entries: first 250 with count 20 leaves 6.
  if (count > 256 - first) count = 256 - first;
  if (count < 0) count = 0;
  uint8_t colours[256 * 3];
  int32_t made = 0;
  // Quantising into a local buffer first leaves the table untouched if memory runs out.
  if (QuantizeHistogram(histogram, count, colours, &made) != 0) return false;
  SetType(ColorTablePalette);
  if (!m_Data) return false;
  std::memset(m_Data, 0, 768);
  // White goes in before the colours, so a range that reaches entry 255 can overwrite it.
  m_Data[765] = m_Data[766] = m_Data[767] = 255;
  std::memcpy(m_Data + 3 * first, colours, size_t(made) * 3);
  return true;
}

}  // namespace ql
