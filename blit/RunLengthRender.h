// Renderers of run-length sources (five-plane 8-bit, alpha-plane 16-bit) onto
// plain destinations: the "Normal" routines for run-length keys and the named
// row walkers the blend types reuse. Format and walker: RunLengthRows.h.
#pragma once

#include <cstdint>

#include "blit/BlitType.h"
#include "blit/RunLengthRows.h"

namespace ql {

// A row walker: the row's first code, its first alpha byte (translucent
// walkers only; others ignore it), the source rectangle, the destination
// row's pixel at x = 0, the destination rectangle.
using RunRowFunc = void (*)(const uint8_t* codes, const uint8_t* alpha, const CBlitRect& sourceRect,
                            uint8_t* destinationRow, const CBlitRect& destinationRect);

// Named walkers (span rows in brackets; "Clipped" ones take any source
// rectangle, the others only whole rows).
void RunRowLevel4Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);  // 8/9
void RunRowLevel4(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRow8To565Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRow8To565(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRow565Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);  // 10/11
void RunRow565GlobalAlphaClipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*,
                                 const CBlitRect&);  // 14/15
void RunRow565GlobalAlphaClippedMMX(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*,
                                    const CBlitRect&);  // 20/21
void RunRowTranslucent565Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*,
                                 const CBlitRect&);  // 12/13
void RunRowTranslucent565(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565ClippedMMX(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*,
                                    const CBlitRect&);  // 18/19
void RunRowTranslucent565MMX(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565GlobalAlphaClipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*,
                                            const CBlitRect&);  // 16/17
void RunRowTranslucent565GlobalAlpha(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565GlobalAlphaClippedMMX(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*,
                                               const CBlitRect&);  // 22/23
void RunRowTranslucent565GlobalAlphaMMX(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRow565To24Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565To24Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565To24(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRow565To32Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565To32Clipped(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);
void RunRowTranslucent565To32(const uint8_t*, const uint8_t*, const CBlitRect&, uint8_t*, const CBlitRect&);

// The clipped opaque-plane row of a 16-bit run-length source blended by the
// blit type's alpha (CurrentAlphaRow[255]): span rows 20/21 with mmx, else
// 14/15. The blend types draw their main planes with it.
inline void RenderRle16ClippedRow(const uint8_t* codes, const CBlitRect& sourceRect, uint8_t* destinationRow,
                                  const CBlitRect& destinationRect, bool mmx) {
  (mmx ? RunRow565GlobalAlphaClippedMMX : RunRow565GlobalAlphaClipped)(codes, nullptr, sourceRect, destinationRow,
                                                                       destinationRect);
}

// Draws one plane over the rectangle's rows: rows of the plane's row table
// from source top, the destination rows from destination top. alphaBlock and
// alphaRows (the alpha stream) only for translucent walkers. An absent plane
// draws nothing.
void DrawRunLengthPlane(const uint8_t* block, const int32_t* rows, const uint8_t* alphaBlock, const int32_t* alphaRows,
                        const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                        const CBlitRect& destinationRect, RunRowFunc walker);

// True when the source rectangle covers whole rows (no run needs clipping).
inline bool CoversWholeRows(const CBlitSurface& source, const CBlitRect& sourceRect) {
  return sourceRect.left == 0 && sourceRect.right == source.width;
}

// Five-plane source onto 8 bits with the level tables (level n: literal
// and fill tables levels[n]); level n draws plane n - shift (main, 4, 3, 2, 1),
// none below the shift, nothing for a shift above 4. clip: any source
// rectangle, else whole rows only.
void DrawFivePlaneLevels(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                         const CBlitRect& destinationRect, int32_t shift, const CSpanTablePair levels[5], bool clip);

// Whole-frame renderers; the five-plane ones take the level shift (0 to 4
// planes more translucent, above 4 nothing).
void DrawFivePlaneTo8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, int32_t shift);
void DrawFivePlaneTo8Clipped(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&,
                             int32_t shift);
void DrawFivePlaneTo565(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, int32_t shift);
void DrawFivePlaneTo565Clipped(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&,
                               int32_t shift);
void DrawAlphaPlaneTo565MMX(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&);
void DrawAlphaPlaneTo565AlphaMMX(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&);
void DrawAlphaPlaneTo565(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&);
void DrawAlphaPlaneTo565Alpha(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&);
void DrawAlphaPlaneTo24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&);
void DrawAlphaPlaneTo32(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&);

// Blit routines of "Normal" for run-length sources (BlitCallback).
void NormalBlitFivePlaneTo8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlitFivePlaneTo16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlitAlphaPlaneTo16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlitAlphaPlaneTo16MMX(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&,
                                 CBlitType&);
void NormalBlitAlphaPlaneTo24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlitAlphaPlaneTo32(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

// Registers 8 kind 2 -> 8, 16 and 16 kind 4 -> 16 (MMX or plain), 24, 32 on
// a blit type ("Normal" does; "Transparent Mask" takes all but 16 kind 4 -> 24).
void RegisterRunLengthRoutines(CBlitType& type, bool mmx, bool withAlphaPlaneTo24);

}  // namespace ql
