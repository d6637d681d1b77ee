// Fuzz target for run-length frames from outside data: any planes that pass
// validation must draw through every renderer without a read or write outside
// the frame and the destination.
//
// Input: width - 1, height - 1 (one byte each, so up to 256 x 256), a byte of
// flags (bit 0: five-plane 8-bit, else alpha-plane 16-bit; bit 1: planes 3/4
// or 1..4 present; bits 2-7: rectangle seed), then per plane a row table
// (height little-endian u16) and a block (u16 length, then the block, its own
// u32 size field first).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blit/NormalBlitType.h"
#include "blit/RunLengthRows.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/CpuFeatures.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool Take(size_t n, const uint8_t** out) {
    if (size - at < n) return false;
    *out = data + at;
    at += n;
    return true;
  }
  bool U16(uint32_t* v) {
    const uint8_t* p;
    if (!Take(2, &p)) return false;
    *v = p[0] | uint32_t(p[1]) << 8;
    return true;
  }
};

struct Plane {
  std::vector<uint8_t> block;
  std::vector<int32_t> rows;
};

// A loader's part: the block must hold as many bytes as its size field says.
bool ReadPlane(Reader& r, int32_t height, Plane* plane) {
  plane->rows.resize(size_t(height > 2 ? height : 2));
  for (int32_t y = 0; y < height; ++y) {
    uint32_t v;
    if (!r.U16(&v)) return false;
    plane->rows[size_t(y)] = int32_t(v);
  }
  uint32_t length;
  const uint8_t* bytes;
  if (!r.U16(&length) || length < 4 || !r.Take(length, &bytes)) return false;
  plane->block.assign(bytes, bytes + length);
  return ql::ReadBlockSize(plane->block.data()) <= length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  const uint8_t* head;
  if (!r.Take(3, &head)) return 0;
  const int32_t width = head[0] + 1, height = head[1] + 1;
  const bool fivePlane = head[2] & 1, planes = head[2] & 2;
  const int count = 1 + (planes ? (fivePlane ? 4 : 2) : 0);
  Plane plane[5];
  for (int i = 0; i < count; ++i)
    if (!ReadPlane(r, height, &plane[i])) return 0;

  ql::CBlitSurface source = ql::MakeBlitSurface(plane[0].block.data(), width, height, 0, fivePlane ? 8 : 16);
  source.flags |= fivePlane ? 2u : 4u;
  source.rowOffsets = plane[0].rows.data();
  // Five-plane: planes 1..4; alpha-plane: plane 4 the colours, plane 3 the alphas.
  for (int i = 1; i < count; ++i) {
    const int slot = fivePlane ? i - 1 : (i == 1 ? 3 : 2);
    source.planes[slot] = plane[i].block.data();
    source.planeRowOffsets[slot] = plane[i].rows.data();
  }
  if (!ql::ValidateRunLengthSurface(source)) return 0;

  // A rectangle of the source, drawn at a spot of a destination just as big.
  const uint32_t seed = head[2] >> 2;
  const int32_t left = int32_t(seed % uint32_t(width)), top = int32_t(seed / 8 % uint32_t(height));
  const ql::CBlitRect sourceRect{left, top, width, height};
  const ql::CBlitRect destinationRect{0, 0, width - left, height - top};
  static ql::CBlitType* types[4];
  if (!types[0]) {
    for (int mmx = 0; mmx < 2; ++mmx) {
      ql::CCpuFeatures::SetOverride(mmx);
      types[2 * mmx] = new ql::CNormalBlitType;
      types[2 * mmx + 1] = new ql::CTransparentMaskBlitType;
    }
    ql::CCpuFeatures::SetOverride(-1);
  }
  for (int bits : fivePlane ? std::vector<int>{8, 16} : std::vector<int>{16, 24, 32}) {
    std::vector<uint8_t> pixels(size_t(destinationRect.right * destinationRect.bottom * bits / 8));
    const ql::CBlitSurface destination = ql::MakeBlitSurface(
        pixels.data(), destinationRect.right, destinationRect.bottom, destinationRect.right * bits / 8, bits);
    for (ql::CBlitType* type : types)
      for (float alpha : {1.0f, 0.5f}) {
        type->SetAlpha(alpha);
        if (ql::BlitCallback routine = type->GetBlitFunction(source, destination))
          routine(source, sourceRect, destination, destinationRect, *type);
        type->SetAlpha(1.0f);
      }
  }
  return 0;
}
