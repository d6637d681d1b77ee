// Row routines of the blit types, plain, SSE2 and (16 -> 24 and 32, 64-bit
// builds) AVX2. The fast forms give the same bytes as the plain ones (the translucent
// fill keeps its own rounding blend); none touches the MMX registers.
#include "blit/PixelRows.h"

#include <emmintrin.h>
#if QL_AVX2_ROWS
#include <immintrin.h>
#endif

#include <cstring>

#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"

namespace ql {

namespace {

// Pixel access by format; loads and stores go through memcpy, so rows of any
// alignment are read and written without undefined behaviour. Pixels of 8, 16
// and 32 bits are one native word each.
template <class Word>
struct PixelWord {
  static constexpr int kBytes = int(sizeof(Word));
  static uint32_t Load(const uint8_t* p) {
    Word v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(uint8_t* p, uint32_t v) {
    Word w = Word(v);
    std::memcpy(p, &w, sizeof w);
  }
};
using Pixel8 = PixelWord<uint8_t>;
using Pixel16 = PixelWord<uint16_t>;
using Pixel32 = PixelWord<uint32_t>;
// Packed as B | G << 8 | R << 16, the byte order of the pixel.
struct Pixel24 {
  static constexpr int kBytes = 3;
  static uint32_t Load(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
  static void Store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  }
};

// destination pixel := convert(source pixel)
template <class Source, class Destination, class Convert>
inline void MapRow(void* destination, const void* source, int32_t count, Convert convert) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i, d += Destination::kBytes, s += Source::kBytes)
    Destination::Store(d, convert(Source::Load(s)));
}

// destination pixel := combine(source pixel, destination pixel)
template <class Source, class Destination, class Combine>
inline void CombineRow(void* destination, const void* source, int32_t count, Combine combine) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i, d += Destination::kBytes, s += Source::kBytes)
    Destination::Store(d, combine(Source::Load(s), Destination::Load(d)));
}

inline uint32_t Expand565(uint32_t p) {
  return Expand5To8Table[p & 0x1f] | Expand6To8Table[(p >> 5) & 0x3f] << 8 | Expand5To8Table[p >> 11] << 16;
}

inline uint32_t PaletteEntry(const uint8_t* palette, uint32_t index) {
  const uint8_t* e = palette + 3 * index;
  return e[0] | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
}

// Packed B, G, R blend: dst + (src - dst) x a / 255 per channel, toward zero.
inline uint32_t Blend24Value(uint32_t src, uint32_t dst, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t s = int32_t(src >> shift & 0xff), d = int32_t(dst >> shift & 0xff);
    out |= uint32_t(d + (s - d) * int32_t(alpha) / 255) << shift;
  }
  return out;
}

inline uint32_t To555(uint32_t p) { return ((p >> 1) & 0x7fe0) | (p & 0x1f); }

// 565 channels of eight pixels expanded to bytes, bit-identical to the tables.
// R and B: every entry of the 5-bit table is (v x 1053 + 67) >> 7, and the sum
// stays below 2^15; with kOpaque, R's sum gets bit 15 set and the arithmetic
// shift fills the high byte with ones (alpha 255). G: the high half of
// ((g << 5) + 4) x 8289 is floor(g x 255 / 63 + 0.5) for every g.
// Gives B | G << 8 and R | A << 8 (A 255 with kOpaque, else 0) in 16-bit lanes.
template <bool kOpaque>
inline void Expand565Lanes(__m128i p, __m128i* blueGreen, __m128i* redAlpha) {
  const __m128i mul5 = _mm_set1_epi16(1053), add5 = _mm_set1_epi16(67);
  const __m128i addRed = _mm_set1_epi16(int16_t(kOpaque ? 0x8000 + 67 : 67)), blue = _mm_set1_epi16(0x1f);
  const __m128i green = _mm_set1_epi16(0x07e0), bias6 = _mm_set1_epi16(4), mul6 = _mm_set1_epi16(8289);
  __m128i r = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), mul5), addRed);
  __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(p, blue), mul5), add5), 7);
  __m128i g = _mm_mulhi_epu16(_mm_or_si128(_mm_and_si128(p, green), bias6), mul6);
  *blueGreen = _mm_or_si128(b, _mm_slli_epi16(g, 8));
  *redAlpha = kOpaque ? _mm_srai_epi16(r, 7) : _mm_srli_epi16(r, 7);
}

