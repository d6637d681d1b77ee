// Buffer layouts, the game's palette and the conversion of buffer rows into RGB,
// one row routine per buffer mode picked from a table.
#include "GameBuffer.h"

#include <algorithm>
#include <cstddef>

namespace qlhost {

// Turns rows of the game's frame buffer into tight RGB rows. A BufferLayout sizes the GameBuffer
// and gives its signed pitch; conversions of one rectangle, a list or the whole buffer then meet
// in ConvertClipped, which clips, picks the row routine for the mode and reads each row through
// Row. A layout has to pass CheckLayout first, because the mode indexes the routine table without
// a test. The palette matters to 8-bit pixels only.
Palette MakeColourCubePalette() {
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    // Multiplying before dividing keeps the precision: red 3 gives 765 / 7 = 109, and red 7 gives
    // exactly 255. Index 0xE0 is therefore 255, 0, 0.
    palette[3 * i + 0] = static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7);
    palette[3 * i + 1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    palette[3 * i + 2] = static_cast<uint8_t>((i & 3) * 255 / 3);
  }
  return palette;
}

int BytesPerPixel(int16_t bufferMode) {
  static constexpr int kBytes[5] = {1, 2, 2, 3, 4};
  return bufferMode >= 0 && bufferMode <= 4 ? kBytes[bufferMode] : 0;
}

std::string CheckLayout(const BufferLayout& layout) {
  // With this limit a row takes at most 16384 * 4 + 4096 = 69632 bytes, so the 32-bit arithmetic
  // in BufferLayout cannot overflow.
  if (layout.width <= 0 || layout.height <= 0 || layout.width > 16384 || layout.height > 16384)
    return "the size must be between 1x1 and 16384x16384";
  const int bytes = BytesPerPixel(layout.mode);
  if (bytes == 0) return "the buffer mode must be 0 to 4";
  if (layout.padBytes < 0 || layout.padBytes > 4096) return "the pitch padding must be 0 to 4096 bytes";
  return "";
}

GameBuffer::GameBuffer(const BufferLayout& layout)
    : layout_(layout), bytes_(static_cast<size_t>(layout.Stride()) * layout.height, 0) {}

size_t GameBuffer::TopOffset() const {
  // The top row of a bottom-up buffer is the last in memory: with a stride of 100 and 3 rows it
  // starts at byte 200, and the pitch of -100 leads down to byte 0.
  return layout_.bottomUp ? static_cast<size_t>(layout_.Stride()) * (layout_.height - 1) : 0;
}

const uint8_t* GameBuffer::Row(int32_t y) const {
  // Signed, since the pitch may be negative. The row is not checked: y must lie in 0 to height -
  // 1.
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(TopOffset()) + static_cast<std::ptrdiff_t>(y) * layout_.Pitch();
  return bytes_.data() + offset;
}

