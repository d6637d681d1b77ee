// What a blit routine needs to know of a frame: pixels, pitch, size, format and
// planes. Frames describe themselves with one for each blit; the routines read it.
#pragma once

#include <cstdint>

namespace ql {

class CFrameInterface;

// {left, top, right, bottom} in pixel coordinates, right and bottom exclusive.
struct CBlitRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Frame flags that the routine lookup reads.
inline constexpr uint32_t FrameRunLengthMask = 0x0e;
inline constexpr uint32_t FrameFormat8 = 0x20;
inline constexpr uint32_t FrameFormat16 = 0x40;
inline constexpr uint32_t FrameFormat24 = 0x80;
inline constexpr uint32_t FrameFormat32 = 0x100;
inline constexpr uint32_t FrameFormatMask = 0x1e0;

// Bits per pixel of a flags word's format bits (0 without a format).
inline constexpr int8_t kBitsOfFrameFormat[16] = {0, 8, 16, 0, 24, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0};
inline int32_t BitsOfFrameFlags(uint32_t flags) { return kBitsOfFrameFormat[(flags & FrameFormatMask) >> 5]; }

struct CBlitSurface {
  uint8_t* pixels = nullptr;  // pixel array, or the main run-length plane
  int32_t pitch = 0;          // bytes from one row to the next (plain frames)
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 0;             // 8, 16, 24, 32, or 0 without a format
  uint32_t flags = 0;                   // the frame's flags word (format and run-length kind)
  const int32_t* rowOffsets = nullptr;  // per-row offsets (pixels; bytes for run-length rows)
  uint8_t* planes[4] = {};              // planes 1-4 of run-length forms (plane 4: the alpha plane)
  const int32_t* planeRowOffsets[4] = {};
  const uint8_t* palette = nullptr;  // the frame's own B, G, R palette (768 bytes) when it has one
  const uint8_t* solidCoverage = nullptr;  // coverage rows of a solid-colour alpha-plane frame (SolidCoverage.h)
  CFrameInterface* frame = nullptr;  // the frame described, for routines that need more

  int32_t BytesPerPixel() const { return bitsPerPixel / 8; }
  int32_t RunLengthKind() const { return int32_t(flags & FrameRunLengthMask); }
  uint8_t* PixelAt(int32_t x, int32_t y) const { return pixels + intptr_t(y) * pitch + intptr_t(x) * BytesPerPixel(); }
};

// A plain surface over a pixel buffer (flags from the bits per pixel); used by
// the game-buffer wrapper, tests and benchmarks.
inline CBlitSurface MakeBlitSurface(void* pixels, int32_t width, int32_t height, int32_t pitchBytes,
                                    int32_t bitsPerPixel) {
  CBlitSurface s;
  s.pixels = static_cast<uint8_t*>(pixels);
  s.width = width;
  s.height = height;
  s.pitch = pitchBytes;
  s.bitsPerPixel = bitsPerPixel;
  // 8, 16, 24, 32 bits: format bits 0x20, 0x40, 0x80, 0x100; anything else none.
  const uint32_t bytes = uint32_t(bitsPerPixel) / 8;
  s.flags = bitsPerPixel % 8 == 0 && bytes >= 1 && bytes <= 4 ? FrameFormat8 << (bytes - 1) : 0u;
  if (!s.flags) s.bitsPerPixel = 0;
  return s;
}

}  // namespace ql