// Four 0x00RRGGBB lanes packed into the low 12 bytes: each 64-bit half becomes
// p0 | p1 << 24 (6 bytes), then the upper half moves down by 2 bytes.
inline __m128i Pack4To24(__m128i v) {
  const __m128i keepLow = _mm_set1_epi64x(0x0000000000FFFFFFLL);
  const __m128i keepHigh = _mm_set1_epi64x(0x0000FFFFFF000000LL);
  const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
  __m128i t = _mm_or_si128(_mm_and_si128(v, keepLow), _mm_and_si128(_mm_srli_epi64(v, 8), keepHigh));
  return _mm_or_si128(_mm_and_si128(t, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, t), 2));
}

inline __m128i Load8(const uint8_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
inline void Store16Bytes(uint8_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }

// Brighten (saturating add) or darken (saturating subtract) in 565 lanes, then
// 555: R is kept in bits 11-15, G is moved to bits 10-15 (so one 5-bit step is
// 1 << 11 for both, and dropping G's lowest bit afterwards gives G5 +- amount),
// B is moved to bits 11-15.
template <bool kBrighten>
inline __m128i Adjust565To555Lanes(__m128i p, __m128i step) {
  auto adjust = [&](__m128i v) { return kBrighten ? _mm_adds_epu16(v, step) : _mm_subs_epu16(v, step); };
  __m128i r = _mm_and_si128(adjust(_mm_and_si128(p, _mm_set1_epi16(int16_t(0xf800)))), _mm_set1_epi16(int16_t(0xf800)));
  __m128i g = adjust(_mm_slli_epi16(_mm_and_si128(p, _mm_set1_epi16(0x07e0)), 5));
  __m128i b = adjust(_mm_slli_epi16(p, 11));
  return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, 1), _mm_slli_epi16(_mm_srli_epi16(g, 11), 5)),
                      _mm_srli_epi16(b, 11));
}

inline uint32_t AdjustTo555(uint32_t p, const CChannelAdjustTables& t) {
  uint32_t q = To555(p);
  int32_t o = t.offset;
  return t.red[(q >> 10) + o] | t.green[((q >> 5) & 0x1f) + o] | t.blue[(q & 0x1f) + o];
}

template <bool kBrighten>
void Adjust565To555RowSSE2(void* destination, const void* source, int32_t count, const void* table) {
  const auto& tables = *static_cast<const CChannelAdjustTables*>(table);
  int32_t amount = tables.amount < 0 ? 0 : tables.amount;
  __m128i step = _mm_set1_epi16(int16_t(amount >= 32 ? 0xffff : amount << 11));
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, d += 16, s += 16) Store16Bytes(d, Adjust565To555Lanes<kBrighten>(Load8(s), step));
  for (; i < count; ++i, d += 2, s += 2) {
    __m128i one = _mm_cvtsi32_si128(int32_t(Pixel16::Load(s)));
    Pixel16::Store(d, uint32_t(_mm_cvtsi128_si32(Adjust565To555Lanes<kBrighten>(one, step))));
  }
}

void BuildAdjustTables(CChannelAdjustTables& t, int32_t amount, bool brighten) {
  amount = amount < 0 ? 0 : amount > 32 ? 32 : amount;
  t.amount = amount;
  t.offset = brighten ? amount : 32 - amount;
  for (int32_t k = 0; k < 64; ++k) {
    int32_t c = brighten ? (k > 31 ? 31 : k) : (k - 32 < 0 ? 0 : k - 32);
    t.red[k] = uint16_t(c << 10);
    t.green[k] = uint16_t(c << 5);
    t.blue[k] = uint16_t(c);
  }
}

