// Session fixtures and game buffers (see the header).
#include "tests/menu/MenuSessionTestSupport.h"

#include <algorithm>

#include "blit/Color.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "gui/input/MouseState.h"
#include "image/DirtyRectFrame.h"
#include "menu/WindowMessageIds.h"

namespace qlmenu {
namespace {
// Reserved once before the lowest row in memory and once after the highest, so a write up to 64
// bytes past either end stays inside bytes_ and is found by GuardsIntact.
constexpr size_t kGuardBytes = 64;
}

TestGameBuffer::TestGameBuffer(int32_t width, int32_t height, int16_t mode, int32_t padBytes, bool bottomUp)
    : width_(width), height_(height), mode_(mode), padBytes_(padBytes), bottomUp_(bottomUp) {
  // Pixels start as kGuard too. Stride() reads width_, mode_ and padBytes_, which the initialiser
  // list has already set. For 320x200, mode 3, pad 1: stride 961, so 128 + 961 * 200 = 192328
  // bytes.
  bytes_.assign(2 * kGuardBytes + size_t(Stride()) * size_t(height), kGuard);
}

int32_t TestGameBuffer::BytesPerPixel() const {
  static constexpr int32_t kBytes[5] = {1, 2, 2, 3, 4};
  return mode_ >= 0 && mode_ <= 4 ? kBytes[mode_] : 0;
}

size_t TestGameBuffer::TopOffset() const {
  // A bottom-up buffer's top row lies last in memory, and the negative Pitch() walks back from it.
  // With stride 961 and 200 rows, row 0 starts at 64 + 199 * 961 = 191303 and row 199 at 64.
  return kGuardBytes + (bottomUp_ ? size_t(Stride()) * size_t(height_ - 1) : 0);
}

// Marks the pixel bytes through Row(), which works for either pitch sign, then requires kGuard in
// the remaining bytes: row padding and both guard areas.
bool TestGameBuffer::GuardsIntact() const {
  std::vector<bool> pixel(bytes_.size(), false);
  for (int32_t y = 0; y < height_; ++y) {
    const size_t start = size_t(Row(y) - bytes_.data());
    std::fill(pixel.begin() + ptrdiff_t(start), pixel.begin() + ptrdiff_t(start + size_t(RowBytes())), true);
  }
  for (size_t i = 0; i < bytes_.size(); ++i)
    if (!pixel[i] && bytes_[i] != kGuard) return false;
  return true;
}

// Rows come out top to bottom whatever the pitch sign, the same order ExpectedPixels and CopyRects
// use, so the vectors compare directly.
std::vector<uint8_t> TestGameBuffer::Pixels() const {
  std::vector<uint8_t> out;
  out.reserve(size_t(RowBytes()) * size_t(height_));
  for (int32_t y = 0; y < height_; ++y) out.insert(out.end(), Row(y), Row(y) + RowBytes());
  return out;
}

void ConvertSurfacePixel(int16_t mode, uint16_t p, uint8_t* out) {
  const uint32_t b = ql::Expand5To8Table[p & 0x1f], g = ql::Expand6To8Table[(p >> 5) & 0x3f],
                 r = ql::Expand5To8Table[p >> 11];
  switch (mode) {
    case 0: out[0] = ql::g_NormalBlitTables.gamePaletteInverse[p]; break;
    case 1: {
      // 5-6-5 to 5-5-5: the shift drops green's lowest bit and moves red and green down, the mask
      // removes blue's shifted bits, and blue is put back unshifted. Pure green 0x07e0 becomes
      // 0x03e0.
      const uint16_t q = uint16_t(((p >> 1) & 0x7fe0) | (p & 0x1f));
      out[0] = uint8_t(q);
      out[1] = uint8_t(q >> 8);
      break;
    }
    case 2:
      out[0] = uint8_t(p);
      out[1] = uint8_t(p >> 8);
      break;
    case 3:
    case 4:
      out[0] = uint8_t(b);
      out[1] = uint8_t(g);
      out[2] = uint8_t(r);
      // The fourth byte is 0xff even for black, so a menu pixel differs from the zero margins of
      // ExpectedPixels.
      if (mode == 4) out[3] = 0xff;
      break;
    default: break;
  }
}

void MenuSessionTest::SetUp() {
  StartupTest::SetUp();
  Members members = SampleDataMembers("Ludora");
  if (!UsesSampleLayouts()) {
    for (auto& [name, data] : members)
      if (name == "Resources/Forms/QLPurchasingLayout.guiform.txt" || name == "Resources/Forms/QLReferralLayout.guiform.txt")
        data = "CForm\r\n{\r\n}\r\n";
    // The layouts' mail-order form goes with them (tests plant their own).
    std::erase_if(members, [](const auto& member) {
      return member.first == "Resources/Forms/Purchasing Form/Assets/MailOrderForm.txt";
    });
  }
  // Runs after the forms were emptied, so a fixture can still replace them or add its own.
  AdjustLudoraMembers(members);
  Product().AddArchive("Ludora.dat", members);
  Members channel = SampleDataMembers("Channel");  // the catalogue the root form's tags read
  AdjustChannelMembers(channel);
  Product().AddArchive("Channel.dat", channel);
  ASSERT_EQ(0, Initialize());
  qlp::SetTestDesktop(&desktop_);
  qlp::SetTestClock(clock_);
}

void MenuSessionTest::TearDown() {
  // The base tears down while the test desktop and clock are still installed. The desktop pointer
  // must then be cleared, because desktop_ dies with this fixture.
  StartupTest::TearDown();
  qlp::SetTestDesktop(nullptr);
  qlp::ClearTestClock();
}

int16_t MenuSessionTest::Enter(int16_t menuType, int32_t width, int32_t height) {
  // Entering again replaces the game's window instead of adding a second one.
  desktop_.windowCount = 0;
  desktop_.AddWindow(GameWindowHandle(), 0, 0, width, height);
  return qldll_EnterMenuSession(menuType, width, height);
}

bool MenuSessionTest::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return qldll_HandleWindowsMessage(GameWindowHandle(), message, wParam, lParam);
}

