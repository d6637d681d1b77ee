// The "Normal" blit type: one routine per plain format pair, each a walk of the
// destination rows with a row routine of PixelRows; registered as "Normal".
#include "blit/NormalBlitType.h"

#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/PixelRows.h"
#include "blit/RunLengthRender.h"
#include "core/CpuFeatures.h"

namespace ql {

CNormalBlitTables g_NormalBlitTables;

namespace {

// A palette or conversion table without data reads as black / index 0.
constinit const uint8_t kBlackPalette[768] = {};
constinit const uint8_t kZeroConversion[32768] = {};

// Routines that convert the same way whatever the alpha (the alpha row is
// still selected, as every routine does).
template <PixelRowFunc kRow>
void ConvertBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                 const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  BlitRows(source, sourceRect, destination, destinationRect, kRow, nullptr, true);
}

void NormalBlit8To16(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  BlitRows(source, sourceRect, destination, destinationRect, Convert8To16Row, Palette8To565Table.data(), true);
}

// 8 -> 24 and 32: the blit type's colour table, or the source's own palette
// when the table is empty (at any alpha); black when neither has data.
// The table is published in CurrentBlitPalette for the blit.
void PaletteBlit(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                 const CBlitRect& destinationRect, CBlitType& blitType, PixelRowFunc row) {
  blitType.BeginAlpha();
  const uint8_t* palette = blitType.GetColorTableData(768);
  CurrentBlitPalette = palette;
  if (!palette) palette = source.palette;
  BlitRows(source, sourceRect, destination, destinationRect, row, palette ? palette : kBlackPalette, true);
  CurrentBlitPalette = nullptr;
}

}  // namespace

void NormalBlit8To8(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                    const CBlitRect& destinationRect, CBlitType& blitType) {
  // Without blend data the table reads as the identity fill (entry i = i mod
  // 256), which gives the source byte: a copy.
  const uint8_t* blend = g_NormalBlitTables.blendTable;
  bool alpha = blitType.BeginAlpha() && blend;
  BlitRows(source, sourceRect, destination, destinationRect, alpha ? Blend8To8Row : CopyRow8, blend, true);
}

void NormalBlit8To24(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  PaletteBlit(source, sourceRect, destination, destinationRect, blitType, Convert8To24Row);
}

void NormalBlit8To32(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  PaletteBlit(source, sourceRect, destination, destinationRect, blitType, Convert8To32Row);
}

void NormalBlit16To8(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  // Before the game sets its palette there is no inverse table: nothing is drawn.
  const uint8_t* inverse = g_NormalBlitTables.gamePaletteInverse;
  if (!inverse) return;
  BlitRows(source, sourceRect, destination, destinationRect, Convert16To8Row, inverse, true);
}

void NormalBlit16To16(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                      const CBlitRect& destinationRect, CBlitType& blitType) {
  bool alpha = blitType.BeginAlpha();
  BlitRows(source, sourceRect, destination, destinationRect, alpha ? Blend16To16Row : CopyRow16, nullptr, true);
}

void NormalBlit24To8(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                     const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  const uint8_t* conversion = g_NormalBlitTables.conversionTable;
  BlitRows(source, sourceRect, destination, destinationRect, Convert24To8Row, conversion ? conversion : kZeroConversion,
           true);
}

void NormalBlit32To24(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                      const CBlitRect& destinationRect, CBlitType& blitType) {
  bool alpha = blitType.BeginAlpha();
  BlitRows(source, sourceRect, destination, destinationRect, alpha ? Blend32To24AlphaRow : Blend32To24Row, nullptr,
           true);
}

CNormalBlitType::CNormalBlitType() {
  const bool sse2 = GetCpuFeatures().HasSSE2(), avx2 = sse2 && GetCpuFeatures().HasAVX2();
  struct Entry {
    int32_t sourceBits, destinationBits;
    BlitCallback plain, sse2, avx2 = nullptr;
  };
#if QL_AVX2_ROWS
  const BlitCallback convert16To24AVX2 = ConvertBlit<Convert16To24RowAVX2>;
  const BlitCallback convert16To32AVX2 = ConvertBlit<Convert16To32RowAVX2>;
#else
  const BlitCallback convert16To24AVX2 = nullptr, convert16To32AVX2 = nullptr;
#endif
  const Entry entries[] = {
      {8, 8, NormalBlit8To8, nullptr},
      {8, 16, NormalBlit8To16, nullptr},
      {8, 24, NormalBlit8To24, nullptr},
      {8, 32, NormalBlit8To32, nullptr},
      {16, 8, NormalBlit16To8, nullptr},
      {16, 16, NormalBlit16To16, nullptr},
      {16, 24, ConvertBlit<Convert16To24Row>, ConvertBlit<Convert16To24RowSSE2>, convert16To24AVX2},
      {16, 32, ConvertBlit<Convert16To32Row>, ConvertBlit<Convert16To32RowSSE2>, convert16To32AVX2},
      {24, 8, NormalBlit24To8, nullptr},
      {24, 16, ConvertBlit<Convert24To16Row>, nullptr},
      {24, 24, ConvertBlit<CopyRow24>, nullptr},
      {24, 32, ConvertBlit<Convert24To32Row>, nullptr},
      {32, 24, NormalBlit32To24, nullptr},
      {32, 32, ConvertBlit<CopyRow32>, nullptr},
  };
  for (const Entry& e : entries)
    Register(e.sourceBits, 0, e.destinationBits, 0, avx2 && e.avx2 ? e.avx2 : sse2 && e.sse2 ? e.sse2 : e.plain);
  // The run-length rows' fast forms work in SSE2 lanes.
  RegisterRunLengthRoutines(*this, sse2, true);
}

CNormalBlitType::~CNormalBlitType() = default;

CNormalBlitType g_NormalBlitType;

CBlitType& PlainCopyBlitType() {
  static CNormalBlitType type;
  return type;
}

namespace {
const int32_t kNormalRegistryIndex = CBlitTypeRegistry::GetInstance().Register("Normal", &g_NormalBlitType);
}  // namespace

}  // namespace ql