// Same-format rows through SSE2 registers: the first 16 bytes as they come,
// then 64 bytes per step from the destination's next 16-byte boundary, the
// last 16 bytes taken from the end of the row (steps may overlap). The C
// library's copy is slower for rows of a few hundred to a few thousand bytes
// on some processors (string moves, 4 KiB aliasing between the two rows);
// short rows and overlapping ones (a frame blitted onto itself) use memmove.
inline void CopyBytes(void* destination, const void* source, size_t n) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  const uintptr_t to = reinterpret_cast<uintptr_t>(d), from = reinterpret_cast<uintptr_t>(s);
  if (n < 64 || (to < from + n && from < to + n)) {
    std::memmove(d, s, n);
    return;
  }
  auto store = [](uint8_t* at, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(at), v); };
  Store16Bytes(d, Load8(s));
  size_t i = 16 - (to & 15);
  for (; i + 64 <= n; i += 64) {
    __m128i a = Load8(s + i), b = Load8(s + i + 16), c = Load8(s + i + 32), e = Load8(s + i + 48);
    store(d + i, a);
    store(d + i + 16, b);
    store(d + i + 32, c);
    store(d + i + 48, e);
  }
  for (; i + 16 <= n; i += 16) store(d + i, Load8(s + i));
  if (i < n) Store16Bytes(d + n - 16, Load8(s + n - 16));
}

}  // namespace

void CopyRow8(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  CopyBytes(destination, source, size_t(count));
}
void CopyRow16(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  CopyBytes(destination, source, size_t(count) * 2);
}
void CopyRow24(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  CopyBytes(destination, source, size_t(count) * 3);
}
void CopyRow32(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  CopyBytes(destination, source, size_t(count) * 4);
}

void Convert8To16Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto* t = static_cast<const uint32_t*>(table);
  MapRow<Pixel8, Pixel16>(destination, source, count, [t](uint32_t v) { return t[v]; });
}
void Convert8To24Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto* palette = static_cast<const uint8_t*>(table);
  MapRow<Pixel8, Pixel24>(destination, source, count, [palette](uint32_t v) { return PaletteEntry(palette, v); });
}
void Convert8To32Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto* palette = static_cast<const uint8_t*>(table);
  MapRow<Pixel8, Pixel32>(destination, source, count,
                          [palette](uint32_t v) { return PaletteEntry(palette, v) | 0xff000000u; });
}
void Blend8To8Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto* blend = static_cast<const uint8_t*>(table);
  CombineRow<Pixel8, Pixel8>(destination, source, count,
                             [blend](uint32_t s, uint32_t d) { return blend[d * 256 + s]; });
}

void Convert16To8Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto* inverse = static_cast<const uint8_t*>(table);
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, d += 4, s += 8) {  // four lookups, one 32-bit store
    uint64_t p;
    std::memcpy(&p, s, 8);
    uint32_t out = inverse[p & 0xffff] | uint32_t(inverse[(p >> 16) & 0xffff]) << 8 |
                   uint32_t(inverse[(p >> 32) & 0xffff]) << 16 | uint32_t(inverse[p >> 48]) << 24;
    std::memcpy(d, &out, 4);
  }
  MapRow<Pixel16, Pixel8>(d, s, count - i, [inverse](uint32_t p) { return inverse[p]; });
}

void Convert16To24Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  MapRow<Pixel16, Pixel24>(destination, source, count, Expand565);
}
void Convert16To32Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  MapRow<Pixel16, Pixel32>(destination, source, count, [](uint32_t p) { return Expand565(p) | 0xff000000u; });
}

// Rows of at least eight pixels end with a step over their last eight, which
// may overlap the one before (the source is read again: it never overlaps the
// destination).
void Convert16To24RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                         int32_t row) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  if (count < 8) return Convert16To24Row(d, s, count, table, x, row);
  auto step = [](uint8_t* to, const uint8_t* from) {
    __m128i bg, r;
    Expand565Lanes<false>(Load8(from), &bg, &r);
    __m128i first = Pack4To24(_mm_unpacklo_epi16(bg, r)), second = Pack4To24(_mm_unpackhi_epi16(bg, r));
    Store16Bytes(to, _mm_or_si128(first, _mm_slli_si128(second, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm_srli_si128(second, 4));
  };
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) step(d + 3 * i, s + 2 * i);
  if (i < count) step(d + 3 * (count - 8), s + 2 * (count - 8));
}

