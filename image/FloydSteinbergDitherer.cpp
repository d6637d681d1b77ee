// Floyd-Steinberg error diffusion with a one-row error ring and the reset rule.
#include "image/FloydSteinbergDitherer.h"

#include <cmath>

#include "blit/Color.h"

namespace ql {

namespace {
// Pushes the rounding error of each quantised pixel onto neighbours not yet visited, so flat areas
// keep their average colour. MapToPalette and QuantizeToLevels both call TakeError once per pixel,
// then quantise and call SpreadError until it answers false, which takes at most two rounds. The
// ring, its position and the column carry over from pixel to pixel, so pixels must arrive left to
// right, row by row, with none skipped.
float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
uint8_t ToByte(float channel) { return uint8_t(std::nearbyint(channel * 255.0f)); }
}  // namespace

CFloydSteinbergDitherer::CFloydSteinbergDitherer(uint32_t width, float limit, const CColorTable* palette,
                                                 const CColorTable* lookup)
    : m_Width(width ? width : 1),
      m_RingLength(m_Width + 1),
      m_LimitSquared(limit * limit),
      m_Limit(limit),
      m_Palette(palette),
      m_Lookup(lookup) {
  for (auto& ring : m_Error) ring.assign(m_RingLength, 0.0f);
}

// The stored error is quantised minus wanted, so it is subtracted: a pixel that came out too dark
// brightens its neighbours.
void CFloydSteinbergDitherer::TakeError(float* r, float* g, float* b) {
  float* c[3] = {r, g, b};
  for (int k = 0; k < 3; ++k) {
    m_Own[k] = *c[k];
    *c[k] -= m_Error[k][m_Position];
    // Cleared at once, because this slot next serves the pixel below right, W + 1 pixels later.
    m_Error[k][m_Position] = 0.0f;
  }
  if (++m_Position == m_RingLength) m_Position = 0;
  if (++m_Column == m_Width) m_Column = 0;
  for (int k = 0; k < 3; ++k) m_Wanted[k] = *c[k] = Clamp01(*c[k]);
  m_Reset = 0;
}

bool CFloydSteinbergDitherer::SpreadError(float* r, float* g, float* b) {
  float* q[3] = {r, g, b};
  if (!m_Reset) {
    float distance = 0.0f;
    for (int k = 0; k < 3; ++k) distance += (m_Own[k] - *q[k]) * (m_Own[k] - *q[k]);
    // Squared values are compared, which saves the square root. After a reset the second round
    // skips this test and spreads the error measured from the pixel's own colour.
    if (distance > m_LimitSquared) {
      m_Reset = 1;
      for (int k = 0; k < 3; ++k) m_Wanted[k] = *q[k] = m_Own[k];
      return true;
    }
  }
  // The ring slot of pixel k is k mod (W + 1); m_Position is the next pixel's.
  // The column counter already stands at the next pixel.
  const uint32_t n = m_RingLength, p = m_Position;
  // Steps back to the current pixel's column, so that no error goes below left of the first column
  // or below right of the last.
  const uint32_t column = (m_Column + m_Width - 1) % m_Width;
  const uint32_t belowLeft = (p + m_Width - 2) % n, below = (p + m_Width - 1) % n, belowRight = (p + m_Width) % n;
  for (int k = 0; k < 3; ++k) {
    const float e = *q[k] - m_Wanted[k];
    std::vector<float>& ring = m_Error[k];
    ring[p] += e * (7.0f / 16.0f);
    if (column != 0) ring[belowLeft] += e * (3.0f / 16.0f);
    ring[below] += e * (5.0f / 16.0f);
    if (column != m_Width - 1) ring[belowRight] += e * (1.0f / 16.0f);
  }
  return false;
}

uint8_t CFloydSteinbergDitherer::MapToPalette(int r, int g, int b) {
  float c[3] = {float(r) * kUnitChannel, float(g) * kUnitChannel, float(b) * kUnitChannel};
  TakeError(&c[0], &c[1], &c[2]);
  uint8_t index;
  do {
    // On a second round c holds the pixel's own colour again, written there by SpreadError.
    index = m_Lookup ? m_Lookup->FindNearest(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]), 1, 256) : 0;
    if (m_Palette) {
      int pr, pg, pb;
      m_Palette->GetPaletteEntry(index, &pr, &pg, &pb);
      c[0] = float(pr) * kUnitChannel, c[1] = float(pg) * kUnitChannel, c[2] = float(pb) * kUnitChannel;
    }
  } while (SpreadError(&c[0], &c[1], &c[2]));
  return index;
}

void CFloydSteinbergDitherer::QuantizeToLevels(uint8_t* r, uint8_t* g, uint8_t* b, const int levels[3]) {
  uint8_t* bytes[3] = {r, g, b};
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = float(*bytes[k]) * kUnitChannel;
  TakeError(&c[0], &c[1], &c[2]);
  do {
    for (int k = 0; k < 3; ++k) {
      const float steps = float(levels[k]);
      // With 31 levels, byte 128 is 0.502, times 31 is 15.56, cut to 15; 15 / 31 gives byte 123.
      c[k] = float(int(c[k] * steps)) / steps;
    }
  } while (SpreadError(&c[0], &c[1], &c[2]));
  for (int k = 0; k < 3; ++k) *bytes[k] = ToByte(c[k]);
}

}  // namespace ql
