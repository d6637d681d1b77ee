// The run-length encoder: plain frames (8, 16, 24, 32 bits) turned into
// five-plane or alpha-plane run-length frames in place, the plane and row
// encoders it is made of, and the validation loaders run on such frames.
// Format: blit/RunLengthRows.h.
#pragma once

#include <cstdint>

#include "blit/RunLengthRows.h"

namespace ql {

class CFrame;

// A fill needs more than this many equal pixels (8 at load; 64 means no fills).
int32_t GetRunLengthFillThreshold();
void SetRunLengthFillThreshold(int32_t threshold);
// While off, EncodeRunLengthFrame does nothing and answers true (on at load).
bool IsRunLengthEncodeEnabled();
void SetRunLengthEncodeEnabled(bool enabled);

// Comparison keys of one row's pixels: equal keys are equal pixels,
// kTransparentKey marks a transparent one.
inline constexpr uint64_t kTransparentKey = ~uint64_t(0);

// Upper bound of one coded row of width pixels of pixelBytes bytes: a pixel
// never costs more than a code byte and its own bytes.
inline uint64_t RunLengthRowBound(int32_t width, int32_t pixelBytes) {
  return uint64_t(width > 0 ? width : 0) * uint64_t(1 + pixelBytes);
}

// Codes one row into out (at least RunLengthRowBound bytes) and answers the
// byte count: skips of up to 127 transparent pixels; between them fills of r
// equal pixels when r > threshold (r up to 63, the first pixel stored), else
// literals of up to 63 pixels that stop in front of a pixel that starts at
// least threshold equal pixels.
uint32_t EncodeRunLengthRow(const uint8_t* row, const uint64_t* keys, int32_t width, int32_t pixelBytes,
                            int32_t threshold, uint8_t* out);

// A coded plane (block with its u32 size first, row table of max(height, 2)
// entries), owned by whoever takes it (std::free for both).
struct CRunLengthPlane {
  uint8_t* block = nullptr;
  int32_t* rows = nullptr;
};
void FreeRunLengthPlane(CRunLengthPlane* plane);

// Codes every row; keyOf (x, y) gives pixel (x, y)'s key. False, with nothing
// allocated, when memory runs out or the plane would pass 4 GiB.
using RunLengthKeyFunc = uint64_t (*)(const void* context, int32_t x, int32_t y);
bool EncodeRunLengthPlane(const uint8_t* pixels, int32_t pitchBytes, int32_t width, int32_t height, int32_t pixelBytes,
                          int32_t threshold, RunLengthKeyFunc keyOf, const void* context, CRunLengthPlane* out);

// The bare alpha stream of a coded plane of 4-byte pixels: byte 3 of every
// literal pixel and of every fill's pixel, in order, row table at each row's
// first byte. The depth converter makes plane 3 of alpha-plane frames with it.
bool ExtractRunLengthAlphaStream(const CRunLengthPlane& coded, int32_t width, int32_t height, CRunLengthPlane* out);

// Encodes a plain frame in place, keeping its hot spot. 8 bits: kind 2, main
// plane only, index 0 transparent. 16 bits: kind 4, main plane only, value 0
// transparent. 24 bits: made 32-bit (alpha 255), then as 32 when the target
// depth is 8 or 16 (else false, the frame left 32-bit and plain). 32 bits:
// mode 0 five-plane (alpha bands 230..255, 179..229, 128..178, 77..127,
// 26..76 in main, planes 4, 3, 2, 1), mode 1 alpha-plane (251..255 main,
// 6..250 in plane 4 and an identical plane 3; other target depths than 8 and
// 16 leave the frame plain and answer true). Pixels stay 4 bytes until the
// depth converter rewrites them. False for a frame already run-length
// encoded, another depth, or when memory runs out (the frame then unchanged).
// With dither, the opaque band of a 32-bit (or widened 24-bit) image is first
// error-diffused to what the target depth keeps: the main palette's colours
// at depth 8, 565 precision at 16 (the depth converter does not dither
// run-length planes). The load-filter chain's encoder calls this.
bool EncodeRunLengthFrame(CFrame& frame, int32_t mode, int32_t targetDepth, bool dither = false);

// What loaders call on a run-length frame they made or read: false when any
// plane's sizes, row offsets or runs do not fit the frame (then the load
// fails), true for a frame the renderers may draw. Plain frames answer true.
bool ValidateRunLengthFrame(const CFrame& frame);

}  // namespace ql