void MenuSessionTest::MoveMouse(int32_t x, int32_t y) {
  desktop_.cursorX = x;
  desktop_.cursorY = y;
  // x goes in the low word and y in the high word: (100, 80) gives 0x00500064. The 16-bit casts
  // keep a negative x from spilling into y.
  Send(ql::kWmMouseMove, 0, intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16));
}

std::vector<QL_RECT> MenuSessionTest::Frame(TestGameBuffer& buffer, int16_t drawType) {
  clock_ += 20;
  qlp::SetTestClock(clock_);
  qldll_DrawNextFrameIntoBuffer(buffer.Pointer(), buffer.Pitch(), buffer.Mode(), drawType, noSharedUpdate_, false);
  std::vector<QL_RECT> rects(static_cast<size_t>(qldll_GetNumberOfRectsToUpdate()));
  for (size_t i = 0; i < rects.size(); ++i) rects[i] = qldll_GetUpdateRect(int32_t(i));
  return rects;
}

// Adds to *area without clearing it, so the caller sets the starting value.
int32_t MenuSessionTest::CountedFrame(TestGameBuffer& buffer, int16_t drawType, int64_t* area) {
  clock_ += 20;
  qlp::SetTestClock(clock_);
  qldll_DrawNextFrameIntoBuffer(buffer.Pointer(), buffer.Pitch(), buffer.Mode(), drawType, noSharedUpdate_, false);
  const int32_t count = qldll_GetNumberOfRectsToUpdate();
  for (int32_t i = 0; i < count; ++i) {
    const QL_RECT r = qldll_GetUpdateRect(i);
    *area += int64_t(r.right - r.left) * (r.bottom - r.top);
  }
  return count;
}

std::vector<uint8_t> MenuSessionTest::ExpectedPixels(const TestGameBuffer& buffer) {
  // The surface keeps the picture of the last frame, pointer and all.
  const ql::CFrame& composed = *State().Surface;
  const int32_t bpp = buffer.BytesPerPixel();
  std::vector<uint8_t> out(size_t(buffer.RowBytes()) * size_t(buffer.Height()), 0);
  for (int32_t y = 0; y < composed.Height(); ++y)
    for (int32_t x = 0; x < composed.Width(); ++x) {
      // At 1280x720 the offset is 160, so surface column 0 lands in buffer column 160.
      const int32_t bx = x + State().OffsetX, by = y + State().OffsetY;
      if (bx >= buffer.Width() || by >= buffer.Height()) continue;
      // Row offsets count pixels, hence the doubling to bytes.
      const uint8_t* s = composed.Pixels() + 2 * (size_t(composed.RowOffsets()[y]) + size_t(x));
      ConvertSurfacePixel(buffer.Mode(), uint16_t(s[0] | s[1] << 8),
                          &out[(size_t(by) * size_t(buffer.Width()) + size_t(bx)) * size_t(bpp)]);
    }
  return out;
}

// *presented must already hold RowBytes() * Height() bytes. Bytes outside the rectangles keep
// their old values, which is how a caller detects unreported changes.
void CopyRects(const TestGameBuffer& buffer, const std::vector<QL_RECT>& rects, std::vector<uint8_t>* presented) {
  const int32_t bpp = buffer.BytesPerPixel();
  for (const QL_RECT& r : rects) {
    // Clipped to the buffer: 300 to 340 in a 320-wide buffer copies columns 300 to 319.
    const int32_t left = std::max(0, r.left), right = std::min(buffer.Width(), r.right);
    for (int32_t y = std::max(0, r.top); y < std::min(buffer.Height(), r.bottom); ++y)
      if (right > left)
        std::copy(buffer.Row(y) + left * bpp, buffer.Row(y) + right * bpp,
                  presented->begin() + (ptrdiff_t(y) * buffer.Width() + left) * bpp);
  }
}

// Overlapping rectangles count twice; an empty list gives 0.
int64_t RectArea(const std::vector<QL_RECT>& rects) {
  int64_t area = 0;
  for (const QL_RECT& r : rects) area += int64_t(r.right - r.left) * (r.bottom - r.top);
  return area;
}

}  // namespace qlmenu
