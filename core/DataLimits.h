// Bounds on what a data file may announce before it is read: image sizes,
// unpacked block sizes and JPEG scans. Readers check these before allocating.
#pragma once

#include <cstdint>

namespace ql {

// Largest width and height of an image read from a file: four times the
// 1024 x 768 design in each direction covers every menu's pictures.
inline constexpr uint32_t kMaxImageSide = 4096;

// Largest unpacked size of a compressed block: the lossless planes of the
// largest image (4 bytes a pixel).
inline constexpr uint32_t kMaxCompressedBlockBytes = 4 * kMaxImageSide * kMaxImageSide;

// Deflate gives at most 1032 bytes for one packed byte (a 258-byte match in
// two bits); a block that announces more than this for its packed size is
// damaged. The slack covers tiny blocks.
inline constexpr uint64_t kMaxInflateRatio = 1032;
inline constexpr uint64_t kInflateRatioSlack = 64;

// Largest number of scans of a JPEG stream: our writer makes one, common
// progressive streams about ten.
inline constexpr int kMaxJpegScans = 64;

}  // namespace ql
