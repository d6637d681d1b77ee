// Span kernels: small functions that write one run of n destination pixels
// (copy, fill, convert or blend), and the tables that pick one by run length.
// The run-length renderers (RunLengthRender) and the blend types use them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace ql {

// A kernel's source: in literal kernels (even rows, "Copy" tables) a pointer
// to the run's pixels, in fill kernels (odd rows, "Fill" tables) the pixel
// value in the low 8, 16 or 24 bits (24-bit: B | G << 8 | R << 16).
union SpanSource {
  const uint8_t* pixels;
  uint32_t value;
};
// n pixels of one 16-bit value: four at a time, the last four overlapping
// (fewer than four one by one). The fill of 16-bit copy runs.
inline void FillPixels16(uint8_t* out, uint16_t value, uint32_t n) {
  if (n < 4) {
    for (uint32_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, &value, 2);
    return;
  }
  const uint64_t four = uint64_t(value) * 0x0001000100010001ull;
  const size_t bytes = size_t(n) * 2;
  for (size_t i = 0; i + 8 <= bytes; i += 8) std::memcpy(out + i, &four, 8);
  std::memcpy(out + bytes - 8, &four, 8);
}

inline SpanSource SpanPixels(const uint8_t* p) {
  SpanSource s;
  s.pixels = p;
  return s;
}
inline SpanSource SpanValue(uint32_t v) {
  SpanSource s;
  s.value = v;
  return s;
}

// Writes exactly count pixels from destination on and nothing else. The
// alpha form takes, for literals, a pointer to count alpha bytes, for fills
// the alpha in the low 8 bits of alpha.value.
using SpanKernel = void (*)(uint8_t* destination, SpanSource source, uint32_t count);
using AlphaSpanKernel = void (*)(uint8_t* destination, SpanSource source, SpanSource alpha, uint32_t count);

inline constexpr int kSpanRows = 32;
inline constexpr int kSpanEntries = 64;   // entry n: a run of n pixels (0 does nothing)
inline constexpr int kSpanUnrolled = 16;  // entries 1..16 one kernel per length, 17..63 the loop kernel

// Row numbers of SpanKernelTables. Even rows take literal runs, row 2r + 1 is
// the fill companion of row 2r.
enum SpanRow : int {
  SpanRowCopy8 = 0,            // byte copy
  SpanRowCopy8Blend1 = 2,      // g_BlendTable1 [dst x 256 + src]
  SpanRowCopy8Blend2 = 4,      // g_BlendTable2 [dst x 256 + src]
  SpanRowCopy8Blend2Rev = 6,   // g_BlendTable2 [src x 256 + dst]
  SpanRowCopy8Blend1Rev = 8,   // g_BlendTable1 [src x 256 + dst]
  SpanRowCopy16 = 10,          // 16-bit copy
  SpanRowPixelAlpha565 = 12,   // plain 565 blend by each pixel's alpha byte       (alpha form)
  SpanRowGlobalAlpha565 = 14,  // plain 565 blend by CurrentAlphaRow[255]
  SpanRowCombined565 = 16,     // plain 565 blend by CurrentAlphaRow[pixel alpha]  (alpha form)
  SpanRowPixelAlpha565MMX = 18,
  SpanRowGlobalAlpha565MMX = 20,
  SpanRowCombined565MMX = 22,
  SpanRowCopy24 = 24,        // 3-byte copy
  SpanRowPixelAlpha24 = 26,  // 24-bit blend dst + (src - dst) x m / 256, m the alpha byte  (alpha form)
  SpanRowGlobalAlpha24 = 28,  // m = CurrentAlphaRow[255] (fills: its low byte)
  SpanRowCombined24 = 30,     // m = CurrentAlphaRow[alpha byte] (fills: its low byte)  (alpha form)
};

// True for the rows whose kernels have the alpha form (12, 13, 16-19, 22, 23,
// 26, 27, 30, 31); their entries live in AlphaSpanKernelTables, the other
// rows' in SpanKernelTables (the unused slot of a row is null).
constexpr bool IsAlphaSpanRow(int row) {
  const int pair = row & ~1;
  return pair == 12 || pair == 16 || pair == 18 || pair == 22 || pair == 26 || pair == 30;
}

