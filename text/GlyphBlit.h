// The glyph blit type: draws 32-bit glyph frames (colour with coverage alpha)
// onto 16-, 24- and 32-bit frames, blending each pixel by its coverage. Fonts
// draw with it while their named blit type has no routine for glyph frames.
#pragma once

#include "blit/BlitType.h"

namespace ql {

class CGlyphBlitType : public CBlitType {
 public:
  // Registers 32 -> 16, 24, 32 (plain sources).
  CGlyphBlitType();
  ~CGlyphBlitType() override;
};

// Unnamed: used through its object, never found in the registry.
extern CGlyphBlitType g_GlyphBlitType;

// The routines (tests call them through the blit type). Each pixel's
// multiplier m is its alpha (times the blit type's alpha when that is not 1.0,
// through the alpha product table): 0 leaves the destination, 255 copies the
// colour, anything else moves each channel toward the source by m / 256.
void GlyphBlit32To16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void GlyphBlit32To24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void GlyphBlit32To32(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

}  // namespace ql
