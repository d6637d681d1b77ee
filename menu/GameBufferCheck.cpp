// The game-buffer check of the frame driver (see the header).
#include "menu/GameBufferCheck.h"

#include "platform/Platform.h"

namespace ql {
namespace {

// The buffer's bytes from its lowest row to the end of its highest row's
// pixels (a bottom-up buffer's pitch is negative; the padding after the last
// row may not be the game's). False when the extent leaves the address space.
bool BufferExtent(void* pixels, int32_t pitch, int32_t bytesPerPixel, int32_t width, int32_t height,
                  uintptr_t* start, size_t* bytes) {
  const int64_t rowBytes = int64_t(width > 0 ? width : 0) * int64_t(bytesPerPixel > 0 ? bytesPerPixel : 0);
  const int64_t span = height > 1 ? int64_t(height - 1) * int64_t(pitch) : 0;
  const int64_t base = int64_t(reinterpret_cast<uintptr_t>(pixels));
  const int64_t low = span < 0 ? base + span : base;
  const int64_t high = (span < 0 ? base : base + span) + (rowBytes > 0 ? rowBytes : 1);
  if (low < 0 || uint64_t(high) - 1 > uint64_t(UINTPTR_MAX) || uint64_t(high - low) > uint64_t(SIZE_MAX)) return false;
  *start = uintptr_t(low);
  *bytes = size_t(high - low);
  return true;
}

}  // namespace

bool CGameBufferCheck::IsUsable(void* pixels, int32_t pitchInBytes, int32_t bytesPerPixel, int32_t width,
                                int32_t height) {
  if (!pixels) return false;
  for (int i = 0; i < m_Count; ++i) {
    const Layout& l = m_Passed[i];
    if (l.pixels == pixels && l.pitch == pitchInBytes && l.bytesPerPixel == bytesPerPixel && l.width == width &&
        l.height == height)
      return true;
  }
  uintptr_t start = 0;
  size_t bytes = 0;
  if (!BufferExtent(pixels, pitchInBytes, bytesPerPixel, width, height, &start, &bytes)) return false;
  // A writable page is readable too (both builds' checks test that).
  if (qlp::IsBadWritePointer(reinterpret_cast<void*>(start), bytes)) return false;
  m_Passed[m_Next] = Layout{pixels, pitchInBytes, bytesPerPixel, width, height};
  m_Next = (m_Next + 1) % kRemembered;
  if (m_Count < kRemembered) ++m_Count;
  return true;
}

void CGameBufferCheck::Forget() { m_Count = m_Next = 0; }

}  // namespace ql
