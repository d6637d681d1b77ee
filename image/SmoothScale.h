// Smooth scaling: CSmoothScaler, the separable two-pass Mitchell resampler of
// 565 frames, and g_SmoothScaleBlitType, the blit type that resamples a whole
// source rectangle onto a destination rectangle of another size. The
// scaled-frame cache makes its copies with it.
#pragma once

#include <cstdint>
#include <vector>

#include "blit/BlitType.h"
#include "image/Frame.h"

namespace ql {

// Mitchell-Netravali filter with B = C = 1/3, for x = |t|.
double MitchellFilter(double t);

// One source pixel's share in a destination pixel.
struct SmoothScaleWeight {
  int32_t index;
  float weight;
};

class CSmoothScaler {
 public:
  // A weight list: count entries from entries.
  struct WeightList {
    int32_t count = 0;
    SmoothScaleWeight* entries = nullptr;
  };

  CSmoothScaler();
  CSmoothScaler(const CSmoothScaler&) = delete;
  CSmoothScaler& operator=(const CSmoothScaler&) = delete;
  ~CSmoothScaler();

  // The process-wide scaler, made on first use.
  static CSmoothScaler& GetInstance();

  // Resamples the whole 565 source into the whole 565 destination. Frames of
  // another depth, or without pixels, are left alone.
  void Scale(CFrame* destination, CFrame* source);

  // Rebuild one direction's lists for (source size, destination size, scale).
  void BuildHorizontalWeights(int32_t sourceSize, int32_t destinationSize, float scale);
  void BuildVerticalWeights(int32_t sourceSize, int32_t destinationSize, float scale);

  const std::vector<WeightList>& GetHorizontalWeights() const { return m_Horizontal.lists; }
  const std::vector<WeightList>& GetVerticalWeights() const { return m_Vertical.lists; }
  // How often each direction's lists were built (the cache is tested by it).
  uint32_t GetHorizontalBuildCount() const { return m_Horizontal.builds; }
  uint32_t GetVerticalBuildCount() const { return m_Vertical.builds; }

  // Packing tables: entry trunc(sum + 128.5) of a filtered channel sum.
  static uint16_t PackBlue(int32_t entry);
  static uint16_t PackGreen(int32_t entry);
  static uint16_t PackRed(int32_t entry);

 private:
  // One direction's lists and the key they were built for.
  struct Direction {
    std::vector<WeightList> lists;
    std::vector<SmoothScaleWeight> storage;
    float scale = 0.0f;
    int32_t count = -1;
    int32_t sourceSize = -1;
    uint32_t builds = 0;
  };
  static void BuildWeights(Direction* direction, int32_t sourceSize, int32_t destinationSize, float scale);

  CFrame m_Intermediate;  // destination width x source height, 565
  Direction m_Horizontal;
  Direction m_Vertical;
  // Work rows kept between calls: one expanded source row (B, G, R, 0 floats
  // per pixel) and the intermediate expanded to three byte planes.
  std::vector<float> m_Row;
  std::vector<float> m_Row4;  // four rows side by side, per channel
  std::vector<uint8_t> m_Planes;
  std::vector<float> m_Sums;
};

class CSmoothScaleBlitType : public CBlitType {
 public:
  // Registers 8 -> 8 and 16 -> 16 for plain frames.
  CSmoothScaleBlitType();
  ~CSmoothScaleBlitType() override;
  // The whole source rectangle is resampled onto a destination of another size.
  bool ReadsSourceOneToOne() const override { return false; }
};

extern CSmoothScaleBlitType g_SmoothScaleBlitType;

// The routines. The source rectangle's whole size is resampled onto the
// destination rectangle; parts of it outside the source read as black, and the
// result is drawn only inside the destination's pixels.
void SmoothScaleBlit8To8(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);
void SmoothScaleBlit16To16(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&);

// How the 8 -> 8 routine brings its 565 result back to 8 bits: the converter
// turns the 16-bit frame into an 8-bit one in place. The default maps each
// colour to the nearest main-palette index (0 stays 0); the depth-conversion
// filter installs its dithering converter here.
using SmoothScaleDepthConverter = void (*)(CFrame* frame);
void SetSmoothScaleDepthConverter(SmoothScaleDepthConverter converter);
void ConvertToMainPaletteNearest(CFrame* frame);

}  // namespace ql
