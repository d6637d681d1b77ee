// The run-length encoder: row and plane coding, the alpha stream of coded
// planes, whole-frame encoding in both modes, and frame validation.
#include "image/RunLengthEncode.h"

#include <cstdlib>
#include <cstring>

#include "blit/Color.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "image/FloydSteinbergDitherer.h"
#include "image/Frame.h"

namespace ql {

namespace {
// Shared by the whole process and changed without a lock. An encode call reads the threshold once
// before its first row, so one frame's planes are all coded with the same value.
int32_t g_RunLengthFillThreshold = 8;
bool g_RunLengthEncodeEnabled = true;
}  // namespace

int32_t GetRunLengthFillThreshold() { return g_RunLengthFillThreshold; }
void SetRunLengthFillThreshold(int32_t threshold) { g_RunLengthFillThreshold = threshold; }
bool IsRunLengthEncodeEnabled() { return g_RunLengthEncodeEnabled; }
void SetRunLengthEncodeEnabled(bool enabled) { g_RunLengthEncodeEnabled = enabled; }

// ------------------------------------------------------------ rows and planes

uint32_t EncodeRunLengthRow(const uint8_t* row, const uint64_t* keys, int32_t width, int32_t pixelBytes,
                            int32_t threshold, uint8_t* out) {
  // Nothing here checks the room left in out, so the caller must reserve RunLengthRowBound bytes.
  // A width of 0 writes nothing and answers 0.
  uint8_t* o = out;
  // Pixels from i on equal to pixel i, counted up to limit.
  auto equalRun = [keys](int32_t i, int32_t limit) {
    int32_t r = 0;
    while (r < limit && keys[i + r] == keys[i]) ++r;
    return r;
  };
  int32_t x = 0;
  while (x < width) {
    // Transparent pixels at the row's end are coded too, so a row's codes add up to its width,
    // which ExtractRunLengthAlphaStream relies on to find the row's end. A longer gap takes
    // several rounds: 300 pixels become skips of 127, 127 and 46.
    int32_t t = 0;
    while (t < int32_t(kMaxSkip) && x + t < width && keys[x + t] == kTransparentKey) ++t;
    if (t > 0) {
      *o++ = uint8_t(kRunSkip + t);
      x += t;
    }
    // The end of this opaque stretch. Fills and literals stay in front of it, so no transparent
    // pixel is stored.
    int32_t e = x;
    while (e < width && keys[e] != kTransparentKey) ++e;
    while (x < e) {
      const int32_t limit = e - x < int32_t(kMaxRun) ? e - x : int32_t(kMaxRun);
      const int32_t r = equalRun(x, limit);
      // With a threshold of 8, 12 equal 4-byte pixels become one fill of 5 bytes, while exactly 8
      // fall through to a literal of 33 bytes. A run of 100 becomes fills of 63 and 37.
      if (r > threshold) {
        *o++ = uint8_t(r);
        std::memcpy(o, row + intptr_t(x) * pixelBytes, size_t(pixelBytes));
        o += pixelBytes;
        x += r;
        continue;
      }
      // The first pixel is taken without a test, so each literal moves x on. Otherwise a run of
      // exactly threshold pixels, too short for a fill but long enough to stop a literal, would
      // loop forever.
      int32_t n = 1;
      while (n < int32_t(kMaxRun) && x + n < e) {
        // Limiting the look-ahead to the rest of the stretch keeps it from reading keys past the
        // row. Fewer than threshold pixels before the end therefore stay in the literal.
        const int32_t rest = e - (x + n);
        if (equalRun(x + n, threshold < rest ? threshold : rest) >= threshold) break;
        ++n;
      }
      *o++ = uint8_t(kRunLiteral + n);
      std::memcpy(o, row + intptr_t(x) * pixelBytes, size_t(n) * size_t(pixelBytes));
      o += intptr_t(n) * pixelBytes;
      x += n;
    }
  }
  return uint32_t(o - out);
}

// Absent planes are fine, since free accepts null. The reset makes a second call on the same plane
// harmless.
void FreeRunLengthPlane(CRunLengthPlane* plane) {
  std::free(plane->block);
  std::free(plane->rows);
  *plane = CRunLengthPlane();
}

namespace {

// A block and a row table of max(height, 2) entries (frames read entry 1 as
// their pitch), with the worst case of bytes reserved.
bool ReservePlane(uint64_t bytes, int32_t height, CRunLengthPlane* out) {
  // The block's size is stored in 32 bits, so a larger worst case is refused before anything is
  // allocated.
  if (bytes > UINT32_MAX) return false;
  out->block = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  // Zeroed entries give frames of height 0 or 1 a defined entry 1, which the row loop doesn't
  // fill.
  out->rows = static_cast<int32_t*>(std::calloc(size_t(height > 2 ? height : 2), sizeof(int32_t)));
  if (out->block && out->rows) return true;
  FreeRunLengthPlane(out);
  return false;
}

// Gives the block back down to its length.
void TrimPlane(CRunLengthPlane* plane, uint32_t length) {
  // The size goes in before the block shrinks. When realloc fails the old, larger block is still
  // valid and is kept.
  WriteBlockSize(plane->block, length);
  if (void* smaller = std::realloc(plane->block, length)) plane->block = static_cast<uint8_t*>(smaller);
}

}  // namespace

bool EncodeRunLengthPlane(const uint8_t* pixels, int32_t pitchBytes, int32_t width, int32_t height, int32_t pixelBytes,
                          int32_t threshold, RunLengthKeyFunc keyOf, const void* context, CRunLengthPlane* out) {
  *out = CRunLengthPlane();
  if (width < 0 || height < 0 || pixelBytes < 1 || pixelBytes > 4) return false;
  // The leading 4 bytes hold the block size. A 100 x 50 plane of 4-byte pixels reserves 4 + 50 x
  // 500 = 25004 bytes.
  const uint64_t bound = 4 + uint64_t(height) * RunLengthRowBound(width, pixelBytes);
  // At least one entry is asked for, because malloc(0) may answer null and a frame of width 0
  // would then look like a memory failure.
  auto* keys = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * size_t(width > 0 ? width : 1)));
  if (!keys || !ReservePlane(bound, height, out)) {
    std::free(keys);
    return false;
  }
  uint32_t length = 4;
  for (int32_t y = 0; y < height; ++y) {
    // Offsets count from the block's start, size field included, so row 0 begins at 4. They stay
    // valid when TrimPlane moves the block.
    out->rows[y] = int32_t(length);
    for (int32_t x = 0; x < width; ++x) keys[x] = keyOf(context, x, y);
    length +=
        EncodeRunLengthRow(pixels + intptr_t(y) * pitchBytes, keys, width, pixelBytes, threshold, out->block + length);
  }
  std::free(keys);
  TrimPlane(out, length);
  return true;
}

