// Span kernels and span tables. Each row is one operation written once
// (Op::Run); its loop kernel runs it for any count and entries 1 to 16 run
// the same body with the count fixed at compile time, so they are unrolled
// by the compiler and write exactly what the loop kernel writes.
#include "blit/SpanKernels.h"

#include <cstring>
#include <utility>

#include "blit/AlphaProduct.h"
#include "blit/Blend565Lanes.h"
#include "blit/ExpandTables.h"
#include "blit/PixelRows.h"

#if defined(__GNUC__)
// Forced inlining carries the constant count of a fixed-count kernel down through Op::Run into its
// loops, where the compiler can unroll them.
#define QL_SPAN_INLINE __attribute__((always_inline)) inline
#else
#define QL_SPAN_INLINE inline
#endif

namespace ql {

// Both pointers start null. Rows 2 to 9 fetch theirs at the start of a run, so a newly set table
// takes effect with the next run and the kernel tables need no rebuild.
CSpanBlendTables g_SpanBlendTables;

namespace {

// memcpy instead of a pointer cast, because a run may start at an odd address and a cast would
// break the alignment and aliasing rules.
QL_SPAN_INLINE uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
QL_SPAN_INLINE void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}
// Reads exactly three bytes. A four-byte load would run past the last pixel of a run.
QL_SPAN_INLINE uint32_t Load24(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
// Writes three bytes and drops bits 24 to 31 of v, so callers need not mask. The 32-bit
// destinations rely on it to keep byte 3 of their pixels.
QL_SPAN_INLINE void Store24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}

// Turns an alpha of 0 to 255 into the two weights of a 565 blend: 5 bits (a >> 3) and 6 bits (a >>
// 2). 128 gives 16 and 32, 255 gives 31 and 63. Nothing is masked here, so the caller's value
// decides the range.
QL_SPAN_INLINE uint32_t Plain565(uint32_t s, uint32_t d, uint32_t a) {
  return Blend565Pixel(s, d, int32_t(a >> 3), int32_t(a >> 2));
}

// dst + (src - dst) x m / 256 per byte, the division truncating toward zero
// (m 0 to 256 keeps the result between dst and src; larger m are cut to 256).
QL_SPAN_INLINE uint32_t Blend24Bytes(uint32_t s, uint32_t d, uint32_t m) {
  // The full weight is 256, not 255: with s = 255 and d = 0, m = 256 gives 255 but m = 255 gives
  // 255 x 255 / 256 = 254.
  const int32_t k = int32_t(m > 256 ? 256 : m);
  uint32_t out = 0;
  // Signed arithmetic, since s - d may be negative. The division must not become a shift: from d =
  // 255 to s = 0 at m = 128 it gives -32640 / 256 = -127 and the result 128, while a shift would
  // round down to -128 and give 127.
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t sv = int32_t(s >> shift & 0xff), dv = int32_t(d >> shift & 0xff);
    out |= uint32_t(dv + (sv - dv) * k / 256) << shift;
  }
  return out;
}

