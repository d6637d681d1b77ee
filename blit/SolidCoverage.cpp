// Coverage rows of solid-colour alpha-plane frames: the builder (one walk of
// both planes as the whole-row renderer walks them) and the SSE2 and plain
// renderers.
#include "blit/SolidCoverage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "blit/Blend565Lanes.h"
#include "blit/PixelRows.h"
#include "blit/RunLengthRows.h"

namespace ql {

namespace {

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Calls draw(x, k, n, pixels, literal) for each run of one whole row: n its
// length, k the part the renderers draw (cut at the width), pixels the
// literal's pixels or the fill's one. Answers false as soon as draw does.
template <class Draw>
bool WalkWholeRow(const uint8_t* p, int32_t width, Draw draw) {
  for (int32_t x = 0; x < width;) {
    const uint32_t c = *p++;
    if (c & kRunSkip) {
      x += int32_t(c & 0x7f);
      continue;
    }
    const int32_t n = int32_t(c & 0x3f), k = x + n < width ? n : width - x;
    const bool literal = (c & kRunLiteral) != 0;
    if (!draw(x, k, n, p, literal)) return false;
    p += literal ? intptr_t(n) * 2 : 2;
    x += k;
  }
  return true;
}

}  // namespace

uint8_t* BuildSolidCoverage(const CBlitSurface& s) {
  if (s.bitsPerPixel != 16 || s.RunLengthKind() != 4 || s.width <= 0 || s.height <= 0 || s.width > 0xffff)
    return nullptr;
  const int32_t width = s.width, height = s.height;
  std::vector<uint8_t> codes(size_t(width) * size_t(height), 0);
  bool coloured = false;
  uint16_t colour = 0;
  auto same = [&](const uint8_t* pixel) {
    const uint16_t v = Load16(pixel);
    if (!coloured) colour = v, coloured = true;
    return v == colour;
  };
  if (s.pixels && s.rowOffsets)
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = codes.data() + size_t(y) * size_t(width);
      const bool solid = WalkWholeRow(s.pixels + s.rowOffsets[y], width,
                                      [&](int32_t x, int32_t k, int32_t, const uint8_t* p, bool literal) {
                                        for (int32_t i = 0; i < k; ++i)
                                          if (!same(literal ? p + 2 * i : p)) return false;
                                        std::memset(row + x, kCoverageOpaque, size_t(k));
                                        return true;
                                      });
      if (!solid) return nullptr;
    }
  if (s.planes[2] && s.planes[3])
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = codes.data() + size_t(y) * size_t(width);
      const uint8_t* alpha = s.planes[2] + s.planeRowOffsets[2][y];
      const bool solid = WalkWholeRow(s.planes[3] + s.planeRowOffsets[3][y], width,
                                      [&](int32_t x, int32_t k, int32_t n, const uint8_t* p, bool literal) {
                                        // The fast rows blend a run of four or more in groups of four with the
                                        // rounding blend, the last k mod 4 pixels and shorter runs plainly.
                                        const int32_t groups = k & ~3;
                                        for (int32_t i = 0; i < k; ++i) {
                                          if (!same(literal ? p + 2 * i : p)) return false;
                                          const uint32_t a6 = uint32_t(literal ? alpha[i] : alpha[0]) >> 2;
                                          // The colour blended over itself stays the colour.
                                          if (row[x + i] == kCoverageOpaque) continue;
                                          row[x + i] = a6 ? uint8_t(a6 | (i < groups ? kCoverageRounding : 0)) : 0;
                                        }
                                        alpha += literal ? n : 1;
                                        return true;
                                      });
      if (!solid) return nullptr;
    }

  // Spans and quad pairs, then the block.
  std::vector<CSolidCoverageRow> rows{size_t(height)};
  std::vector<CSolidCoverageQuadPair> pairs;
  CSolidCoverageQuadPair single{};
  bool pending = false;
  auto quad = [&](CSolidCoverageQuadPair& pair, int slot, int32_t y, int32_t x) {
    pair.row[slot] = uint16_t(y);
    pair.column[slot] = uint16_t(x);
    std::memcpy(pair.codes + 4 * slot, codes.data() + size_t(y) * size_t(width) + size_t(x), 4);
  };
  size_t total = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = codes.data() + size_t(y) * size_t(width);
    int32_t first = 0, end = width;
    while (first < end && row[first] == 0) ++first;
    while (end > first && row[end - 1] == 0) --end;
    rows[size_t(y)].start = uint16_t(first);
    rows[size_t(y)].length = uint16_t(end - first);
    total += size_t(end - first);
    if (end == first || width < 4) continue;
    if (end - first < 4) {
      first = first < width - 4 ? first : width - 4;
      end = first + 4;
    }
    // The last two quads (overlapping when the length is no multiple of
    // four) share a pair; the quads before them pair up with any other.
    const int32_t quads = (end - first + 3) / 4;
    for (int32_t q = 0; q < quads - 2; ++q) {
      quad(single, pending ? 1 : 0, y, first + 4 * q);
      if (pending) pairs.push_back(single);
      pending = !pending;
    }
    if (quads == 1) {
      quad(single, pending ? 1 : 0, y, first);
      if (pending) pairs.push_back(single);
      pending = !pending;
    } else {
      CSolidCoverageQuadPair pair;
      quad(pair, 0, y, first + 4 * (quads - 2));
      quad(pair, 1, y, end - 4);
      pairs.push_back(pair);
    }
  }
  if (pending) {  // the last quad alone: drawn twice, the same values
    quad(single, 1, single.row[0], single.column[0]);
    pairs.push_back(single);
  }
  const size_t head = sizeof(CSolidCoverageHeader) + sizeof(CSolidCoverageRow) * size_t(height);
  const size_t pairBytes = sizeof(CSolidCoverageQuadPair) * pairs.size();
  if (head + pairBytes + total > UINT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(head + pairBytes + total));
  if (!block) return nullptr;
  const CSolidCoverageHeader header{uint32_t(head + pairBytes + total), colour, uint16_t(width >= 4), uint32_t(height),
                                    uint32_t(pairs.size()), uint32_t(head)};
  std::memcpy(block, &header, sizeof header);
  if (pairBytes) std::memcpy(block + head, pairs.data(), pairBytes);
  size_t at = head + pairBytes;
  for (int32_t y = 0; y < height; ++y) {
    CSolidCoverageRow& r = rows[size_t(y)];
    r.codes = uint32_t(at);
    std::memcpy(block + at, codes.data() + size_t(y) * size_t(width) + r.start, r.length);
    at += r.length;
  }
  std::memcpy(block + sizeof header, rows.data(), sizeof(CSolidCoverageRow) * size_t(height));
  return block;
}

