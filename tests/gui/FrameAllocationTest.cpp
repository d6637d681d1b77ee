// The per-frame input reading allocates nothing: global operator new counts
// its calls in this test program, and frames full of input are dispatched.
#include <atomic>
#include <cstdlib>
#include <new>

#include "gui/input/FrameInputDispatcher.h"
#include "tests/gui/InputTestSupport.h"

namespace {
std::atomic<long> g_newCalls{0};
}

void* operator new(std::size_t size) {
  ++g_newCalls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++g_newCalls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qlgui {
namespace {

// Counts the events; takes every other double click and asks for repeats.
class CountingTarget : public ql::CFrameInputTarget {
 public:
  explicit CountingTarget(ql::CFrameInputDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  int events = 0;
  bool FrameDoubleClick(int32_t, int32_t, int32_t, bool*) override { return ++events % 2 == 0; }
  void FramePress(int32_t, int32_t, int32_t) override {
    ++events;
    dispatcher_.RegisterAutoRepeat(reinterpret_cast<ql::CJWindow*>(0x10), 0, 0);
  }
  bool FrameWindowContains(ql::CJWindow*, int32_t, int32_t) override { return true; }
  void FrameRepeat(ql::CJWindow*, int32_t, int32_t, int32_t) override { ++events; }
  void FrameRelease(int32_t, int32_t, int32_t) override { ++events; }
  bool FrameShortcut(uint8_t code) override { return ++events, code == 'x'; }
  void FrameKey(uint8_t) override { ++events; }

 private:
  ql::CFrameInputDispatcher& dispatcher_;
};

using FrameAllocationTest = InputTest;

TEST_F(FrameAllocationTest, InputFramesAllocateNothing) {
  ql::CFrameInputDispatcher dispatcher;
  CountingTarget target(dispatcher);
  Keys().KeyDown(ql::kScanLeftAlt);
  const long before = g_newCalls.load();
  for (uint32_t frame = 0; frame < 600; ++frame) {
    const uint32_t bit = 1u << (frame % 3);
    switch (frame % 5) {
      case 0: Mouse().PressButtons(bit); break;
      case 1: Mouse().DoubleClickButtons(bit); break;
      case 3: Mouse().ReleaseButtons(bit); break;
      default: break;
    }
    for (uint8_t c = 0; c < frame % 12; ++c) Keys().PushTypedCode(static_cast<uint8_t>('a' + c));
    dispatcher.DispatchButtons(Mouse(), frame * 17, target);
    dispatcher.DispatchTypedCodes(Keys(), target);
  }
  EXPECT_EQ(before, g_newCalls.load());
  EXPECT_GT(target.events, 1000);  // the frames did carry input
  // The counter is live.
  void* volatile block = ::operator new(8);
  ::operator delete(block);
  EXPECT_EQ(before + 1, g_newCalls.load());
}

}  // namespace
}  // namespace qlgui
