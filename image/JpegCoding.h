// JPEG coding of a frame's colour through libjpeg: decoding from a file handle
// (read whole into memory) and encoding to a file handle. Fatal library errors
// return into the caller as a failed call; the first warning of an image is a
// debugger line, and the image is decoded as far as the library can.
#pragma once

#include <cstdint>

#include "image/Frame.h"

namespace ql {

class CFileHandle;

// Largest side the encoder writes (frames hold 16-bit sizes).
inline constexpr uint32_t kMaxJpegSide = 65535;
// DecodeJpeg's requiredPixels for a stream of any size.
inline constexpr uint64_t kAnyJpegSize = ~uint64_t(0);

// Decodes a whole JPEG stream in memory; a new std::malloc block of width x
// height x 3 bytes B, G, R (top row first), or null: bad or unsupported data,
// CMYK streams, more components than three, a side beyond kMaxImageSide, a
// width x height other than requiredPixels (unless kAnyJpegSize), or more
// than kMaxJpegScans scans. Sizes are checked before anything is decoded.
uint8_t* DecodeJpeg(const uint8_t* data, uint32_t length, int* width, int* height,
                    uint64_t requiredPixels = kAnyJpegSize);

// Encodes rows of R, G, B bytes (pitch bytes apart) at the handle's position;
// quality 0..100. False on null data, an empty size, or a library error such
// as a short write.
bool EncodeJpeg(const uint8_t* rgb, int width, int height, int pitch, int quality, CFileHandle* output);

// Everything from the handle's position to its end, decoded into the frame:
// 24 bits (B, G, R), pitch = width, hot spot (0, 0). The frame is unchanged
// when this fails.
bool LoadJpeg(CFrame* frame, CFileHandle* input);
// The frame's colour as a JPEG stream at the handle's position. 32-bit frames
// give their B, G, R bytes as they are (the alpha is not part of the stream);
// other depths are drawn into a 24-bit copy through "Normal" first.
bool SaveJpeg(CFrame* frame, CFileHandle* output, int quality);

}  // namespace ql
