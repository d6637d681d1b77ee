// Tests of the scaled-frame cache: MakeScaledFrame's copies (plain pixels at
// the frame depth, hot spot dropped), cache hits by exact size, replacement on
// another size, dropping, and the holder made by class name.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "image/ScaledFrameCache.h"
#include "image/SmoothScale.h"

namespace ql {
namespace {

// The working depth of a session while a test runs.
class ScaledFrameCache : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = GetFrameBitDepth();
    SetFrameBitDepth(16);
  }
  void TearDown() override { SetFrameBitDepth(previous_); }

 private:
  int previous_ = 8;
};

std::unique_ptr<CFrame> Gradient(int w, int h, int seed) {
  auto f = std::make_unique<CFrame>();
  f->Create(w, h, 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->SetPixel(x, y, CColor((x * 9 + seed) & 255, (y * 13) & 255, (x + y) * 5 & 255));
  return f;
}

std::vector<uint32_t> PixelsOf(const CFrameInterface& f) {
  std::vector<uint32_t> v;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) v.push_back(f.GetPixelValue(x + f.HotSpotX(), y + f.HotSpotY()));
  return v;
}

// The copy the smooth scaler makes of the source's pixels directly.
std::vector<uint32_t> ScaledDirectly(CFrame* source, int w, int h) {
  CFrame plain;
  plain.CopyFrom(source);
  plain.SetHotSpotOffset(0, 0);
  CFrame out;
  out.Create(w, h, 16);
  CSmoothScaler::GetInstance().Scale(&out, &plain);
  return PixelsOf(out);
}

TEST_F(ScaledFrameCache, MakeScaledFrameResamplesAtTheFrameDepthWithoutTheHotSpot) {
  auto source = Gradient(24, 16, 3);
  source->SetHotSpotOffset(-8, -8);
  std::unique_ptr<CFrame> copy(MakeScaledFrame(source.get(), 40, 10));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(40, copy->Width());
  EXPECT_EQ(10, copy->Height());
  EXPECT_EQ(16, copy->BitsPerPixel());
  EXPECT_EQ(0, copy->HotSpotX());
  EXPECT_EQ(0, copy->HotSpotY());
  EXPECT_EQ(ScaledDirectly(source.get(), 40, 10), PixelsOf(*copy));

  // An 8-bit source is drawn into 565 first (through Palette8To565Table).
  CFrame indexed;
  indexed.Create(10, 6, 8);
  CFrame as565;
  as565.Create(10, 6, 16);
  for (int i = 0; i < 60; ++i) {
    indexed.Pixels()[i] = uint8_t(i * 4);
    reinterpret_cast<uint16_t*>(as565.Pixels())[i] = uint16_t(Palette8To565Table[uint8_t(i * 4)]);
  }
  std::unique_ptr<CFrame> fromIndexed(MakeScaledFrame(&indexed, 17, 9));
  EXPECT_EQ(16, fromIndexed->BitsPerPixel());
  EXPECT_EQ(ScaledDirectly(&as565, 17, 9), PixelsOf(*fromIndexed));

  // Sizes that give no pixels give an empty frame; no source, no frame.
  for (auto size : {std::pair<int, int>{0, 5}, {5, 0}, {-3, 4}, {70000, 2}}) {
    std::unique_ptr<CFrame> empty(MakeScaledFrame(source.get(), size.first, size.second));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, empty->Pixels()) << size.first << "x" << size.second;
  }
  EXPECT_EQ(nullptr, MakeScaledFrame(nullptr, 4, 4));
}

TEST_F(ScaledFrameCache, GetScaledFrameKeepsOneCopyPerSourceUntilAnotherSizeIsAsked) {
  auto source = Gradient(32, 32, 0);
  CFrame* first = GetScaledFrame(source.get(), 64, 32);
  ASSERT_NE(nullptr, first);
  const std::vector<uint32_t> before = PixelsOf(*first);
  EXPECT_EQ(ScaledDirectly(source.get(), 64, 32), before);

  // Same size: the cached copy, not resampled again (it keeps the old pixels
  // after the source changes).
  source->FillRect(CRect{0, 0, 32, 32}, CColor(255, 0, 0));
  EXPECT_EQ(first, GetScaledFrame(source.get(), 64, 32));
  EXPECT_EQ(before, PixelsOf(*first));

  // Another size replaces it; asking for the first size again resamples.
  CFrame* second = GetScaledFrame(source.get(), 32, 32);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(32, second->Width());
  CFrame* third = GetScaledFrame(source.get(), 64, 32);
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(64, third->Width());
  EXPECT_EQ(ScaledDirectly(source.get(), 64, 32), PixelsOf(*third));
  EXPECT_NE(before, PixelsOf(*third));

  // Dropping the copy makes the next request resample the current pixels.
  source->FillRect(CRect{0, 0, 32, 32}, CColor(0, 0, 255));
  DropScaledFrame(source.get());
  EXPECT_FALSE(source->HasDynamicValue(GetScaledFrameDescriptor()));
  EXPECT_EQ(ScaledDirectly(source.get(), 64, 32), PixelsOf(*GetScaledFrame(source.get(), 64, 32)));

  // Each source has its own copy; a source's copy goes with it.
  auto other = Gradient(32, 32, 99);
  CFrame* otherCopy = GetScaledFrame(other.get(), 64, 32);
  EXPECT_NE(otherCopy, GetScaledFrame(source.get(), 64, 32));
  EXPECT_EQ(ScaledDirectly(other.get(), 64, 32), PixelsOf(*otherCopy));
  other.reset();  // deletes its holder and copy (the leak checker would see them)
  EXPECT_EQ(nullptr, GetScaledFrame(nullptr, 4, 4));
}

TEST_F(ScaledFrameCache, HolderMadeByClassNameHoldsNothing) {
  std::unique_ptr<CObject> object(GetClassRegistry().CreateObject("CScaledFrameHolder"));
  auto* holder = dynamic_cast<CScaledFrameHolder*>(object.get());
  ASSERT_NE(nullptr, holder);
  EXPECT_EQ(nullptr, holder->GetFrame());
  EXPECT_EQ(0, holder->Width());

  auto source = Gradient(8, 8, 1);
  CScaledFrameHolder made(source.get(), 5, 3);
  EXPECT_EQ(5, made.Width());
  EXPECT_EQ(3, made.Height());
  CScaledFrameHolder none(nullptr, 5, 3);
  EXPECT_EQ(nullptr, none.GetFrame());
}

}  // namespace
}  // namespace ql
