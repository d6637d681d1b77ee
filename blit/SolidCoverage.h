// Coverage rows of a solid-colour 16-bit alpha-plane frame (a glyph): what
// each pixel of a whole-row blit at alpha 1.0 does, built once from the
// planes, and the renderers that draw them onto 565 (SSE2 and plain). The
// alpha-plane routines of "Normal" and "Transparent Mask" take them when a
// frame carries them.
#pragma once

#include <cstdint>

#include "blit/BlitSurface.h"

namespace ql {

// Block: the header, one row record per frame row, the quad pairs, then the
// codes. A row's codes cover its span, columns [start, start + length);
// nothing is drawn outside it, and a row of length 0 draws nothing.
// A pixel's code: 0 nothing; 255 the colour; otherwise the colour blended by
// a6 = code & 63 (the pixel's alpha >> 2; a5 = a6 >> 1). Bit 64 marks the
// pixels that the fast alpha-plane rows blend with the rounding blend (the
// first four-pixel groups of a translucent run of four or more); the fast
// renderer blends those with it and the others with the plain blend, the
// plain renderer blends them all with the plain blend.
// Quad pairs: the spans again, as four-pixel quads (a span shorter than four
// widened to four inside the frame, its extra pixels coded 0; a span's last
// quad ending at its end), two quads to a pair, so that the fast renderer
// draws all rows of the frame as one vector of eight pixels per pair. The two
// quads of a pair may overlap; quads of different pairs never do. Frames
// narrower than four pixels have none (hasQuads 0).
struct CSolidCoverageHeader {
  uint32_t size;  // bytes of the whole block
  uint16_t colour;
  uint16_t hasQuads;
  uint32_t height;
  uint32_t pairCount;
  uint32_t pairs;  // offset of the first quad pair from the block's start
};
struct CSolidCoverageRow {
  uint32_t codes;  // offset of the row's first code from the block's start
  uint16_t start, length;
};
struct CSolidCoverageQuadPair {
  uint16_t row[2], column[2];  // each quad's row and first column
  uint8_t codes[8];            // the first quad's four codes, then the second's
};
inline constexpr uint8_t kCoverageOpaque = 255;
inline constexpr uint8_t kCoverageRounding = 64;
inline constexpr uint8_t kCoverageAlphaMask = 63;

// The coverage rows of a 16-bit alpha-plane surface whose drawn pixels (the
// main plane's, and plane 4's with plane 3's alpha bytes) all have one 565
// value; null for any other surface, or when memory runs out. The block comes
// from std::malloc; the caller frees it. The planes are read as the renderers
// read them (valid data assumed).
uint8_t* BuildSolidCoverage(const CBlitSurface& source);

// Whole rows (source rectangle from column 0 to the width) of a source that
// carries coverage rows, alpha 1.0: the pixels DrawAlphaPlaneTo565MMX /
// DrawAlphaPlaneTo565 draw for the same rectangles. Every written pixel lies in
// the destination rectangle; pixels outside the spans keep their values (the
// fast renderer may write them back unchanged).
void DrawSolidCoverageTo565SSE2(const CBlitSurface& source, const CBlitRect& sourceRect,
                                const CBlitSurface& destination, const CBlitRect& destinationRect);
void DrawSolidCoverageTo565(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                            const CBlitRect& destinationRect);

}  // namespace ql