void Convert16To32RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                         int32_t row) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  if (count < 8) return Convert16To32Row(d, s, count, table, x, row);
  auto step = [](uint8_t* to, const uint8_t* from) {
    __m128i bg, ra;
    Expand565Lanes<true>(Load8(from), &bg, &ra);
    Store16Bytes(to, _mm_unpacklo_epi16(bg, ra));
    Store16Bytes(to + 16, _mm_unpackhi_epi16(bg, ra));
  };
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) step(d + 4 * i, s + 2 * i);
  if (i < count) step(d + 4 * (count - 8), s + 2 * (count - 8));
}

#if QL_AVX2_ROWS
// Compiled for AVX2 function by function (the rest of the build stays SSE2).
#define QL_AVX2 __attribute__((target("avx2")))

namespace {

// Expand565Lanes<true> on sixteen pixels (16 -> 24 drops the alpha byte).
QL_AVX2 inline void Expand565Lanes256(__m256i p, __m256i* blueGreen, __m256i* redAlpha) {
  const __m256i mul5 = _mm256_set1_epi16(1053), add5 = _mm256_set1_epi16(67);
  const __m256i addRed = _mm256_set1_epi16(int16_t(0x8000 + 67)), blue = _mm256_set1_epi16(0x1f);
  const __m256i green = _mm256_set1_epi16(0x07e0), bias6 = _mm256_set1_epi16(4), mul6 = _mm256_set1_epi16(8289);
  __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(p, 11), mul5), addRed);
  __m256i b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(p, blue), mul5), add5), 7);
  __m256i g = _mm256_mulhi_epu16(_mm256_or_si256(_mm256_and_si256(p, green), bias6), mul6);
  *blueGreen = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  *redAlpha = _mm256_srai_epi16(r, 7);
}

// Sixteen pixels: the source's quadwords in the order 0, 2, 1, 3, so that the
// unpacks (each within its 128-bit half) give pixels 0-7, then 8-15.
QL_AVX2 inline void Convert16To32Step(uint8_t* d, const uint8_t* s) {
  __m256i p = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), 0xd8);
  __m256i bg, ra;
  Expand565Lanes256(p, &bg, &ra);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_unpacklo_epi16(bg, ra));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_unpackhi_epi16(bg, ra));
}

// Sixteen pixels to 48 bytes: the 32-bit pixels of each 128-bit half packed
// to their low 12 bytes, the halves' 12-byte parts moved together. The first
// store's last 8 bytes are rewritten by the second.
QL_AVX2 inline void Convert16To24Step(uint8_t* d, const uint8_t* s) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  __m256i p = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), 0xd8);
  __m256i bg, ra;
  Expand565Lanes256(p, &bg, &ra);
  __m256i first = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg, ra), pack), together);
  __m256i second = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg, ra), pack), together);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_castsi256_si128(second));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(second, 1));
}

}  // namespace

// Rows of at least sixteen pixels end with a step over their last sixteen, as
// in the SSE2 forms; shorter rows take the SSE2 forms.
template <int kBytes, void (*kStep)(uint8_t*, const uint8_t*), PixelRowFunc kShort>
QL_AVX2 inline void ConvertRowBySixteen(void* destination, const void* source, int32_t count, const void* table,
                                        int32_t x, int32_t row) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  if (count < 16) return kShort(d, s, count, table, x, row);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) kStep(d + kBytes * i, s + 2 * i);
  if (i < count) kStep(d + kBytes * (count - 16), s + 2 * (count - 16));
}

QL_AVX2 void Convert16To24RowAVX2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                                  int32_t row) {
  ConvertRowBySixteen<3, Convert16To24Step, Convert16To24RowSSE2>(destination, source, count, table, x, row);
}

QL_AVX2 void Convert16To32RowAVX2(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                                  int32_t row) {
  ConvertRowBySixteen<4, Convert16To32Step, Convert16To32RowSSE2>(destination, source, count, table, x, row);
}
#endif