bool ExtractRunLengthAlphaStream(const CRunLengthPlane& coded, int32_t width, int32_t height, CRunLengthPlane* out) {
  *out = CRunLengthPlane();
  if (!ValidateRunLengthPlane(coded.block, coded.rows, width, height, 4)) return false;
  // Every alpha byte comes from at least 5 coded bytes.
  if (!ReservePlane(4 + uint64_t(ReadBlockSize(coded.block)) / 5, height, out)) return false;
  uint32_t length = 4;
  for (int32_t y = 0; y < height; ++y) {
    out->rows[y] = int32_t(length);
    const uint8_t* p = coded.block + coded.rows[y];
    for (int32_t x = 0; x < width;) {
      const uint32_t c = *p++;
      if (c & kRunSkip) {
        x += int32_t(c & 0x7f);
        continue;
      }
      const int32_t n = int32_t(c & 0x3f);
      // A fill stores one pixel for its n, so x advances by n while p and the alpha stream advance
      // by the stored pixels alone.
      const int32_t stored = c & kRunLiteral ? n : 1;
      for (int32_t i = 0; i < stored; ++i, p += 4) out->block[length++] = p[3];
      x += n;
    }
  }
  TrimPlane(out, length);
  return true;
}

// ------------------------------------------------------------ frames

