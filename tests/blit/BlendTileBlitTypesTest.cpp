// The blend, amplify-light and tiling blit types and the 24-bit run-length
// renderers: seeded random blits of every own format pair in both variants
// against scalar models written from the formulas, one checksum per blit
// type; planes and textures end at guard pages, destinations carry canaries.
// Plus the formulas' edge cases.
#include <limits>

#include "blit/AlphaProduct.h"
#include "blit/AmplifyLightBlitType.h"
#include "blit/BlendBlitType.h"
#include "blit/NormalBlitType.h"
#include "blit/RunLength24Render.h"
#include "blit/TileBlitTypes.h"
#include "blit/TransparentMaskBlitType.h"
#include "tests/blit/BlitModels.h"
#include "tests/blit/RunLengthModels.h"

using namespace ql;
using namespace blitmodel;
using namespace rlemodel;

namespace {

// Divides by 255 rounding to the nearest integer, the way two 0..255 alphas are combined: 200 x
// 200 = 40000, plus 127 and divided by 255, gives 157.
uint32_t Product(uint32_t r, uint32_t v) { return (r * v + 127) / 255; }

// d + (s - d) x m / 256 per byte, toward zero.
uint32_t Blend24Model(uint32_t s, uint32_t d, uint32_t m) {
  // Signed division is what truncates toward zero here: 255 over 0 at m = 255 gives 254, and 0
  // over 255 gives 255 - 254 = 1. For m from 0 to 256 each byte stays between s and d, so nothing
  // spills into the next channel, and m = 256 returns s exactly.
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int sv = int(s >> shift & 255), dv = int(d >> shift & 255);
    out |= uint32_t(dv + (sv - dv) * int(m) / 256) << shift;
  }
  return out;
}

// min(31, floor(i + i j / 31 + 1/2)) in integers.
uint32_t AmplifyChannel(uint32_t i, uint32_t j) { return std::min(31u, (62 * i + 2 * i * j + 31) / 62); }
uint32_t AmplifyModel(uint32_t s, uint32_t d) {
  // Green is cut to its upper five bits in both operands and shifted back by 6, so bit 5 of the
  // result is clear: a green of 33 under a black source comes out as 32. Red is not masked, so
  // both arguments must fit in 16 bits.
  return AmplifyChannel(d >> 11, s >> 11) << 11 | AmplifyChannel((d >> 6) & 31, (s >> 6) & 31) << 6 |
         AmplifyChannel(d & 31, s & 31);
}

// A per-pixel image of a 24-bit alpha-plane source: B | G << 8 | R << 16,
// alpha 0..5 dropped, 6..250 translucent, 251..255 opaque.
struct Image24 {
  int32_t width, height;
  std::vector<uint8_t> bgr;
  std::vector<uint8_t> alpha;
};

struct Key24 {
  // Selects the pixels whose alpha lies above low and up to and including high, so {5, 250} and
  // {250, 255} share no pixel.
  const Image24* image;
  uint32_t low, high;
};
// Gives the encoder one comparable number per pixel. The alpha sits above the colour from bit 24,
// so neighbours of equal colour but different alpha have different keys; BuildAlphaPlane24 relies
// on that when it stores a single alpha for a fill.
uint64_t ImageKey24(const void* c, int32_t x, int32_t y) {
  const auto& k = *static_cast<const Key24*>(c);
  const size_t at = size_t(y) * k.image->width + x;
  const uint32_t a = k.image->alpha[at];
  if (a <= k.low || a > k.high) return kTransparentKey;
  const uint8_t* p = &k.image->bgr[3 * at];
  return (p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) | uint64_t(a) << 24;
}

Image24 RandomImage24(std::mt19937& random, int32_t width, int32_t height) {
  const Image16 shape = RandomImage16(random, width, height);  // stretches of kinds and alphas
  Image24 image{width, height, std::vector<uint8_t>(size_t(width) * height * 3), shape.alpha};
  for (size_t i = 0; i < shape.colour.size(); ++i) {
    // The multiplication comes before the shift and wraps at 32 bits, leaving a 24-bit colour.
    // Equal 16-bit colours stay equal, so the stretches of one colour in the 16-bit image survive
    // as possible fills.
    const uint32_t c = shape.colour[i] * 0x9e3779b1u >> 8;
    image.bgr[3 * i] = uint8_t(c), image.bgr[3 * i + 1] = uint8_t(c >> 8), image.bgr[3 * i + 2] = uint8_t(c >> 16);
  }
  return image;
}

// Encodes the image twice, once for the opaque and once for the translucent pixels, then derives
// the alpha stream from the translucent plane that was just encoded, so that the alphas follow the
// runs the encoder really chose at this threshold.
std::unique_ptr<RunLengthSurface> BuildAlphaPlane24(const Image24& image, int32_t threshold) {
  auto surface = std::make_unique<RunLengthSurface>(image.width, image.height, 24, 4);
  CRunLengthPlane main, translucent;
  Key24 opaque{&image, 250, 255}, partial{&image, 5, 250};
  EXPECT_TRUE(EncodeRunLengthPlane(image.bgr.data(), image.width * 3, image.width, image.height, 3, threshold,
                                   ImageKey24, &opaque, &main));
  EXPECT_TRUE(EncodeRunLengthPlane(image.bgr.data(), image.width * 3, image.width, image.height, 3, threshold,
                                   ImageKey24, &partial, &translucent));
  // The first four bytes are held back for the block size, which WriteBlockSize can fill in only
  // when the stream is complete. The first row therefore starts at offset 4.
  std::vector<uint8_t> stream(4);
  CRunLengthPlane alphas;
  alphas.rows = static_cast<int32_t*>(std::calloc(size_t(image.height > 2 ? image.height : 2), 4));
  for (int32_t y = 0; y < image.height; ++y) {
    alphas.rows[y] = int32_t(stream.size());
    for (const Run& run : DecodeRow(translucent.block + translucent.rows[y], image.width, 3)) {
      if (run.kind == Run::Skip) continue;
      // A literal run has one alpha per pixel and a fill run one for its whole length: a literal
      // of 5 adds five bytes, a fill of 5 adds one. A skip adds none.
      const int32_t stored = run.kind == Run::Literal ? run.length : 1;
      for (int32_t i = 0; i < stored; ++i) stream.push_back(image.alpha[size_t(y) * image.width + run.x + i]);
    }
  }
  alphas.block = static_cast<uint8_t*>(std::malloc(stream.size()));
  WriteBlockSize(stream.data(), uint32_t(stream.size()));
  std::memcpy(alphas.block, stream.data(), stream.size());
  // Plane 0 is read back as the surface's pixels and plane n as planes[n - 1], which is why the
  // models below take the translucent pixels from planes[3] and their alphas from planes[2].
  surface->SetPlane(0, main);
  surface->SetPlane(4, translucent);
  surface->SetPlane(3, alphas);
  return surface;
}

