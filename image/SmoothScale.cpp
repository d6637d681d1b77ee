// The smooth scaler (Mitchell weights cached per direction, a horizontal pass
// into a 565 intermediate frame, a vertical pass into the destination) and the
// smooth-scaling blit type built on it.
#include "image/SmoothScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"

namespace ql {

// ------------------------------------------------------------ filter and packing

double MitchellFilter(double t) {
  const double x = std::fabs(t);
  if (x < 1.0) return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
  if (x < 2.0) return (-7.0 / 3.0 * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
  return 0.0;
}

namespace {

// Entry k packs the channel value k - 128, rounded and clamped to the 5- or
// 6-bit range; the factor is a single-precision constant, the product double.
constexpr std::array<uint16_t, 512> MakePackTable(float factor, int32_t maximum, int shift) {
  std::array<uint16_t, 512> table{};
  for (int32_t k = 0; k < 512; ++k) {
    int32_t v = int32_t(double(k - 128) * double(factor) + 0.5);
    v = v < 0 ? 0 : v > maximum ? maximum : v;
    table[size_t(k)] = uint16_t(v << shift);
  }
  return table;
}
constexpr std::array<uint16_t, 512> kPackBlue = MakePackTable(31.0f / 255.0f, 31, 0);
constexpr std::array<uint16_t, 512> kPackGreen = MakePackTable(63.0f / 255.0f, 63, 5);
constexpr std::array<uint16_t, 512> kPackRed = MakePackTable(31.0f / 255.0f, 31, 11);

// The table entry of a filtered sum, trunc(sum + 128.5) in double precision;
// sums far outside the channel range (never produced by the filter) are held
// at the table's ends.
inline int32_t PackEntry(float sum) {
  const double at = double(sum) + 128.5;
  return at <= 0.0 ? 0 : at >= 511.0 ? 511 : int32_t(at);
}

inline uint16_t Pack565(float blue, float green, float red) {
  return uint16_t(kPackBlue[size_t(PackEntry(blue))] + kPackGreen[size_t(PackEntry(green))] +
                  kPackRed[size_t(PackEntry(red))]);
}

#if defined(__SSE2__)
// PackEntry of four sums at once (the same double arithmetic per lane).
inline void PackEntries4(__m128 sums, int32_t out[4]) {
  const __m128d bias = _mm_set1_pd(128.5), low = _mm_setzero_pd(), high = _mm_set1_pd(511.0);
  __m128d a = _mm_add_pd(_mm_cvtps_pd(sums), bias);
  __m128d b = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(sums, sums)), bias);
  a = _mm_min_pd(_mm_max_pd(a, low), high);
  b = _mm_min_pd(_mm_max_pd(b, low), high);
  const __m128i ia = _mm_cvttpd_epi32(a), ib = _mm_cvttpd_epi32(b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(ia, ib));
}

// Four bytes as four floats.
inline __m128 BytesToFloats(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  return _mm_cvtepi32_ps(wide);
}
#endif

// Indices outside 0..n-1 are reflected at the edges, then clamped: sources
// shorter than the filter's reach reflect past the other edge.
inline int32_t ReflectIndex(int32_t j, int32_t n) {
  if (j < 0) j = -j;
  if (j >= n) j = 2 * n - j - 1;
  return j < 0 ? 0 : j >= n ? n - 1 : j;
}

// Largest size a frame has; keeps the float index ranges within int32.
constexpr int32_t kMaxScaleSize = 65535;

}  // namespace

uint16_t CSmoothScaler::PackBlue(int32_t entry) { return kPackBlue[size_t(std::clamp(entry, 0, 511))]; }
uint16_t CSmoothScaler::PackGreen(int32_t entry) { return kPackGreen[size_t(std::clamp(entry, 0, 511))]; }
uint16_t CSmoothScaler::PackRed(int32_t entry) { return kPackRed[size_t(std::clamp(entry, 0, 511))]; }

// ------------------------------------------------------------ weight lists

CSmoothScaler::CSmoothScaler() = default;
CSmoothScaler::~CSmoothScaler() = default;

CSmoothScaler& CSmoothScaler::GetInstance() {
  static CSmoothScaler scaler;
  return scaler;
}

