// Buffer layouts, the conversion of each buffer mode to RGB and the copy of
// reported rectangles only.
#include <gtest/gtest.h>

#include <random>

#include "GameBuffer.h"

namespace qlhost {
namespace {

// Checks the path from raw bytes in a GameBuffer to RGB pixels. Each test sets up a BufferLayout,
// and the conversion tests then write into the buffer's memory directly, as the library would.
// ConvertWhole is first compared with known colours, and then serves as the reference for what
// CopyUpdateRects must produce inside the reported rectangles. Pixel conversion and rectangle
// copying run in both row orders, with padding that makes the pitch differ from the row's length.
TEST(GameBuffer, LayoutChecks) {
  // The refused rows are modes outside 0 to 4, a zero width and negative padding. CheckLayout
  // reports a good layout with an empty string.
  const struct {
    int16_t mode;
    int32_t width, pad;
    bool ok;
  } cases[] = {{0, 640, 3, true},  {3, 641, 1, true},  {3, 640, 5, true},  {1, 640, 1, true}, {2, 640, 2, true},
               {4, 640, 2, true}, {4, 640, 12, true}, {5, 640, 0, false}, {-1, 640, 0, false}, {4, 0, 0, false},
               {0, 8, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " width " << c.width << " pad " << c.pad);
    BufferLayout layout;
    layout.width = c.width;
    layout.height = 4;
    layout.mode = c.mode;
    layout.padBytes = c.pad;
    EXPECT_EQ(CheckLayout(layout).empty(), c.ok) << CheckLayout(layout);
  }
}

TEST(GameBuffer, EachModeConvertsToRgb) {
  // Two-byte pixels are stored low byte first, and modes 3 and 4 blue first, with the fourth byte
  // ignored. The mixed values pin down the scaling: 0x49 holds 2, 2 and 1, giving 72, 72 and 85;
  // in mode 2, 0x8410 holds 16, 32 and 16, giving 132, 130 and 132.
  const struct {
    int16_t mode;
    std::vector<uint8_t> bytes;
    uint8_t r, g, b;
  } cases[] = {
      {0, {0xE0}, 255, 0, 0},         {0, {0x1C}, 0, 255, 0},         {0, {0x03}, 0, 0, 255},
      {0, {0xFF}, 255, 255, 255},     {0, {0x49}, 72, 72, 85},        {1, {0x00, 0x7C}, 255, 0, 0},
      {1, {0xE0, 0x03}, 0, 255, 0},   {1, {0x1F, 0x00}, 0, 0, 255},   {1, {0x10, 0x42}, 132, 132, 132},
      {2, {0x00, 0xF8}, 255, 0, 0},   {2, {0xE0, 0x07}, 0, 255, 0},   {2, {0x1F, 0x00}, 0, 0, 255},
      {2, {0x10, 0x84}, 132, 130, 132}, {3, {1, 2, 3}, 3, 2, 1},      {4, {1, 2, 3, 99}, 3, 2, 1},
  };
  for (bool bottomUp : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " first byte " << int(c.bytes[0]) << " bottom-up "
                                      << bottomUp);
      BufferLayout layout;
      layout.width = 3;
      layout.height = 2;
      layout.mode = c.mode;
      // Padding is never zero here, so a conversion that took the row's length for the pitch would
      // miss the pixel in the second row.
      layout.padBytes = c.mode == 0 || c.mode == 3 ? 1 : 4;
      layout.bottomUp = bottomUp;
      GameBuffer buffer(layout);
      // Written where the library writes: the top row pointer plus y signed pitches.
      uint8_t* at = buffer.Pointer() + layout.Pitch() + 2 * BytesPerPixel(c.mode);  // pixel (2, 1)
      std::copy(c.bytes.begin(), c.bytes.end(), at);
      const RgbImage image = ConvertWhole(buffer, MakeColourCubePalette());
      // The image has its top row first whichever way the buffer runs, so pixel (2, 1) is at byte
      // 15 in both cases.
      const uint8_t* rgb = image.pixels.data() + (1 * 3 + 2) * 3;
      EXPECT_EQ(rgb[0], c.r);
      EXPECT_EQ(rgb[1], c.g);
      EXPECT_EQ(rgb[2], c.b);
      // Every other pixel is zero bytes.
      EXPECT_EQ(image.pixels[0], MakeColourCubePalette()[0]);
    }
  }
}

