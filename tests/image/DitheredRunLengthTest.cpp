// Dithered run-length images: the encoder error-diffuses the opaque pixels when
// the chain's depth conversion asks for dithering, checked pixel for pixel
// against the whole-image model, at 565 (alpha-plane form) and through a palette
// (five-plane form), and end to end through the options of stand-alone frames
// ("Do Dither") and sequences ("Load/Do Dither" with run lengths).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/ImageLoadFilter.h"
#include "image/Sequence.h"
#include "image/StandAloneFrame.h"
#include "tests/image/DitherModel.h"
#include "tests/image/ImageTestFrames.h"

namespace ql {
namespace {

using test::DitherModel;
using test::FrameDepthScope;
using test::Gradient;
using test::Rgb;
using test::ToByte;
using test::ToUnit;

constexpr int kW = 32, kH = 32;

uint32_t Model565(uint32_t r, uint32_t g, uint32_t b) {
  return std::min((r + 4) >> 3, 31u) << 11 | std::min((g + 2) >> 2, 63u) << 5 | std::min((b + 4) >> 3, 31u);
}

// The gradient as a 32-bit frame; alpha 255 except where alphaAt says otherwise.
std::unique_ptr<CFrame> GradientFrame(uint8_t (*alphaAt)(int x, int y) = nullptr) {
  auto frame = std::make_unique<CFrame>();
  frame->Create(kW, kH, 32);
  const std::vector<uint32_t> image = Gradient(kW, kH);
  for (int i = 0; i < kW * kH; ++i) {
    uint8_t* p = frame->Pixels() + size_t(i) * 4;
    p[0] = uint8_t(image[size_t(i)]), p[1] = uint8_t(image[size_t(i)] >> 8), p[2] = uint8_t(image[size_t(i)] >> 16);
    p[3] = alphaAt ? alphaAt(i % kW, i / kW) : 255;
  }
  return frame;
}

// What a 16-bit frame draws with "Normal" over a plain frame of 0x1234.
std::vector<uint32_t> Drawn565(CFrame* frame) {
  CFrame target;
  target.Create(frame->Width(), frame->Height(), 16);
  for (int i = 0; i < frame->Width() * frame->Height(); ++i)
    target.Pixels()[2 * i] = 0x34, target.Pixels()[2 * i + 1] = 0x12;
  target.BlitFrameAt(frame, -frame->HotSpotX(), -frame->HotSpotY(), g_NormalBlitType);
  std::vector<uint32_t> pixels;
  for (int i = 0; i < frame->Width() * frame->Height(); ++i) pixels.push_back(test::PlainPixel(target, i));
  return pixels;
}

// The model of the dithered 565 image: opaque pixels (alpha above 250) at 31,
// 63, 31 levels with a limit that never resets; the others count as black in
// the diffusion and keep their own colour.
std::vector<uint32_t> Dithered565Model(const CFrame& source) {
  DitherModel model(kW, kW * kH, 100.8f);
  static constexpr int kLevels[3] = {31, 63, 31};
  std::vector<uint32_t> pixels;
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t* p = source.Pixels() + size_t(i) * 4;
    const bool opaque = p[3] > 250;
    const Rgb q = model.Pixel(i, opaque ? ToUnit(p[2], p[1], p[0]) : ToUnit(0, 0, 0),
                              [](Rgb c) { return test::Levels3(c, kLevels); });
    pixels.push_back(opaque ? Model565(ToByte(q[0]), ToByte(q[1]), ToByte(q[2])) : Model565(p[2], p[1], p[0]));
  }
  return pixels;
}

std::vector<uint32_t> Plain565(const CFrame& source) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t* p = source.Pixels() + size_t(i) * 4;
    pixels.push_back(Model565(p[2], p[1], p[0]));
  }
  return pixels;
}

int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// Every fifth diagonal translucent: those pixels go to the translucent plane
// and are not dithered.
uint8_t HalfTranslucent(int x, int y) { return (x + y) % 5 == 0 ? 200 : 255; }

