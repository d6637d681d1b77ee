// Run-length renderers: named row walkers (instances of WalkRunLengthRow with
// their span rows), the plane loop, and the "Normal" routines for five-plane
// and alpha-plane sources.
#include "blit/RunLengthRender.h"

#include <mmintrin.h>

#include <cstring>

#include "blit/AlphaProduct.h"
#include "blit/PixelRows.h"
#include "blit/SolidCoverage.h"
#include "blit/SpanKernels.h"

namespace ql {

namespace {

// A fill row sits directly after its literal row in the table, so one number names the pair:
// Rows(4) is literal row 4 and fill row 5. Passing a fill row by mistake would pair it with the
// next literal row.
inline CSpanTablePair Rows(int literalRow) {
  return {&SpanKernelTables[size_t(literalRow)], &SpanKernelTables[size_t(literalRow) + 1]};
}
// The alpha tables follow the same literal-then-fill order but have their own kernel type, with an
// extra alpha argument, so the two pair types can't be mixed up.
inline CAlphaSpanTablePair AlphaRows(int literalRow) {
  return {&AlphaSpanKernelTables[size_t(literalRow)], &AlphaSpanKernelTables[size_t(literalRow) + 1]};
}

}  // namespace

// ------------------------------------------------------------ walkers
#define QL_WALKER(name, sourceBytes, destinationBytes, clip, tables, alphaArg)                                \
  void name(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sourceRect, uint8_t* destinationRow, \
            const CBlitRect& destinationRect) {                                                               \
    (void)alpha;                                                                                              \
    WalkRunLengthRow<sourceBytes, destinationBytes, clip>(codes, alphaArg, sourceRect, destinationRow,        \
                                                          destinationRect, tables);                           \
  }

// Opaque walkers pass null as the alpha stream and translucent ones pass their parameter on. Table
// pairs written with braces stand in parentheses because the preprocessor would otherwise split
// them at the comma into two macro arguments.
QL_WALKER(RunRowLevel4Clipped, 1, 1, true, Rows(SpanRowCopy8Blend1Rev), nullptr)
QL_WALKER(RunRowLevel4, 1, 1, false, Rows(SpanRowCopy8Blend1Rev), nullptr)
QL_WALKER(RunRow8To565Clipped, 1, 2, true, (CSpanTablePair{&SpanCopy8To565Table, &SpanFill8To565Table}), nullptr)
QL_WALKER(RunRow8To565, 1, 2, false, (CSpanTablePair{&SpanCopy8To565Table, &SpanFill8To565Table}), nullptr)
QL_WALKER(RunRow565Clipped, 2, 2, true, Rows(SpanRowCopy16), nullptr)
QL_WALKER(RunRow565GlobalAlphaClipped, 2, 2, true, Rows(SpanRowGlobalAlpha565), nullptr)
QL_WALKER(RunRow565GlobalAlphaClippedMMX, 2, 2, true, Rows(SpanRowGlobalAlpha565MMX), nullptr)
QL_WALKER(RunRowTranslucent565Clipped, 2, 2, true, AlphaRows(SpanRowPixelAlpha565), alpha)
QL_WALKER(RunRowTranslucent565, 2, 2, false, AlphaRows(SpanRowPixelAlpha565), alpha)
QL_WALKER(RunRowTranslucent565ClippedMMX, 2, 2, true, AlphaRows(SpanRowPixelAlpha565MMX), alpha)
QL_WALKER(RunRowTranslucent565MMX, 2, 2, false, AlphaRows(SpanRowPixelAlpha565MMX), alpha)
QL_WALKER(RunRowTranslucent565GlobalAlphaClipped, 2, 2, true, AlphaRows(SpanRowCombined565), alpha)
QL_WALKER(RunRowTranslucent565GlobalAlpha, 2, 2, false, AlphaRows(SpanRowCombined565), alpha)
QL_WALKER(RunRowTranslucent565GlobalAlphaClippedMMX, 2, 2, true, AlphaRows(SpanRowCombined565MMX), alpha)
QL_WALKER(RunRowTranslucent565GlobalAlphaMMX, 2, 2, false, AlphaRows(SpanRowCombined565MMX), alpha)
QL_WALKER(RunRow565To24Clipped, 2, 3, true, (CSpanTablePair{&SpanCopy565To24Table, &SpanFill565To24Table}), nullptr)
QL_WALKER(RunRowTranslucent565To24Clipped, 2, 3, true,
          (CAlphaSpanTablePair{&SpanCopy565To24WithAlphaTable, &SpanFill565To24WithAlphaTable}), alpha)
QL_WALKER(RunRowTranslucent565To24, 2, 3, false,
          (CAlphaSpanTablePair{&SpanCopy565To24WithAlphaTable, &SpanFill565To24WithAlphaTable}), alpha)
QL_WALKER(RunRow565To32Clipped, 2, 4, true, (CSpanTablePair{&SpanCopy565To32Table, &SpanFill565To32Table}), nullptr)
QL_WALKER(RunRowTranslucent565To32Clipped, 2, 4, true,
          (CAlphaSpanTablePair{&SpanCopy565To32WithAlphaTable, &SpanFill565To32WithAlphaTable}), alpha)
QL_WALKER(RunRowTranslucent565To32, 2, 4, false,
          (CAlphaSpanTablePair{&SpanCopy565To32WithAlphaTable, &SpanFill565To32WithAlphaTable}), alpha)

#undef QL_WALKER

namespace {

// Unclipped forms of walkers the whole-frame renderers need beyond the named ones.
void RunRow565GlobalAlpha(const uint8_t* codes, const uint8_t*, const CBlitRect& sr, uint8_t* row,
                          const CBlitRect& dr) {
  // The alpha parameter is unnamed and null goes to the walker: the global alpha is the kernels'
  // concern and no per-pixel stream exists for the main plane.
  WalkRunLengthRow<2, 2, false>(codes, nullptr, sr, row, dr, Rows(SpanRowGlobalAlpha565));
}
void RunRow565GlobalAlphaMMX(const uint8_t* codes, const uint8_t*, const CBlitRect& sr, uint8_t* row,
                             const CBlitRect& dr) {
  WalkRunLengthRow<2, 2, false>(codes, nullptr, sr, row, dr, Rows(SpanRowGlobalAlpha565MMX));
}
void RunRow565To24(const uint8_t* codes, const uint8_t*, const CBlitRect& sr, uint8_t* row, const CBlitRect& dr) {
  WalkRunLengthRow<2, 3, false>(codes, nullptr, sr, row, dr,
                                CSpanTablePair{&SpanCopy565To24Table, &SpanFill565To24Table});
}
void RunRow565To32(const uint8_t* codes, const uint8_t*, const CBlitRect& sr, uint8_t* row, const CBlitRect& dr) {
  WalkRunLengthRow<2, 4, false>(codes, nullptr, sr, row, dr,
                                CSpanTablePair{&SpanCopy565To32Table, &SpanFill565To32Table});
}

}  // namespace

// ------------------------------------------------------------ plane loop

void DrawRunLengthPlane(const uint8_t* block, const int32_t* rows, const uint8_t* alphaBlock, const int32_t* alphaRows,
                        const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                        const CBlitRect& destinationRect, RunRowFunc walker) {
  // Absent planes are legal input and draw nothing. DrawFivePlaneTo565Impl relies on this for
  // levels that have no plane.
  if (!block || !rows) return;
  // A row that is one skip over the whole width draws nothing (glyph frames
  // have many: every plane spans the frame's full height).
  const uint32_t blankRow = source.width > 0 && source.width <= int32_t(kMaxSkip) ? kRunSkip + uint32_t(source.width)
                                                                                   : 0x100;
  // The product is formed in pointer width so that a large surface can't overflow 32 bits.
  uint8_t* row = destination.pixels + intptr_t(destinationRect.top) * destination.pitch;
  // Rows are counted by the source rectangle alone; the destination's bottom is not looked at
  // here. Both rectangles must therefore have the same height, already clipped to the surfaces.
  for (int32_t y = sourceRect.top; y < sourceRect.bottom; ++y, row += destination.pitch) {
    const uint8_t* codes = block + rows[y];
    // One byte decides. When the width is zero or too large for a single skip, blankRow is 0x100,
    // which no byte can equal, so such rows go to the walker. A row made blank by several skips
    // does too, with the same picture but more work.
    if (*codes == blankRow) continue;
    // Each row finds its alpha through its own offset, so skipping a blank row above can't put the
    // alpha stream out of step with the codes.
    const uint8_t* alpha = alphaBlock && alphaRows ? alphaBlock + alphaRows[y] : nullptr;
    // The codes start at the beginning of the encoded row even when the source rectangle starts
    // further right; getting to its left edge is the work of the clipped walkers.
    walker(codes, alpha, sourceRect, row, destinationRect);
  }
}

namespace {

// Main plane, then plane 4 with plane 3 as its alpha stream.
void DrawAlphaPlane(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                    RunRowFunc main, RunRowFunc translucent) {
  // Each call starts again at the top of the rectangle, so the opaque pixels of the whole frame
  // are down before the first translucent one is blended.
  DrawRunLengthPlane(s.pixels, s.rowOffsets, nullptr, nullptr, s, sr, d, dr, main);
  if (s.planes[3] && s.planes[2])
    DrawRunLengthPlane(s.planes[3], s.planeRowOffsets[3], s.planes[2], s.planeRowOffsets[2], s, sr, d, dr, translucent);
}

// Level n of shift k: the plane (n - k) of main, 4, 3, 2, 1; none below k.
void PlaneOfLevel(const CBlitSurface& s, int level, int32_t shift, const uint8_t** block, const int32_t** rows) {
  *block = nullptr;
  *rows = nullptr;
  // With shift 2, levels 0 and 1 give -2 and -1 and stay null, level 2 gives the main plane, level
  // 3 planes[3] and level 4 planes[2]. Planes 2 and 1 are then not drawn at all.
  const int index = level - shift;
  if (index < 0) return;
  // The main plane is kept apart from the planes array, so index 0 needs its own case; indexes 1
  // to 4 run backwards through planes[3] to planes[0].
  if (index == 0) {
    *block = s.pixels;
    *rows = s.rowOffsets;
  } else {
    *block = s.planes[4 - index];
    *rows = s.planeRowOffsets[4 - index];
  }
}

template <bool kClip>
void DrawFivePlaneTo8Impl(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                          int32_t shift) {
  // The row pair belongs to the level, not to the plane. A shift thus moves each plane to a later
  // pair: with shift 1 the main plane is drawn by rows 2 and 3 instead of 0 and 1.
  const CSpanTablePair levels[5] = {Rows(0), Rows(2), Rows(4), Rows(6), Rows(8)};
  DrawFivePlaneLevels(s, sr, d, dr, shift, levels, kClip);
}

template <bool kClip>
void DrawFivePlaneTo565Impl(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                            int32_t shift) {
  // A negative shift must stop here: with -1, level 4 would give index 5 and read planes[-1].
  // Above 4 no level has a plane.
  if (shift < 0 || shift > 4) return;
  for (int level = 0; level < 5; ++level) {
    const uint8_t* block;
    const int32_t* rows;
    PlaneOfLevel(s, level, shift, &block, &rows);
    // The same walker serves every level, so on a 565 destination the shift changes which planes
    // are drawn but not how their pixels are converted.
    DrawRunLengthPlane(block, rows, nullptr, nullptr, s, sr, d, dr, kClip ? RunRow8To565Clipped : RunRow8To565);
  }
}

}  // namespace

// Lets a caller supply its own five table pairs, indexed by level before the shift is applied.
// Unlike DrawRunLengthPlane it calls the walker template directly, as the tables are known only at
// run time, and it sends blank rows through the walker as well.
void DrawFivePlaneLevels(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                         int32_t shift, const CSpanTablePair levels[5], bool clip) {
  if (shift < 0 || shift > 4) return;
  for (int level = 0; level < 5; ++level) {
    const uint8_t* block;
    const int32_t* rows;
    PlaneOfLevel(s, level, shift, &block, &rows);
    // Needed because rows[y] is read right here, without the null check that DrawRunLengthPlane
    // makes.
    if (!block || !rows) continue;
    uint8_t* row = d.pixels + intptr_t(dr.top) * d.pitch;
    const CSpanTablePair& tables = levels[level];
    for (int32_t y = sr.top; y < sr.bottom; ++y, row += d.pitch) {
      // The clip choice is a template argument of the walker, so the run-time flag has to be
      // turned into one of two instances.
      if (clip)
        WalkRunLengthRow<1, 1, true>(block + rows[y], nullptr, sr, row, dr, tables);
      else
        WalkRunLengthRow<1, 1, false>(block + rows[y], nullptr, sr, row, dr, tables);
    }
  }
}

// For source rectangles that span whole rows; a narrower one needs the clipped form below.
void DrawFivePlaneTo8(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                      int32_t shift) {
  DrawFivePlaneTo8Impl<false>(s, sr, d, dr, shift);
}
void DrawFivePlaneTo8Clipped(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                             int32_t shift) {
  DrawFivePlaneTo8Impl<true>(s, sr, d, dr, shift);
}
void DrawFivePlaneTo565(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                        int32_t shift) {
  DrawFivePlaneTo565Impl<false>(s, sr, d, dr, shift);
}
void DrawFivePlaneTo565Clipped(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                               int32_t shift) {
  DrawFivePlaneTo565Impl<true>(s, sr, d, dr, shift);
}

namespace {

// At most eight 16-bit pixels in two moves that may overlap.
inline void CopyFewPixels16(uint8_t* out, const uint8_t* p, int32_t k) {
  // Seven pixels are 14 bytes: the head covers bytes 0 to 7 and the tail bytes 6 to 13, writing
  // bytes 6 and 7 twice with the same values. Three pixels do the same with 4-byte moves at 0 and
  // 2. Nothing outside the run is read or written, and zero pixels touch no memory.
  const size_t bytes = size_t(k) * 2;
  if (bytes >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + bytes - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + bytes - 8, &tail, 8);
  } else if (bytes >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + bytes - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + bytes - 4, &tail, 4);
  } else if (bytes) {
    std::memcpy(out, p, 2);
  }
}

