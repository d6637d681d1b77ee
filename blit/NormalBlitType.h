// The "Normal" blit type: plain copies and conversions between the four pixel
// formats; used for every copy without an effect and for most game buffers.
#pragma once

#include <cstdint>

#include "blit/BlitType.h"

namespace ql {

// Data of the image engine's process-wide colour tables that "Normal" reads;
// null while a table has no data. The colour tables keep these current.
struct CNormalBlitTables {
  const uint8_t* gamePaletteInverse = nullptr;  // 65536 bytes: game palette index by 565 value
  const uint8_t* conversionTable = nullptr;     // 32768 bytes: palette index by Index555
  const uint8_t* blendTable = nullptr;          // 65536 bytes: [destination x 256 + source]
};
extern CNormalBlitTables g_NormalBlitTables;

class CNormalBlitType : public CBlitType {
 public:
  // Registers 8 -> 8, 16, 24, 32; 16 -> 8, 16, 24, 32; 24 -> 8, 16, 24, 32;
  // 32 -> 24, 32 (plain sources), with the SSE2 expansions when the processor
  // has SSE2 (16 -> 24 and 32 in AVX2 when it has AVX2, on 64-bit builds); then the
  // run-length sources (RegisterRunLengthRoutines).
  CNormalBlitType();
  ~CNormalBlitType() override;
};

extern CNormalBlitType g_NormalBlitType;
// A "Normal" whose alpha is never changed: pixels copied as they are, whatever
// alpha the shared one has (a window dimming its drawing sets that one).
CBlitType& PlainCopyBlitType();

// The routines, one per format pair (tests call them through a blit type).
void NormalBlit8To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlit8To24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlit8To32(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlit16To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlit16To16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlit24To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void NormalBlit32To24(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

}  // namespace ql