TEST(DitheredRunLength, AlphaPlaneFramesFollowTheModelAt565) {
  FrameDepthScope depth(16);
  struct Case {
    const char* name;
    uint8_t (*alphaAt)(int, int);
  };
  for (const Case& c : {Case{"opaque", nullptr}, Case{"with translucent pixels", HalfTranslucent}}) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<CFrame> source = GradientFrame(c.alphaAt);
    auto load = [&](int32_t convert) {
      auto frame = std::make_unique<CFrame>();
      frame->CopyFrom(source.get());
      CImageLoadFilter chain;
      EXPECT_TRUE(chain.AddFilter(convert));
      EXPECT_TRUE(chain.AddFilter(LoadFilterRunLengthEncode));
      chain.Apply(frame.get());
      EXPECT_EQ(FrameRunLengthAlphaPlane, frame->RunLengthKind());
      EXPECT_EQ(16, frame->BitsPerPixel());
      return frame;
    };
    const std::unique_ptr<CFrame> dithered = load(LoadFilterConvertDepthDithered);
    const std::unique_ptr<CFrame> plain = load(LoadFilterConvertDepth);
    std::vector<uint32_t> expected = Dithered565Model(*source), plainExpected = Plain565(*source);
    if (c.alphaAt) {
      // Only the main plane's pixels are compared; translucent ones are blends.
      const std::vector<uint32_t> drawn = Drawn565(dithered.get()), drawnPlain = Drawn565(plain.get());
      for (int i = 0; i < kW * kH; ++i)
        if (c.alphaAt(i % kW, i / kW) != 255) expected[size_t(i)] = drawn[size_t(i)];
      EXPECT_EQ(expected, drawn);
      // The translucent plane keeps the plain colours.
      ASSERT_NE(nullptr, dithered->PlaneData4());
      EXPECT_EQ(test::BlockBytes(plain->PlaneData4()), test::BlockBytes(dithered->PlaneData4()));
      continue;
    }
    EXPECT_EQ(expected, Drawn565(dithered.get()));
    EXPECT_EQ(plainExpected, Drawn565(plain.get()));
    EXPECT_GT(Differences(expected, plainExpected), kW * kH / 4);
  }
}

// Five-plane frames (target depth 8): the opaque band takes the main
// palette's colours the dithered mapping picks; the indices follow.
TEST(DitheredRunLength, FivePlaneFramesTakeTheDitheredPaletteColours) {
  FrameDepthScope depth(8);
  std::vector<test::Bgra> entries(256, test::Bgra{0, 0, 0, 0});
  for (int i = 0; i < 256; ++i)  // a 3-3-2 cube
    entries[size_t(i)] = test::Bgra{uint8_t((i & 3) * 85), uint8_t((i >> 2 & 7) * 255 / 7),
                                    uint8_t((i >> 5 & 7) * 255 / 7), 0};
  test::PaletteScope main(g_MainPalette, entries), conversion(g_ConversionColorTable, entries);
  const std::unique_ptr<CFrame> source = GradientFrame();

  // The model: the ditherer picks the nearest of entries 1 to 255 and takes its
  // colour; the depth converter then gives every colour its nearest of 1 to 254
  // (distance 30 R² + 59 G² + 11 B², the first of equals).
  auto nearest = [&](int r, int g, int b, int end) {
    int best = 1, bestDistance = 1 << 30;
    for (int i = 1; i < end; ++i) {
      const test::Bgra& e = entries[size_t(i)];
      const int d = 30 * (e.r - r) * (e.r - r) + 59 * (e.g - g) * (e.g - g) + 11 * (e.b - b) * (e.b - b);
      if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
  };
  DitherModel model(kW, kW * kH, 0.5f);
  std::vector<uint32_t> expected, plainExpected;
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t* p = source->Pixels() + size_t(i) * 4;
    int index = 0;
    model.Pixel(i, ToUnit(p[2], p[1], p[0]), [&](Rgb c) {
      index = nearest(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]), 256);
      const test::Bgra& e = entries[size_t(index)];
      return ToUnit(e.r, e.g, e.b);
    });
    const test::Bgra& chosen = entries[size_t(index)];
    expected.push_back(uint32_t(nearest(chosen.r, chosen.g, chosen.b, 255)));
    plainExpected.push_back(uint32_t(nearest(p[2], p[1], p[0], 255)));
  }

  auto indices = [&](int32_t convert) {
    CFrame frame;
    frame.CopyFrom(source.get());
    CImageLoadFilter chain;
    EXPECT_TRUE(chain.AddFilter(convert));
    EXPECT_TRUE(chain.AddFilter(LoadFilterRunLengthEncode));
    chain.Apply(&frame);
    EXPECT_EQ(FrameRunLengthFivePlane, frame.RunLengthKind());
    EXPECT_EQ(8, frame.BitsPerPixel());
    CFrame target;
    target.Create(kW, kH, 8);
    target.BlitFrameAt(&frame, -frame.HotSpotX(), -frame.HotSpotY(), g_NormalBlitType);
    std::vector<uint32_t> v;
    for (int i = 0; i < kW * kH; ++i) v.push_back(target.Pixels()[i]);
    return v;
  };
  EXPECT_EQ(expected, indices(LoadFilterConvertDepthDithered));
  EXPECT_EQ(plainExpected, indices(LoadFilterConvertDepth));
  EXPECT_GT(Differences(expected, plainExpected), kW * kH / 8);
}

