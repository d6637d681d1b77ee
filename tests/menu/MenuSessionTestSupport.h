// A started library on the sample product data, a stand-in desktop whose one
// window is the game's, a test clock that moves 20 ms a frame, and game
// buffers in every mode (padded, bottom-up) with an independent conversion of
// the menu surface to compare them with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Platform.h"
#include "tests/menu/MenuTestSupport.h"

namespace qlmenu {

inline QL_HWND GameWindowHandle() { return reinterpret_cast<QL_HWND>(0x6a3e); }

// The game's buffer: rows of width x bytes per pixel plus padding; a bottom-up
// buffer is given by its top row and a negative pitch. Padding and a guard
// area before and after hold kGuard, which the library must never write.
class TestGameBuffer {
 public:
  static constexpr uint8_t kGuard = 0xcd;
  TestGameBuffer(int32_t width, int32_t height, int16_t mode, int32_t padBytes, bool bottomUp);
  void* Pointer() { return bytes_.data() + TopOffset(); }
  int32_t Pitch() const { return bottomUp_ ? -Stride() : Stride(); }
  int16_t Mode() const { return mode_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BytesPerPixel() const;
  int32_t RowBytes() const { return width_ * BytesPerPixel(); }
  const uint8_t* Row(int32_t y) const { return bytes_.data() + TopOffset() + intptr_t(y) * Pitch(); }
  uint8_t* Row(int32_t y) { return bytes_.data() + TopOffset() + intptr_t(y) * Pitch(); }
  // Every byte outside the rows' pixels still holds kGuard.
  bool GuardsIntact() const;
  // The menu area as tight rows.
  std::vector<uint8_t> Pixels() const;

 private:
  int32_t Stride() const { return RowBytes() + padBytes_; }
  size_t TopOffset() const;
  int32_t width_, height_;
  int16_t mode_;
  int32_t padBytes_;
  bool bottomUp_;
  std::vector<uint8_t> bytes_;
};

// The buffer's pixel for a 5-6-5 surface pixel in each mode (8 bits through
// the game's palette table), written out from the formats' definitions.
void ConvertSurfacePixel(int16_t mode, uint16_t pixel, uint8_t* out);

class MenuSessionTest : public StartupTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The frame-contract tests compare the buffer with the background and the
  // pointer: their layout forms are empty (no page draws). True: the sample
  // layout forms with their pages.
  virtual bool UsesSampleLayouts() const { return false; }
  // The product's own package as the session reads it, changed by a fixture.
  virtual void AdjustLudoraMembers(Members& members) {}
  // The channel's package likewise.
  virtual void AdjustChannelMembers(Members& members) {}

  int16_t Enter(int16_t menuType, int32_t width, int32_t height);
  // The pointer to a client position: the stand-in cursor moves there and
  // the game forwards WM_MOUSEMOVE.
  void MoveMouse(int32_t x, int32_t y);
  bool Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // One frame 20 ms after the last one; the update rectangles it reports.
  std::vector<QL_RECT> Frame(TestGameBuffer& buffer, int16_t drawType);
  // The same without a list of its own (frames that must not allocate): the
  // count, each rectangle read once and its area summed into *area.
  int32_t CountedFrame(TestGameBuffer& buffer, int16_t drawType, int64_t* area);
  // The frame as it must look: the surface's background with the pointer drawn
  // over it where the mouse state has it, converted to the buffer's mode;
  // margins zero. Tight rows.
  std::vector<uint8_t> ExpectedPixels(const TestGameBuffer& buffer);

  qlp::TestDesktop desktop_;
  uint32_t clock_ = 5000;
  // The game's "no shared update" for the frames above.
  bool noSharedUpdate_ = false;
};

// The rectangles' pixels copied from the buffer into the presented image
// (tight rows of the buffer's pixels).
void CopyRects(const TestGameBuffer& buffer, const std::vector<QL_RECT>& rects, std::vector<uint8_t>* presented);

int64_t RectArea(const std::vector<QL_RECT>& rects);

}  // namespace qlmenu
