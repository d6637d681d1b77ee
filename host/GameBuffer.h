// The game's frame buffer in one of the five buffer modes, the palette it gives
// the library in 8-bit mode, and the presented RGB image that only the reported
// update rectangles are copied into.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "QuillmossLudora.h"

namespace qlhost {

// 256 entries of R, G, B, as the library takes it.
using Palette = std::array<uint8_t, 768>;

// The game's palette: 3 bits red, 3 bits green, 2 bits blue of the index.
Palette MakeColourCubePalette();

int BytesPerPixel(int16_t bufferMode);  // 0 for a mode outside 0..4

// Width, height, mode and pitch of a buffer; the pitch is the row width in
// bytes plus padding, negative for a bottom-up buffer.
struct BufferLayout {
  int32_t width = 0;
  int32_t height = 0;
  int16_t mode = QL_BUFFER_MODE_32BIT;
  int32_t padBytes = 0;
  bool bottomUp = false;

  int32_t RowBytes() const { return width * BytesPerPixel(mode); }
  int32_t Stride() const { return RowBytes() + padBytes; }
  int32_t Pitch() const { return bottomUp ? -Stride() : Stride(); }
};

// Why a layout cannot be drawn into, or empty when it can: a size outside
// 1..16384, a mode outside 0..4, padding outside 0..4096 bytes (any number of
// bytes in every mode: the library walks rows by the byte pitch).
std::string CheckLayout(const BufferLayout& layout);

class GameBuffer {
 public:
  explicit GameBuffer(const BufferLayout& layout);
  const BufferLayout& Layout() const { return layout_; }
  // What the library is given: the top row, and the signed pitch from row to row.
  uint8_t* Pointer() { return bytes_.data() + TopOffset(); }
  const uint8_t* Row(int32_t y) const;
  uint8_t* MutableRow(int32_t y) { return const_cast<uint8_t*>(static_cast<const GameBuffer*>(this)->Row(y)); }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  size_t TopOffset() const;
  BufferLayout layout_;
  std::vector<uint8_t> bytes_;
};

// The image the game shows: tight rows of R, G, B bytes.
struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  RgbImage() = default;
  RgbImage(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
  bool operator==(const RgbImage&) const = default;
};

// Converts the rectangle (clipped to the buffer) from the buffer's mode into the
// image at the same place; 8-bit pixels go through the palette.
void ConvertRect(const GameBuffer& buffer, const Palette& palette, const QL_RECT& rect, RgbImage* image);

// The whole buffer converted.
RgbImage ConvertWhole(const GameBuffer& buffer, const Palette& palette);

// Copies the reported rectangles only; answers the number of pixels copied
// (rectangles clipped to the buffer, overlaps counted twice).
int64_t CopyUpdateRects(const GameBuffer& buffer, const Palette& palette, const std::vector<QL_RECT>& rects,
                        RgbImage* image);

}  // namespace qlhost
