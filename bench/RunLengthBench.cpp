// Drawing a 256 x 256 sprite onto the 1024 x 768 565 surface: the run-length
// 16-bit form with its alpha planes through "Normal" and "Transparent Mask"
// at alpha 1.0 and 0.5, and the colour-keyed plain 16 -> 16 draw; beside
// pixman (OVER of a8r8g8b8 onto r5g6b5, with a solid mask for 0.5) and SDL2
// (blended and colour-keyed blits) in the same run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blit/AlphaProduct.h"
#include "blit/BlendBlitType.h"
#include "blit/TileBlitTypes.h"
#include "blit/NormalBlitType.h"
#include "blit/RunLengthRows.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/CpuFeatures.h"
#include "image/RunLengthEncode.h"

using namespace ql;

namespace {

// The sprite covers x 300 to 555 and y 200 to 455, wholly inside the surface, so no draw is
// clipped.
constexpr int kSurfaceWidth = 1024, kSurfaceHeight = 768, kSize = 256, kAtX = 300, kAtY = 200;

// The sprite: a shaded disc (opaque), a soft translucent rim and shadow,
// transparent corners; as 565 + alpha, as premultiplied a8r8g8b8 for the
// peers, and as a plain 565 image with black where it is not opaque.
struct Sprite {
  // The pixel arrays share one index, y * kSize + x.
  std::vector<uint16_t> colour = std::vector<uint16_t>(kSize * kSize);
  std::vector<uint8_t> alpha = std::vector<uint8_t>(kSize * kSize);
  std::vector<uint32_t> argb = std::vector<uint32_t>(kSize * kSize);
  std::vector<uint16_t> keyed = std::vector<uint16_t>(kSize * kSize);
  std::vector<uint32_t> keyedArgb = std::vector<uint32_t>(kSize * kSize);  // the keyed image, alpha 0 or 255
  // The run-length frame in the renderers' form.
  CRunLengthPlane main, colours, alphas;
  // Points into the three planes above, so it is usable only while this Sprite lives.
  CBlitSurface surface;
  // One surface for all the benchmarks; each draws over what the one before left.
  std::vector<uint16_t> destination = std::vector<uint16_t>(size_t(kSurfaceWidth) * kSurfaceHeight);