// Walks a decoded plane over the rectangles: pixel (x, y, literal, value,
// alpha, index in the drawn part, drawn length).
template <class PixelFn>
void ReferencePlane(const uint8_t* block, const int32_t* rows, const uint8_t* alphaBlock, const int32_t* alphaRows,
                    int32_t width, int32_t pixelBytes, const CBlitRect& sr, const CBlitRect& dr, PixelFn pixel) {
  // A surface may lack a plane, and a missing one draws nothing.
  if (!block) return;
  // The destination column on which source column 0 would fall. It may lie left of the rectangle,
  // because rows are decoded over the full source width and clipped run by run.
  const int32_t origin = dr.left - sr.left;
  for (int32_t y = sr.top; y < sr.bottom; ++y) {
    const uint8_t* alpha = alphaBlock ? alphaBlock + alphaRows[y] : nullptr;
    for (const Run& run : DecodeRow(block + rows[y], width, pixelBytes, alpha)) {
      if (run.kind == Run::Skip) continue;
      // A run wholly outside the rectangle gives from >= to, and the loop below does not execute.
      const int32_t start = origin + run.x, from = std::max(start, dr.left),
                    to = std::min(start + run.length, dr.right);
      for (int32_t x = from; x < to; ++x) {
        // Literal pixels are counted from the run's own start, not from the clipped one, so
        // clipping on the left skips stored pixels. A fill has one stored value at index 0.
        const size_t at = run.kind == Run::Literal ? size_t(x - start) : 0;
        // Index and length are those of the clipped part, since the fast routines form their
        // groups of four from the first drawn pixel. A run of 9 with two pixels clipped off passes
        // length 7: indices 0 to 3 form a group and 4 to 6 are the tail.
        pixel(x, dr.top + (y - sr.top), run.kind == Run::Literal, run.pixels[at], alpha ? run.alphas[at] : 0u,
              uint32_t(x - from), uint32_t(to - from));
      }
    }
  }
}

// Source formats of the random blits.
enum class Source { Plain8, Plain16, FivePlane8, AlphaPlane16, AlphaPlane24, Texture8, Texture16, Texture24 };

struct Case {
  Source source;
  int destinationBits;
};