// ------------------------------------------------------------ renderers

namespace {

// Eight pixels: the colour over d by each lane's code (16-bit lanes). Code 0
// gives a6 = 0, which both blends turn into d; 255 gives the rounding blend
// at a6 = 63, a5 = 31, which reaches the colour exactly.
QL_LANES_INLINE __m128i CoverageLanes(__m128i colour, __m128i d, __m128i codes) {
  const __m128i a6 = _mm_and_si128(codes, _mm_set1_epi16(kCoverageAlphaMask));
  const __m128i a5 = _mm_srli_epi16(a6, 1);
  const __m128i rounding = _mm_set1_epi16(kCoverageRounding);
  return BlendRoundOrFloorLanes(colour, d, a5, a6, _mm_cmpeq_epi16(_mm_and_si128(codes, rounding), rounding));
}

QL_LANES_INLINE __m128i Widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
QL_LANES_INLINE __m128i Load8Codes(const uint8_t* c) {
  return Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
}
QL_LANES_INLINE __m128i Load8Pixels(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QL_LANES_INLINE void Store8Pixels(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One span of n pixels (n >= 1). Spans shorter than eight are drawn as one
// vector made of the span's two ends, which overlap; longer ones in eights
// and a last eight that ends at the span's end. Every vector is blended from
// the destination as it was before the span, so overlapping pixels get the
// same value twice.
QL_LANES_INLINE void DrawSpanSSE2(uint8_t* d, const uint8_t* c, uint32_t n, __m128i colour) {
  if (n >= 8) {
    const uint32_t last = n - 8;
    const __m128i tail = CoverageLanes(colour, Load8Pixels(d + 2 * last), Load8Codes(c + last));
    for (uint32_t i = 0; i < last; i += 8)
      Store8Pixels(d + 2 * i, CoverageLanes(colour, Load8Pixels(d + 2 * i), Load8Codes(c + i)));
    Store8Pixels(d + 2 * last, tail);
    return;
  }
  if (n >= 4) {
    const uint32_t last = n - 4;
    const __m128i pixels = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 2 * last)));
    const __m128i codes =
        Widen(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(Load32(c))), _mm_cvtsi32_si128(int32_t(Load32(c + last)))));
    const __m128i v = CoverageLanes(colour, pixels, codes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * last), _mm_srli_si128(v, 8));
    return;
  }
  if (n >= 2) {
    const uint32_t lastPair = n - 2;
    const __m128i pixels =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(Load32(d))), _mm_cvtsi32_si128(int32_t(Load32(d + 2 * lastPair))));
    const __m128i codes = Widen(_mm_cvtsi32_si128(int32_t(uint32_t(Load16(c)) | uint32_t(Load16(c + lastPair)) << 16)));
    const __m128i v = CoverageLanes(colour, pixels, codes);
    const uint32_t low = uint32_t(_mm_cvtsi128_si32(v)), high = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
    std::memcpy(d, &low, 4);
    std::memcpy(d + 2 * lastPair, &high, 4);
    return;
  }
  const __m128i v = CoverageLanes(colour, _mm_cvtsi32_si128(Load16(d)), _mm_cvtsi32_si128(c[0]));
  const uint16_t pixel = uint16_t(_mm_cvtsi128_si32(v));
  std::memcpy(d, &pixel, 2);
}