// Whole rows of an alpha-plane 565 source onto 565, opaque, in one pass over
// the rows: each row's main-plane runs (copies and fills, rows 10 and 11),
// then its translucent runs (rows 12 and 13, or 18 and 19). The planes'
// pixels are disjoint and every row is its own, so this draws what the plane
// after plane loop draws. Runs of fewer than four pixels are done here with
// the plain blend that both row pairs use for them, the rest by the kernels.
template <int kTranslucentRow>
void DrawAlphaPlaneTo565Rows(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  const AlphaSpanKernelRow& literal = AlphaSpanKernelTables[kTranslucentRow];
  const AlphaSpanKernelRow& fill = AlphaSpanKernelTables[kTranslucentRow + 1];
  // Both planes are required, so from here on a non-null value also means that the alpha plane
  // exists.
  const uint8_t* translucent = s.planes[2] && s.planes[3] ? s.planes[3] : nullptr;
  // Same blank-row code as in DrawRunLengthPlane, repeated because this function reads the rows
  // itself.
  const uint32_t blankRow = s.width > 0 && s.width <= int32_t(kMaxSkip) ? kRunSkip + uint32_t(s.width) : 0x100;
  const int32_t right = dr.right;
  uint8_t* row = d.pixels + intptr_t(dr.top) * d.pitch;
  for (int32_t y = sr.top; y < sr.bottom; ++y, row += d.pitch) {
    if (s.pixels && s.rowOffsets) {
      const uint8_t* p = s.pixels + s.rowOffsets[y];
      // x starts at the destination's left for the first code, so there is no left clipping: the
      // source rectangle must begin at the row's first pixel. No end code is looked for either;
      // the row ends when its runs reach the right edge.
      if (*p != blankRow)
        for (int32_t x = dr.left; x < right;) {
          // A code with the skip bit holds a 7-bit length and has no data after it. Otherwise the
          // low six bits are a count of up to 63 and the literal bit tells whether that many
          // pixels follow or a single one to repeat.
          const uint32_t c = *p++;
          if (c & kRunSkip) {
            x += int32_t(c & 0x7f);
            continue;
          }
          // n is the length in the stream, k the part that fits. At x = 90 with right = 100, a run
          // of 20 gives k = 10, and x then lands on the right edge and ends the row.
          const int32_t n = int32_t(c & 0x3f), k = x + n < right ? n : right - x;
          uint8_t* out = row + intptr_t(x) * 2;
          if (c & kRunLiteral) {
            if (k <= 8)  // short copies inline rather than through the library call
              CopyFewPixels16(out, p, k);
            else
              std::memcpy(out, p, size_t(k) * 2);
            p += intptr_t(n) * 2;
          } else {
            // Pixels follow one-byte codes and may lie at odd addresses, so the value is copied
            // out rather than read through a 16-bit pointer.
            uint16_t value;
            std::memcpy(&value, p, 2);
            FillPixels16(out, value, uint32_t(k));
            p += 2;
          }
          x += k;
        }
    }
    // Without a translucent plane the row is finished; the loop header still moves the destination
    // to the next one.
    if (!translucent) continue;
    // The translucent plane encodes the full row again from its left end, with skips over the
    // opaque pixels, so x restarts at the left edge.
    const uint8_t* p = translucent + s.planeRowOffsets[3][y];
    if (*p == blankRow) continue;
    // The alpha stream has no codes of its own. It is read in step with the runs: one byte for
    // each literal pixel, one for a whole fill, none for a skip.
    const uint8_t* alpha = s.planes[2] + s.planeRowOffsets[2][y];
    for (int32_t x = dr.left; x < right;) {
      const uint32_t c = *p++;
      if (c & kRunSkip) {
        x += int32_t(c & 0x7f);
        continue;
      }
      const int32_t n = int32_t(c & 0x3f), k = x + n < right ? n : right - x;
      uint8_t* out = row + intptr_t(x) * 2;
      if (c & kRunLiteral) {
        // Alpha is cut to 5 bits for red and blue and 6 for green, so 255 becomes 31 and 63 and a
        // trace of the destination stays: red 31 over red 0 gives 31 x 31 / 32, rounded down to
        // 30.
        if (k < 4) {
          for (int32_t i = 0; i < k; ++i) {
            uint16_t source, target;
            std::memcpy(&source, p + 2 * i, 2);
            std::memcpy(&target, out + 2 * i, 2);
            const uint16_t blended = uint16_t(Blend565Pixel(source, target, alpha[i] >> 3, alpha[i] >> 2));
            std::memcpy(out + 2 * i, &blended, 2);
          }
        } else {
          // The kernel is picked by the visible length k, not by n, so a run cut at the right edge
          // can't write past it. A six-bit count keeps the index at 63 or less.
          literal[size_t(k)](out, SpanPixels(p), SpanPixels(alpha), uint32_t(k));
        }
        // Both streams move by the encoded length n. Moving only one of them would pair later
        // pixels with the wrong alpha.
        p += intptr_t(n) * 2;
        alpha += n;
      } else {
        // One colour and one alpha serve the whole fill; only the destination pixel is read anew
        // at each step.
        uint16_t source;
        std::memcpy(&source, p, 2);
        if (k < 4) {
          for (int32_t i = 0; i < k; ++i) {
            uint16_t target;
            std::memcpy(&target, out + 2 * i, 2);
            const uint16_t blended = uint16_t(Blend565Pixel(source, target, *alpha >> 3, *alpha >> 2));
            std::memcpy(out + 2 * i, &blended, 2);
          }
        } else {
          fill[size_t(k)](out, SpanValue(source), SpanValue(*alpha), uint32_t(k));
        }
        // A fill takes one pixel and one alpha byte from the streams whatever its length.
        p += 2;
        ++alpha;
      }
      x += k;
    }
  }
}

}  // namespace

