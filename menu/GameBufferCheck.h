// CGameBufferCheck: whether the game's frame buffer may be drawn into, checked
// whole once per buffer layout; used by the frame driver every frame.
#pragma once

#include <cstdint>

namespace ql {

// Every page the buffer's rows touch must be readable and writable. The check
// walks the pages once for a buffer layout (pointer, pitch, buffer mode and
// menu size) and remembers the last few layouts that passed, so a game that
// flips between buffers pays it once per buffer and a steady frame makes no
// system call for it. A layout that fails is checked again on every frame (the
// game may still map it). Forget at the start of each session: a game may free
// a buffer between sessions and reuse its address.
class CGameBufferCheck {
 public:
  bool IsUsable(void* pixels, int32_t pitchInBytes, int32_t bytesPerPixel, int32_t width, int32_t height);
  void Forget();

 private:
  struct Layout {
    void* pixels = nullptr;
    int32_t pitch = 0, bytesPerPixel = 0, width = 0, height = 0;
  };
  static constexpr int kRemembered = 4;
  Layout m_Passed[kRemembered];
  int m_Count = 0;
  int m_Next = 0;
};

}  // namespace ql