inline void DrawSpan(uint8_t* d, const uint8_t* c, uint32_t n, uint32_t colour) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t code = c[i];
    uint16_t pixel;
    if (code == kCoverageOpaque) {
      pixel = uint16_t(colour);
    } else {
      const int32_t a6 = int32_t(code & kCoverageAlphaMask);
      if (!a6) continue;
      pixel = uint16_t(Blend565Pixel(colour, Load16(d + 2 * i), a6 >> 1, a6));
    }
    std::memcpy(d + 2 * i, &pixel, 2);
  }
}

// All rows of the frame, a vector of eight pixels per quad pair. Both quads
// are blended from the destination as it was, so that overlapping quads of a
// pair store the same values.
inline void DrawQuadPairsSSE2(const uint8_t* block, const CSolidCoverageHeader& header, uint8_t* origin,
                              intptr_t pitch) {
  const __m128i colour = _mm_set1_epi16(int16_t(header.colour));
  const uint8_t* p = block + header.pairs;
  for (uint32_t i = 0; i < header.pairCount; ++i, p += sizeof(CSolidCoverageQuadPair)) {
    CSolidCoverageQuadPair pair;  // the block need not be aligned
    std::memcpy(&pair, p, sizeof pair);
    uint8_t* first = origin + pitch * pair.row[0] + 2 * intptr_t(pair.column[0]);
    uint8_t* second = origin + pitch * pair.row[1] + 2 * intptr_t(pair.column[1]);
    const __m128i pixels = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)));
    const __m128i v = CoverageLanes(colour, pixels, Load8Codes(pair.codes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(second), _mm_srli_si128(v, 8));
  }
}

template <class Span>
inline void DrawCoverageRows(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr,
                             Span span) {
  const uint8_t* block = s.solidCoverage;
  CSolidCoverageHeader header;
  std::memcpy(&header, block, sizeof header);
  const uint8_t* rows = block + sizeof header;
  uint8_t* row = d.pixels + intptr_t(dr.top) * d.pitch + intptr_t(dr.left) * 2;
  for (int32_t y = sr.top; y < sr.bottom; ++y, row += d.pitch) {
    CSolidCoverageRow r;  // the block need not be aligned
    std::memcpy(&r, rows + sizeof r * size_t(y), sizeof r);
    if (r.length) span(row + 2 * intptr_t(r.start), block + r.codes, uint32_t(r.length), header.colour);
  }
}

}  // namespace

void DrawSolidCoverageTo565SSE2(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d,
                                const CBlitRect& dr) {
  CSolidCoverageHeader header;
  std::memcpy(&header, s.solidCoverage, sizeof header);
  if (header.hasQuads && sr.top == 0 && uint32_t(sr.bottom) == header.height) {
    DrawQuadPairsSSE2(s.solidCoverage, header, d.pixels + intptr_t(dr.top) * d.pitch + intptr_t(dr.left) * 2,
                      d.pitch);
    return;
  }
  DrawCoverageRows(s, sr, d, dr, [](uint8_t* to, const uint8_t* codes, uint32_t n, uint32_t colour) {
    DrawSpanSSE2(to, codes, n, _mm_set1_epi16(int16_t(colour)));
  });
}

void DrawSolidCoverageTo565(const CBlitSurface& s, const CBlitRect& sr, const CBlitSurface& d, const CBlitRect& dr) {
  DrawCoverageRows(s, sr, d, dr, DrawSpan);
}

}  // namespace ql