// ------------------------------------------------------------ through the data classes

class DitheredLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBase_ = GetBaseFolder().GetText();
    SetBaseFolder(folder_.Path().c_str());
  }
  void TearDown() override { SetBaseFolder(savedBase_.c_str()); }

  qltest::TempFolder folder_;
  std::string savedBase_;
};

TEST_F(DitheredLoadTest, StandAloneFramesDitherWhenAsked) {
  FrameDepthScope depth(16);
  const std::unique_ptr<CFrame> source = GradientFrame();
  CFileHandle out;
  out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  out.WriteU32(0);
  out.WriteU32(0);
  ASSERT_TRUE(source->WriteFrameContainer(&out, 65, true));
  const auto* memory = static_cast<const CMemoryStream*>(out.GetStream());
  folder_.WriteFile("Cache/Art/Ramp.Frame",
                    std::string(reinterpret_cast<const char*>(memory->GetData()), out.GetLength()));
  for (bool dither : {true, false}) {
    SCOPED_TRACE(dither ? "Do Dither" : "no dither");
    CStandAloneFrame frame;
    frame.ResetProperties();  // "Run Length Encode" and "Do Dither" on
    if (!dither) frame.m_LoadFlags &= ~uint32_t(StandAloneDoDither);
    std::remove(folder_.Join("Cache/Art/-Ramp.frm16").c_str());  // built anew each time
    ASSERT_TRUE(frame.Load("Art", "Ramp", nullptr, true, 0));
    EXPECT_EQ(FrameRunLengthAlphaPlane, frame.RunLengthKind());
    EXPECT_EQ(dither ? Dithered565Model(*source) : Plain565(*source), Drawn565(&frame));
  }
}

// The load flags travel in the source file: one saved with "Load/Do Dither",
// one without, both with run lengths.
TEST_F(DitheredLoadTest, SequencesWithRunLengthsDitherWhenAsked) {
  FrameDepthScope depth(16);
  for (bool dither : {true, false}) {
    FrameDepthScope saving(32);
    CSequence sequence;
    sequence.ResetProperties();
    sequence.SetLoadFlag(SequenceDoDither, dither);
    sequence.AddFrame(GradientFrame().release(), false, false);
    ASSERT_TRUE(sequence.SaveSource("Anim", dither ? "Dithered" : "Plain", 65, true, true));
  }
  const std::unique_ptr<CFrame> source = GradientFrame();
  for (bool dither : {true, false}) {
    SCOPED_TRACE(dither ? "Load/Do Dither" : "no dither");
    CSequence sequence;
    ASSERT_TRUE(sequence.LoadSource("Anim", dither ? "Dithered" : "Plain"));
    EXPECT_EQ(dither, (sequence.GetLoadFlags() & SequenceDoDither) != 0);
    ASSERT_EQ(1u, sequence.GetFrameCount());
    CFrame* frame = sequence.GetFrame(0);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(FrameRunLengthAlphaPlane, frame->RunLengthKind());
    EXPECT_EQ(dither ? Dithered565Model(*source) : Plain565(*source), Drawn565(frame));
  }
}

}  // namespace
}  // namespace ql
