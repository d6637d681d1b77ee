// The blend blit types "Blend Black Bias" and "Blend Test Light" (one class,
// CBlendBlitType): 8-bit sources through a 256 x 256 blend table, 16-bit
// sources blended by the global alpha; the level kernels of five-plane
// sources they share with "Blend Amplify Light".
#pragma once

#include <cstdint>

#include "blit/BlitType.h"
#include "blit/SpanKernels.h"

namespace ql {

// Offsets into the blend table for levels 1 to 4, by source byte (nothing
// fills them: 0). Kernels cut an offset to 0..65280 so a row stays inside.
extern int32_t g_BlendLevelOffsets[4][256];

// BlendSpan8 kernels by level 0 to 4, the same kernel in all 64 entries: level
// 0 stores T[s x 256 + d], levels 1 to 4 T[offsets[s] + d], T the current
// blend table (CurrentBlitPalette); without a table they draw nothing.
extern SpanKernelRow g_BlendSpanCopyTables[5];
extern SpanKernelRow g_BlendSpanFillTables[5];
// Fills level tables with the BlendSpan8 kernels (each type holds its own).
void FillBlendSpanTables(SpanKernelRow copy[5], SpanKernelRow fill[5]);

// Blend table T := the colour table's 65536 bytes: every destination byte d
// under source byte s becomes T[s x 256 + d]. A type whose colour table holds
// no such table draws nothing (a 768-byte palette is no blend table).
void BlendBlit8To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// 565 rows: a copy at alpha 1.0, else a blend by CurrentAlphaRow[255], groups
// of four with the rounding form and the row's last width mod 4 pixels (all
// of a row narrower than 4) with the floor form.
void BlendBlit565(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// Five-plane 8-bit source through the level kernels with the type's level
// shift; the alpha is not used.
void BlendBlitRle2To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// The same with level tables of the caller's.
void DrawBlendRle2(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&,
                   const SpanKernelRow copy[5], const SpanKernelRow fill[5]);

class CBlendBlitType : public CBlitType {
 public:
  // Fills the level tables, then registers 8 -> 8, 16 -> 16 (BlendBlit565
  // with SSE2, else "Normal"'s), 24 -> 24, 32 -> 24, 32 -> 32 ("Normal"'s),
  // 8 kind 2 -> 8, 16 kind 4 -> 16 ("Normal"'s, fast or plain), 24 kind 4 -> 24.
  CBlendBlitType();
  ~CBlendBlitType() override;
};

extern CBlendBlitType g_BlendBlackBiasBlitType;
extern CBlendBlitType g_BlendTestLightBlitType;

}  // namespace ql