namespace {

// Widens a 5 or 6-bit channel to 8 bits, repeating its top bits below.
inline uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// 63 becomes 252 | 3 = 255 and 0 stays 0, so both ends of the range are exact.
inline uint8_t Widen6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
// 16-bit pixels are little-endian in the buffer.
inline uint32_t Load16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

struct Pixel8 {
  static constexpr int kBytes = 1;
  static void ToRgb(const uint8_t* p, const Palette& palette, uint8_t* rgb) {
    // The largest index, 255, starts at byte 765, so the three reads stay within the 768 bytes.
    const uint8_t* entry = palette.data() + 3 * p[0];
    rgb[0] = entry[0];
    rgb[1] = entry[1];
    rgb[2] = entry[2];
  }
};
struct Pixel555 {
  static constexpr int kBytes = 2;
  static void ToRgb(const uint8_t* p, const Palette&, uint8_t* rgb) {
    const uint32_t v = Load16(p);
    // The mask also drops bit 15, which carries no colour in this mode.
    rgb[0] = Widen5((v >> 10) & 31);
    rgb[1] = Widen5((v >> 5) & 31);
    rgb[2] = Widen5(v & 31);
  }
};
struct Pixel565 {
  static constexpr int kBytes = 2;
  static void ToRgb(const uint8_t* p, const Palette&, uint8_t* rgb) {
    const uint32_t v = Load16(p);
    rgb[0] = Widen5((v >> 11) & 31);
    // Green has six bits here: 0x07E0 gives 63 and so 255, with red and blue 0.
    rgb[1] = Widen6((v >> 5) & 63);
    rgb[2] = Widen5(v & 31);
  }
};
// 24 and 32-bit pixels are blue, green, red (and an unused byte).
template <int Bytes>
struct PixelBgr {
  static constexpr int kBytes = Bytes;
  static void ToRgb(const uint8_t* p, const Palette&, uint8_t* rgb) {
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
  }
};

using RowRoutine = void (*)(const uint8_t* source, int32_t count, const Palette& palette, uint8_t* rgb);

template <class Pixel>
void ConvertRow(const uint8_t* source, int32_t count, const Palette& palette, uint8_t* rgb) {
  // The pixel type is fixed at compile time, so the mode is chosen once for a rectangle and not at
  // each pixel.
  for (int32_t i = 0; i < count; ++i, source += Pixel::kBytes, rgb += 3) Pixel::ToRgb(source, palette, rgb);
}

// Indexed by buffer mode, so the order must match the byte counts in BytesPerPixel.
constexpr RowRoutine kRowRoutines[5] = {ConvertRow<Pixel8>, ConvertRow<Pixel555>, ConvertRow<Pixel565>,
                                        ConvertRow<PixelBgr<3>>, ConvertRow<PixelBgr<4>>};

// The rectangle clipped to the buffer; false when nothing is left.
bool Clip(const BufferLayout& layout, const QL_RECT& rect, QL_RECT* clipped) {
  clipped->left = std::max<int32_t>(rect.left, 0);
  clipped->top = std::max<int32_t>(rect.top, 0);
  clipped->right = std::min<int32_t>(rect.right, layout.width);
  clipped->bottom = std::min<int32_t>(rect.bottom, layout.height);
  // The strict comparisons reject empty, inverted and wholly outside rectangles alike.
  return clipped->left < clipped->right && clipped->top < clipped->bottom;
}

int64_t ConvertClipped(const GameBuffer& buffer, const Palette& palette, const QL_RECT& rect, RgbImage* image) {
  const BufferLayout& layout = buffer.Layout();
  // An image of another size is left untouched and counts as 0 pixels; the clip is made against
  // the buffer alone and would not protect it.
  if (image->width != layout.width || image->height != layout.height) return 0;
  QL_RECT r;
  if (!Clip(layout, rect, &r)) return 0;
  const RowRoutine routine = kRowRoutines[layout.mode];
  const int bytes = BytesPerPixel(layout.mode);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* out = image->pixels.data() + (static_cast<size_t>(y) * image->width + r.left) * 3;
    routine(buffer.Row(y) + static_cast<std::ptrdiff_t>(r.left) * bytes, r.right - r.left, palette, out);
  }
  return static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
}

}  // namespace

void ConvertRect(const GameBuffer& buffer, const Palette& palette, const QL_RECT& rect, RgbImage* image) {
  ConvertClipped(buffer, palette, rect, image);
}

RgbImage ConvertWhole(const GameBuffer& buffer, const Palette& palette) {
  RgbImage image(buffer.Layout().width, buffer.Layout().height);
  ConvertClipped(buffer, palette, QL_RECT{0, 0, image.width, image.height}, &image);
  return image;
}

int64_t CopyUpdateRects(const GameBuffer& buffer, const Palette& palette, const std::vector<QL_RECT>& rects,
                        RgbImage* image) {
  int64_t pixels = 0;
  for (const QL_RECT& rect : rects) pixels += ConvertClipped(buffer, palette, rect, image);
  return pixels;
}

}  // namespace qlhost
