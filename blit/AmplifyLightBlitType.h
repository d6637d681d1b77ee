// "Blend Amplify Light" (CAmplifyLightBlitType): 16-bit alpha-plane sources
// whose opaque runs brighten the destination by their own brightness (up to
// twice its value) and whose translucent runs paint it white; other formats
// as "Blend Black Bias".
#pragma once

#include <cstdint>

#include "blit/BlitType.h"
#include "blit/SpanKernels.h"

namespace ql {

// [i x 32 + j], i the destination's 5-bit channel, j the source's:
// v = min(31, floor(i + i j / 31 + 1/2)), shifted into place (R v << 11,
// G v << 6, B v).
extern uint16_t g_AmplifyTableR[32 * 32];
extern uint16_t g_AmplifyTableG[32 * 32];
extern uint16_t g_AmplifyTableB[32 * 32];
void BuildAmplifyTables();

// Kernels (span signatures): each 565 pixel d under s becomes R[Rd, Rs] |
// G[Gd >> 1, Gs >> 1] | B[Bd, Bs]; the white kernel stores 0xFFFF.
void AmplifySpanCopy(uint8_t*, SpanSource, uint32_t);
void AmplifySpanFill(uint8_t*, SpanSource, uint32_t);
void WhiteSpanFill(uint8_t*, SpanSource, SpanSource, uint32_t);

void AmplifyBlitRle2To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
// Alpha 1.0: opaque runs amplified; else blended by the global alpha (span
// rows 20/21 fast, 14/15 plain). Translucent runs always white.
void AmplifyBlitRle16Mmx(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void AmplifyBlitRle16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

class CAmplifyLightBlitType : public CBlitType {
 public:
  // Builds the amplify tables and kernel tables, then registers 8 -> 8,
  // 16 -> 16, 24 -> 24, 32 -> 24, 32 -> 32, 8 kind 2 -> 8, 16 kind 4 -> 16,
  // 24 kind 4 -> 24.
  CAmplifyLightBlitType();
  ~CAmplifyLightBlitType() override;
};

extern CAmplifyLightBlitType g_BlendAmplifyLightBlitType;

}  // namespace ql