// The four-pixel forms touch 8 bytes and the eight-pixel forms 16, at any alignment. Load4Pixels
// zeroes the upper four lanes, and Store4Pixels writes the lower four alone, so whatever the blend
// leaves in the upper ones never reaches memory.
QL_SPAN_INLINE __m128i Load4Pixels(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
QL_SPAN_INLINE __m128i Load8Pixels(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QL_SPAN_INLINE void Store4Pixels(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
QL_SPAN_INLINE void Store8Pixels(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// n alpha bytes (4 or 8) widened to 16-bit lanes.
QL_SPAN_INLINE __m128i LoadAlphaLanes(const uint8_t* a, int n) {
  __m128i bytes;
  if (n == 8) {
    bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  } else {
    // Fetches just the four bytes the group owns; the eight-byte load above would read beyond the
    // end of a short alpha run.
    int32_t four;
    std::memcpy(&four, a, 4);
    bytes = _mm_cvtsi32_si128(four);
  }
  // Interleaving with zero puts each byte in its own 16-bit lane, so that the later shifts by 3
  // and 2 cannot pull in bits of a neighbour.
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// Groups of four pixels (floor(n / 4) of them) through the rounding blend;
// Source gives the source lanes for pixel i, Alpha the alpha lanes.
template <class SourceLanes, class AlphaLanes>
QL_SPAN_INLINE void BlendGroups(uint8_t* d, uint32_t groups, SourceLanes source, AlphaLanes alpha) {
  // The parameter groups counts pixels, not groups, and must be a multiple of four. For 20 the
  // loop handles pixels 0 to 7 and 8 to 15, and the step after it handles 16 to 19.
  uint32_t i = 0;
  for (; i + 8 <= groups; i += 8) {
    const __m128i a = alpha(i, 8);
    Store8Pixels(d + 2 * i,
                 BlendRoundLanes(source(i, 8), Load8Pixels(d + 2 * i), _mm_srli_epi16(a, 3), _mm_srli_epi16(a, 2)));
  }
  // After the eights either 0 or 4 pixels remain. This step writes four pixels whenever it runs,
  // which is why a count that is no multiple of four would overrun the run.
  if (i < groups) {
    const __m128i a = alpha(i, 4);
    Store4Pixels(d + 2 * i,
                 BlendRoundLanes(source(i, 4), Load4Pixels(d + 2 * i), _mm_srli_epi16(a, 3), _mm_srli_epi16(a, 2)));
  }
}

// ------------------------------------------------------------ row operations
// Each: static void Run(destination, source, alpha, count).

struct Copy8Op {
  // The unnamed second source is the alpha, which copies ignore. memcpy requires that the run's
  // source and destination do not overlap.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) { std::memcpy(d, s.pixels, n); }
};
struct Fill8Op {
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    std::memset(d, int(s.value & 0xff), n);
  }
};
// 8-bit blends: kTable 1 or 2, kReversed puts the source first in the index.
template <int kTable, bool kReversed, bool kFill>
struct Blend8Op {
  // The pointer is read into a local once per run. Byte stores through d may alias the global, so
  // reading it inside the loop would force a reload per pixel. With src = 2 and d[i] = 3 the
  // reversed index is 2 x 256 + 3 = 515, the other one 3 x 256 + 2 = 770.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    const uint8_t* table = kTable == 1 ? g_SpanBlendTables.table1 : g_SpanBlendTables.table2;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t src = kFill ? (s.value & 0xff) : s.pixels[i];
      d[i] = !table ? uint8_t(src) : kReversed ? table[src * 256 + d[i]] : table[uint32_t(d[i]) * 256 + src];
    }
  }
};
struct Copy16Op {
  // The count is widened before doubling so that the byte size cannot wrap in 32 bits.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    std::memcpy(d, s.pixels, size_t(n) * 2);
  }
};
struct Fill16Op {
  // FillPixels16 stays inside the run although it writes eight bytes at a time: for n = 5 it
  // writes bytes 0 to 7, then 2 to 9.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    FillPixels16(d, uint16_t(s.value & 0xffff), n);
  }
};
// 24-bit pixels onto kDestinationBytes-byte pixels (3, or 4 with byte 3 kept).
template <int kDestinationBytes>
struct Copy24Op {
  // With 3-byte destinations both sides have the same pitch and one memcpy does the run. With
  // 4-byte ones the pitches differ, so pixels are copied singly and byte 3 is skipped.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    if constexpr (kDestinationBytes == 3)
      std::memcpy(d, s.pixels, size_t(n) * 3);
    else
      for (uint32_t i = 0; i < n; ++i) std::memcpy(d + 4 * i, s.pixels + 3 * i, 3);
  }
};
template <int kDestinationBytes>
struct Fill24Op {
  // The value goes in unmasked because Store24 uses its low 24 bits only.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Store24(d + kDestinationBytes * i, s.value);
  }
};

// Where the alpha of a pixel comes from.
enum class AlphaFrom { Pixel, Global, Combined };