// Whole rows at alpha 1.0. The template argument names the literal row; its fill row is taken as
// the next one. MMX state is not cleared here but in NormalBlitAlphaPlaneTo16MMX, after the draw.
void DrawAlphaPlaneTo565MMX(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawAlphaPlaneTo565Rows<SpanRowPixelAlpha565MMX>(s, sr, d, dr);
}
void DrawAlphaPlaneTo565AlphaMMX(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d,
                                 const CBlitRect& dr) {
  // With a global alpha the opaque plane has to be blended too, so the single-pass routine with
  // its plain copies can't serve and the two planes are drawn one after the other.
  DrawAlphaPlane(s, sr, d, dr, RunRow565GlobalAlphaMMX, RunRowTranslucent565GlobalAlphaMMX);
}
void DrawAlphaPlaneTo565(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawAlphaPlaneTo565Rows<SpanRowPixelAlpha565>(s, sr, d, dr);
}
void DrawAlphaPlaneTo565Alpha(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawAlphaPlane(s, sr, d, dr, RunRow565GlobalAlpha, RunRowTranslucent565GlobalAlpha);
}
void DrawAlphaPlaneTo24(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawAlphaPlane(s, sr, d, dr, RunRow565To24, RunRowTranslucent565To24);
}
void DrawAlphaPlaneTo32(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawAlphaPlane(s, sr, d, dr, RunRow565To32, RunRowTranslucent565To32);
}