// Destination index i samples source position i x n / m (corners aligned at
// the top-left). Reduction: centre g = c x i, weights s x F(s x (g - j)) over
// ceil(g - d)..floor(g + d); enlargement: F(e - j) over ceil(e - 2)..floor(e + 2).
// Arguments in single precision, F in double rounded to float; not normalised.
void CSmoothScaler::BuildWeights(Direction* direction, int32_t sourceSize, int32_t destinationSize, float scale) {
  ++direction->builds;
  direction->scale = scale;
  direction->count = destinationSize;
  direction->sourceSize = sourceSize;
  const int32_t m = destinationSize > 0 ? destinationSize : 0;
  direction->lists.assign(size_t(m), WeightList());
  if (m == 0 || sourceSize <= 0) {
    direction->storage.clear();
    return;
  }
  const float c = 1.0f / scale;
  const float d = 2.0f * c;
  const bool reduction = scale < 1.0f;
  const size_t room = reduction ? size_t(2.0f * d + 1.0f) : 5;
  direction->storage.assign(size_t(m) * room, SmoothScaleWeight{0, 0.0f});
  for (int32_t i = 0; i < m; ++i) {
    SmoothScaleWeight* entries = direction->storage.data() + size_t(i) * room;
    int32_t count = 0;
    if (reduction) {
      const float g = c * float(i);
      const int32_t first = int32_t(std::ceil(c * float(i) - d));
      const int32_t last = int32_t(std::floor(d + g));
      for (int32_t j = first; j <= last && size_t(count) < room; ++j) {
        const float t = scale * (g - float(j));
        entries[count++] = {ReflectIndex(j, sourceSize), scale * float(MitchellFilter(t))};
      }
    } else {
      const float e = c * float(i);
      const int32_t first = int32_t(std::ceil(e - 2.0f));
      const int32_t last = int32_t(std::floor(e + 2.0f));
      for (int32_t j = first; j <= last && count < 5; ++j)
        entries[count++] = {ReflectIndex(j, sourceSize), float(MitchellFilter(double(e - float(j))))};
    }
    direction->lists[size_t(i)] = WeightList{count, entries};
  }
}

void CSmoothScaler::BuildHorizontalWeights(int32_t sourceSize, int32_t destinationSize, float scale) {
  BuildWeights(&m_Horizontal, sourceSize, destinationSize, scale);
}

void CSmoothScaler::BuildVerticalWeights(int32_t sourceSize, int32_t destinationSize, float scale) {
  BuildWeights(&m_Vertical, sourceSize, destinationSize, scale);
}

// ------------------------------------------------------------ the two passes

void CSmoothScaler::Scale(CFrame* destination, CFrame* source) {
  const int32_t W = destination->Width(), H = destination->Height();
  const int32_t w = source->Width(), h = source->Height();
  if (destination->BitsPerPixel() != 16 || source->BitsPerPixel() != 16 || !destination->Pixels() ||
      !source->Pixels() || destination->RunLengthKind() || source->RunLengthKind())
    return;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0 || W > kMaxScaleSize || H > kMaxScaleSize) return;

  m_Intermediate.Create(W, h, 16);
  if (!m_Intermediate.Pixels()) return;

  // Horizontal: each source row expanded to B, G, R floats, then one sum per
  // destination column over its list.
  const float a = float(W) / float(w);
  if (a != m_Horizontal.scale || W != m_Horizontal.count || w != m_Horizontal.sourceSize)
    BuildHorizontalWeights(w, W, a);
  m_Row.resize(size_t(w) * 4);
  const auto* sourcePixels = reinterpret_cast<const uint16_t*>(source->Pixels());
  auto* middle = reinterpret_cast<uint16_t*>(m_Intermediate.Pixels());
  const int32_t* sourceRows = source->RowOffsets();
  const int32_t* middleRows = m_Intermediate.RowOffsets();
  int32_t y = 0;