// Gives the alpha of pixel i. Global returns before touching a, and this is what lets the kernels
// without an alpha parameter pass a dummy. Pixel yields the run's own byte; Combined uses that
// byte, 0 to 255, as an index into CurrentAlphaRow. The entry is returned whole, so a caller that
// needs a byte must mask it.
template <AlphaFrom kFrom, bool kFill>
QL_SPAN_INLINE uint32_t PlainAlpha(SpanSource a, uint32_t i) {
  if constexpr (kFrom == AlphaFrom::Global) return CurrentAlphaRow[255];
  const uint32_t own = kFill ? (a.value & 0xff) : a.pixels[i];
  return kFrom == AlphaFrom::Pixel ? own : CurrentAlphaRow[own];
}

// Plain 565 blends (rows 12 to 17).
template <AlphaFrom kFrom, bool kFill>
struct Plain565Op {
  // Works pixel by pixel: the destination pixel is read, blended and written back before the next
  // one, so no pixel beyond n is touched for any count.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t src = kFill ? (s.value & 0xffff) : Load16(s.pixels + 2 * i);
      Store16(d + 2 * i, Plain565(src, Load16(d + 2 * i), PlainAlpha<kFrom, kFill>(a, i)));
    }
  }
};

// MMX 565 blends (rows 18 to 23): groups of four with the rounding blend, the
// last count mod 4 pixels with the plain blend. Row 22's groups take
// (pixel alpha x e) >> 8 with e the low byte of CurrentAlphaRow[255].
template <AlphaFrom kFrom, bool kFill>
struct Mmx565Op {
  // Which blend a pixel gets depends on its place in the run: for n = 22, pixels 0 to 19 take the
  // rounding blend and 20 and 21 the plain one. Cutting a run in two at a point that is no
  // multiple of four can therefore change the output.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
    const uint32_t groups = n & ~3u;
    // Lanes for pixel i onward: a fill repeats its value in all eight lanes, and a literal loads
    // as many pixels as BlendGroups asks for, so the end of the run is not passed.
    auto source = [&](uint32_t i, int lanes) {
      if constexpr (kFill) return _mm_set1_epi16(int16_t(s.value & 0xffff));
      return lanes == 8 ? Load8Pixels(s.pixels + 2 * i) : Load4Pixels(s.pixels + 2 * i);
    };
    // Alpha lanes to match. Row entries are cut to their low byte, which holds the weights
    // BlendGroups shifts out of them to at most 31 and 63.
    auto alpha = [&](uint32_t i, int lanes) {
      if constexpr (kFrom == AlphaFrom::Global) return _mm_set1_epi16(int16_t(CurrentAlphaRow[255] & 0xff));
      if constexpr (kFill) {
        // The & binds tighter than the ?:, so the second mask applies to the row entry alone; own
        // is already a byte.
        const uint32_t own = a.value & 0xff;
        return _mm_set1_epi16(int16_t(kFrom == AlphaFrom::Pixel ? own : CurrentAlphaRow[own] & 0xff));
      }
      const __m128i own = LoadAlphaLanes(a.pixels + i, lanes);
      if constexpr (kFrom == AlphaFrom::Pixel) return own;
      // A byte product is at most 255 x 255 = 65025, which fits an unsigned 16-bit lane. The shift
      // has to be the logical one, because products above 32767 would count as negative in an
      // arithmetic shift. Alpha 200 with e = 128 gives 25600 >> 8 = 100.
      return _mm_srli_epi16(_mm_mullo_epi16(own, _mm_set1_epi16(int16_t(CurrentAlphaRow[255] & 0xff))), 8);
    };
    // Runs shorter than four have no group and go entirely through the plain loop below.
    if (groups) BlendGroups(d, groups, source, alpha);
    for (uint32_t i = groups; i < n; ++i) {
      const uint32_t src = kFill ? (s.value & 0xffff) : Load16(s.pixels + 2 * i);
      Store16(d + 2 * i, Plain565(src, Load16(d + 2 * i), PlainAlpha<kFrom, kFill>(a, i)));
    }
  }
};

// 24-bit blends (rows 26 to 31). Literal rows take the whole multiplier
// (an alpha byte or a current-row entry), fill rows its low byte.
template <AlphaFrom kFrom, bool kFill, int kDestinationBytes = 3>
struct Blend24Op {
  // The destination pitch is 3 or 4 bytes, but three bytes are read and written per pixel either
  // way. Masking m changes nothing for a pixel's own alpha, which is a byte already; it matters
  // for row entries.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t src = kFill ? (s.value & 0xffffff) : Load24(s.pixels + 3 * i);
      const uint32_t m = PlainAlpha<kFrom, kFill>(a, i);
      uint8_t* at = d + kDestinationBytes * i;
      Store24(at, Blend24Bytes(src, Load24(at), kFill ? m & 0xff : m));
    }
  }
};