namespace {

// Passed to the key functions as their untyped context. The pitch is in bytes, and Key8 and Key16
// ignore the band.
struct CKeySource {
  const uint8_t* pixels;
  int32_t pitch;
  uint32_t low, high;  // alpha band (low, high] of 32-bit pixels
};

const uint8_t* PixelOf(const CKeySource& s, int32_t x, int32_t y, int bytes) {
  return s.pixels + intptr_t(y) * s.pitch + intptr_t(x) * bytes;
}

// The transparent key is 64 bits of ones, so no real pixel value can equal it.
uint64_t Key8(const void* c, int32_t x, int32_t y) {
  const uint8_t v = *PixelOf(*static_cast<const CKeySource*>(c), x, y, 1);
  return v ? v : kTransparentKey;
}
uint64_t Key16(const void* c, int32_t x, int32_t y) {
  uint16_t v;
  std::memcpy(&v, PixelOf(*static_cast<const CKeySource*>(c), x, y, 2), 2);
  return v ? v : kTransparentKey;
}

// 32-bit pixels inside the context's alpha band, compared by palette index,
// by Index565, or by Index565 and the top five alpha bits.
enum class Compare { Palette, Rgb565, Rgb565Alpha };
// Pixels lie in memory as blue, green, red, alpha. Equal keys mean equal after reduction, not
// equal bytes: a fill stores its first pixel, whose exact colour and alpha then stand for the
// whole run.
template <Compare kCompare>
uint64_t Key32(const void* c, int32_t x, int32_t y) {
  const auto& s = *static_cast<const CKeySource*>(c);
  const uint8_t* p = PixelOf(s, x, y, 4);
  const uint32_t a = p[3];
  // The low end is excluded and the high end included, so bands that share a limit don't overlap:
  // alpha 229 belongs to (178, 229], not to (229, 255].
  if (a <= s.low || a > s.high) return kTransparentKey;
  if constexpr (kCompare == Compare::Palette) return g_ConversionColorTable.FindNearest(p[2], p[1], p[0], 1, 255);
  const uint64_t rgb = Index565FromTables(p[2], p[1], p[0]);
  // The alpha bits are placed above the 16 colour bits. Alphas 200 and 207 both reduce to 200 and
  // may share a fill, while 208 starts a new run.
  return kCompare == Compare::Rgb565 ? rgb : rgb | uint64_t(a & 0xf8) << 16;
}

// Does any pixel of the band exist?
bool BandHasPixels(const CKeySource& s, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t a = PixelOf(s, x, y, 4)[3];
      if (a > s.low && a <= s.high) return true;
    }
  return false;
}

// The frame's storage replaced by the planes (index 0 main, 1..4 planes 1..4).
void InstallPlanes(CFrame& frame, uint32_t kind, CRunLengthPlane planes[5]) {
  // Size, depth and hot spot are read before the old storage goes and set again afterwards. The
  // plane memory passes to the frame here, so callers must not free it; absent planes are handed
  // over as null.
  const int32_t width = frame.Width(), height = frame.Height(), bits = frame.BitsPerPixel();
  const int32_t hx = frame.HotSpotX(), hy = frame.HotSpotY();
  frame.FreePixels();
  frame.SetSize(width, height);
  frame.SetBitsPerPixel(bits);
  frame.SetFlags((frame.Flags() & ~FrameRunLengthMask) | kind);
  frame.SetPixels(planes[0].block);
  frame.SetRowOffsetTable(planes[0].rows);
  for (int i = 1; i <= 4; ++i) frame.SetPlane(i, planes[i].block, planes[i].rows);
  frame.SetHotSpotOffset(hx, hy);
}