#if defined(__SSE2__)
  // Four rows at once: every row of the group shares the column's list, so
  // each vector holds one channel of four rows (pixel j of rows y..y+3 side by
  // side), with the same sums per lane as the one-row walk below.
  m_Row4.resize(size_t(w) * 12);
  float* blue4 = m_Row4.data();
  float* green4 = blue4 + size_t(w) * 4;
  float* red4 = green4 + size_t(w) * 4;
  for (; y + 4 <= h; y += 4) {
    for (int32_t r = 0; r < 4; ++r) {
      const uint16_t* from = sourcePixels + sourceRows[y + r];
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = from[x];
        blue4[4 * x + r] = float(Expand5To8Table[p & 0x1f] & 0xff);
        green4[4 * x + r] = float(Expand6To8Table[(p >> 5) & 0x3f] & 0xff);
        red4[4 * x + r] = float(Expand5To8Table[p >> 11] & 0xff);
      }
    }
    uint16_t* to[4] = {middle + middleRows[y], middle + middleRows[y + 1], middle + middleRows[y + 2],
                       middle + middleRows[y + 3]};
    for (int32_t x = 0; x < W; ++x) {
      const WeightList& list = m_Horizontal.lists[size_t(x)];
      __m128 sb = _mm_setzero_ps(), sg = _mm_setzero_ps(), sr = _mm_setzero_ps();
      for (int32_t k = 0; k < list.count; ++k) {
        const __m128 weight = _mm_set1_ps(list.entries[k].weight);
        const size_t at = size_t(list.entries[k].index) * 4;
        sb = _mm_add_ps(sb, _mm_mul_ps(weight, _mm_loadu_ps(blue4 + at)));
        sg = _mm_add_ps(sg, _mm_mul_ps(weight, _mm_loadu_ps(green4 + at)));
        sr = _mm_add_ps(sr, _mm_mul_ps(weight, _mm_loadu_ps(red4 + at)));
      }
      alignas(16) int32_t b4[4], g4[4], r4[4];
      PackEntries4(sb, b4);
      PackEntries4(sg, g4);
      PackEntries4(sr, r4);
      for (int32_t r = 0; r < 4; ++r)
        to[r][x] = uint16_t(kPackBlue[size_t(b4[r])] + kPackGreen[size_t(g4[r])] + kPackRed[size_t(r4[r])]);
    }
  }
#endif
  for (; y < h; ++y) {
    const uint16_t* from = sourcePixels + sourceRows[y];
    float* row = m_Row.data();
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = from[x];
      row[4 * x] = float(Expand5To8Table[p & 0x1f] & 0xff);
      row[4 * x + 1] = float(Expand6To8Table[(p >> 5) & 0x3f] & 0xff);
      row[4 * x + 2] = float(Expand5To8Table[p >> 11] & 0xff);
      row[4 * x + 3] = 0.0f;
    }
    uint16_t* to = middle + middleRows[y];
    for (int32_t x = 0; x < W; ++x) {
      const WeightList& list = m_Horizontal.lists[size_t(x)];
#if defined(__SSE2__)
      // One lane per channel: the same sums, in list order, as three scalars.
      __m128 sum = _mm_setzero_ps();
      for (int32_t k = 0; k < list.count; ++k)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(list.entries[k].weight),
                                         _mm_loadu_ps(row + 4 * list.entries[k].index)));
      alignas(16) int32_t entries[4];
      PackEntries4(sum, entries);
      to[x] = uint16_t(kPackBlue[size_t(entries[0])] + kPackGreen[size_t(entries[1])] + kPackRed[size_t(entries[2])]);
#else
      float blue = 0.0f, green = 0.0f, red = 0.0f;
      for (int32_t k = 0; k < list.count; ++k) {
        const float weight = list.entries[k].weight;
        const float* p = row + 4 * list.entries[k].index;
        blue += weight * p[0];
        green += weight * p[1];
        red += weight * p[2];
      }
      to[x] = Pack565(blue, green, red);