// Depth-converting kernels.
QL_SPAN_INLINE uint32_t Expand565(uint32_t p) {
  // Bits 0 to 4 go to byte 0, bits 5 to 10 to byte 1 and bits 11 to 15 to byte 2, the byte order
  // that Store24 writes. The masks keep the indices within 32 and 64 entries.
  return Expand5To8Table[p & 0x1f] | Expand6To8Table[(p >> 5) & 0x3f] << 8 | Expand5To8Table[(p >> 11) & 0x1f] << 16;
}
template <bool kFill>
struct Copy8To565Op {
  // One body serves both forms: a fill looks up the same palette index for each pixel. The palette
  // is read while drawing, so a changed palette shows in the next run.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Store16(d + 2 * i, Palette8To565Table[kFill ? s.value & 0xff : s.pixels[i]]);
  }
};
// kBytes 3 or 4; kOwnAlpha: the 32-bit A byte is the pixel's alpha, else 255.
template <int kBytes, bool kFill, bool kOwnAlpha>
struct From565Op {
  // Overwrites without reading the destination. The alpha is used only when kBytes is 4 and
  // kOwnAlpha is set, so just those instances need the alpha form; the others may be given the
  // dummy of Loop.
  static QL_SPAN_INLINE void Run(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t bgr = Expand565(kFill ? s.value & 0xffff : Load16(s.pixels + 2 * i));
      Store24(d + kBytes * i, bgr);
      if constexpr (kBytes == 4) d[4 * i + 3] = !kOwnAlpha ? 0xff : kFill ? uint8_t(a.value) : a.pixels[i];
    }
  }
};

// ------------------------------------------------------------ kernels from operations

void Nothing(uint8_t*, SpanSource, uint32_t) {}
// Sits in entry 0 of the alpha rows, so that a caller can index by run length without testing for
// an empty run.
void NothingAlpha(uint8_t*, SpanSource, SpanSource, uint32_t) {}

// Adapts an operation to the signature without alpha. Its dummy alpha holds a value, not a
// pointer, so only operations that leave the alpha alone may be instantiated here: never the Pixel
// or Combined ones.
template <class Op>
void Loop(uint8_t* d, SpanSource s, uint32_t n) {
  Op::Run(d, s, SpanValue(0), n);
}
// Ignores the count it is called with and writes N pixels. The entry must therefore be chosen by
// the true run length: entry 5 writes five pixels whatever count is passed.
template <class Op, uint32_t N>
void Fixed(uint8_t* d, SpanSource s, uint32_t) {
  Op::Run(d, s, SpanValue(0), N);
}
template <class Op>
void LoopAlpha(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  Op::Run(d, s, a, n);
}
// As with Fixed, the table index alone sets the length; the alpha source must cover N pixels in
// the literal forms.
template <class Op, uint32_t N>
void FixedAlpha(uint8_t* d, SpanSource s, SpanSource a, uint32_t) {
  Op::Run(d, s, a, N);
}