// Complete from the start of the process (built at compile time), so no
// load-time initialiser depends on another; CompleteSpanKernelTables stores
// the loop kernels of entries 17 to 63 again and is what the "Transparent
// Mask" constructor calls.
using SpanKernelRow = std::array<SpanKernel, kSpanEntries>;
using AlphaSpanKernelRow = std::array<AlphaSpanKernel, kSpanEntries>;
extern std::array<SpanKernelRow, kSpanRows> SpanKernelTables;
extern std::array<AlphaSpanKernelRow, kSpanRows> AlphaSpanKernelTables;
void CompleteSpanKernelTables();

// Rows 24 to 31 for 32-bit destinations (index row - 24): the same
// arithmetic, each pixel written into bytes 0 to 2 of its own 4-byte pixel,
// byte 3 kept.
inline constexpr int kSpan24Rows = 8;
extern std::array<SpanKernelRow, kSpan24Rows> SpanKernelTables24To32;
extern std::array<AlphaSpanKernelRow, kSpan24Rows> AlphaSpanKernelTables24To32;

// The single-kernel tables: the same converting kernel in all 64 entries.
extern SpanKernelRow SpanCopy8To565Table;
extern SpanKernelRow SpanFill8To565Table;
extern SpanKernelRow SpanCopy565To24Table;
extern SpanKernelRow SpanFill565To24Table;
extern AlphaSpanKernelRow SpanCopy565To24WithAlphaTable;
extern AlphaSpanKernelRow SpanFill565To24WithAlphaTable;
extern SpanKernelRow SpanCopy565To32Table;
extern SpanKernelRow SpanFill565To32Table;
extern AlphaSpanKernelRow SpanCopy565To32WithAlphaTable;
extern AlphaSpanKernelRow SpanFill565To32WithAlphaTable;

// 8-bit blend tables read by rows 2 to 9 (65536 bytes each, [first x 256 +
// second]); null while the colour tables hold no data, and then those rows
// copy (the source byte or fill value is stored).
struct CSpanBlendTables {
  const uint8_t* table1 = nullptr;
  const uint8_t* table2 = nullptr;
};
extern CSpanBlendTables g_SpanBlendTables;

// The loop kernels by name (entries 17 to 63 of their rows).
void SpanCopy8(uint8_t*, SpanSource, uint32_t);
void SpanFill8(uint8_t*, SpanSource, uint32_t);
void SpanCopy16(uint8_t*, SpanSource, uint32_t);
void SpanFill16(uint8_t*, SpanSource, uint32_t);
void SpanCopy565GlobalAlpha(uint8_t*, SpanSource, uint32_t);
void SpanFill565GlobalAlpha(uint8_t*, SpanSource, uint32_t);
void SpanCopy565GlobalAlphaMMX(uint8_t*, SpanSource, uint32_t);
void SpanFill565GlobalAlphaMMX(uint8_t*, SpanSource, uint32_t);
void SpanCopy565PixelAlpha(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanFill565PixelAlpha(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanCopy565PixelAlphaMMX(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanFill565PixelAlphaMMX(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanCopy565CombinedAlpha(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanFill565CombinedAlpha(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanCopy565CombinedAlphaMMX(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanFill565CombinedAlphaMMX(uint8_t*, SpanSource, SpanSource, uint32_t);
void SpanCopy24(uint8_t*, SpanSource, uint32_t);
void SpanFill24(uint8_t*, SpanSource, uint32_t);
void SpanCopy8To565(uint8_t*, SpanSource, uint32_t);
void SpanFill8To565(uint8_t*, SpanSource, uint32_t);
void SpanCopy565To24(uint8_t*, SpanSource, uint32_t);
void SpanFill565To24(uint8_t*, SpanSource, uint32_t);
void SpanCopy565To32(uint8_t*, SpanSource, uint32_t);
void SpanFill565To32(uint8_t*, SpanSource, uint32_t);

// The MMX rows' rounding blend of one 565 pixel (group pixels of rows 18 to
// 23): R, B: z = s k + d (31 - k) + 16, (z + (z >> 5)) >> 5 with k = a >> 3;
// G: w = 16 (s g + d (63 - g) + 32), ((w + (w >> 6)) >> 10) & 63, g = a >> 2.
uint32_t BlendRound565Pixel(uint32_t source, uint32_t destination, uint32_t alpha);

}  // namespace ql