#endif
    }
  }

  // Vertical: the intermediate expanded once into three byte planes; each
  // destination row sums its list's rows, entry by entry, so every pixel gets
  // the same sum in the same order as a column walk would give it.
  const float b = float(H) / float(h);
  if (b != m_Vertical.scale || H != m_Vertical.count || h != m_Vertical.sourceSize) BuildVerticalWeights(h, H, b);
  const size_t plane = size_t(W) * size_t(h);
  m_Planes.resize(plane * 3);
  uint8_t* blues = m_Planes.data();
  uint8_t* greens = blues + plane;
  uint8_t* reds = greens + plane;
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* from = middle + middleRows[y];
    const size_t at = size_t(y) * size_t(W);
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t p = from[x];
      blues[at + size_t(x)] = uint8_t(Expand5To8Table[p & 0x1f]);
      greens[at + size_t(x)] = uint8_t(Expand6To8Table[(p >> 5) & 0x3f]);
      reds[at + size_t(x)] = uint8_t(Expand5To8Table[p >> 11]);
    }
  }
  m_Sums.resize(size_t(W) * 3);
  float* sumBlue = m_Sums.data();
  float* sumGreen = sumBlue + W;
  float* sumRed = sumGreen + W;
  auto* target = reinterpret_cast<uint16_t*>(destination->Pixels());
  const int32_t* targetRows = destination->RowOffsets();
  for (int32_t y = 0; y < H; ++y) {
    std::fill(m_Sums.begin(), m_Sums.end(), 0.0f);
    const WeightList& list = m_Vertical.lists[size_t(y)];
    for (int32_t k = 0; k < list.count; ++k) {
      const float weight = list.entries[k].weight;
      const size_t at = size_t(list.entries[k].index) * size_t(W);
      const uint8_t* pb = blues + at;
      const uint8_t* pg = greens + at;
      const uint8_t* pr = reds + at;
      int32_t x = 0;
#if defined(__SSE2__)
      const __m128 w4 = _mm_set1_ps(weight);
      for (; x + 4 <= W; x += 4) {
        _mm_storeu_ps(sumBlue + x, _mm_add_ps(_mm_loadu_ps(sumBlue + x), _mm_mul_ps(w4, BytesToFloats(pb + x))));
        _mm_storeu_ps(sumGreen + x, _mm_add_ps(_mm_loadu_ps(sumGreen + x), _mm_mul_ps(w4, BytesToFloats(pg + x))));
        _mm_storeu_ps(sumRed + x, _mm_add_ps(_mm_loadu_ps(sumRed + x), _mm_mul_ps(w4, BytesToFloats(pr + x))));
      }
#endif
      for (; x < W; ++x) {
        sumBlue[x] += weight * float(pb[x]);
        sumGreen[x] += weight * float(pg[x]);
        sumRed[x] += weight * float(pr[x]);
      }
    }
    uint16_t* to = target + targetRows[y];
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= W; x += 4) {
      alignas(16) int32_t b4[4], g4[4], r4[4];
      PackEntries4(_mm_loadu_ps(sumBlue + x), b4);
      PackEntries4(_mm_loadu_ps(sumGreen + x), g4);
      PackEntries4(_mm_loadu_ps(sumRed + x), r4);
      for (int i = 0; i < 4; ++i)
        to[x + i] = uint16_t(kPackBlue[size_t(b4[i])] + kPackGreen[size_t(g4[i])] + kPackRed[size_t(r4[i])]);
    }
#endif
    for (; x < W; ++x) to[x] = Pack565(sumBlue[x], sumGreen[x], sumRed[x]);
  }
}

// ------------------------------------------------------------ the blit type