void Blend16To16Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  int32_t a = int32_t(CurrentAlphaRow[255]);
  int32_t a5 = a >> 3, a6 = a >> 2;
  CombineRow<Pixel16, Pixel16>(destination, source, count,
                               [a5, a6](uint32_t s, uint32_t d) { return Blend565Pixel(s, d, a5, a6); });
}

void Convert24To8Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto* conversion = static_cast<const uint8_t*>(table);
  MapRow<Pixel24, Pixel8>(destination, source, count, [conversion](uint32_t p) {
    return conversion[Index555FromTables(p >> 16, (p >> 8) & 0xff, p & 0xff)];
  });
}
void Convert24To16Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  MapRow<Pixel24, Pixel16>(destination, source, count,
                           [](uint32_t p) { return Index565FromTables(p >> 16, (p >> 8) & 0xff, p & 0xff); });
}
void Convert24To555Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  MapRow<Pixel24, Pixel16>(destination, source, count,
                           [](uint32_t p) { return Index555FromTables(p >> 16, (p >> 8) & 0xff, p & 0xff); });
}
void Convert24To32Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  MapRow<Pixel24, Pixel32>(destination, source, count, [](uint32_t p) { return p | 0xff000000u; });
}

void Blend24Pixel(uint8_t* destination, uint32_t dstB, uint32_t dstG, uint32_t dstR, uint32_t srcB, uint32_t srcG,
                  uint32_t srcR, uint32_t alpha) {
  Pixel24::Store(destination, Blend24Value(srcB | srcG << 8 | srcR << 16, dstB | dstG << 8 | dstR << 16, alpha));
}

void Blend32To24Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  CombineRow<Pixel32, Pixel24>(destination, source, count, [](uint32_t s, uint32_t d) {
    uint32_t alpha = s >> 24;
    if (alpha >= 253) return s & 0xffffff;
    if (alpha == 0) return d;
    return Blend24Value(s, d, alpha);
  });
}

void Blend32To24AlphaRow(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  const uint32_t* combined = CurrentAlphaRow;
  CombineRow<Pixel32, Pixel24>(destination, source, count, [combined](uint32_t s, uint32_t d) {
    uint32_t alpha = s >> 24;
    if (alpha <= 5) return d;
    uint32_t c = combined[alpha];
    if (c > 250) return s & 0xffffff;
    return Blend24Value(s, d, c);
  });
}

void Convert565To555Row(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  int32_t i = 0;
  if ((reinterpret_cast<uintptr_t>(d) & 3) != 0 && count > 0) {
    Pixel16::Store(d, To555(Pixel16::Load(s)));
    i = 1, d += 2, s += 2;
  }
  // Two pixels per 32-bit word; G's lowest bit of the upper pixel shifts into
  // bit 15 of the lower one, where the mask drops it.
  for (; i + 2 <= count; i += 2, d += 4, s += 4) {
    uint32_t w = Pixel32::Load(s);
    Pixel32::Store(d, ((w >> 1) & (0xffc0ffc0u >> 1)) | (w & 0x001f001fu));
  }
  if (i < count) Pixel16::Store(d, To555(Pixel16::Load(s)));
}

void Convert565To555RowSSE2(void* destination, const void* source, int32_t count, const void*, int32_t, int32_t) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  const __m128i redGreen = _mm_set1_epi16(0x7fe0), blue = _mm_set1_epi16(0x1f);
  auto convert = [&](__m128i p) {
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 1), redGreen), _mm_and_si128(p, blue));
  };
  int32_t i = 0;
  for (; i + 16 <= count; i += 16, d += 32, s += 32) {
    __m128i p0 = Load8(s), p1 = Load8(s + 16);
    Store16Bytes(d, convert(p0));
    Store16Bytes(d + 16, convert(p1));
  }
  for (; i + 4 <= count; i += 4, d += 8, s += 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), convert(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))));
  for (; i < count; ++i, d += 2, s += 2) Pixel16::Store(d, To555(Pixel16::Load(s)));
}

void BuildBrightenTables(CChannelAdjustTables& tables, int32_t amount) { BuildAdjustTables(tables, amount, true); }
void BuildDarkenTables(CChannelAdjustTables& tables, int32_t amount) { BuildAdjustTables(tables, amount, false); }