// The frame is touched only after coding has succeeded, so a failure leaves it plain and
// unchanged.
bool EncodeMainOnly(CFrame& frame, uint32_t kind, RunLengthKeyFunc key) {
  const int32_t bytes = frame.BytesPerPixel();
  const CKeySource source{frame.Pixels(), frame.Pitch() * bytes, 0, 0};
  CRunLengthPlane planes[5];
  if (!EncodeRunLengthPlane(frame.Pixels(), source.pitch, frame.Width(), frame.Height(), bytes,
                            GetRunLengthFillThreshold(), key, &source, &planes[0]))
    return false;
  InstallPlanes(frame, kind, planes);
  return true;
}

// Error diffusion over the pixels of one alpha band (low, high] before they
// are coded: pixels outside the band count as black and are not written.
// Target 8: every colour becomes the main palette's colour that the dithered
// mapping through the conversion table picks. Target 16: 565 precision (31,
// 63, 31 levels), with an error limit that never drops the carried error.
void DitherBand(CFrame& frame, uint32_t low, uint32_t high, int32_t targetDepth) {
  const int32_t width = frame.Width(), height = frame.Height(), pitch = frame.Pitch() * 4;
  const bool palette = targetDepth == 8;
  CFloydSteinbergDitherer ditherer(uint32_t(width), palette ? 0.5f : 100.8f, palette ? &g_MainPalette : nullptr,
                                   palette ? &g_ConversionColorTable : nullptr);
  static constexpr int kLevels565[3] = {31, 63, 31};
  // The ditherer is given no coordinates, so every pixel, in the band or not, must be fed to it in
  // row order. Skipping those outside would shift the carried errors to the wrong neighbours.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = frame.Pixels() + intptr_t(y) * pitch + intptr_t(x) * 4;
      const bool inBand = p[3] > low && p[3] <= high;
      uint8_t r = inBand ? p[2] : 0, g = inBand ? p[1] : 0, b = inBand ? p[0] : 0;
      if (palette) {
        int pr, pg, pb;
        g_MainPalette.GetPaletteEntry(ditherer.MapToPalette(r, g, b), &pr, &pg, &pb);
        r = uint8_t(pr), g = uint8_t(pg), b = uint8_t(pb);
      } else {
        ditherer.QuantizeToLevels(&r, &g, &b, kLevels565);
      }
      // Alpha stays as it was, so dithering can't move a pixel into another band.
      if (inBand) p[0] = b, p[1] = g, p[2] = r;
    }
}