// Entry 0 nothing, 1..16 the fixed-count instances, 17..63 the loop kernel
// (the named one where the row has a name).
template <class Op, size_t I>
constexpr SpanKernel Entry(SpanKernel loop) {
  // if constexpr instantiates just the branch taken, so no Fixed kernel is generated for length 0
  // or for lengths above kSpanUnrolled.
  if constexpr (I == 0)
    return Nothing;
  else if constexpr (I <= kSpanUnrolled)
    return Fixed<Op, uint32_t(I)>;
  else
    return loop;
}
template <class Op, size_t I>
constexpr AlphaSpanKernel AlphaEntry(AlphaSpanKernel loop) {
  if constexpr (I == 0)
    return NothingAlpha;
  else if constexpr (I <= kSpanUnrolled)
    return FixedAlpha<Op, uint32_t(I)>;
  else
    return loop;
}
template <class Op, size_t... I>
constexpr SpanKernelRow MakeRow(SpanKernel loop, std::index_sequence<I...>) {
  return SpanKernelRow{{Entry<Op, I>(loop)...}};
}
template <class Op, size_t... I>
constexpr AlphaSpanKernelRow MakeAlphaRow(AlphaSpanKernel loop, std::index_sequence<I...>) {
  return AlphaSpanKernelRow{{AlphaEntry<Op, I>(loop)...}};
}
// Operations without a named kernel use their own Loop instance for the long entries.
template <class Op>
constexpr SpanKernelRow Row(SpanKernel loop = Loop<Op>) {
  return MakeRow<Op>(loop, std::make_index_sequence<kSpanEntries>());
}
template <class Op>
constexpr AlphaSpanKernelRow AlphaRow(AlphaSpanKernel loop = LoopAlpha<Op>) {
  return MakeAlphaRow<Op>(loop, std::make_index_sequence<kSpanEntries>());
}
// Entry 0 holds the real kernel here, not Nothing. That works because the kernels stored this way
// are loop kernels that honour their count, and a count of 0 makes them write nothing.
template <class K>
constexpr std::array<K, kSpanEntries> Same(K kernel) {
  std::array<K, kSpanEntries> row{};
  for (auto& e : row) e = kernel;
  return row;
}

constexpr std::array<SpanKernelRow, kSpanRows> MakeTables() {
  // Value-initialised, so the rows not assigned below stay null. They are the ones for which
  // IsAlphaSpanRow is true, and they are filled in MakeAlphaTables; calling through the wrong
  // table would call a null pointer.
  std::array<SpanKernelRow, kSpanRows> t{};
  t[0] = Row<Copy8Op>(SpanCopy8);
  t[1] = Row<Fill8Op>(SpanFill8);
  t[2] = Row<Blend8Op<1, false, false>>();
  t[3] = Row<Blend8Op<1, false, true>>();
  t[4] = Row<Blend8Op<2, false, false>>();
  t[5] = Row<Blend8Op<2, false, true>>();
  // The reversed rows start with table 2 (6 and 7), and table 1 follows (8 and 9), as the SpanRow
  // values demand.
  t[6] = Row<Blend8Op<2, true, false>>();
  t[7] = Row<Blend8Op<2, true, true>>();
  t[8] = Row<Blend8Op<1, true, false>>();
  t[9] = Row<Blend8Op<1, true, true>>();
  t[10] = Row<Copy16Op>(SpanCopy16);
  t[11] = Row<Fill16Op>(SpanFill16);
  t[14] = Row<Plain565Op<AlphaFrom::Global, false>>(SpanCopy565GlobalAlpha);
  t[15] = Row<Plain565Op<AlphaFrom::Global, true>>(SpanFill565GlobalAlpha);
  t[20] = Row<Mmx565Op<AlphaFrom::Global, false>>(SpanCopy565GlobalAlphaMMX);
  t[21] = Row<Mmx565Op<AlphaFrom::Global, true>>(SpanFill565GlobalAlphaMMX);
  t[24] = Row<Copy24Op<3>>(SpanCopy24);
  t[25] = Row<Fill24Op<3>>(SpanFill24);
  t[28] = Row<Blend24Op<AlphaFrom::Global, false>>();
  t[29] = Row<Blend24Op<AlphaFrom::Global, true>>();
  return t;
}
constexpr std::array<AlphaSpanKernelRow, kSpanRows> MakeAlphaTables() {
  // The mirror image of MakeTables: rows without an alpha parameter stay null here. A new row
  // belongs in exactly one of the two, in step with IsAlphaSpanRow.
  std::array<AlphaSpanKernelRow, kSpanRows> t{};
  t[12] = AlphaRow<Plain565Op<AlphaFrom::Pixel, false>>(SpanCopy565PixelAlpha);
  t[13] = AlphaRow<Plain565Op<AlphaFrom::Pixel, true>>(SpanFill565PixelAlpha);
  t[16] = AlphaRow<Plain565Op<AlphaFrom::Combined, false>>(SpanCopy565CombinedAlpha);
  t[17] = AlphaRow<Plain565Op<AlphaFrom::Combined, true>>(SpanFill565CombinedAlpha);
  t[18] = AlphaRow<Mmx565Op<AlphaFrom::Pixel, false>>(SpanCopy565PixelAlphaMMX);
  t[19] = AlphaRow<Mmx565Op<AlphaFrom::Pixel, true>>(SpanFill565PixelAlphaMMX);
  t[22] = AlphaRow<Mmx565Op<AlphaFrom::Combined, false>>(SpanCopy565CombinedAlphaMMX);
  t[23] = AlphaRow<Mmx565Op<AlphaFrom::Combined, true>>(SpanFill565CombinedAlphaMMX);
  t[26] = AlphaRow<Blend24Op<AlphaFrom::Pixel, false>>();
  t[27] = AlphaRow<Blend24Op<AlphaFrom::Pixel, true>>();
  t[30] = AlphaRow<Blend24Op<AlphaFrom::Combined, false>>();
  t[31] = AlphaRow<Blend24Op<AlphaFrom::Combined, true>>();
  return t;
}