void Brighten565To555Row(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  const auto& tables = *static_cast<const CChannelAdjustTables*>(table);
  MapRow<Pixel16, Pixel16>(destination, source, count, [&tables](uint32_t p) { return AdjustTo555(p, tables); });
}
void Darken565To555Row(void* destination, const void* source, int32_t count, const void* table, int32_t x,
                       int32_t row) {
  Brighten565To555Row(destination, source, count, table, x, row);  // the tables carry the direction
}
void Brighten565To555RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  Adjust565To555RowSSE2<true>(destination, source, count, table);
}
void Darken565To555RowSSE2(void* destination, const void* source, int32_t count, const void* table, int32_t, int32_t) {
  Adjust565To555RowSSE2<false>(destination, source, count, table);
}

void BlendFill565Row(uint16_t* destination, int32_t count, uint32_t color565, int32_t alpha) {
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  int32_t a5 = alpha >> 3, a6 = alpha >> 2;
  auto* d = reinterpret_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < count; ++i, d += 2) Pixel16::Store(d, Blend565Pixel(color565, Pixel16::Load(d), a5, a6));
}

void BlendFill565RowSSE2(uint16_t* destination, int32_t count, uint32_t color565, int32_t alpha) {
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  int32_t a5 = alpha >> 3, a6 = alpha >> 2;
  int32_t cr = int32_t(color565 >> 11 & 0x1f), cg = int32_t(color565 >> 5 & 0x3f), cb = int32_t(color565 & 0x1f);
  // Per channel, in 16-bit unsigned lanes: v = c x a5 + d x (31 - a5) + 16,
  // red = (v + (v >> 5)) >> 5 (blue alike); w = 16 (c x a6 + d x (63 - a6)) + 512,
  // green = (w + (w >> 6)) >> 10. The colour's share is a constant per call.
  // For every v below 1024, (v + (v >> 5)) >> 5 is the high half of v x 2112
  // (33 v / 1024), and for every w reached (w + (w >> 6)) >> 10 is the high half
  // of w x 65 (65 w / 65536): one multiply instead of two shifts and two adds.
  const __m128i keepR = _mm_set1_epi16(int16_t(cr * a5 + 16)), weightR = _mm_set1_epi16(int16_t(31 - a5));
  const __m128i keepB = _mm_set1_epi16(int16_t(cb * a5 + 16));
  const __m128i keepG = _mm_set1_epi16(int16_t(16 * cg * a6 + 512)), weightG = _mm_set1_epi16(int16_t(63 - a6));
  const __m128i mask5 = _mm_set1_epi16(0x1f), maskG = _mm_set1_epi16(0x07e0);
  const __m128i round5 = _mm_set1_epi16(2112), round6 = _mm_set1_epi16(65);
  auto blend = [&](__m128i p) {
    __m128i v = _mm_add_epi16(keepR, _mm_mullo_epi16(_mm_srli_epi16(p, 11), weightR));
    __m128i u = _mm_add_epi16(keepB, _mm_mullo_epi16(_mm_and_si128(p, mask5), weightR));
    // (p AND 0x07e0) >> 1 is 16 x the green channel.
    __m128i w = _mm_add_epi16(keepG, _mm_mullo_epi16(_mm_srli_epi16(_mm_and_si128(p, maskG), 1), weightG));
    __m128i r = _mm_slli_epi16(_mm_mulhi_epu16(v, round5), 11);
    __m128i g = _mm_slli_epi16(_mm_mulhi_epu16(w, round6), 5);
    return _mm_or_si128(_mm_or_si128(r, g), _mm_mulhi_epu16(u, round5));
  };
  auto* d = reinterpret_cast<uint8_t*>(destination);
  int32_t groups = count & ~3, i = 0;
  for (; i + 8 <= groups; i += 8, d += 16) Store16Bytes(d, blend(Load8(d)));
  if (i < groups) {  // one group of four left
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), blend(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d))));
    i += 4, d += 8;
  }
  for (; i < count; ++i, d += 2) Pixel16::Store(d, Blend565Pixel(color565, Pixel16::Load(d), a5, a6));
}

}  // namespace ql