// Five-plane (mode 0) or alpha-plane (mode 1) coding of a plain 32-bit frame.
bool Encode32(CFrame& frame, int32_t mode, int32_t targetDepth, bool dither) {
  const int32_t width = frame.Width(), height = frame.Height(), pitch = frame.Pitch() * 4;
  const int32_t threshold = GetRunLengthFillThreshold();
  CRunLengthPlane planes[5];
  auto fail = [&planes] {
    for (CRunLengthPlane& p : planes) FreeRunLengthPlane(&p);
    return false;
  };
  // A plane without pixels in its band is left null and counts as success. The main plane is made
  // regardless, so a fully transparent frame still gets one, made of skips.
  auto encode = [&](uint32_t low, uint32_t high, RunLengthKeyFunc key, CRunLengthPlane* out, bool always) {
    const CKeySource source{frame.Pixels(), pitch, low, high};
    if (!always && !BandHasPixels(source, width, height)) return true;  // the plane stays absent
    return EncodeRunLengthPlane(frame.Pixels(), pitch, width, height, 4, threshold, key, &source, out);
  };
  // Each pixel goes into at most one plane and is a skip in the others: alpha 200 lands in plane
  // 4, alpha 100 in plane 2, and alpha 25 or less in none. This branch codes by palette whatever
  // the target depth is.
  if (mode == 0) {
    // Bands of levels 0 to 4: main, planes 4, 3, 2, 1.
    static constexpr uint32_t kBands[5][2] = {{229, 255}, {178, 229}, {127, 178}, {76, 127}, {25, 76}};
    static constexpr int kPlaneOfLevel[5] = {0, 4, 3, 2, 1};
    if (dither) DitherBand(frame, kBands[0][0], kBands[0][1], 8);
    for (int level = 0; level < 5; ++level)
      if (!encode(kBands[level][0], kBands[level][1], Key32<Compare::Palette>, &planes[kPlaneOfLevel[level]],
                  level == 0))
        return fail();
    InstallPlanes(frame, FrameRunLengthFivePlane, planes);
    return true;
  }
  if (targetDepth != 8 && targetDepth != 16) return true;
  const bool palette = targetDepth == 8;
  if (dither) DitherBand(frame, 250, 255, targetDepth);
  // Alpha of 5 or less is in neither plane. At depth 16 plane 4 also compares alpha, so a soft
  // edge of one colour isn't flattened into a single fill.
  if (!encode(250, 255, palette ? Key32<Compare::Palette> : Key32<Compare::Rgb565>, &planes[0], true) ||
      !encode(5, 250, palette ? Key32<Compare::Palette> : Key32<Compare::Rgb565Alpha>, &planes[4], false))
    return fail();
  // Plane 3 gets memory of its own because the planes are released separately. The row table can
  // be copied as it is, since its offsets are relative to the block.
  if (planes[4].block) {
    const uint32_t size = ReadBlockSize(planes[4].block);
    planes[3].block = static_cast<uint8_t*>(std::malloc(size));
    planes[3].rows = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(height > 2 ? height : 2)));
    if (!planes[3].block || !planes[3].rows) return fail();
    std::memcpy(planes[3].block, planes[4].block, size);
    std::memcpy(planes[3].rows, planes[4].rows, sizeof(int32_t) * size_t(height > 2 ? height : 2));
  }
  InstallPlanes(frame, FrameRunLengthAlphaPlane, planes);
  return true;
}

}  // namespace

bool EncodeRunLengthFrame(CFrame& frame, int32_t mode, int32_t targetDepth, bool dither) {
  if (!IsRunLengthEncodeEnabled()) return true;
  if (!frame.Pixels()) return true;
  if (frame.Flags() & FrameRunLengthMask) return false;
  switch (frame.BitsPerPixel()) {
    case 8:
      return EncodeMainOnly(frame, FrameRunLengthFivePlane, Key8);
    case 16:
      return EncodeMainOnly(frame, FrameRunLengthAlphaPlane, Key16);
    case 24: {
      const int32_t hx = frame.HotSpotX(), hy = frame.HotSpotY();
      CFrame wide;
      wide.Create(frame.Width(), frame.Height(), 32);
      if (!wide.Pixels()) return false;
      const CRect all = frame.PixelBounds();
      wide.BlitThroughType(&frame, all, all, g_NormalBlitType);
      frame.CopyFrom(&wide);
      if (!frame.Pixels()) return false;
      frame.SetHotSpotOffset(hx, hy);
      if (targetDepth != 8 && targetDepth != 16) return false;
      // Five planes are used here only for depth 8; mode 0 with depth 16 becomes alpha-plane
      // coding. The 32-bit case below passes the mode on unchanged.
      return Encode32(frame, mode == 0 && targetDepth == 8 ? 0 : 1, targetDepth, dither);
    }
    case 32:
      return Encode32(frame, mode, targetDepth, dither);
    default:
      return false;
  }
}

bool ValidateRunLengthFrame(const CFrame& frame) { return ValidateRunLengthSurface(frame.PixelSurface()); }

}  // namespace ql