// Rows 24 to 31 onto 4-byte destination pixels (index row - 24).
constexpr std::array<SpanKernelRow, kSpan24Rows> MakeTables24To32() {
  // Row 28 is found at index 28 - 24 = 4. Indices 2, 3, 6 and 7 stay null, since their kernels
  // take an alpha and live in the companion table.
  std::array<SpanKernelRow, kSpan24Rows> t{};
  t[0] = Row<Copy24Op<4>>();
  t[1] = Row<Fill24Op<4>>();
  t[4] = Row<Blend24Op<AlphaFrom::Global, false, 4>>();
  t[5] = Row<Blend24Op<AlphaFrom::Global, true, 4>>();
  return t;
}
constexpr std::array<AlphaSpanKernelRow, kSpan24Rows> MakeAlphaTables24To32() {
  std::array<AlphaSpanKernelRow, kSpan24Rows> t{};
  t[2] = AlphaRow<Blend24Op<AlphaFrom::Pixel, false, 4>>();
  t[3] = AlphaRow<Blend24Op<AlphaFrom::Pixel, true, 4>>();
  t[6] = AlphaRow<Blend24Op<AlphaFrom::Combined, false, 4>>();
  t[7] = AlphaRow<Blend24Op<AlphaFrom::Combined, true, 4>>();
  return t;
}
// Constant copies of the tables, from which CompleteSpanKernelTables restores the writable ones.
constexpr std::array<SpanKernelRow, kSpan24Rows> kLoopKernels24To32 = MakeTables24To32();
constexpr std::array<AlphaSpanKernelRow, kSpan24Rows> kAlphaLoopKernels24To32 = MakeAlphaTables24To32();

// The loop kernel of every row, as CompleteSpanKernelTables stores it.
constexpr std::array<SpanKernelRow, kSpanRows> kLoopKernels = MakeTables();
constexpr std::array<AlphaSpanKernelRow, kSpanRows> kAlphaLoopKernels = MakeAlphaTables();

}  // namespace

// constinit makes the build fail if the table ever needed run-time initialisation, so constructors
// of other globals can use it at load time. It does not make the table constant: entries can be
// overwritten.
constinit std::array<SpanKernelRow, kSpanRows> SpanKernelTables = MakeTables();
constinit std::array<AlphaSpanKernelRow, kSpanRows> AlphaSpanKernelTables = MakeAlphaTables();

constinit std::array<SpanKernelRow, kSpan24Rows> SpanKernelTables24To32 = MakeTables24To32();
constinit std::array<AlphaSpanKernelRow, kSpan24Rows> AlphaSpanKernelTables24To32 = MakeAlphaTables24To32();

constinit SpanKernelRow SpanCopy8To565Table = Same<SpanKernel>(SpanCopy8To565);
constinit SpanKernelRow SpanFill8To565Table = Same<SpanKernel>(SpanFill8To565);
constinit SpanKernelRow SpanCopy565To24Table = Same<SpanKernel>(SpanCopy565To24);
constinit SpanKernelRow SpanFill565To24Table = Same<SpanKernel>(SpanFill565To24);
// These 24-bit kernels take an alpha and ignore it, which gives 24-bit and 32-bit destinations the
// same call signature.
constinit AlphaSpanKernelRow SpanCopy565To24WithAlphaTable =
    Same<AlphaSpanKernel>(LoopAlpha<From565Op<3, false, false>>);