// Holds the 64K lookup table and replaces two global tables that the five-plane blits read, the
// level offsets and the alpha shifts. RandomBlit also writes single shift entries, and TearDown
// undoes all of it for the tests that follow in the same process.
class BlendTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed gives the same table and offsets in every run, so a failing round can be
    // repeated.
    std::mt19937 random(77);
    for (auto& b : table_) b = uint8_t(random());
    // Offsets run from -2000 to 67999, so some fall outside the table at either end and exercise
    // the clamping that LevelOffset models.
    for (auto& level : g_BlendLevelOffsets)
      for (auto& o : level) o = int32_t(random() % 70000) - 2000;  // some cut to the table's ends
    std::memcpy(savedShifts_, AlphaLevelShiftTable, sizeof savedShifts_);
  }
  void TearDown() override {
    // The level offsets go back to zero, not to a saved copy, while the shift table gets its saved
    // contents back.
    std::memset(g_BlendLevelOffsets, 0, sizeof g_BlendLevelOffsets);
    std::memcpy(AlphaLevelShiftTable, savedShifts_, sizeof savedShifts_);
    SelectAlphaRow(255);
  }
  void GiveTable(CBlitType& type) {
    // The type has to be set first, because the copy then writes all 65536 bytes into the buffer
    // GetData returns.
    type.GetColorTable()->SetType(4);
    std::memcpy(type.GetColorTable()->GetData(), table_.data(), table_.size());
  }
  // Start of the table row for a source value at a blend level. Level 0 indexes directly, so s = 3
  // starts at 768; levels 1 to 4 go through g_BlendLevelOffsets. The upper limit 65280 is 255 x
  // 256, the last row, so adding a destination byte stays inside the 65536 entries.
  uint32_t LevelOffset(int level, uint32_t s) const {
    if (level == 0) return s * 256;
    return uint32_t(std::clamp(g_BlendLevelOffsets[level - 1][s], 0, 65280));
  }

  // One random blit through the type; folds actual and expected buffers into
  // the checksums; false (with a description) on a mismatch.
  bool RandomBlit(CBlitType& type, bool amplify, bool fast, const Case& c, std::mt19937& random, uint32_t* actualCrc,
                  uint32_t* expectedCrc, std::string* failure) {
    // Textures may be up to 80 x 40, as a tiled rectangle can be larger than its source; the other
    // sources are wide and at most five rows high, which favours long and varied runs.
    const bool tile = c.source >= Source::Texture8;
    const int32_t sw = 1 + int32_t(random() % (tile ? 80 : 150)), sh = 1 + int32_t(random() % (tile ? 40 : 5));
    std::unique_ptr<RunLengthSurface> runLength;
    std::unique_ptr<GuardedBytes> plain;
    CBlitSurface s;
    Image24 image24;
    // One blit in four encodes with threshold 64 instead of 8, which changes how the same pixels
    // are split into runs.
    const int32_t threshold = random() % 4 == 0 ? 64 : 8;
    const int sourceBits = c.source == Source::Plain8 || c.source == Source::FivePlane8 || c.source == Source::Texture8
                               ? 8
                           : c.source == Source::AlphaPlane24 || c.source == Source::Texture24 ? 24
                                                                                               : 16;
    if (c.source == Source::FivePlane8) {
      std::vector<std::vector<uint8_t>> levels(5, std::vector<uint8_t>(size_t(sw) * sh));
      // One bit per level: a level whose bit is clear keeps an all-zero image, so surfaces with
      // some levels empty occur too.
      const uint32_t used = uint32_t(random() % 32);
      for (size_t p = 0; p < levels[0].size();) {
        const size_t length = 1 + random() % 90;
        // Level 5 exists in no plane and stands for a gap. Each stretch belongs to a single level,
        // so no pixel is set in two of them.
        const int level = int(random() % 6);
        // Values start at 1 because 0 is what an untouched pixel holds.
        const uint8_t v = uint8_t(1 + random() % 255);
        // Half of the stretches repeat one value, the others change from pixel to pixel, so that
        // both fills and literals arise.
        const bool equal = random() % 2;
        for (size_t i = 0; i < length && p < levels[0].size(); ++i, ++p)
          if (level < 5 && (used >> level & 1)) levels[size_t(level)][p] = equal ? v : uint8_t(1 + random() % 255);
      }
      runLength = BuildFivePlane8(levels, sw, sh, threshold);
      s = runLength->Surface();
    } else if (c.source == Source::AlphaPlane16) {
      runLength = BuildAlphaPlane16(RandomImage16(random, sw, sh), threshold);
      s = runLength->Surface();
    } else if (c.source == Source::AlphaPlane24) {
      image24 = RandomImage24(random, sw, sh);
      runLength = BuildAlphaPlane24(image24, threshold);
      s = runLength->Surface();
    } else {
      // Plain: rows packed, the last byte followed by a guard page.
      std::vector<uint8_t> bytes(size_t(sw) * sh * sourceBits / 8);
      // About a fifth of the bytes are forced to zero, so that zero source values turn up often
      // enough to show whether they are drawn like others.
      for (auto& b : bytes) b = uint8_t(random() % 5 == 0 ? 0 : random());
      plain = std::make_unique<GuardedBytes>(bytes.data(), bytes.size());
      s = MakeBlitSurface(plain->Data(), sw, sh, sw * sourceBits / 8, sourceBits);
    }
    if (runLength) EXPECT_TRUE(ValidateRunLengthSurface(s));

    // Rectangles: tiles cover any destination part from any phase; others a
    // part of the source (every third one whole rows).
    const bool whole = random() % 3 == 0;
    int32_t w, h;
    CBlitRect sr;
    if (tile) {
      w = 1 + int32_t(random() % 150), h = 1 + int32_t(random() % 12);
      sr.left = int32_t(random() % 400) - 200, sr.top = int32_t(random() % 400) - 200;
    } else {
      w = whole ? sw : 1 + int32_t(random() % uint32_t(sw)), h = 1 + int32_t(random() % uint32_t(sh));
      // The + 1 lets the rectangle touch the right edge and also keeps the divisor at 1 or more
      // when w equals sw.
      sr.left = whole ? 0 : int32_t(random() % uint32_t(sw - w + 1));
      sr.top = int32_t(random() % uint32_t(sh - h + 1));
    }
    sr.right = sr.left + w, sr.bottom = sr.top + h;
    // The destination is up to eight pixels wider and two rows higher than the rectangle, which
    // leaves surroundings that must stay unchanged.
    const int32_t dw = w + int32_t(random() % 9), dh = h + int32_t(random() % 3);
    TestSurface destination(dw, dh, c.destinationBits, int(random() % 5), int(random() % 8), random);
    CBlitRect dr;
    dr.left = int32_t(random() % uint32_t(dw - w + 1));
    dr.top = int32_t(random() % uint32_t(dh - h + 1));
    dr.right = dr.left + w, dr.bottom = dr.top + h;

    // Alpha 1.0 is drawn on purpose in at least a third of the blits, because the models treat it
    // as a separate case without blending by the type's alpha.
    const uint32_t pick = random() % 3;
    type.SetAlpha(pick == 0 ? 1.0f : pick == 1 ? 0.5f : float(random() % 1000) / 1000.0f);
    // Shifts 0 to 4 move the levels; 5 is beyond the last level, and the model then draws nothing.
    const int32_t shift = int32_t(random() % 6);
    if (c.source == Source::FivePlane8) {
      // The entry to change depends on the alpha just set, so the order is set, write, set again.
      // The second SetAlpha with the same value lets the type take up the new shift.
      AlphaLevelShiftTable[type.GetAlpha255()] = shift;
      type.SetAlpha(type.GetAlpha());
    }
    const bool alpha = type.GetAlpha() != 1.0f;
    const uint32_t a255 = uint32_t(type.GetAlpha255());
    // Without a 64K table the 8-bit models leave the destination as it was. The caller runs each
    // type first without and then with one.
    const bool hasTable = type.GetColorTableData(65536) != nullptr;

    // Copied before the routine runs, canaries included. The models read the destination from this
    // copy and write back to it, so later planes see what earlier ones drew, and a stray write by
    // the routine shows as a difference.
    std::vector<uint8_t> expected = destination.Buffer();
    const int bytes = destination.Bytes();
    auto at = [&](int32_t x, int32_t y) { return destination.At(expected, x, y); };
    switch (c.source) {
      case Source::Plain8:
        for (int32_t y = 0; y < h && hasTable; ++y)
          for (int32_t x = 0; x < w; ++x) {
            // The table is indexed by source times 256 plus destination, the destination byte
            // being both operand and result.
            uint8_t* d = at(dr.left + x, dr.top + y);
            *d = table_[s.PixelAt(sr.left + x, sr.top + y)[0] * 256u + *d];
          }
        break;
      case Source::Plain16:
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            uint8_t* d = at(dr.left + x, dr.top + y);
            const uint32_t sv = LoadPixel(s.PixelAt(sr.left + x, sr.top + y), 2), dv = LoadPixel(d, 2);
            // The fast routine rounds in whole groups of four counted from the left of the
            // rectangle and floors in the rest: at w = 6, pixels 0 to 3 round and 4 and 5 floor.
            const bool group = fast && x < (w & ~3);
            StorePixel(d, 2, !alpha ? sv : group ? BlendRound565(sv, dv, int(a255)) : BlendFloor565(sv, dv, int(a255)));
          }
        break;
      case Source::FivePlane8: {
        // Plane that holds the pixels of each level, level 0 in the main plane and levels 1 to 4
        // in descending planes.
        static const int kPlaneOfLevel[5] = {0, 4, 3, 2, 1};
        for (int level = 0; level < 5 && shift <= 4 && hasTable; ++level) {
          // A shift draws the pixels of level (level - shift) with the table rows of level. At
          // shift 2, level 2 draws plane 0, level 3 plane 4 and level 4 plane 3; planes 2 and 1
          // would move past the last level and are left out.
          if (level < shift) continue;
          const int plane = kPlaneOfLevel[level - shift];
          ReferencePlane(plane ? s.planes[plane - 1] : s.pixels, plane ? s.planeRowOffsets[plane - 1] : s.rowOffsets,
                         nullptr, nullptr, sw, 1, sr, dr,
                         [&](int32_t x, int32_t y, bool, uint32_t v, uint32_t, uint32_t, uint32_t) {
                           uint8_t* d = at(x, y);
                           *d = table_[LevelOffset(level, v) + *d];
                         });
        }
        break;
      }
      case Source::AlphaPlane16:
        for (bool translucent : {false, true})
          ReferencePlane(translucent ? s.planes[3] : s.pixels, translucent ? s.planeRowOffsets[3] : s.rowOffsets,
                         translucent ? s.planes[2] : nullptr, translucent ? s.planeRowOffsets[2] : nullptr, sw, 2, sr,
                         dr, [&](int32_t x, int32_t y, bool literal, uint32_t v, uint32_t pa, uint32_t i, uint32_t k) {
                           uint8_t* d = at(x, y);
                           const uint32_t dv = LoadPixel(d, 2);
                           // Groups restart with every drawn run, so i and k count within the
                           // clipped run, not within the row as for plain sources.
                           const bool group = fast && i < (k & ~3u);
                           // Amplifying turns translucent pixels white at any alpha and amplifies
                           // opaque ones only at alpha 1.0; below that they blend as in the other
                           // types. For translucent literals in fast groups the two alphas combine
                           // by a shift, elsewhere by the rounded product: 200 with 200 gives 156
                           // in the first case and 157 in the second.
                           uint32_t out;
                           if (amplify && translucent)
                             out = 0xffff;
                           else if (amplify && !alpha)
                             out = AmplifyModel(v, dv);
                           else if (!translucent)
                             out = !alpha ? v : group ? BlendRound565(v, dv, int(a255)) : BlendFloor565(v, dv, int(a255));
                           else  // "Normal"'s translucent rows (fast: pixel alpha scaled in the groups)
                             out = !alpha  ? (group ? BlendRound565(v, dv, int(pa)) : BlendFloor565(v, dv, int(pa)))
                                   : group ? BlendRound565(v, dv, int(literal ? (pa * a255) >> 8 : Product(a255, pa)))
                                           : BlendFloor565(v, dv, int(Product(a255, pa)));
                           StorePixel(d, 2, out);
                         });
        break;
      case Source::AlphaPlane24:
        // The two planes hold disjoint alpha ranges, so each pixel is drawn at most once.
        for (bool translucent : {false, true})
          ReferencePlane(translucent ? s.planes[3] : s.pixels, translucent ? s.planeRowOffsets[3] : s.rowOffsets,
                         translucent ? s.planes[2] : nullptr, translucent ? s.planeRowOffsets[2] : nullptr, sw, 3, sr,
                         dr, [&](int32_t x, int32_t y, bool, uint32_t v, uint32_t pa, uint32_t, uint32_t) {
                           // Only three bytes are loaded and stored, so on a 32-bit destination
                           // the fourth byte of each pixel is expected to keep its old value.
                           uint8_t* d = at(x, y);
                           const uint32_t dv = LoadPixel(d, 3);
                           // An opaque pixel at alpha 1.0 takes 256, not 255, which makes the
                           // blend return the source exactly; at 255 a byte of 255 over 0 would
                           // become 254.
                           const uint32_t m = translucent ? (alpha ? Product(a255, pa) : pa) : (alpha ? a255 : 256);
                           StorePixel(d, 3, Blend24Model(v, dv, m));
                         });
        break;
      default: {  // wrap tiling
        const int32_t tb = sourceBits / 8;
        // The tiling period is the largest power of two that fits the texture, so of 80 columns
        // only the first 64 appear. The mask also works for negative positions: -1 & 63 is 63.
        int32_t mx = 1, my = 1;
        while (mx * 2 <= sw) mx *= 2;
        while (my * 2 <= sh) my *= 2;
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            std::memcpy(at(dr.left + x, dr.top + y),
                        s.pixels + size_t(((sr.top + y) & (my - 1)) * s.pitch) + size_t(((sr.left + x) & (mx - 1)) * tb),
                        size_t(tb));
      }
    }
    (void)bytes;

    // A type without a routine for this pair ends the round before either checksum changes.
    BlitCallback routine = type.GetBlitFunction(s, destination.Surface());
    if (!routine) {
      *failure = "no routine";
      return false;
    }
    routine(s, sr, destination.Surface(), dr, type);
    *actualCrc = Crc32(*actualCrc, destination.Buffer().data(), destination.Buffer().size());
    *expectedCrc = Crc32(*expectedCrc, expected.data(), expected.size());
    // Compares the whole buffer, surroundings included, not just the rectangle. The checksums have
    // already taken in both buffers, so a mismatch shows there as well.
    if (destination.Buffer() != expected) {
      // The search needs no bound: the buffers have the same size and are known to differ.
      size_t i = 0;
      while (destination.Buffer()[i] == expected[i]) ++i;
      std::ostringstream o;
      o << "source kind " << int(c.source) << " -> " << c.destinationBits << (fast ? " fast" : " plain")
        << " alpha255 " << a255 << " shift " << shift << ": source " << sw << " x " << sh << " rect {" << sr.left
        << ", " << sr.top << ", " << sr.right << ", " << sr.bottom << "} onto {" << dr.left << ", " << dr.top << ", "
        << dr.right << ", " << dr.bottom << "} of " << dw << " x " << dh << ", first wrong byte " << i;
      *failure = o.str();
      return false;
    }
    return true;
  }

  std::vector<uint8_t> table_ = std::vector<uint8_t>(65536);
  int32_t savedShifts_[256];
};

}  // namespace

