// The "Transparent Mask" blit type: plain 8- and 16-bit sources drawn with the
// colour key 0, run-length sources through the "Normal" renderers, other pairs
// with "Normal"'s routines. Its constructor completes the span tables.
#pragma once

#include "blit/BlitType.h"

namespace ql {

class CTransparentMaskBlitType : public CBlitType {
 public:
  // Completes the span tables, then registers (in this order) 8 -> 8, 16, 24,
  // 32 and 16 -> 16, 24 (keyed, own); 16 -> 32, 24 -> 24, 32, 32 -> 24, 32
  // ("Normal"'s); 8 kind 2 -> 8, 16 and 16 kind 4 -> 16 (MMX or plain), 32
  // ("Normal"'s renderers); 24 kind 4 -> 24, 32 (BlitRle24To24, BlitRle24To32).
  CTransparentMaskBlitType();
  ~CTransparentMaskBlitType() override;
};

extern CTransparentMaskBlitType g_TransparentMaskBlitType;

// Keyed routines: every source pixel except 0 is converted and stored, 0
// leaves the destination pixel. They draw the same at any alpha (selecting
// the alpha row first). 8 -> 16 converts through Palette8To565Table, 8 -> 24
// and 32 through the blit type's colour table, else the source's palette
// (whatever the alpha), else black; 16 -> 24 through the expansion tables.
void TransparentMaskBlit8To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void TransparentMaskBlit8To16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void TransparentMaskBlit8To24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void TransparentMaskBlit8To32(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void TransparentMaskBlit16To16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&,
                               CBlitType&);
void TransparentMaskBlit16To24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&,
                               CBlitType&);

}  // namespace ql
