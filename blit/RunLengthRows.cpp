// Validation of run-length planes: done once when a frame is made or loaded,
// so that the walkers never read or write outside their frame.
#include "blit/RunLengthRows.h"

#include <new>

namespace ql {

// Decodes the codes as WalkRunLengthRow does, but tests the bounds before each read. The caller's
// row table, and alphaCounts when given, must have height entries; after a false return
// alphaCounts may be only partly filled.
bool ValidateRunLengthPlane(const uint8_t* block, const int32_t* rows, int32_t width, int32_t height,
                            int32_t pixelBytes, uint32_t* alphaCounts) {
  if (!block || !rows || width < 0 || height < 0 || pixelBytes < 1 || pixelBytes > 4) return false;
  const uint32_t size = ReadBlockSize(block);
  if (size < 4) return false;
  for (int32_t y = 0; y < height; ++y) {
    // An entry equal to size passes here, but the first code read below then fails, unless the
    // width is 0 and no code is read.
    if (rows[y] < 4 || uint32_t(rows[y]) > size) return false;
    uint32_t at = uint32_t(rows[y]), alphas = 0;
    // 64 bits, so that adding a run to an x close to a very large width cannot overflow.
    int64_t x = 0;
    while (x < width) {
      if (at >= size) return false;
      const uint32_t c = block[at++];
      uint32_t n = c & kRunSkip ? c & 0x7f : c & 0x3f;
      // The bytes 0x00, 0x40 and 0x80 all give a zero count, which would never advance x.
      if (n == 0) return false;
      if (c & kRunSkip) {
        // nothing follows
      } else if (c & kRunLiteral) {
        // Compares with the bytes left, since at <= size keeps the subtraction from wrapping. Code
        // 0x43 with 2-byte pixels needs 6 more bytes.
        if (size - at < n * uint32_t(pixelBytes)) return false;
        at += n * uint32_t(pixelBytes);
        alphas += n;
      } else {
        if (size - at < uint32_t(pixelBytes)) return false;
        at += uint32_t(pixelBytes);
        alphas += 1;
      }
      x += n;
    }
    // With width 10, two runs of 6 stop at x = 12 and fail.
    if (x != width) return false;  // a run that passes the row's end
    if (alphaCounts) alphaCounts[y] = alphas;
  }
  return true;
}

bool ValidateAlphaStream(const uint8_t* block, const int32_t* rows, int32_t height, const uint32_t* counts) {
  if (!block || !rows || height < 0) return false;
  const uint32_t size = ReadBlockSize(block);
  if (size < 4) return false;
  for (int32_t y = 0; y < height; ++y) {
    // No alpha byte is read for such a row, so its table entry goes unchecked.
    if (counts[y] == 0) continue;
    if (rows[y] < 4 || uint32_t(rows[y]) > size || size - uint32_t(rows[y]) < counts[y]) return false;
  }
  return true;
}

namespace {

// One plane; absent (null block and table) is fine, half present is not.
bool ValidPlaneOrAbsent(const uint8_t* block, const int32_t* rows, const CBlitSurface& s, uint32_t* counts) {
  // A half-present plane goes on to the null test in ValidateRunLengthPlane and fails there.
  if (!block && !rows) return true;
  return ValidateRunLengthPlane(block, rows, s.width, s.height, s.BytesPerPixel(), counts);
}

}  // namespace

bool ValidateRunLengthSurface(const CBlitSurface& s) {
  const int32_t kind = s.RunLengthKind();
  if (kind == 0) return true;
  const int32_t bytes = s.BytesPerPixel();
  if (bytes < 1 || bytes > 4 || s.width < 0 || s.height < 0) return false;
  if (!ValidPlaneOrAbsent(s.pixels, s.rowOffsets, s, nullptr)) return false;
  if (kind == 2) {
    for (int i = 0; i < 4; ++i)
      if (!ValidPlaneOrAbsent(s.planes[i], s.planeRowOffsets[i], s, nullptr)) return false;
    return true;
  }
  if (kind != 4) return false;
  // Index i holds plane i + 1, so planes[3] is plane 4, the colours, and planes[2] their alphas.
  if (s.planes[0] || s.planeRowOffsets[0] || s.planes[1] || s.planeRowOffsets[1]) return false;
  const bool colours = s.planes[3] || s.planeRowOffsets[3], alphas = s.planes[2] || s.planeRowOffsets[2];
  if (colours != alphas) return false;
  if (!colours) return true;
  if (bytes == 4)  // as encoded: plane 3 is a coded copy of plane 4
    return ValidPlaneOrAbsent(s.planes[3], s.planeRowOffsets[3], s, nullptr) &&
           ValidPlaneOrAbsent(s.planes[2], s.planeRowOffsets[2], s, nullptr);
  uint32_t* counts = s.height ? new (std::nothrow) uint32_t[size_t(s.height)] : nullptr;
  if (s.height && !counts) return false;
  // The colour plane must come first: it fills the counts that the alpha check reads, and && skips
  // that check when it fails.
  const bool ok = ValidPlaneOrAbsent(s.planes[3], s.planeRowOffsets[3], s, counts) &&
                  ValidateAlphaStream(s.planes[2], s.planeRowOffsets[2], s.height, counts);
  delete[] counts;
  return ok;
}

}  // namespace ql
