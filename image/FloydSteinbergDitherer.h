// CFloydSteinbergDitherer: error diffusion (7/16 right, 3/16 below left, 5/16
// below, 1/16 below right) over a one-row ring of float errors, dropping the
// carried error of a pixel it would pull too far; the depth conversion and the
// run-length encoder dither through it.
#pragma once

#include <cstdint>
#include <vector>

namespace ql {

class CColorTable;

// 1/255 in single precision: channel values are byte x kUnitChannel.
inline constexpr float kUnitChannel = 0.003921569f;

// One image, pixels fed in row order. Per pixel: TakeError on the pixel's own
// channels (0..1), then quantise and SpreadError until it answers false.
class CFloydSteinbergDitherer {
 public:
  // width: pixels per row (at least 1); limit: the largest distance (channels
  // 0..1, Euclidean) between a pixel's own colour and its quantised colour
  // before the carried error is dropped; palette and lookup serve MapToPalette.
  CFloydSteinbergDitherer(uint32_t width, float limit, const CColorTable* palette, const CColorTable* lookup);

  // Adds the carried error to one pixel (clamped to 0..1); the result is the
  // colour to quantise.
  void TakeError(float* r, float* g, float* b);
  // Given the quantised colour: when it lies beyond the limit from the pixel's
  // own colour (and this pixel was not retried yet) the colour is replaced by
  // the own colour, the error dropped and true answered: quantise again. Else
  // spreads quantised - wanted and answers false.
  bool SpreadError(float* r, float* g, float* b);
  // The whole dithered mapping of a pixel (bytes) to an index of the lookup
  // table (entries 1 to 255), quantised to the palette's colour of that index.
  uint8_t MapToPalette(int r, int g, int b);
  // The whole dithered mapping of a pixel (bytes, in place) to the given number
  // of levels per channel (R, G, B): channel := truncate(channel x levels) /
  // levels, then bytes := channel x 255 rounded to even.
  void QuantizeToLevels(uint8_t* r, uint8_t* g, uint8_t* b, const int levels[3]);

  float GetLimit() const { return m_Limit; }

 private:
  uint32_t m_Width;
  uint32_t m_RingLength;
  uint32_t m_Position = 0;
  uint32_t m_Column = 0;
  std::vector<float> m_Error[3];
  float m_Wanted[3] = {0, 0, 0};
  float m_Own[3] = {0, 0, 0};
  uint8_t m_Reset = 0;
  float m_LimitSquared;
  float m_Limit;
  const CColorTable* m_Palette;
  const CColorTable* m_Lookup;
};

}  // namespace ql