// ------------------------------------------------------------ "Normal" routines

void NormalBlitFivePlaneTo8(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                            CBlitType& type) {
  (CoversWholeRows(s, sr) ? DrawFivePlaneTo8 : DrawFivePlaneTo8Clipped)(s, sr, d, dr, type.GetLevelShift());
}
void NormalBlitFivePlaneTo16(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                             CBlitType& type) {
  (CoversWholeRows(s, sr) ? DrawFivePlaneTo565 : DrawFivePlaneTo565Clipped)(s, sr, d, dr, type.GetLevelShift());
}

// Solid-colour frames (glyphs) drawn whole at alpha 1.0 go through their
// coverage rows, which draw the same pixels.
void NormalBlitAlphaPlaneTo16(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                              CBlitType& type) {
  // The coverage path is considered only when this is false and whole rows are drawn. A global
  // alpha or a horizontally clipped glyph falls back to the run-length planes.
  const bool alpha = type.BeginAlpha();
  if (CoversWholeRows(s, sr))
    (alpha ? DrawAlphaPlaneTo565Alpha : s.solidCoverage ? DrawSolidCoverageTo565 : DrawAlphaPlaneTo565)(s, sr, d, dr);
  else if (alpha)
    DrawAlphaPlane(s, sr, d, dr, RunRow565GlobalAlphaClipped, RunRowTranslucent565GlobalAlphaClipped);
  else
    DrawAlphaPlane(s, sr, d, dr, RunRow565Clipped, RunRowTranslucent565Clipped);
}

