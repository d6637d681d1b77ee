// Tests of the batched proxy: recorded scripts replayed onto a frame give what
// drawing them directly gives; nothing is drawn while recording; replayed
// colours are opaque; a recorded blit keeps its alpha and restores the blit
// type's; identical recordings are identical bytes; pass-through operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "blit/NormalBlitType.h"
#include "files/MemoryStream.h"
#include "image/BatchedProxyFrame.h"
#include "image/Frame.h"

namespace ql {
namespace {

// Draws the same things directly and through a CBatchedProxyFrame, then compares the pixels byte
// by byte. A recording runs from ClearCommands through the drawing calls to EndCommands, and
// Replay then draws it onto the target set by SetTarget; calls such as Clear skip the recording
// and act on the target immediately. Frames start with a known fill byte, so untouched areas are
// compared as well. The tests share the global g_NormalBlitType, whose alpha affects every blit
// made with it.
std::unique_ptr<CFrame> Frame(int w, int h, int byte) {
  auto f = std::make_unique<CFrame>();
  f->Create(w, h, 16);
  f->FillAllBytes(byte);
  return f;
}

// Two bytes per pixel holds for the 16-bit frames made by Frame, and rows are taken to lie end to
// end without padding.
std::vector<uint8_t> BytesOf(const CFrame& f) {
  return std::vector<uint8_t>(f.Pixels(), f.Pixels() + f.Width() * f.Height() * 2);
}

// Creates the proxy by class name through the registry. Ownership is released only after the cast
// succeeds, so an object of another type is still destroyed and the caller gets null. The target
// stays owned by the caller.
std::unique_ptr<CBatchedProxyFrame> MakeBatched(CFrameInterface* target) {
  std::unique_ptr<CObject> object(GetClassRegistry().CreateObject("CBatchedProxyFrame"));
  auto* batched = dynamic_cast<CBatchedProxyFrame*>(object.get());
  if (!batched) return nullptr;
  object.release();
  batched->SetTarget(target);
  return std::unique_ptr<CBatchedProxyFrame>(batched);
}

// Drawing through the interface lets one script run on a plain frame and on the proxy.
struct Script {
  const char* name;
  std::function<void(CFrameInterface&)> draw;
};

TEST(BatchedProxyFrame, ReplayEqualsDirectDrawing) {
  auto source = Frame(10, 6, 0);
  // Gives all 60 pixels different values, from 0x2000 to 0x34F9, so a shifted or misplaced copy
  // shows up.
  for (int i = 0; i < 60; ++i) reinterpret_cast<uint16_t*>(source->Pixels())[i] = uint16_t(0x2000 + 91 * i);
  CColorTable remap;
  // Some shapes reach outside the 40 by 40 frame, such as the line from x -3 to 50 and the blit
  // starting at x -2, so replay must clip as direct drawing does.
  const Script scripts[] = {
      {"fills and clears",
       [](CFrameInterface& f) {
         f.FillRect(CRect{2, 3, 30, 20}, CColor(200, 40, 10));
         f.ClearRect(CRect{5, 5, 12, 40});
         f.FillRectangle(-5, -5, 8, 8, CColor(0, 255, 0));
       }},
      {"pixels and lines",
       [](CFrameInterface& f) {
         for (int i = 0; i < 40; i += 3) f.SetPixel(i, 39 - i, CColor(255, 255, 0));
         f.DrawLine(-3, 2, 50, 33, CColor(0, 0, 255));
         f.DrawLineAA(1.5f, 30.25f, 38.0f, 4.75f, CColor(255, 0, 255));
         f.DrawRectOutline(CRect{4, 4, 20, 15}, CColor(9, 99, 199));
       }},
      {"blits and remaps",
       [&](CFrameInterface& f) {
         f.BlitFrameAt(source.get(), 3, 7, g_NormalBlitType);
         CRect s{2, 1, 9, 5}, d{-2, 30, 5, 34};
         f.Blit(source.get(), &s, &d, g_NormalBlitType);
         f.RemapRect(CRect{0, 0, 20, 20}, remap);
         f.FillRect(CRect{30, 0, 40, 40}, CColor(1, 2, 3));
       }},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    auto direct = Frame(40, 40, 0x5A);
    script.draw(*direct);

    auto replayed = Frame(40, 40, 0x5A);
    auto batched = MakeBatched(replayed.get());
    ASSERT_NE(nullptr, batched);
    batched->ClearCommands();
    script.draw(*batched);
    batched->EndCommands();
    EXPECT_EQ(BytesOf(*Frame(40, 40, 0x5A)), BytesOf(*replayed));  // nothing drawn yet
    // Recorded blits refer to the source frame by pointer, so it must still exist whenever they
    // are replayed.
    batched->Replay();
    EXPECT_EQ(BytesOf(*direct), BytesOf(*replayed));

    // Again, onto another target.
    auto again = Frame(40, 40, 0x5A);
    // Replay does not use up the recording, and the commands are not tied to the target they were
    // recorded with.
    batched->SetTarget(again.get());
    batched->Replay();
    EXPECT_EQ(BytesOf(*direct), BytesOf(*again));
  }
}

TEST(BatchedProxyFrame, EndWordStopsTheReplayAndClearCommandsKeepsTheBlock) {
  auto target = Frame(8, 8, 0x11);
  auto batched = MakeBatched(target.get());
  // A new proxy can be ended and replayed without ClearCommands; an empty recording draws nothing.
  batched->EndCommands();
  batched->Replay();
  EXPECT_EQ(BytesOf(*Frame(8, 8, 0x11)), BytesOf(*target));

  // Records after an end word (no ClearCommands in between) are not replayed.
  batched->ClearCommands();
  batched->FillRect(CRect{0, 0, 2, 2}, CColor(255, 255, 255));
  batched->EndCommands();
  batched->Replay();
  batched->FillRect(CRect{4, 4, 8, 8}, CColor(255, 255, 255));
  batched->EndCommands();
  batched->Replay();
  EXPECT_EQ(0xFFFFu, target->GetPixelValue(0, 0));
  // Still the fill byte 0x11 twice, so the second rectangle was never reached.
  EXPECT_EQ(0x1111u, target->GetPixelValue(5, 5));

  const uint32_t capacity = batched->GetCommands().GetCapacity();
  batched->ClearCommands();
  EXPECT_EQ(0u, const_cast<CMemoryStream&>(batched->GetCommands()).GetLength());
  // Clearing resets the length but keeps the allocated memory for the next recording.
  EXPECT_EQ(capacity, batched->GetCommands().GetCapacity());
}

TEST(BatchedProxyFrame, ReplayedColoursAreOpaque) {
  auto target = Frame(8, 8, 0);
  auto batched = MakeBatched(target.get());
  batched->ClearCommands();
  batched->FillRect(CRect{0, 0, 8, 8}, CColor(40, 80, 120, 128));
  // An alpha of 0 would make the pixel invisible if it were honoured; it must be drawn in full.
  batched->SetPixel(3, 3, CColor(250, 10, 10, 0));
  batched->EndCommands();
  batched->Replay();
  EXPECT_EQ(CColor(40, 80, 120).Value565(), target->GetPixelValue(0, 0));
  EXPECT_EQ(CColor(250, 10, 10).Value565(), target->GetPixelValue(3, 3));
}

TEST(BatchedProxyFrame, RecordedBlitKeepsItsAlphaAndRestoresTheBlitTypes) {
  auto source = Frame(6, 6, 0xFF);
  auto direct = Frame(6, 6, 0x00);
  g_NormalBlitType.SetAlpha(0.5f);
  direct->BlitFrameAt(source.get(), 0, 0, g_NormalBlitType);

  auto target = Frame(6, 6, 0x00);
  auto batched = MakeBatched(target.get());
  batched->ClearCommands();
  CRect s{0, 0, 6, 6}, d{0, 0, 6, 6};
  EXPECT_TRUE(batched->Blit(source.get(), &s, &d, g_NormalBlitType));
  EXPECT_EQ(6, d.right);  // the caller's rectangles as they were
  batched->EndCommands();
  // Differs from the recorded 0.5, so a replay that used the current alpha would copy the source
  // and fail below.
  g_NormalBlitType.SetAlpha(1.0f);
  batched->Replay();
  // Replay sets the recorded alpha on the shared blit type for the blit, so it must put the
  // current one back.
  EXPECT_EQ(1.0f, g_NormalBlitType.GetAlpha());
  EXPECT_EQ(BytesOf(*direct), BytesOf(*target));
  EXPECT_NE(BytesOf(*source), BytesOf(*target));  // blended, not copied
}

TEST(BatchedProxyFrame, SameCallsGiveIdenticalStreamsAndPassThroughsActAtOnce) {
  auto target = Frame(16, 16, 0x33);
  auto source = Frame(4, 4, 0x77);
  auto a = MakeBatched(target.get());
  auto b = MakeBatched(target.get());
  for (CBatchedProxyFrame* p : {a.get(), b.get()}) {
    p->ClearCommands();
    p->FillRect(CRect{1, 2, 3, 4}, CColor(5, 6, 7, 8));
    p->DrawLineAA(0.5f, 1.5f, 9.0f, 3.0f, CColor(1, 1, 1));
    p->BlitFrameAt(source.get(), 2, 2, g_NormalBlitType);
    p->EndCommands();
  }
  CMemoryStream& sa = const_cast<CMemoryStream&>(a->GetCommands());
  CMemoryStream& sb = const_cast<CMemoryStream&>(b->GetCommands());
  // Stops the test on a mismatch, since memcmp would otherwise read past the shorter stream. With
  // 8-byte pointers the length is 24 + 24 + 56 + 4 = 108 bytes.
  ASSERT_EQ(sa.GetLength(), sb.GetLength());
  EXPECT_EQ(0, std::memcmp(sa.GetData(), sb.GetData(), sa.GetLength()));
  // opcode + rect + colour, opcode + 4 floats + colour, opcode + reference +
  // two rects + reference + alpha, end word.
  EXPECT_EQ(4u * 6 + 4u * 6 + (4u * 10 + 2 * sizeof(void*)) + 4u, sa.GetLength());

  // Clear acts on the target at once, between recorded calls; queries answer for it.
  a->Clear();
  EXPECT_EQ(0u, target->GetPixelValue(0, 0));
  target->SetPixel(1, 1, CColor(255, 255, 255));
  // The pixel was set on the target directly, so the proxy must read it from there.
  EXPECT_EQ(0xFFFFu, a->GetPixelValue(1, 1));
  EXPECT_TRUE(a->HitTest(1, 1));
  EXPECT_EQ(16, a->Width());
  EXPECT_EQ(target.get(), a->GetRealFrame());
  // The size is the target's own figure plus 4, so it depends on which target is set.
  EXPECT_EQ(target->GetInstanceSize() + 4, a->GetInstanceSize());
}

}  // namespace
}  // namespace ql