namespace {

SmoothScaleDepthConverter g_DepthConverter = &ConvertToMainPaletteNearest;

// first := the source rectangle as 565 (8-bit indices through Palette8To565Table);
// the parts of the rectangle outside the source stay black.
void CopySourceAs565(const CBlitSurface& source, const CBlitRect& s, CFrame* first) {
  const int32_t left = std::max(s.left, 0), top = std::max(s.top, 0);
  const int32_t right = std::min(s.right, source.width), bottom = std::min(s.bottom, source.height);
  if (left >= right || top >= bottom || !source.pixels) return;
  auto* pixels = reinterpret_cast<uint16_t*>(first->Pixels());
  const int32_t* rows = first->RowOffsets();
  for (int32_t y = top; y < bottom; ++y) {
    uint16_t* to = pixels + rows[y - s.top] + (left - s.left);
    const uint8_t* from = source.PixelAt(left, y);
    if (source.bitsPerPixel == 16) {
      std::memcpy(to, from, size_t(right - left) * 2);
    } else {
      for (int32_t x = 0; x < right - left; ++x) to[x] = uint16_t(Palette8To565Table[from[x]]);
    }
  }
}

// A plain 565 CFrame whose pixels rect covers exactly, or null.
CFrame* Whole565Frame(const CBlitSurface& surface, const CBlitRect& rect) {
  auto* frame = dynamic_cast<CFrame*>(surface.frame);
  if (!frame || frame->BitsPerPixel() != 16 || frame->RunLengthKind() || !frame->Pixels() || rect.left != 0 ||
      rect.top != 0 || rect.right != frame->Width() || rect.bottom != frame->Height())
    return nullptr;
  return frame;
}

void SmoothScaleBlit(const CBlitSurface& source, const CBlitRect& s, const CBlitSurface& destination,
                     const CBlitRect& d, CBlitType& blitType, bool eightBit) {
  if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) return;
  // A whole 565 source is read in place, and a whole 565 destination written
  // in place when "Normal" would copy opaquely: the same pixels without the
  // two temporary frames.
  CFrame first, second;
  CFrame* from = eightBit ? nullptr : Whole565Frame(source, s);
  CFrame* to = eightBit || g_NormalBlitType.GetAlpha() != 1.0f ? nullptr : Whole565Frame(destination, d);
  if (!from) {
    first.Create(s.Width(), s.Height(), 16);
    if (!first.Pixels()) return;
    CopySourceAs565(source, s, &first);
    from = &first;
  }
  blitType.BeginAlpha();  // the alpha does not change the result
  if (to) {
    CSmoothScaler::GetInstance().Scale(to, from);
    return;
  }
  second.Create(d.Width(), d.Height(), 16);
  if (!second.Pixels()) return;
  CSmoothScaler::GetInstance().Scale(&second, from);
  if (eightBit) {
    g_DepthConverter(&second);
    if (second.BitsPerPixel() != 8 || !second.Pixels()) return;
  }
  // The result's top-left pixel on D's, drawn only inside the destination.
  const CBlitRect inside{std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, destination.width),
                         std::min(d.bottom, destination.height)};
  if (inside.left >= inside.right || inside.top >= inside.bottom) return;
  const CBlitRect part{inside.left - d.left, inside.top - d.top, inside.right - d.left, inside.bottom - d.top};
  const CBlitSurface result = second.PixelSurface();
  if (BlitCallback routine = g_NormalBlitType.GetBlitFunction(result, destination))
    routine(result, part, destination, inside, g_NormalBlitType);
}

}  // namespace

void SmoothScaleBlit8To8(const CBlitSurface& source, const CBlitRect& s, const CBlitSurface& destination,
                         const CBlitRect& d, CBlitType& blitType) {
  SmoothScaleBlit(source, s, destination, d, blitType, true);
}

void SmoothScaleBlit16To16(const CBlitSurface& source, const CBlitRect& s, const CBlitSurface& destination,
                           const CBlitRect& d, CBlitType& blitType) {
  SmoothScaleBlit(source, s, destination, d, blitType, false);
}

void SetSmoothScaleDepthConverter(SmoothScaleDepthConverter converter) {
  g_DepthConverter = converter ? converter : &ConvertToMainPaletteNearest;
}

void ConvertToMainPaletteNearest(CFrame* frame) {
  const int32_t width = frame->Width(), height = frame->Height();
  if (frame->BitsPerPixel() != 16 || !frame->Pixels()) return;
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  std::vector<int16_t> nearest(65536, -1);
  const auto* pixels = reinterpret_cast<const uint16_t*>(frame->Pixels());
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* row = pixels + frame->RowOffsets()[y];
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t p = row[x];
      int16_t& index = nearest[p];
      if (index < 0)
        index = p == 0 ? 0
                       : g_MainPalette.FindNearest(int(Expand5To8Table[p >> 11]), int(Expand6To8Table[(p >> 5) & 0x3f]),
                                                   int(Expand5To8Table[p & 0x1f]), 1, 256);
      indices[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index);
    }
  }
  frame->Create(width, height, 8);
  if (!frame->Pixels()) return;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(frame->Pixels() + frame->RowOffsets()[y], indices.data() + size_t(y) * size_t(width), size_t(width));
}

CSmoothScaleBlitType::CSmoothScaleBlitType() {
  Register(8, 0, 8, 0, SmoothScaleBlit8To8);
  Register(16, 0, 16, 0, SmoothScaleBlit16To16);
}

CSmoothScaleBlitType::~CSmoothScaleBlitType() = default;

CSmoothScaleBlitType g_SmoothScaleBlitType;

}  // namespace ql