TEST_F(BlendTileTest, RandomBlitsMatchTheModelsPerBlitType) {
  enum Kind { BlackBias, Amplify, Wrap, Mask };
  struct TypeCases {
    Kind kind;
    std::vector<Case> cases;
  };
  const TypeCases types[] = {
      {BlackBias,
       {{Source::Plain8, 8}, {Source::Plain16, 16}, {Source::FivePlane8, 8}, {Source::AlphaPlane24, 24}}},
      {Amplify, {{Source::Plain8, 8}, {Source::Plain16, 16}, {Source::FivePlane8, 8}, {Source::AlphaPlane16, 16}}},
      {Wrap, {{Source::Texture8, 8}, {Source::Texture16, 16}, {Source::Texture24, 24}}},
      {Mask, {{Source::AlphaPlane24, 24}, {Source::AlphaPlane24, 32}}},
  };
  // One generator runs through all types, variants and cases, so adding or reordering a case
  // changes the random blits of every later one.
  std::mt19937 random(4242);
  for (const TypeCases& t : types) {
    uint32_t actualCrc = 0, expectedCrc = 0;
    for (bool fast : {false, true}) {
      // Forced before the type is constructed, because the routines a type offers depend on the
      // variant, as KeyTablesAndNames checks; the force lasts for the whole loop body.
      ForceFast force(fast);
      std::unique_ptr<CBlitType> type;
      if (t.kind == BlackBias)
        type = std::make_unique<CBlendBlitType>();
      else if (t.kind == Amplify)
        type = std::make_unique<CAmplifyLightBlitType>();
      else if (t.kind == Wrap)
        type = std::make_unique<CTileBlitType>(CTileBlitType::Wrap);
      else
        type = std::make_unique<CTransparentMaskBlitType>();
      // The round without a table has to come first, as the same type object is used for both and
      // GiveTable is not undone.
      for (bool table : {false, true}) {
        if (table) GiveTable(*type);
        for (const Case& c : t.cases)
          for (int round = 0; round < 60; ++round) {
            std::string failure;
            ASSERT_TRUE(RandomBlit(*type, t.kind == Amplify, fast, c, random, &actualCrc, &expectedCrc, &failure))
                << "type " << int(t.kind) << (table ? " with table: " : ": ") << failure << " (round " << round
                << ")";
          }
      }
    }
    EXPECT_EQ(actualCrc, expectedCrc) << "type " << int(t.kind);
  }
}