void NormalBlitAlphaPlaneTo16MMX(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                                 CBlitType& type) {
  const bool alpha = type.BeginAlpha();
  if (CoversWholeRows(s, sr))
    (alpha                ? DrawAlphaPlaneTo565AlphaMMX
     : s.solidCoverage ? DrawSolidCoverageTo565SSE2
                          : DrawAlphaPlaneTo565MMX)(s, sr, d, dr);
  else if (alpha)
    DrawAlphaPlane(s, sr, d, dr, RunRow565GlobalAlphaClippedMMX, RunRowTranslucent565GlobalAlphaClippedMMX);
  else
    DrawAlphaPlane(s, sr, d, dr, RunRow565Clipped, RunRowTranslucent565ClippedMMX);
  // MMX registers share storage with the x87 floating-point stack, so the state is cleared once
  // after either path; otherwise later x87 code could fail. Clearing per blit rather than per row
  // keeps the cost small.
  _mm_empty();
}

// The blit type's alpha selects the row but does not change these results.
void NormalBlitAlphaPlaneTo24(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                              CBlitType& type) {
  // The result is dropped because both cases use the same walkers.
  type.BeginAlpha();
  if (CoversWholeRows(s, sr))
    DrawAlphaPlaneTo24(s, sr, d, dr);
  else
    DrawAlphaPlane(s, sr, d, dr, RunRow565To24Clipped, RunRowTranslucent565To24Clipped);
}
void NormalBlitAlphaPlaneTo32(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                              CBlitType& type) {
  type.BeginAlpha();
  if (CoversWholeRows(s, sr))
    DrawAlphaPlaneTo32(s, sr, d, dr);
  else
    DrawAlphaPlane(s, sr, d, dr, RunRow565To32Clipped, RunRowTranslucent565To32Clipped);
}

// The mmx flag affects just the 16-bit alpha-plane routine; the other registrations are the same
// with and without it.
void RegisterRunLengthRoutines(CBlitType& type, bool mmx, bool withAlphaPlaneTo24) {
  type.Register(8, 2, 8, 0, NormalBlitFivePlaneTo8);
  type.Register(8, 2, 16, 0, NormalBlitFivePlaneTo16);
  type.Register(16, 4, 16, 0, mmx ? NormalBlitAlphaPlaneTo16MMX : NormalBlitAlphaPlaneTo16);
  // When the flag is false, this function leaves the 24-bit destination unregistered for
  // alpha-plane sources, while the 32-bit one is registered either way.
  if (withAlphaPlaneTo24) type.Register(16, 4, 24, 0, NormalBlitAlphaPlaneTo24);
  type.Register(16, 4, 32, 0, NormalBlitAlphaPlaneTo32);
}

}  // namespace ql
