// The 565 blends on SSE2 lanes of eight 16-bit pixels, one alpha per lane:
// the rounding blend of the fast span rows, and either blend chosen per lane
// (the solid-colour coverage renderer).
#pragma once

#include <emmintrin.h>

namespace ql {

#if defined(__GNUC__)
#define QL_LANES_INLINE __attribute__((always_inline)) inline
#else
#define QL_LANES_INLINE inline
#endif

// Rounding blend, k = a >> 3 for R and B, g = a >> 2 for G:
// R, B: z = s k + d (31 - k) + 16, (z + (z >> 5)) >> 5;
// G: w = 16 (s g + d (63 - g) + 32), ((w + (w >> 6)) >> 10) & 63.
// No intermediate passes 65535.
QL_LANES_INLINE __m128i BlendRoundLanes(__m128i s, __m128i d, __m128i k, __m128i g) {
  const __m128i mask5 = _mm_set1_epi16(0x1f), mask6 = _mm_set1_epi16(0x3f);
  const __m128i c31 = _mm_set1_epi16(31), c63 = _mm_set1_epi16(63), c16 = _mm_set1_epi16(16), c32 = _mm_set1_epi16(32);
  const __m128i k1 = _mm_sub_epi16(c31, k), g1 = _mm_sub_epi16(c63, g);
  auto five = [&](__m128i sv, __m128i dv) {
    __m128i z = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sv, k), _mm_mullo_epi16(dv, k1)), c16);
    return _mm_srli_epi16(_mm_add_epi16(z, _mm_srli_epi16(z, 5)), 5);
  };
  __m128i r = five(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11));
  __m128i b = five(_mm_and_si128(s, mask5), _mm_and_si128(d, mask5));
  __m128i sg = _mm_and_si128(_mm_srli_epi16(s, 5), mask6), dg = _mm_and_si128(_mm_srli_epi16(d, 5), mask6);
  __m128i w = _mm_slli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sg, g), _mm_mullo_epi16(dg, g1)), c32), 4);
  __m128i gr = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(w, _mm_srli_epi16(w, 6)), 10), mask6);
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(gr, 5)), b);
}

// Per lane the rounding blend (lanes of roundingMask all ones) or the plain
// one, d + floor((s - d) x a5 / 32) for R and B, a6 / 64 for G, with a5 =
// a >> 3 and a6 = a >> 2 (k and g above). Both come from one product per
// field, P = (s - d) x a5 (G: x a6): the plain blend is (32 d + P) >> 5 (G:
// (64 d + P) >> 6); the rounding blend's z = s k + d (31 - k) + 16 is 31 d +
// P + 16 = (32 d + P) - d + 16, and for G, with v = 63 d + P + 32 (so w =
// 16 v), ((w + (w >> 6)) >> 10) = (v + (v >> 6)) >> 6. Each lane picks its
// blend's sum before the common shift. Every sum lies in 0..4063.
template <int kShift>
QL_LANES_INLINE __m128i BlendRoundOrFloorField(__m128i s, __m128i d, __m128i a, __m128i rounding) {
  const __m128i scaled = _mm_add_epi16(_mm_slli_epi16(d, kShift), _mm_mullo_epi16(_mm_sub_epi16(s, d), a));
  const __m128i z = _mm_add_epi16(_mm_sub_epi16(scaled, d), _mm_set1_epi16(int16_t(1 << (kShift - 1))));
  const __m128i roundSum = _mm_add_epi16(z, _mm_srli_epi16(z, kShift));
  return _mm_srli_epi16(_mm_or_si128(_mm_and_si128(rounding, roundSum), _mm_andnot_si128(rounding, scaled)), kShift);
}
QL_LANES_INLINE __m128i BlendRoundOrFloorLanes(__m128i s, __m128i d, __m128i a5, __m128i a6, __m128i rounding) {
  const __m128i mask5 = _mm_set1_epi16(0x1f), mask6 = _mm_set1_epi16(0x3f);
  __m128i r = BlendRoundOrFloorField<5>(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11), a5, rounding);
  __m128i g = BlendRoundOrFloorField<6>(_mm_and_si128(_mm_srli_epi16(s, 5), mask6),
                                        _mm_and_si128(_mm_srli_epi16(d, 5), mask6), a6, rounding);
  __m128i b = BlendRoundOrFloorField<5>(_mm_and_si128(s, mask5), _mm_and_si128(d, mask5), a5, rounding);
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

}  // namespace ql