constinit AlphaSpanKernelRow SpanFill565To24WithAlphaTable =
    Same<AlphaSpanKernel>(LoopAlpha<From565Op<3, true, false>>);
constinit SpanKernelRow SpanCopy565To32Table = Same<SpanKernel>(SpanCopy565To32);
constinit SpanKernelRow SpanFill565To32Table = Same<SpanKernel>(SpanFill565To32);
// Unlike the table without alpha, which stores 255, this one writes the run's alpha into byte 3 of
// each pixel.
constinit AlphaSpanKernelRow SpanCopy565To32WithAlphaTable =
    Same<AlphaSpanKernel>(LoopAlpha<From565Op<4, false, true>>);
constinit AlphaSpanKernelRow SpanFill565To32WithAlphaTable = Same<AlphaSpanKernel>(LoopAlpha<From565Op<4, true, true>>);

// Rewrites values the tables already hold from the start, so calling it again is harmless. The
// stores are not synchronised: no other thread may be drawing through the tables meanwhile.
void CompleteSpanKernelTables() {
  for (int r = 0; r < kSpanRows; ++r)
    for (int n = kSpanUnrolled + 1; n < kSpanEntries; ++n) {
      // Entries 0 to 16 are left as they are. For a row that belongs to the other table this
      // copies null over null.
      SpanKernelTables[size_t(r)][size_t(n)] = kLoopKernels[size_t(r)][size_t(n)];
      AlphaSpanKernelTables[size_t(r)][size_t(n)] = kAlphaLoopKernels[size_t(r)][size_t(n)];
      // Here r is the index into the eight-row tables themselves, not a row number from 24 on; the
      // test keeps it within their bounds.
      if (r < kSpan24Rows) {
        SpanKernelTables24To32[size_t(r)][size_t(n)] = kLoopKernels24To32[size_t(r)][size_t(n)];
        AlphaSpanKernelTables24To32[size_t(r)][size_t(n)] = kAlphaLoopKernels24To32[size_t(r)][size_t(n)];
      }
    }
  // The single-kernel tables are replaced whole, entries 0 to 16 included.
  SpanCopy8To565Table = Same<SpanKernel>(SpanCopy8To565);
  SpanFill8To565Table = Same<SpanKernel>(SpanFill8To565);
  SpanCopy565To24Table = Same<SpanKernel>(SpanCopy565To24);
  SpanFill565To24Table = Same<SpanKernel>(SpanFill565To24);
  SpanCopy565To24WithAlphaTable = Same<AlphaSpanKernel>(LoopAlpha<From565Op<3, false, false>>);
  SpanFill565To24WithAlphaTable = Same<AlphaSpanKernel>(LoopAlpha<From565Op<3, true, false>>);
  SpanCopy565To32Table = Same<SpanKernel>(SpanCopy565To32);
  SpanFill565To32Table = Same<SpanKernel>(SpanFill565To32);
  SpanCopy565To32WithAlphaTable = Same<AlphaSpanKernel>(LoopAlpha<From565Op<4, false, true>>);
  SpanFill565To32WithAlphaTable = Same<AlphaSpanKernel>(LoopAlpha<From565Op<4, true, true>>);
}