TEST(BlendEdgeCases, GroupsOfFourRoundAndTheTailFloors) {
  // Bs 31 over Bd 0 at m = 128: rounding gives 16, the floor form 15.
  struct Row {
    bool fast;
    int width;
    std::vector<uint16_t> expected;
  };
  // Width 6 has one full group and a tail of two. Width 3 has no full group, so even the fast
  // routine floors throughout.
  const Row rows[] = {
      {true, 6, {16, 16, 16, 16, 15, 15}}, {true, 3, {15, 15, 15}}, {false, 6, {15, 15, 15, 15, 15, 15}}};
  for (const Row& row : rows) {
    ForceFast force(row.fast);
    CBlendBlitType type;
    type.SetAlpha(0.5f);
    ASSERT_EQ(type.GetAlpha255(), 128);
    // One extra pixel on each side acts as a canary; the surface below starts at the second
    // element.
    std::vector<uint16_t> source(size_t(row.width), 0x001f), destination(size_t(row.width) + 2, 0xabcd);
    destination[0] = destination.back() = 0xabcd;
    for (size_t i = 1; i + 1 < destination.size(); ++i) destination[i] = 0;
    CBlitSurface s = MakeBlitSurface(source.data(), row.width, 1, row.width * 2, 16);
    CBlitSurface d = MakeBlitSurface(destination.data() + 1, row.width, 1, row.width * 2, 16);
    CBlitRect r{0, 0, row.width, 1};
    type.GetBlitFunction(s, d)(s, r, d, r, type);
    EXPECT_EQ(std::vector<uint16_t>(destination.begin() + 1, destination.end() - 1), row.expected)
        << (row.fast ? "fast" : "plain") << " width " << row.width;
    EXPECT_EQ(destination.front(), 0xabcd);
    EXPECT_EQ(destination.back(), 0xabcd);
    // Alpha 1.0 copies, 0 pixels included.
    type.SetAlpha(1.0f);
    // The first destination pixel still holds 16 or 15 from the blend, so reading 0 afterwards
    // shows that a zero source pixel was copied and not skipped.
    source[0] = 0;
    type.GetBlitFunction(s, d)(s, r, d, r, type);
    EXPECT_EQ(destination[1], 0);
  }
}

TEST(BlendEdgeCases, TwentyFourBitKernels) {
  // Fill of 3: b g r repeated; rows 28 and 29 with entry 255 = 0x100: the
  // literal row takes 256 (the source), the fill row its low byte 0.
  uint8_t d[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 7};
  // The bytes of the value are used from the lowest up, 1, 2, 3, and its top byte 0xff must not
  // appear. Three pixels cover nine bytes and the tenth is a canary.
  SpanKernelTables[25][3](d, SpanValue(0xff030201u), 3);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 10), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 7}));
  uint32_t row[256] = {};
  row[255] = 0x100;
  row[200] = 255;
  // The global points at a local array until it is restored at the end of the loop. Keep the
  // checks in between as EXPECT: an ASSERT would return early and leave the pointer dangling.
  const uint32_t* saved = CurrentAlphaRow;
  CurrentAlphaRow = row;
  const uint8_t src[6] = {255, 0, 128, 255, 0, 128};
  uint8_t a[6] = {0, 255, 7, 0, 255, 7};
  // The length is also the index into the kernel table, so 2 and 20 run two different entries.
  for (int n : {2, 20}) {
    std::vector<uint8_t> lit(size_t(n) * 3), source(size_t(n) * 3);
    for (int i = 0; i < n; ++i) std::memcpy(&source[size_t(i) * 3], src, 3), std::memcpy(&lit[size_t(i) * 3], a, 3);
    // Copied before the literal kernel overwrites lit, so that both kernels start from the same
    // destination.
    std::vector<uint8_t> fill = lit;
    SpanKernelTables[28][size_t(n)](lit.data(), SpanPixels(source.data()), uint32_t(n));
    EXPECT_EQ(lit, source) << n;
    SpanKernelTables[29][size_t(n)](fill.data(), SpanValue(0x8000ff), uint32_t(n));
    // With the low byte 0 as factor the fill changes nothing: the destination keeps its 0 and 255
    // although the value has 255 and 0 there.
    EXPECT_EQ(fill[0], 0) << n;
    EXPECT_EQ(fill[1], 255) << n;
    // m = 255: 255 over 0 gives 254, 0 over 255 gives 1 (toward zero).
    uint8_t alpha = 200;
    std::vector<uint8_t> one(a, a + 3);
    // The pixel alpha 200 selects the row entry 255, which becomes the factor. The third byte is
    // 128 over 7: 121 x 255 / 256 truncates to 120, giving 127.
    AlphaSpanKernelTables[31][1](one.data(), SpanValue(0x8000ff), SpanValue(alpha), 1);
    EXPECT_EQ(one, (std::vector<uint8_t>{254, 1, 127}));
  }
  CurrentAlphaRow = saved;
  // Onto 32-bit pixels a literal of 4 writes bytes 0 to 2 and keeps byte 3.
  uint8_t wide[18], colours[12];
  for (int i = 0; i < 18; ++i) wide[i] = uint8_t(0xa0 + i);
  for (int i = 0; i < 12; ++i) colours[i] = uint8_t(i);
  // The span starts one byte into the array, so wide[0] and wide[17] are canaries around the
  // sixteen bytes of four pixels.
  SpanKernelTables24To32[0][4](wide + 1, SpanPixels(colours), 4);
  const std::vector<uint8_t> expected{0xa0, 0, 1, 2, 0xa4, 3, 4, 5, 0xa8, 6, 7, 8, 0xac, 9, 10, 11, 0xb0, 0xb1};
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 18), expected);
}