TEST(GameBuffer, OnlyReportedRectanglesAreCopied) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int16_t mode = 0; mode <= 4; ++mode) {
    for (int32_t pad : {0, 4, 12}) {
      for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " pad " << pad + (mode == 0 || mode == 3) << " bottom-up "
                                        << bottomUp);
        BufferLayout layout;
        layout.width = 37;
        layout.height = 23;
        layout.mode = mode;
        layout.padBytes = pad + (mode == 0 || mode == 3 ? 1 : 0);  // odd pitches where the mode allows
        layout.bottomUp = bottomUp;
        ASSERT_EQ(CheckLayout(layout), "");
        GameBuffer buffer(layout);
        for (uint8_t& b : buffer.Bytes()) b = static_cast<uint8_t>(random());
        const Palette palette = MakeColourCubePalette();
        const RgbImage whole = ConvertWhole(buffer, palette);

        // The whole screen reported: the presented image is the full conversion.
        RgbImage presented(layout.width, layout.height);
        // 0x5A marks pixels that were not written; after a full copy none may remain unless the
        // conversion gives that value.
        std::fill(presented.pixels.begin(), presented.pixels.end(), 0x5A);
        EXPECT_EQ(CopyUpdateRects(buffer, palette, {{0, 0, layout.width, layout.height}}, &presented),
                  int64_t{layout.width} * layout.height);
        EXPECT_EQ(presented, whole);

        // Some rectangles: inside them the conversion, elsewhere the old image;
        // parts outside the buffer and empty rectangles copy nothing.
        const std::vector<QL_RECT> rects = {{2, 3, 9, 7}, {30, 20, 50, 40}, {-4, -4, 1, 2}, {10, 10, 10, 15}, {12, 5, 8, 9}};
        std::fill(presented.pixels.begin(), presented.pixels.end(), 0x5A);
        // The return value counts pixels after clipping. The second rectangle keeps 7 x 3 of its
        // area, the third 1 x 2, and the empty and the inverted one add nothing: 28 + 21 + 2 = 51.
        EXPECT_EQ(CopyUpdateRects(buffer, palette, rects, &presented), 7 * 4 + 7 * 3 + 1 * 2);
        for (int32_t y = 0; y < layout.height; ++y) {
          for (int32_t x = 0; x < layout.width; ++x) {
            bool inside = false;
            // No clipping is needed, as x and y stay inside the buffer. Right and bottom edges are
            // exclusive, so an inverted rectangle matches no pixel.
            for (const QL_RECT& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            const size_t at = (static_cast<size_t>(y) * layout.width + x) * 3;
            for (int k = 0; k < 3; ++k) {
              const uint8_t want = inside ? whole.pixels[at + k] : 0x5A;
              // Stops at the first wrong byte instead of reporting thousands.
              if (presented.pixels[at + k] != want) FAIL() << "pixel " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST(GameBuffer, PaletteIsTheColourCube) {
  const Palette p = MakeColourCubePalette();
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2]}), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ((std::vector<uint8_t>{p[3 * 0xE0], p[3 * 0xE0 + 1], p[3 * 0xE0 + 2]}), (std::vector<uint8_t>{255, 0, 0}));
  // The index packs three bits of red, three of green and two of blue: 0x25 is 1, 1, 1, so 255 / 7
  // gives 36 and 255 / 3 gives 85.
  EXPECT_EQ((std::vector<uint8_t>{p[3 * 0x25], p[3 * 0x25 + 1], p[3 * 0x25 + 2]}), (std::vector<uint8_t>{36, 36, 85}));
}

}  // namespace
}  // namespace qlhost