// Named loop kernels.
void SpanCopy8(uint8_t* d, SpanSource s, uint32_t n) { Loop<Copy8Op>(d, s, n); }
void SpanFill8(uint8_t* d, SpanSource s, uint32_t n) { Loop<Fill8Op>(d, s, n); }
void SpanCopy16(uint8_t* d, SpanSource s, uint32_t n) { Loop<Copy16Op>(d, s, n); }
void SpanFill16(uint8_t* d, SpanSource s, uint32_t n) { Loop<Fill16Op>(d, s, n); }
void SpanCopy565GlobalAlpha(uint8_t* d, SpanSource s, uint32_t n) {
  Loop<Plain565Op<AlphaFrom::Global, false>>(d, s, n);
}
void SpanFill565GlobalAlpha(uint8_t* d, SpanSource s, uint32_t n) {
  Loop<Plain565Op<AlphaFrom::Global, true>>(d, s, n);
}
// Any count is valid here too: the multiple of four goes through the groups, the rest through the
// plain blend.
void SpanCopy565GlobalAlphaMMX(uint8_t* d, SpanSource s, uint32_t n) {
  Loop<Mmx565Op<AlphaFrom::Global, false>>(d, s, n);
}
void SpanFill565GlobalAlphaMMX(uint8_t* d, SpanSource s, uint32_t n) {
  Loop<Mmx565Op<AlphaFrom::Global, true>>(d, s, n);
}
void SpanCopy565PixelAlpha(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Plain565Op<AlphaFrom::Pixel, false>>(d, s, a, n);
}
void SpanFill565PixelAlpha(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Plain565Op<AlphaFrom::Pixel, true>>(d, s, a, n);
}
void SpanCopy565PixelAlphaMMX(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Mmx565Op<AlphaFrom::Pixel, false>>(d, s, a, n);
}
void SpanFill565PixelAlphaMMX(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Mmx565Op<AlphaFrom::Pixel, true>>(d, s, a, n);
}
void SpanCopy565CombinedAlpha(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Plain565Op<AlphaFrom::Combined, false>>(d, s, a, n);
}
void SpanFill565CombinedAlpha(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Plain565Op<AlphaFrom::Combined, true>>(d, s, a, n);
}
void SpanCopy565CombinedAlphaMMX(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Mmx565Op<AlphaFrom::Combined, false>>(d, s, a, n);
}
void SpanFill565CombinedAlphaMMX(uint8_t* d, SpanSource s, SpanSource a, uint32_t n) {
  LoopAlpha<Mmx565Op<AlphaFrom::Combined, true>>(d, s, a, n);
}
void SpanCopy24(uint8_t* d, SpanSource s, uint32_t n) { Loop<Copy24Op<3>>(d, s, n); }
void SpanFill24(uint8_t* d, SpanSource s, uint32_t n) { Loop<Fill24Op<3>>(d, s, n); }
void SpanCopy8To565(uint8_t* d, SpanSource s, uint32_t n) { Loop<Copy8To565Op<false>>(d, s, n); }
void SpanFill8To565(uint8_t* d, SpanSource s, uint32_t n) { Loop<Copy8To565Op<true>>(d, s, n); }
void SpanCopy565To24(uint8_t* d, SpanSource s, uint32_t n) { Loop<From565Op<3, false, false>>(d, s, n); }
void SpanFill565To24(uint8_t* d, SpanSource s, uint32_t n) { Loop<From565Op<3, true, false>>(d, s, n); }
// No alpha reaches this kernel, so byte 3 becomes 255; SpanCopy565To32WithAlphaTable is the way to
// store the pixels' own alpha.
void SpanCopy565To32(uint8_t* d, SpanSource s, uint32_t n) { Loop<From565Op<4, false, false>>(d, s, n); }
void SpanFill565To32(uint8_t* d, SpanSource s, uint32_t n) { Loop<From565Op<4, true, false>>(d, s, n); }

// Runs one pixel through the lane code of the groups, so that the two cannot drift apart. By the
// header's formula, source 0xFFFF over 0 at alpha 128 has k = 16 and g = 32: R and B give z = 512
// and 528 >> 5 = 16, G gives w = 32768 and 33280 >> 10 = 32, together 0x8410.
uint32_t BlendRound565Pixel(uint32_t source, uint32_t destination, uint32_t alpha) {
  const __m128i a = _mm_set1_epi16(int16_t(alpha & 0xff));
  const __m128i r =
      BlendRoundLanes(_mm_cvtsi32_si128(int32_t(source & 0xffff)), _mm_cvtsi32_si128(int32_t(destination & 0xffff)),
                      _mm_srli_epi16(a, 3), _mm_srli_epi16(a, 2));
  // The pixel sits in lane 0; the mask drops lane 1, which the 32-bit extract brings along.
  return uint32_t(_mm_cvtsi128_si32(r)) & 0xffff;
}

}  // namespace ql