TEST(BlendEdgeCases, AmplifyLight) {
  // Fills the tables that the checks and the span routines below read, so it has to run first.
  BuildAmplifyTables();
  const uint16_t expected16[] = {16, 17, 17, 18, 18};
  // The entry for i and j lies at i x 32 + j, here row 16. For j = 3 the formula gives (992 + 96 +
  // 31) / 62 = 18.
  for (int j = 0; j < 5; ++j) EXPECT_EQ(g_AmplifyTableB[16 * 32 + j], expected16[j]) << j;
  struct Case {
    uint16_t source, destination, expected;
  };
  auto rgb = [](int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); };
  // A white source doubles each channel up to the cap: 8 becomes 16, and 16 becomes 31 instead of
  // 32. A black source leaves the pixel alone except for the lowest green bit, 33 becoming 32.
  const Case cases[] = {
      {0xffff, rgb(8, 16, 8), rgb(16, 32, 16)},
      {0xffff, rgb(16, 32, 16), rgb(31, 62, 31)},
      {0x0000, rgb(5, 33, 9), rgb(5, 32, 9)},
  };
  for (const Case& c : cases) {
    uint16_t d[3] = {0x1234, c.destination, 0x4321};
    AmplifySpanCopy(reinterpret_cast<uint8_t*>(d + 1), SpanPixels(reinterpret_cast<const uint8_t*>(&c.source)), 1);
    EXPECT_EQ(d[1], c.expected) << std::hex << c.source << " over " << c.destination;
    EXPECT_EQ(d[0], 0x1234);
    EXPECT_EQ(d[2], 0x4321);
    AmplifySpanFill(reinterpret_cast<uint8_t*>(d + 1), SpanValue(c.source), 0);  // count 0: nothing
    EXPECT_EQ(d[1], c.expected);
  }
  // A run of length 0 in a five-plane row (entry 0) draws nothing.
  uint8_t byte = 5;
  // With a table of zeros any pixel drawn would turn the 5 into 0, so an unchanged byte proves
  // that nothing was written.
  const uint8_t table[65536] = {};
  CurrentBlitPalette = table;
  g_BlendSpanFillTables[0][0](&byte, SpanValue(3), 0);
  CurrentBlitPalette = nullptr;
  EXPECT_EQ(byte, 5);
}