  Sprite() {
    // A fixed seed gives the same sprite in each run, so results can be compared.
    std::mt19937 random(5);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const size_t i = size_t(y) * kSize + x;
        // The centre 127.5 lies between pixels 127 and 128, which makes the disc symmetrical.
        const double dx = x - 127.5, dy = y - 127.5, r = std::sqrt(dx * dx + dy * dy);
        // Opaque inside radius 108, then a linear fall to 0 at 124: at radius 116 the alpha is 255
        // * 8 / 16 = 127.
        uint32_t a = r < 108 ? 255 : r < 124 ? uint32_t(255 * (124 - r) / 16) : 0;
        // The noise moves blue between 160 and 175, which is 20 or 21 in 565, so neighbouring
        // pixels often differ.
        uint32_t red = uint32_t(x * 255 / kSize), green = uint32_t(y * 255 / kSize), blue = 160 + (random() & 15);
        // The shadow is a thin arc at the lower right, from the edge of the rim to radius 127,
        // black with alpha 60.
        if (a == 0 && dx > 0 && dy > 0 && r < 127) a = 60, red = green = blue = 0;  // shadow
        // Red 127, green 63 and blue 160 become 15, 15 and 20, packed as 0x79F4.
        colour[i] = uint16_t((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
        // Keeps 0 out of the colours by using the darkest green instead. Only shadow pixels can be
        // 0 here, as blue is at least 160 elsewhere.
        if (colour[i] == 0) colour[i] = 0x0020;
        alpha[i] = uint8_t(a);
        // Premultiplied, as pixman expects: red 200 at alpha 127 is stored as 99.
        argb[i] = a << 24 | (red * a / 255) << 16 | (green * a / 255) << 8 | blue * a / 255;
        // The limit of 250 is the one Key uses for opaque pixels, so the keyed image and the main
        // plane show the same ones.
        keyed[i] = a > 250 ? colour[i] : 0;
        keyedArgb[i] = a > 250 ? 0xff000000u | red << 16 | green << 8 | blue : 0;
      }
    // A fixed scatter of values, so that blending reads a varied background.
    for (size_t i = 0; i < destination.size(); ++i) destination[i] = uint16_t(i * 2654435761u >> 16);
    // Must come after the loops, since it reads colour and alpha.
    Encode();
  }

  // Called back by the encoder for each pixel; the context names the sprite and the wanted plane.
  // Alpha above 250 goes to the main plane, 6 to 250 to the partial one, 5 and less to neither.
  // The key also holds the alpha's top five bits, so equal colours whose alphas fall in different
  // steps of 8 get different keys and are kept out of one fill.
  static uint64_t Key(const void* c, int32_t x, int32_t y) {
    const auto& k = *static_cast<const std::pair<const Sprite*, bool>*>(c);
    const size_t i = size_t(y) * kSize + x;
    const uint32_t a = k.first->alpha[i];
    const bool in = k.second ? a > 5 && a <= 250 : a > 250;
    return in ? k.first->colour[i] | uint64_t(a & 0xf8) << 16 : kTransparentKey;
  }

  void Encode() {
    const auto* pixels = reinterpret_cast<const uint8_t*>(colour.data());
    const std::pair<const Sprite*, bool> opaque{this, false}, partial{this, true};
    // The same pixels are encoded twice, first the opaque ones and then the translucent ones. A
    // row is 512 bytes, at 2 bytes per pixel.
    EncodeRunLengthPlane(pixels, kSize * 2, kSize, kSize, 2, 8, Key, &opaque, &main);
    EncodeRunLengthPlane(pixels, kSize * 2, kSize, kSize, 2, 8, Key, &partial, &colours);
    // Plane 3: one alpha byte per literal pixel and per fill of plane 4.
    std::vector<uint8_t> stream(4);
    alphas.rows = static_cast<int32_t*>(std::calloc(kSize, 4));
    for (int y = 0; y < kSize; ++y) {
      // Offsets count from the start of the block, whose first 4 bytes are kept for its size, so
      // row 0 begins at 4.
      alphas.rows[y] = int32_t(stream.size());
      // Walks the encoded colour row, so that the alphas line up with exactly the runs the encoder
      // made.
      const uint8_t* p = colours.block + colours.rows[y];
      for (int x = 0; x < kSize;) {
        const uint32_t c = *p++;
        // The top bit marks a skip with a 7-bit length; otherwise the length has 6 bits. So 0x85
        // skips 5 pixels, 0x43 is 3 literal pixels and 0x0A one pixel repeated 10 times.
        const int n = int(c & (c & 0x80 ? 0x7f : 0x3f));
        if (!(c & 0x80)) {
          // Literals store each pixel, a fill just one, whose alpha is taken from the run's first
          // pixel and stands for the whole run.
          const int stored = c & 0x40 ? n : 1;
          for (int i = 0; i < stored; ++i) stream.push_back(alpha[size_t(y) * kSize + x + i]);
          // Steps over the stored 16-bit colours to the next control byte; skips have none.
          p += 2 * stored;
        }
        x += n;
      }
    }
    alphas.block = static_cast<uint8_t*>(std::malloc(stream.size()));
    // The size is known only now, so it is written into the reserved bytes just before the copy.
    // The block is needed because the vector ends with this function.
    WriteBlockSize(stream.data(), uint32_t(stream.size()));
    std::memcpy(alphas.block, stream.data(), stream.size());
    // The pitch is 0 because encoded rows differ in length; they are found through the row offsets
    // instead.
    surface = MakeBlitSurface(main.block, kSize, kSize, 0, 16);
    surface.flags |= 4;
    surface.rowOffsets = main.rows;
    // Indices count from 0, so planes[3] is the plane 4 named above and planes[2] is plane 3.
    surface.planes[3] = colours.block;
    surface.planeRowOffsets[3] = colours.rows;
    surface.planes[2] = alphas.block;
    surface.planeRowOffsets[2] = alphas.rows;
    // Stops the program at once if the planes do not fit together, before a renderer reads them.
    if (!ValidateRunLengthSurface(surface)) std::abort();
  }
};

// Built at the first call, which RegisterRunLengthBenchmarks makes, so encoding is never part of a
// timed loop.
Sprite& Shared() {
  static Sprite sprite;
  return sprite;
}

// Source and target have the same size, so nothing is scaled. Right and bottom are the first
// coordinates outside.
const CBlitRect kSource{0, 0, kSize, kSize}, kTarget{kAtX, kAtY, kAtX + kSize, kAtY + kSize};

CBlitSurface Destination() {
  return MakeBlitSurface(Shared().destination.data(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 2, 16);
}

void OursRunLength(benchmark::State& state, CBlitType* type, float alpha) {
  Sprite& s = Shared();
  const CBlitSurface destination = Destination();
  // Set before the loop, so the alpha is in place when the blit function is chosen.
  type->SetAlpha(alpha);
  for (auto _ : state) {
    // The function is looked up for each draw, so the time includes the choice as well as the
    // drawing.
    type->GetBlitFunction(s.surface, destination)(s.surface, kSource, destination, kTarget, *type);
    benchmark::ClobberMemory();
  }
  // The blit type outlives this run and is used by others; OursKeyed, for one, sets no alpha and
  // would otherwise draw at 0.5.
  type->SetAlpha(1.0f);
  // Counts the full 65,536 pixels of the square, transparent ones included, as the peers do.
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void OursKeyed(benchmark::State& state, CBlitType* type) {
  Sprite& s = Shared();
  const CBlitSurface destination = Destination();
  const CBlitSurface source = MakeBlitSurface(s.keyed.data(), kSize, kSize, kSize * 2, 16);
  for (auto _ : state) {
    type->GetBlitFunction(source, destination)(source, kSource, destination, kTarget, *type);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void PixmanOver(benchmark::State& state, float alpha, bool keyed) {
  Sprite& s = Shared();
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, keyed ? s.keyedArgb.data() : s.argb.data(), kSize * 4);
  // pixman takes uint32_t pointers for every format, hence the cast; the stride is in bytes.
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_r5g6b5, kSurfaceWidth, kSurfaceHeight,
                               reinterpret_cast<uint32_t*>(s.destination.data()), kSurfaceWidth * 2);
  pixman_image_t* mask = nullptr;
  if (alpha != 1.0f) {
    // At 0.5 this is 32767 of 65535. The four channels are equal because pixman colours are
    // premultiplied. At 1.0 there is no mask, which spares pixman that work.
    const uint16_t a = uint16_t(alpha * 65535);
    pixman_color_t c = {a, a, a, a};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask, destination, 0, 0, 0, 0, kAtX, kAtY, kSize, kSize);
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  // Frees the image objects; the pixels stay with the vectors.
  pixman_image_unref(source);
  pixman_image_unref(destination);
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// SDL2: the sprite as ARGB8888 blended (alpha modulated for 0.5), or the
// plain 565 image with colour key 0.
void SdlBlit(benchmark::State& state, float alpha, bool keyed) {
  Sprite& s = Shared();
  std::vector<uint32_t> straight(s.argb.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    const uint32_t a = s.alpha[i], c = s.colour[i];
    // SDL blends colours that are not premultiplied, so argb cannot be used. The 565 colour is
    // widened instead: 0x79F4 gives red 123, green 60 and blue 164.
    straight[i] = a << 24 | ((c >> 11) * 255 / 31) << 16 | ((c >> 5 & 63) * 255 / 63) << 8 | (c & 31) * 255 / 31;
  }
  SDL_Surface* source =
      keyed
          ? SDL_CreateRGBSurfaceWithFormatFrom(s.keyed.data(), kSize, kSize, 16, kSize * 2, SDL_PIXELFORMAT_RGB565)
          : SDL_CreateRGBSurfaceWithFormatFrom(straight.data(), kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_ARGB8888);
  // SDL uses the given pixels in place, so the vectors must live until the surfaces are freed.
  SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormatFrom(s.destination.data(), kSurfaceWidth, kSurfaceHeight, 16,
                                                                kSurfaceWidth * 2, SDL_PIXELFORMAT_RGB565);
  if (!source || !destination) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  if (keyed) {
    SDL_SetColorKey(source, SDL_TRUE, 0);
    // Without blending, the colour key alone decides which pixels are copied.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  } else {
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
    // Rounded to the nearest step: 0.5 becomes 128 and 1.0 becomes 255.
    SDL_SetSurfaceAlphaMod(source, uint8_t(alpha * 255 + 0.5f));
  }
  SDL_Rect at{kAtX, kAtY, kSize, kSize};
  for (auto _ : state) {
    // SDL writes the clipped rectangle back into its argument, so each blit gets a fresh copy.
    SDL_Rect to = at;
    SDL_BlitSurface(source, nullptr, destination, &to);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(source);
  SDL_FreeSurface(destination);
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// A 64 x 64 565 texture repeated over the whole surface.
struct Texture {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(64 * 64);
  Texture() {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i * 40503u >> 3);
  }
};
Texture& SharedTexture() {
  static Texture texture;
  return texture;
}
const CBlitRect kWholeSurface{0, 0, kSurfaceWidth, kSurfaceHeight};

void OursWrapTile(benchmark::State& state) {
  const CBlitSurface source = MakeBlitSurface(SharedTexture().pixels.data(), 64, 64, 128, 16);
  const CBlitSurface destination = Destination();
  // The phase starts at (5, 7), so the surface's first pixel shows texel (5, 7), and x = 59 wraps
  // round to column 0. The two peers use the same shift.
  const CBlitRect phase{5, 7, 5 + kSurfaceWidth, 7 + kSurfaceHeight};
  for (auto _ : state) {
    g_WrapTileBlitType.GetBlitFunction(source, destination)(source, phase, destination, kWholeSurface,
                                                            g_WrapTileBlitType);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSurfaceWidth * kSurfaceHeight);
}

void PixmanRepeat(benchmark::State& state) {
  pixman_image_t* source = pixman_image_create_bits(
      PIXMAN_r5g6b5, 64, 64, reinterpret_cast<uint32_t*>(SharedTexture().pixels.data()), 128);
  // Without the repeat, pixman would treat what lies outside the 64 x 64 image as transparent.
  pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_r5g6b5, kSurfaceWidth, kSurfaceHeight,
                               reinterpret_cast<uint32_t*>(Shared().destination.data()), kSurfaceWidth * 2);
  for (auto _ : state) {
    // SRC copies without blending; 5 and 7 are the source position.
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 5, 7, 0, 0, 0, 0, kSurfaceWidth,
                             kSurfaceHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(destination);
  state.SetItemsProcessed(state.iterations() * kSurfaceWidth * kSurfaceHeight);
}

// SDL2 has no repeat: one blit per tile.
void SdlTile(benchmark::State& state) {
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(SharedTexture().pixels.data(), 64, 64, 16, 128,
                                                           SDL_PIXELFORMAT_RGB565);
  SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormatFrom(Shared().destination.data(), kSurfaceWidth,
                                                                kSurfaceHeight, 16, kSurfaceWidth * 2,
                                                                SDL_PIXELFORMAT_RGB565);
  if (!source || !destination) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  for (auto _ : state) {
    // Starting at -7 and -5 gives the shift of (5, 7). It takes 13 rows of 17 tiles, 221 blits a
    // frame, and SDL clips those at the edges.
    for (int y = -7; y < kSurfaceHeight; y += 64)
      for (int x = -5; x < kSurfaceWidth; x += 64) {
        SDL_Rect to{x, y, 64, 64};
        SDL_BlitSurface(source, nullptr, destination, &to);
      }
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(source);
  SDL_FreeSurface(destination);
  state.SetItemsProcessed(state.iterations() * kSurfaceWidth * kSurfaceHeight);
}

}  // namespace

// Registered from the benchmark binary's main; answers the names for its summary.
std::vector<std::string> RegisterRunLengthBenchmarks() {
  Shared();
  // Static because the benchmarks run after this function has returned and still use these
  // objects.
  static CNormalBlitType* plainNormal;
  static CTransparentMaskBlitType* plainMask;
  static CBlendBlitType* plainBlend;
  // In force only while the three plain types are constructed, so the "/plain" rows differ from
  // the others in the CPU features seen at that time.
  CCpuFeatures::SetOverride(0);
  plainNormal = new CNormalBlitType;
  plainMask = new CTransparentMaskBlitType;
  plainBlend = new CBlendBlitType;
  CCpuFeatures::SetOverride(-1);
  std::vector<std::string> names;
  struct Row {
    const char* name;
    CBlitType* ours;
    CBlitType* plain;
    float alpha;
  };
  const Row rows[] = {
      {"rle-normal-1.0", &g_NormalBlitType, plainNormal, 1.0f},
      {"rle-normal-0.5", &g_NormalBlitType, plainNormal, 0.5f},
      {"rle-mask-1.0", &g_TransparentMaskBlitType, plainMask, 1.0f},
      {"rle-mask-0.5", &g_TransparentMaskBlitType, plainMask, 0.5f},
      {"rle-blend-1.0", &g_BlendBlackBiasBlitType, plainBlend, 1.0f},
      {"rle-blend-0.5", &g_BlendBlackBiasBlitType, plainBlend, 0.5f},
  };
  // Each row registers four benchmarks under one name. The peers receive only the alpha, so rows
  // with equal alpha give them the same work, whichever blit type ours uses.
  for (const Row& r : rows) {
    const std::string n = r.name;
    names.push_back(n);
    benchmark::RegisterBenchmark(("Ours/" + n).c_str(), OursRunLength, r.ours, r.alpha)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Ours/" + n + "/plain").c_str(), OursRunLength, r.plain, r.alpha)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Pixman/" + n).c_str(), PixmanOver, r.alpha, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("SDL/" + n).c_str(), SdlBlit, r.alpha, false)->Unit(benchmark::kMicrosecond);
  }
  names.push_back("key16");
  // Here the source is the plain 565 image, and the peers get their keyed variants through the
  // last argument.
  benchmark::RegisterBenchmark("Ours/key16", OursKeyed, &g_TransparentMaskBlitType)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Pixman/key16", PixmanOver, 1.0f, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SDL/key16", SdlBlit, 1.0f, true)->Unit(benchmark::kMicrosecond);
  names.push_back("wrap-tile");
  benchmark::RegisterBenchmark("Ours/wrap-tile", OursWrapTile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Pixman/wrap-tile", PixmanRepeat)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SDL/wrap-tile", SdlTile)->Unit(benchmark::kMicrosecond);
  return names;
}
