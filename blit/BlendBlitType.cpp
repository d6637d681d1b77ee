// "Blend Black Bias" and "Blend Test Light": their routines, the level
// kernels of five-plane sources and the two load-time objects.
#include "blit/BlendBlitType.h"

#include <cstring>
#include <utility>

#include "blit/AlphaProduct.h"
#include "blit/NormalBlitType.h"
#include "blit/RunLength24Render.h"
#include "blit/RunLengthRender.h"
#include "core/CpuFeatures.h"

namespace ql {

// Draws by combining source pixels with the pixels beneath them: 8-bit data through a 256 x 256
// byte table, 565 data through the global alpha. The constructor fills the level tables and the
// routine list, borrowing the plain copies from a local CNormalBlitType; a blit later looks up a
// routine there and calls it on a clipped rectangle. Span kernels receive no table argument, so
// DrawBlendRle2 puts the type's table in the shared CurrentBlitPalette before they run. Two global
// objects are built at load and then registered by name.
int32_t g_BlendLevelOffsets[4][256];
SpanKernelRow g_BlendSpanCopyTables[5];
SpanKernelRow g_BlendSpanFillTables[5];

namespace {

inline uint32_t LevelOffset(int level, uint32_t s) {
  // Source byte 3 gives 768, so its row is bytes 768 to 1023, one for each destination value.
  if (level == 0) return s * 256;
  const int32_t o = g_BlendLevelOffsets[level - 1][s];
  // 65280 is 255 x 256, the start of the last row: an offset of 70000 is cut to it, and with d =
  // 255 the index is 65535, the table's last byte.
  return o < 0 ? 0u : o > 65280 ? 65280u : uint32_t(o);
}

template <int kLevel, bool kFill>
void BlendSpan8(uint8_t* d, SpanSource s, uint32_t n) {
  const uint8_t* table = CurrentBlitPalette;
  if (!table) return;
  // A fill span has one value for all its pixels and only its low byte counts; a copy span reads
  // one source byte per pixel.
  for (uint32_t i = 0; i < n; ++i) d[i] = table[LevelOffset(kLevel, kFill ? (s.value & 0xff) : s.pixels[i]) + d[i]];
}

// kLevel must be a compile-time constant, so the pack expands into one pair of row fills per level
// where a plain loop could not.
template <int... L>
void FillLevels(SpanKernelRow copy[5], SpanKernelRow fill[5], std::integer_sequence<int, L...>) {
  ((copy[L].fill(BlendSpan8<L, false>), fill[L].fill(BlendSpan8<L, true>)), ...);
}

}  // namespace

void FillBlendSpanTables(SpanKernelRow copy[5], SpanKernelRow fill[5]) {
  FillLevels(copy, fill, std::make_integer_sequence<int, 5>());
}

void BlendBlit8To8(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                   const CBlitRect& destinationRect, CBlitType& type) {
  // The answer is ignored because the table lookup has no separate alpha variant.
  type.BeginAlpha();
  const uint8_t* table = type.GetColorTableData(65536);
  if (!table) return;
  CurrentBlitPalette = table;
  const int32_t width = destinationRect.Width();
  const uint8_t* s = source.PixelAt(sourceRect.left, sourceRect.top);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  // Pitches are in bytes and step both pointers a whole row. Source byte 2 over destination byte
  // 10 reads table[522].
  for (int32_t y = destinationRect.top; y < destinationRect.bottom; ++y, s += source.pitch, d += destination.pitch)
    for (int32_t i = 0; i < width; ++i) d[i] = table[uint32_t(s[i]) * 256 + d[i]];
  CurrentBlitPalette = nullptr;
}

void BlendBlit565(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                  const CBlitRect& destinationRect, CBlitType& type) {
  // Asked once before the rows, since the call also selects the alpha row for the whole blit.
  const bool alpha = type.BeginAlpha();
  const int32_t width = destinationRect.Width();
  const uint8_t* s = source.PixelAt(sourceRect.left, sourceRect.top);
  uint8_t* d = destination.PixelAt(destinationRect.left, destinationRect.top);
  for (int32_t y = destinationRect.top; y < destinationRect.bottom; ++y, s += source.pitch, d += destination.pitch) {
    if (alpha)
      SpanCopy565GlobalAlphaMMX(d, SpanPixels(s), uint32_t(width));
    else
      std::memmove(d, s, size_t(width) * 2);
  }
}

void DrawBlendRle2(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                   const CBlitRect& destinationRect, CBlitType& type, const SpanKernelRow copy[5],
                   const SpanKernelRow fill[5]) {
  // A colour table under 65536 bytes gives null here, and the blit ends before any plane is read.
  CurrentBlitPalette = type.GetColorTableData(65536);
  if (!CurrentBlitPalette) return;
  const CSpanTablePair levels[5] = {{&copy[0], &fill[0]},
                                    {&copy[1], &fill[1]},
                                    {&copy[2], &fill[2]},
                                    {&copy[3], &fill[3]},
                                    {&copy[4], &fill[4]}};
  DrawFivePlaneLevels(source, sourceRect, destination, destinationRect, type.GetLevelShift(), levels,
                      !CoversWholeRows(source, sourceRect));
}

void BlendBlitRle2To8(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                      const CBlitRect& destinationRect, CBlitType& type) {
  DrawBlendRle2(source, sourceRect, destination, destinationRect, type, g_BlendSpanCopyTables, g_BlendSpanFillTables);
}

CBlendBlitType::CBlendBlitType() {
  CompleteSpanKernelTables();
  FillBlendSpanTables(g_BlendSpanCopyTables, g_BlendSpanFillTables);
  const bool fast = GetCpuFeatures().HasSSE2();
  // "Normal"'s routines from an object of our own (load-time order is not fixed).
  CNormalBlitType normal;
  Register(8, 0, 8, 0, BlendBlit8To8);
  Register(16, 0, 16, 0, fast ? BlendBlit565 : normal.FindFunction(16, 0, 16, 0));
  // Only the function pointer is kept, so it outlives the local object. A pair that "Normal" lacks
  // would be stored as null, which a lookup reports just like a missing record.
  Register(24, 0, 24, 0, normal.FindFunction(24, 0, 24, 0));
  Register(32, 0, 24, 0, normal.FindFunction(32, 0, 24, 0));
  Register(32, 0, 32, 0, normal.FindFunction(32, 0, 32, 0));
  Register(8, 2, 8, 0, BlendBlitRle2To8);
  Register(16, 4, 16, 0, normal.FindFunction(16, 4, 16, 0));
  Register(24, 4, 24, 0, BlitRle24To24);
}

CBlendBlitType::~CBlendBlitType() = default;

// Defined below the level tables on purpose of order: within one file, initialisation follows
// definition order. Both constructors fill the same tables with the same kernels.
CBlendBlitType g_BlendBlackBiasBlitType;
CBlendBlitType g_BlendTestLightBlitType;

namespace {
const int32_t kBlackBiasRegistryIndex =
    CBlitTypeRegistry::GetInstance().Register("Blend Black Bias", &g_BlendBlackBiasBlitType);
const int32_t kTestLightRegistryIndex =
    CBlitTypeRegistry::GetInstance().Register("Blend Test Light", &g_BlendTestLightBlitType);
}  // namespace

}  // namespace ql