TEST(TileEdgeCases, WrapAtPowerOfTwoEdges) {
  struct Case {
    int32_t textureWidth, sx, width;
    std::vector<int32_t> firstColumns;  // source columns of the first destination pixels
    int32_t lastColumn;
  };
  // The last column is sx + width - 1 under the mask: 60 + 199 = 259 gives 3. The phase -65 is one
  // step left of -64 and so starts at column 63.
  const Case cases[] = {
      {64, 60, 200, {60, 61, 62, 63, 0, 1}, 3},
      {100, 0, 130, {0, 1, 2}, 1},  // wraps after 64 columns
      {64, -1, 66, {63, 0, 1}, 0},
      {64, -65, 3, {63, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    // Each texel holds its own row in the high byte and column in the low one, so an output pixel
    // tells where it came from.
    std::vector<uint16_t> texture(size_t(c.textureWidth) * 64);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < c.textureWidth; ++x) texture[size_t(y * c.textureWidth + x)] = uint16_t(y << 8 | x);
    GuardedBytes guarded(texture.data(), texture.size() * 2);
    CBlitSurface s = MakeBlitSurface(guarded.Data(), c.textureWidth, 64, c.textureWidth * 2, 16);
    std::vector<uint16_t> out(size_t(c.width + 2) * 10, 0xeeee);
    CBlitSurface d = MakeBlitSurface(out.data(), c.width + 2, 10, (c.width + 2) * 2, 16);
    // The rectangle starts at row 62 of 64, so its third row is the first to wrap vertically.
    CBlitRect sr{c.sx, 62, c.sx + c.width, 72}, dr{1, 0, 1 + c.width, 10};
    g_WrapTileBlitType.GetBlitFunction(s, d)(s, sr, d, dr, g_WrapTileBlitType);
    for (size_t i = 0; i < c.firstColumns.size(); ++i) EXPECT_EQ(out[1 + i], 62 << 8 | c.firstColumns[i]) << i;
    // Drawing starts at column 1, which puts the last drawn pixel of the first row at index width.
    EXPECT_EQ(out[size_t(c.width)], 62 << 8 | c.lastColumn);
    EXPECT_EQ(out[size_t(c.width + 2) * 2 + 1] >> 8, 0) << "row 64 wraps to 0";
    for (int32_t y = 0; y < 10; ++y) {
      EXPECT_EQ(out[size_t(y * (c.width + 2))], 0xeeee);
      EXPECT_EQ(out[size_t(y * (c.width + 2) + c.width + 1)], 0xeeee);
    }
  }
}

TEST(TileEdgeCases, FrameTilesAndRetexture) {
  // A 30 x 20 frame over 70 x 45 from sx = 10: pixel (x, y) shows ((x + 10) % 30, y % 20).
  std::vector<uint8_t> frame(30 * 20);
  // The values lie between 1 and 190, so none can be mistaken for the 0xee border.
  for (int32_t i = 0; i < 600; ++i) frame[size_t(i)] = uint8_t(i % 30 + 1 + (i / 30) * 40 % 200);
  CBlitSurface s = MakeBlitSurface(frame.data(), 30, 20, 30, 8);
  std::vector<uint8_t> out(72 * 47, 0xee);
  CBlitSurface d = MakeBlitSurface(out.data(), 72, 47, 72, 8);
  // The expected pixels are unblended copies, so the shared normal type must be at full alpha
  // whatever an earlier test left in it.
  g_NormalBlitType.SetAlpha(1.0f);
  CBlitRect sr{10, 0, 80, 45}, dr{1, 1, 71, 46};
  g_FrameTileBlitType.GetBlitFunction(s, d)(s, sr, d, dr, g_FrameTileBlitType);
  for (int32_t y = 0; y < 47; ++y)
    for (int32_t x = 0; x < 72; ++x) {
      const bool inside = x >= 1 && x < 71 && y >= 1 && y < 46;
      const uint8_t want = inside ? frame[size_t(((y - 1) % 20) * 30 + (x - 1 + 10) % 30)] : 0xee;
      ASSERT_EQ(out[size_t(y * 72 + x)], want) << x << ", " << y;
    }

  // Retexturing: skip 2, fill 5, literal 2 over a 4-pixel texture from sx = 1.
  std::vector<uint8_t> block{0, 0, 0, 0, 0x82, 0x05, 0x11, 0x11, 0x42, 0x22, 0x22, 0x33, 0x33};
  WriteBlockSize(block.data(), uint32_t(block.size()));
  // Row offsets count from the start of the block, past its four-byte size.
  const int32_t rows[2] = {4, 4};
  CBlitSurface rle = MakeBlitSurface(nullptr, 9, 1, 0, 16);
  rle.flags |= 4;
  rle.pixels = block.data();
  rle.rowOffsets = rows;
  ASSERT_TRUE(ValidateRunLengthSurface(rle));
  const uint16_t texture[4] = {1, 2, 3, 4};
  CBlitSurface t = MakeBlitSurface(const_cast<uint16_t*>(texture), 4, 1, 8, 16);
  CBlitRect tr{1, 0, 10, 1}, all{0, 0, 9, 1};
  g_WrapTileBlitType.GetBlitFunction(t, rle)(t, tr, rle, all, g_WrapTileBlitType);
  // Only pixel values are rewritten; the run codes stay. The fill covers columns 2 to 6 but stores
  // one value, the texel of its first pixel: 1 + 2 = 3 holds 4. The literals at columns 7 and 8
  // reach texture columns 8 and 9, which wrap to 0 and 1 and hold 1 and 2.
  EXPECT_EQ(block, (std::vector<uint8_t>{13, 0, 0, 0, 0x82, 0x05, 4, 0, 0x42, 1, 0, 2, 0}));
}

TEST(BlendEdgeCases, KeyTablesAndNames) {
  struct Key {
    int32_t sourceBits, sourceKind, destinationBits;
  };
  // The order matters: the checks below address the entries by position, 1, 6 and 7.
  const Key keys[] = {{8, 0, 8}, {16, 0, 16}, {24, 0, 24}, {32, 0, 24}, {32, 0, 32}, {8, 2, 8}, {16, 4, 16}, {24, 4, 24}};
  for (bool fast : {false, true}) {
    ForceFast force(fast);
    CBlendBlitType blend;
    CAmplifyLightBlitType amplify;
    CNormalBlitType normal;
    // Both types must list the same keys; they differ in the routines behind them, as the checks
    // on entry 6 show.
    for (CBlitType* type : {static_cast<CBlitType*>(&blend), static_cast<CBlitType*>(&amplify)}) {
      ASSERT_EQ(type->GetRoutines().GetCount(), 8);
      for (int i = 0; i < 8; ++i) {
        const BlitFunctionKey& k = type->GetRoutines()[i];
        EXPECT_EQ(k.sourceBits, keys[i].sourceBits);
        EXPECT_EQ(k.sourceKind, keys[i].sourceKind);
        EXPECT_EQ(k.destinationBits, keys[i].destinationBits);
      }
      EXPECT_EQ(type->GetRoutines()[1].routine,
                fast ? &BlendBlit565 : normal.FindFunction(16, 0, 16, 0));
      EXPECT_EQ(type->GetRoutines()[7].routine, &BlitRle24To24);
    }
    EXPECT_EQ(blend.GetRoutines()[6].routine, normal.FindFunction(16, 4, 16, 0));
    EXPECT_EQ(amplify.GetRoutines()[6].routine, fast ? &AmplifyBlitRle16Mmx : &AmplifyBlitRle16);
  }
  auto& registry = CBlitTypeRegistry::GetInstance();
  // The indices depend on the order of registration, so registering another type ahead of these
  // changes them. The wrap type is expected to be absent.
  EXPECT_EQ(registry.FindBlitType(&g_BlendBlackBiasBlitType), 2);
  EXPECT_EQ(registry.FindBlitType(&g_BlendTestLightBlitType), 3);
  EXPECT_EQ(registry.FindBlitType(&g_BlendAmplifyLightBlitType), 4);
  EXPECT_EQ(registry.FindBlitType(&g_WrapTileBlitType), -1);
  EXPECT_FALSE(g_WrapTileBlitType.ReadsSourceOneToOne());
}

TEST(TileEdgeCases, OneWayWrapping) {
  // A 4 x 3 texture (masks 3 and 1): across wraps columns only, down wraps
  // rows only, from columns 0; rows and columns past the source stay undrawn.
  uint8_t texture[12];
  // A texel is ten times its row plus its column plus 1, so 0 is left free to mean undrawn.
  for (int i = 0; i < 12; ++i) texture[i] = uint8_t(10 * (i / 4) + i % 4 + 1);
  GuardedBytes guarded(texture, sizeof texture);
  CBlitSurface s = MakeBlitSurface(guarded.Data(), 4, 3, 4, 8);
  struct Case {
    CTileBlitType* type;
    CBlitRect sourceRect;
    std::vector<uint8_t> expected;  // 6 x 3 destination, 0 undrawn
  };
  // Across reads columns 3, 0, 1, 2, 3, 0 and unwrapped rows 1 and 2; row 3 is past the texture,
  // so the last line stays 0. Down ignores the start column 3, shows columns 0 to 3 and wraps rows
  // 1, 2, 3 to 1, 0, 1.
  const Case cases[] = {
      {&g_HorizontalWrapTileBlitType, {3, 1, 9, 4}, {14, 11, 12, 13, 14, 11, 24, 21, 22, 23, 24, 21, 0, 0, 0, 0, 0, 0}},
      {&g_VerticalWrapTileBlitType, {3, 1, 9, 4}, {11, 12, 13, 14, 0, 0, 1, 2, 3, 4, 0, 0, 11, 12, 13, 14, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(6 * 3);
    CBlitSurface d = MakeBlitSurface(out.data(), 6, 3, 6, 8);
    CBlitRect dr{0, 0, 6, 3};
    c.type->GetBlitFunction(s, d)(s, c.sourceRect, d, dr, *c.type);
    EXPECT_EQ(out, c.expected) << (c.type == &g_HorizontalWrapTileBlitType ? "across" : "down");
  }
}

// Texture phases at and near the int32 limits: every tiling routine takes the
// texture position of the rectangle's corner modulo the texture's period, as
// a 64-bit model does; frame tiling leaves a negative phase's first -phase
// pixels untiled, INT32_MIN included.
TEST(TileEdgeCases, PhasesAtTheIntLimits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  // The % operator keeps the sign of its left operand, so n is added before the second %: -3
  // modulo 8 gives -3, then 5.
  auto mod = [](int64_t v, int64_t n) { return int32_t(((v % n) + n) % n); };
  // An 8 x 4 texture, pixel (x, y) = 1 + x + 16 y.
  uint8_t texture[32];
  for (int i = 0; i < 32; ++i) texture[i] = uint8_t(1 + i % 8 + 16 * (i / 8));
  GuardedBytes guarded(texture, sizeof texture);
  const CBlitSurface s = MakeBlitSurface(guarded.Data(), 8, 4, 8, 8);
  // Larger than the 8 x 4 texture in both directions, so wrapping occurs at any phase.
  constexpr int32_t kW = 11, kH = 6;
  struct Type {
    const char* name;
    CTileBlitType* type;
    // The expected destination pixel (k, j) for phases sx, sy; 0 undrawn.
    std::function<uint8_t(int32_t, int32_t, int32_t, int32_t)> model;
  };
  const Type types[] = {
      {"wrap", &g_WrapTileBlitType,
       [&](int32_t sx, int32_t sy, int32_t k, int32_t j) {
         return texture[mod(int64_t(sy) + j, 4) * 8 + mod(int64_t(sx) + k, 8)];
       }},
      {"across", &g_HorizontalWrapTileBlitType,
       [&](int32_t sx, int32_t sy, int32_t k, int32_t j) -> uint8_t {
         // Added in 64 bits, so a phase of INT32_MAX passes the texture's end instead of wrapping
         // round to a negative row.
         const int64_t y = int64_t(sy) + j;
         return y >= 0 && y < 4 ? texture[y * 8 + mod(int64_t(sx) + k, 8)] : 0;
       }},
      {"down", &g_VerticalWrapTileBlitType,
       [&](int32_t, int32_t sy, int32_t k, int32_t j) -> uint8_t {
         // The horizontal phase has no effect here: columns start at 0 and end with the texture's
         // eighth.
         return k < 8 ? texture[mod(int64_t(sy) + j, 4) * 8 + k] : 0;
       }},
      {"frame", &g_FrameTileBlitType,
       [&](int32_t sx, int32_t sy, int32_t k, int32_t j) -> uint8_t {
         // The phase is widened before it is negated, as -INT32_MIN does not fit in 32 bits. At -3
         // three pixels stay blank and the fourth shows column 0; at INT32_MIN the whole
         // destination stays blank.
         if ((sx < 0 && k < -int64_t(sx)) || (sy < 0 && j < -int64_t(sy))) return 0;
         return texture[mod(int64_t(sy) + j, 4) * 8 + mod(int64_t(sx) + k, 8)];
       }},
  };
  const int32_t phases[] = {kMax, kMax - 1, kMin, kMin + 1, -3};
  g_NormalBlitType.SetAlpha(1.0f);
  for (const Type& t : types)
    for (int32_t sx : phases)
      for (int32_t sy : phases) {
        std::vector<uint8_t> out(kW * kH, 0);
        const CBlitSurface d = MakeBlitSurface(out.data(), kW, kH, kW, 8);
        // The source rectangle is empty because sx + 11 would overflow near INT32_MAX; the
        // routines must take the phase from its corner and the size from the destination
        // rectangle.
        const CBlitRect sr{sx, sy, sx, sy}, dr{0, 0, kW, kH};
        t.type->GetBlitFunction(s, d)(s, sr, d, dr, *t.type);
        for (int32_t j = 0; j < kH; ++j)
          for (int32_t k = 0; k < kW; ++k)
            ASSERT_EQ(out[size_t(j * kW + k)], t.model(sx, sy, k, j)) << t.name << " " << sx << ", " << sy << " at " << k
                                                                      << ", " << j;
      }

  // Retexturing a 16-bit run-length row (skip 1, literal 3, fill 4) at the same phases.
  const uint16_t texture16[8] = {11, 12, 13, 14, 15, 16, 17, 18};
  const CBlitSurface t16 = MakeBlitSurface(const_cast<uint16_t*>(texture16), 8, 1, 16, 16);
  for (int32_t sx : phases) {
    std::vector<uint8_t> block{0, 0, 0, 0, 0x81, 0x43, 0, 0, 0, 0, 0, 0, 0x04, 0, 0};
    WriteBlockSize(block.data(), uint32_t(block.size()));
    const int32_t rows[2] = {4, 4};
    CBlitSurface rle = MakeBlitSurface(nullptr, 8, 1, 0, 16);
    rle.flags |= 4;
    rle.pixels = block.data();
    rle.rowOffsets = rows;
    ASSERT_TRUE(ValidateRunLengthSurface(rle));
    // The texture has a single row, so even a vertical phase of INT32_MAX must select row 0.
    const CBlitRect tr{sx, kMax, sx, kMax}, all{0, 0, 8, 1};
    g_WrapTileBlitType.GetBlitFunction(t16, rle)(t16, tr, rle, all, g_WrapTileBlitType);
    // All texels are below 256, so the low byte carries the value and the high bytes in the
    // expected block are 0.
    auto at = [&](int64_t column) { return uint8_t(texture16[mod(int64_t(sx) + column, 8)]); };
    // At phase -3 the literals in columns 1 to 3 take texture columns 6, 7 and 0, that is 17, 18
    // and 11, and the fill takes column 1, that is 12, from its first pixel.
    EXPECT_EQ(block, (std::vector<uint8_t>{15, 0, 0, 0, 0x81, 0x43, at(1), 0, at(2), 0, at(3), 0, 0x04, at(4), 0}))
        << sx;
  }
}
