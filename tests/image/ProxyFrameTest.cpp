// Tests of the proxy frames: draws through offset and clipped views land where
// a direct draw at the offset would, cut to the clip, and never touch the
// canary bytes outside it; point queries, bounds, hot spots, set-up rules and
// extreme coordinates; the scaled proxy at its initial scales.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blit/NormalBlitType.h"
#include "image/RunLengthEncode.h"
#include "blit/TransparentMaskBlitType.h"
#include "blit/BlendBlitType.h"
#include "blit/TileBlitTypes.h"
#include "core/CpuFeatures.h"
#include "image/DepthConversion.h"
#include "image/DirtyRectFrame.h"
#include "image/ProxyFrame.h"
#include "image/ScaledFrameCache.h"

namespace ql {
namespace {

constexpr uint16_t kCanary = 0xA5A5;

// The MMX translucent fill rounds in groups of four from the span's left end,
// so a clipped span's pixels depend on where it starts; the plain fill is the
// same for every pixel wherever the span starts, which lets a clipped fill be
// compared with a whole fill cut afterwards.
class PlainFills {
 public:
  PlainFills() : previous_(CCpuFeatures::GetOverride()) { CCpuFeatures::SetOverride(0); }
  ~PlainFills() { CCpuFeatures::SetOverride(previous_); }

 private:
  int previous_;
};

// A 16-bit frame of canary pixels.
std::unique_ptr<CFrame> CanaryFrame(int w, int h) {
  auto f = std::make_unique<CFrame>();
  f->Create(w, h, 16);
  f->FillAllBytes(0xA5);
  return f;
}

// A 16-bit source with a distinct value in every pixel.
std::unique_ptr<CFrame> PatternFrame(int w, int h) {
  auto f = std::make_unique<CFrame>();
  f->Create(w, h, 16);
  auto* p = reinterpret_cast<uint16_t*>(f->Pixels());
  for (int i = 0; i < w * h; ++i) p[i] = uint16_t(0x1000 + 37 * i);
  return f;
}

std::vector<uint16_t> PixelsOf(const CFrame& f) {
  const auto* p = reinterpret_cast<const uint16_t*>(f.Pixels());
  return std::vector<uint16_t>(p, p + f.Width() * f.Height());
}

CRect Moved(const CRect& r, int dx, int dy) { return CRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool In(const CRect& r, int x, int y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// The expected frame: `direct` drawn on a canary frame in target coordinates,
// then every pixel outside `area` (target coordinates) put back to the canary.
std::vector<uint16_t> Expected(int w, int h, const CRect& area, const std::function<void(CFrame&)>& direct) {
  auto f = CanaryFrame(w, h);
  direct(*f);
  std::vector<uint16_t> pixels = PixelsOf(*f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!In(area, x, y)) pixels[size_t(y * w + x)] = kCanary;
  return pixels;
}

// ------------------------------------------------------------ offset + clip against direct drawing

struct ProxyCase {
  const char* name;
  int ox, oy;
  CRect clip;  // in the proxy's coordinates
};

const ProxyCase kProxyCases[] = {
    {"no offset, whole target", 0, 0, {0, 0, 64, 48}},
    {"offset, clip inside", 10, 20, {14, 22, 40, 50}},
    {"negative offset, clip over the edges", -7, 5, {-20, -3, 30, 80}},
    {"clip beyond the target", 30, 30, {50, 40, 200, 200}},
    {"clip entirely outside", 0, 0, {100, 100, 120, 120}},
    {"empty clip", 3, 3, {10, 10, 10, 30}},
};

struct DrawCase {
  const char* name;
  // Draws in the proxy's coordinates (on the proxy) or, moved by (-ox, -oy),
  // directly on the target.
  std::function<void(CFrameInterface&, int dx, int dy)> draw;
};

const CColor kRed(255, 0, 0, 255), kGrey(128, 128, 128, 100);

std::vector<DrawCase> DrawCases(CFrame* source) {
  return {
      {"FillRect", [](CFrameInterface& f, int dx, int dy) { f.FillRect(Moved(CRect{5, 8, 45, 40}, dx, dy), kRed); }},
      {"translucent FillRect",
       [](CFrameInterface& f, int dx, int dy) { f.FillRect(Moved(CRect{-50, -50, 500, 500}, dx, dy), kGrey); }},
      {"ClearRect", [](CFrameInterface& f, int dx, int dy) { f.ClearRect(Moved(CRect{0, 0, 30, 60}, dx, dy)); }},
      {"SetPixels",
       [](CFrameInterface& f, int dx, int dy) {
         for (int y = -5; y < 60; y += 3)
           for (int x = -5; x < 80; x += 4) f.SetPixel(x + dx, y + dy, kRed);
       }},
      {"Blit",
       [source](CFrameInterface& f, int dx, int dy) {
         CRect s{0, 0, 20, 10}, d = Moved(CRect{12, 25, 32, 35}, dx, dy);
         f.Blit(source, &s, &d, g_NormalBlitType);
       }},
      {"BlitFrameAt",
       [source](CFrameInterface& f, int dx, int dy) { f.BlitFrameAt(source, 2 + dx, 30 + dy, g_NormalBlitType); }},
  };
}

TEST(ProxyFrame, OffsetClippedDrawsEqualDirectDrawsCutToTheClip) {
  PlainFills plain;
  auto source = PatternFrame(20, 10);
  const int w = 64, h = 48;
  for (const ProxyCase& pc : kProxyCases) {
    for (const DrawCase& dc : DrawCases(source.get())) {
      SCOPED_TRACE(std::string(pc.name) + " / " + dc.name);
      auto target = CanaryFrame(w, h);
      COffsetClippedProxyFrame proxy(target.get());
      proxy.SetOffset(pc.ox, pc.oy);
      proxy.SetClipRect(pc.clip);
      dc.draw(proxy, 0, 0);
      const CRect area = Moved(pc.clip, -pc.ox, -pc.oy);
      EXPECT_EQ(Expected(w, h, area, [&](CFrame& f) { dc.draw(f, -pc.ox, -pc.oy); }), PixelsOf(*target));
    }
  }
}

TEST(ProxyFrame, OffsetAndClippedProxiesAloneEqualDirectDraws) {
  PlainFills plain;
  auto source = PatternFrame(20, 10);
  const int w = 64, h = 48;
  for (const ProxyCase& pc : kProxyCases) {
    for (const DrawCase& dc : DrawCases(source.get())) {
      SCOPED_TRACE(std::string(pc.name) + " / " + dc.name);
      auto target = CanaryFrame(w, h);
      COffsetProxyFrame offset;
      offset.SetTarget(target.get());
      offset.SetOffset(pc.ox, pc.oy);
      dc.draw(offset, 0, 0);
      EXPECT_EQ(Expected(w, h, CRect{0, 0, w, h}, [&](CFrame& f) { dc.draw(f, -pc.ox, -pc.oy); }),
                PixelsOf(*target));

      auto clippedTarget = CanaryFrame(w, h);
      CClippedProxyFrame clipped;
      clipped.SetTargetAndClip(clippedTarget.get(), pc.clip);
      dc.draw(clipped, 0, 0);
      EXPECT_EQ(Expected(w, h, pc.clip, [&](CFrame& f) { dc.draw(f, 0, 0); }), PixelsOf(*clippedTarget));
    }
  }
}

TEST(ProxyFrame, LinesStayInsideTheClipAndMatchDirectLinesWhollyInside) {
  struct Line {
    int x0, y0, x1, y1;
  };
  const Line lines[] = {{-30, 5, 90, 40}, {20, -10, 25, 70}, {0, 0, 63, 47}, {-100, -100, -1, 200}, {15, 22, 30, 28}};
  const int w = 64, h = 48, ox = 6, oy = -4;
  const CRect clip{12, 10, 40, 34};
  const CRect area = Moved(clip, -ox, -oy);
  for (const Line& l : lines) {
    SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
    auto target = CanaryFrame(w, h);
    COffsetClippedProxyFrame proxy(target.get());
    proxy.SetOffset(ox, oy);
    proxy.SetClipRect(clip);
    proxy.DrawLine(l.x0, l.y0, l.x1, l.y1, kRed);
    proxy.DrawLineAA(float(l.x0) + 0.5f, float(l.y0), float(l.x1), float(l.y1) + 0.25f, kRed);
    const std::vector<uint16_t> got = PixelsOf(*target);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!In(area, x, y)) {
          ASSERT_EQ(kCanary, got[size_t(y * w + x)]) << x << "," << y;
        }
  }
  // Wholly inside: the same pixels as the direct line.
  auto target = CanaryFrame(w, h);
  COffsetClippedProxyFrame proxy(target.get());
  proxy.SetOffset(ox, oy);
  proxy.SetClipRect(clip);
  proxy.DrawLine(15, 22, 30, 28, kRed);
  EXPECT_EQ(Expected(w, h, area, [&](CFrame& f) { f.DrawLine(15 - ox, 22 - oy, 30 - ox, 28 - oy, kRed); }),
            PixelsOf(*target));
}

// Drawing through a limit sets exactly the pixels inside it that drawing
// without one sets, and nothing outside it: the screen draws one damaged
// rectangle at a time this way, and a whole draw must agree with it.
TEST(ProxyFrame, ALimitKeepsExactlyTheUnlimitedPixelsInsideIt) {
  PlainFills plain;
  auto source = PatternFrame(20, 10);
  auto texture = PatternFrame(16, 16);
  struct Line {
    int x0, y0, x1, y1;
  };
  // Level, upright, diagonal and other slopes, crossing the limit's edges.
  const Line lines[] = {{2, 20, 60, 20}, {30, -5, 30, 70}, {0, 0, 47, 47}, {50, 3, 10, 43},
                        {-30, 5, 90, 40}, {3, 1, 21, 44}, {61, 40, 7, 2},  {20, 30, 23, 5}};
  std::vector<DrawCase> cases = DrawCases(source.get());
  cases.push_back({"lines", [&](CFrameInterface& f, int dx, int dy) {
                     for (const Line& l : lines) f.DrawLine(l.x0 + dx, l.y0 + dy, l.x1 + dx, l.y1 + dy, kRed);
                   }});
  cases.push_back({"wrapped texture", [&](CFrameInterface& f, int dx, int dy) {
                     CRect s{5, 7, 5 + 70, 7 + 60}, d = Moved(CRect{-3, -2, 67, 58}, dx, dy);
                     f.Blit(texture.get(), &s, &d, g_WrapTileBlitType);
                   }});
  const CRect limits[] = {{10, 12, 33, 29}, {0, 0, 64, 48}, {40, 0, 41, 48}, {-10, -10, 5, 5}, {20, 20, 20, 40}};
  const int w = 64, h = 48;
  for (const ProxyCase& pc : kProxyCases) {
    for (const DrawCase& dc : cases) {
      for (const CRect& limit : limits) {
        SCOPED_TRACE(testing::Message() << pc.name << " / " << dc.name << " / limit " << limit.left << ","
                                        << limit.top << "," << limit.right << "," << limit.bottom);
        auto whole = CanaryFrame(w, h);
        COffsetClippedProxyFrame free(whole.get());
        free.SetOffset(pc.ox, pc.oy);
        free.SetClipRect(pc.clip);
        dc.draw(free, 0, 0);
        auto limited = CanaryFrame(w, h);
        COffsetClippedProxyFrame proxy(limited.get());
        proxy.SetLimit(limit);
        proxy.SetOffset(pc.ox, pc.oy);
        proxy.SetClipRect(pc.clip);
        dc.draw(proxy, 0, 0);
        std::vector<uint16_t> expected = PixelsOf(*whole);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (!In(limit, x, y)) expected[size_t(y * w + x)] = kCanary;
        ASSERT_EQ(expected, PixelsOf(*limited));
      }
    }
  }
}

// The same with the processor's own routines (SSE2 and MMX where they are):
// translucent fills of every width and blits of plain and run-length frames
// through the blend types at several alphas, each cut by limits at every
// offset of a group of pixels.
TEST(ProxyFrame, ALimitKeepsExactlyTheUnlimitedPixelsOfEveryRoutine) {
  auto source = PatternFrame(37, 9);
  auto sprite = PatternFrame(41, 7);
  for (int i = 0; i < 41 * 7; i += 5) reinterpret_cast<uint16_t*>(sprite->Pixels())[i] = 0;  // transparent keys
  auto coded = PatternFrame(41, 7);
  for (int i = 0; i < 41 * 7; i += 3) reinterpret_cast<uint16_t*>(coded->Pixels())[i] = 0;
  ASSERT_TRUE(EncodeRunLengthFrame(*coded, 1, 16));
  // 32-bit with opaque, translucent and clear runs, made a 16-bit frame with
  // alpha planes as the frame library makes them.
  auto planes = std::make_unique<CFrame>();
  planes->Create(43, 9, 32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 43; ++x) {
      const int band = (x + 3 * y) % 23;
      const int alpha = band < 9 ? 255 : band < 17 ? 40 + 20 * (band - 9) : 0;
      planes->SetPixel(x, y, CColor((x * 37) & 255, (y * 50) & 255, (x * y) & 255, alpha));
    }
  ASSERT_TRUE(EncodeRunLengthFrame(*planes, 1, 16));
  ConvertFrameDepth(planes.get(), 16, false);
  // One colour at many alphas (glyphs, one with its hot spot above its top):
  // drawn whole through their coverage rows.
  auto makeGlyph = [](int w, int h, int hotY) {
    auto glyph = std::make_unique<CFrame>();
    glyph->Create(w, h, 32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int band = (2 * x + 5 * y) % 19;
        glyph->SetPixel(x, y, CColor(230, 240, 220, band < 6 ? 255 : band < 15 ? 30 + 25 * (band - 6) : 0));
      }
    EXPECT_TRUE(EncodeRunLengthFrame(*glyph, 1, 16));
    ConvertFrameDepth(glyph.get(), 16, false);
    glyph->SetHotSpotOffset(0, hotY);
    EXPECT_TRUE(glyph->BuildSolidCoverage());
    return glyph;
  };
  auto glyph = makeGlyph(23, 11, 0), raised = makeGlyph(10, 19, -3);
  struct Op {
    std::string name;
    std::function<void(CFrameInterface&)> draw;
  };
  std::vector<Op> ops;
  for (int alpha : {24, 100, 128, 200})
    for (int width : {1, 3, 4, 5, 7, 8, 9, 13, 16, 17, 31})
      ops.push_back({"fill alpha " + std::to_string(alpha) + " width " + std::to_string(width),
                     [alpha, width](CFrameInterface& f) { f.FillRect(CRect{3, 2, 3 + width, 30}, CColor(200, 90, 30, alpha)); }});
  CBlitType* types[] = {&g_NormalBlitType, &g_TransparentMaskBlitType, &g_BlendBlackBiasBlitType};
  for (CBlitType* type : types)
    for (float alpha : {1.0f, 0.6f, 0.4f})
      for (CFrame* frame : {source.get(), sprite.get(), coded.get(), planes.get(), glyph.get(), raised.get()}) {
        ops.push_back({std::string(frame == raised.get()   ? "coverage rows, raised"
                                   : frame == glyph.get()  ? "coverage rows"
                                   : frame == planes.get() ? "alpha planes"
                                   : frame == coded.get()  ? "run-length"
                                                           : "plain") +
                           " blit type " +
                           std::to_string(type == types[0] ? 0 : type == types[1] ? 1 : 2) + " alpha " + std::to_string(alpha),
                       [type, alpha, frame](CFrameInterface& f) {
                         const float saved = type->GetAlpha();
                         type->SetAlpha(alpha);
                         f.BlitFrameAt(frame, 2, 5, *type);
                         type->SetAlpha(saved);
                       }});
      }
  for (float y : {4.0f, 4.5f, 11.25f})
    ops.push_back({"anti-aliased lines from y " + std::to_string(y), [y](CFrameInterface& f) {
                     f.DrawLineAA(1.5f, y, 40.0f, y + 7.0f, kRed);
                     f.DrawLineAA(9.25f, 2.0f, 13.0f, 30.5f, kGrey);
                   }});
  const int w = 64, h = 40;
  for (const Op& op : ops) {
    auto whole = PatternFrame(w, h);
    COffsetClippedProxyFrame free(whole.get());
    free.SetClipRect(CRect{0, 0, w, h});
    op.draw(free);
    for (int top : {0, 7, 9, 12})
    for (int left = 0; left < 12; ++left)
      for (int right : {left + 1, left + 2, left + 5, 60}) {
        const CRect limit{left, top, right, h - top};
        auto limited = PatternFrame(w, h);
        COffsetClippedProxyFrame proxy(limited.get());
        proxy.SetLimit(limit);
        proxy.SetClipRect(CRect{0, 0, w, h});
        op.draw(proxy);
        std::vector<uint16_t> expected = PixelsOf(*PatternFrame(w, h));
        const std::vector<uint16_t> all = PixelsOf(*whole);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (In(limit, x, y)) expected[size_t(y * w + x)] = all[size_t(y * w + x)];
        ASSERT_EQ(expected, PixelsOf(*limited)) << op.name << ", limit " << left << " to " << right << ", rows from " << top;
      }
  }
}

// A translucent fill cut by the limit where its own groups of four are cut
// anyway (at a group's edge, or only through the pixels after the last group,
// which blend one by one: every fill narrower than four) is drawn straight
// into the target, cut to the limit, with the pixels of the whole fill there;
// one cut inside a group is drawn whole aside and copied back. Every
// processor variant.
TEST(ProxyFrame, AFillCutOnlyWhereItsGroupsEndIsDrawnStraight) {
  class CountingFrame : public CFrame {
   public:
    bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& type) override {
      ++blits;
      return CFrame::Blit(source, sourceRect, destinationRect, type);
    }
    int blits = 0;
  };
  struct Case {
    const char* name;
    int left, width, limitLeft, limitRight;
    bool straight;
  };
  const Case cases[] = {
      {"a bevel's line pair, cut between", 10, 2, 11, 40, true},
      {"three columns, cut after the first and before the last", 10, 3, 11, 12, true},
      {"at a group's edge", 3, 13, 7, 60, true},
      {"at two groups' edges", 3, 13, 7, 15, true},
      {"through the pixels after the groups", 3, 14, 0, 16, true},
      {"inside the pixels after the groups, both sides", 3, 15, 16, 17, true},
      {"inside a group", 3, 13, 5, 60, false},
      {"inside a group on the right", 3, 13, 0, 9, false},
  };
  for (int mode : {kCpuPlain, kCpuFast, kCpuMmxOnly, kCpuDetected})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", processor mode " << mode);
      CCpuFeatures::SetOverride(mode);
      const CRect fill{c.left, 2, c.left + c.width, 30};
      const CColor colour(200, 90, 30, 100);
      auto whole = PatternFrame(64, 40);
      whole->FillRect(fill, colour);
      CountingFrame target;
      target.CopyFrom(PatternFrame(64, 40).get());
      COffsetClippedProxyFrame proxy(&target);
      const CRect limit{c.limitLeft, 5, c.limitRight, 20};
      proxy.SetLimit(limit);
      proxy.SetClipRect(CRect{0, 0, 64, 40});
      proxy.FillRect(fill, colour);
      EXPECT_EQ(c.straight ? 0 : 1, target.blits) << "drawn aside, then copied back";
      std::vector<uint16_t> expected = PixelsOf(*PatternFrame(64, 40));
      const std::vector<uint16_t> all = PixelsOf(*whole);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
          if (In(limit, x, y)) expected[size_t(y * 64 + x)] = all[size_t(y * 64 + x)];
      ASSERT_EQ(expected, PixelsOf(target));
    }
  CCpuFeatures::SetOverride(kCpuDetected);
}

// A line that leaves the clip sets the pixels of the whole line inside it, at
// every slope: its steps do not restart where the clip cuts it.
TEST(ProxyFrame, ALineCutByTheClipSetsThePixelsOfTheWholeLine) {
  struct Line {
    int x0, y0, x1, y1;
  };
  const Line lines[] = {{-30, 5, 90, 40}, {3, 1, 21, 44}, {61, 40, 7, 2}, {0, 0, 63, 47}, {5, 30, 60, 30}};
  const int w = 64, h = 48;
  const CRect clip{12, 10, 40, 34};
  for (const Line& l : lines) {
    SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
    auto target = CanaryFrame(w, h);
    COffsetClippedProxyFrame proxy(target.get());
    proxy.SetClipRect(clip);
    proxy.DrawLine(l.x0, l.y0, l.x1, l.y1, kRed);
    EXPECT_EQ(Expected(w, h, clip, [&](CFrame& f) { f.DrawLine(l.x0, l.y0, l.x1, l.y1, kRed); }), PixelsOf(*target));
  }
}

// ------------------------------------------------------------ the Part's small cases

TEST(ProxyFrame, OffsetProxyMovesPointsBoundsAndHotSpot) {
  CFrame target;
  target.Create(100, 100, 16);
  COffsetProxyFrame proxy;
  proxy.SetTarget(&target);
  proxy.SetOffset(10, 20);
  proxy.SetPixel(15, 25, kRed);
  EXPECT_EQ(kRed.Value565(), target.GetPixelValue(5, 5));
  EXPECT_EQ(kRed.Value565(), proxy.GetPixelValue(15, 25));
  EXPECT_TRUE(proxy.HitTest(15, 25));
  CColor c;
  EXPECT_TRUE(proxy.GetPixelColor(15, 25, &c));
  EXPECT_EQ(255, c.Red());
  CRect b;
  proxy.GetBounds(&b);
  EXPECT_EQ((CRect{10, 20, 110, 120}).left, b.left);
  EXPECT_EQ(20, b.top);
  EXPECT_EQ(110, b.right);
  EXPECT_EQ(120, b.bottom);
  EXPECT_EQ(10, proxy.HotSpotX());
  EXPECT_EQ(20, proxy.HotSpotY());
  EXPECT_EQ(100, proxy.Width());

  // Blit moves the caller's destination rectangle.
  auto source = PatternFrame(4, 4);
  CRect s{0, 0, 4, 4}, d{30, 40, 34, 44};
  EXPECT_TRUE(proxy.Blit(source.get(), &s, &d, g_NormalBlitType));
  EXPECT_EQ(20, d.left);
  EXPECT_EQ(20, d.top);
}

TEST(ProxyFrame, ClippedProxyClipsFillsButNotWholeFrameOperations) {
  auto target = CanaryFrame(15, 15);
  CClippedProxyFrame proxy;
  proxy.SetTarget(target.get());
  CRect b;
  proxy.GetBounds(&b);
  EXPECT_EQ(15, b.right);  // SetTarget: clip := the target's bounds
  proxy.SetClipRect(CRect{10, 10, 20, 20});
  EXPECT_EQ(10, proxy.Width());  // the clip's size, even past the target
  EXPECT_EQ(10, proxy.Height());
  proxy.GetBounds(&b);
  EXPECT_EQ(10, b.left);
  EXPECT_EQ(15, b.right);
  EXPECT_EQ(15, b.bottom);

  proxy.FillRect(CRect{0, 0, 100, 100}, kRed);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x)
      EXPECT_EQ(x >= 10 && y >= 10 ? kRed.Value565() : kCanary, target->GetPixelValue(x, y)) << x << "," << y;

  // Blit clips both of the caller's rectangles.
  auto source = PatternFrame(8, 8);
  CRect s{0, 0, 8, 8}, d{6, 4, 14, 12};
  EXPECT_TRUE(proxy.Blit(source.get(), &s, &d, g_NormalBlitType));
  EXPECT_EQ(10, d.left);
  EXPECT_EQ(10, d.top);
  EXPECT_EQ(4, s.left);
  EXPECT_EQ(6, s.top);
  CRect s2{0, 0, 8, 8}, d2{0, 0, 8, 8};
  EXPECT_FALSE(proxy.Blit(source.get(), &s2, &d2, g_NormalBlitType));

  // Points outside the clip: nothing set, nothing read, the colour untouched.
  proxy.SetPixel(2, 2, CColor(0, 0, 255, 255));
  EXPECT_EQ(kCanary, target->GetPixelValue(2, 2));
  EXPECT_EQ(0u, proxy.GetPixelValue(2, 2));
  EXPECT_FALSE(proxy.HitTest(2, 2));
  CColor untouched(1, 2, 3, 4);
  EXPECT_FALSE(proxy.GetPixelColor(2, 2, &untouched));
  EXPECT_EQ(1, untouched.Red());
  EXPECT_EQ(4, untouched.Alpha());

  proxy.Clear();  // the whole target
  EXPECT_EQ(0u, target->GetPixelValue(0, 0));
}

TEST(ProxyFrame, ClipOutsideTheTargetGivesDegenerateBounds) {
  CFrame target;
  target.Create(20, 20, 16);
  CClippedProxyFrame proxy;
  proxy.SetTargetAndClip(&target, CRect{30, 40, 50, 60});
  CRect b;
  proxy.GetBounds(&b);
  EXPECT_EQ(b.left, b.right);
  EXPECT_EQ(b.top, b.bottom);
}

TEST(ProxyFrame, ClipStartsEmptyAndAProxyWithoutTargetDoesNothing) {
  for (const char* name : {"CClippedProxyFrame", "COffsetClippedProxyFrame", "COffsetProxyFrame", "CProxyFrame"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<CObject> object(GetClassRegistry().CreateObject(name));
    auto* proxy = dynamic_cast<CProxyFrame*>(object.get());
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(0, proxy->Width());
    EXPECT_EQ(0, proxy->Height());
    CRect b{1, 2, 3, 4};
    proxy->GetBounds(&b);
    EXPECT_EQ(b.left, b.right);
    proxy->FillRect(CRect{0, 0, 10, 10}, kRed);
    proxy->SetPixel(0, 0, kRed);
    EXPECT_EQ(0u, proxy->GetPixelValue(0, 0));
    auto source = PatternFrame(2, 2);
    CRect s{0, 0, 2, 2}, d{0, 0, 2, 2};
    EXPECT_FALSE(proxy->Blit(source.get(), &s, &d, g_NormalBlitType));
  }
  CClippedProxyFrame fresh;
  EXPECT_EQ(0, fresh.GetClipRect().right - fresh.GetClipRect().left);
  EXPECT_EQ(0, fresh.GetClipRect().bottom - fresh.GetClipRect().top);
}

TEST(ProxyFrame, OffsetClippedSetUpAndRestore) {
  CFrame target;
  target.Create(200, 120, 16);
  COffsetClippedProxyFrame proxy(&target);
  EXPECT_EQ(&target, proxy.GetTarget());
  EXPECT_EQ(&proxy.GetClippedMember(), proxy.GetOffsetMember().GetTarget());
  EXPECT_EQ(&target, proxy.GetClippedMember().GetTarget());
  proxy.SetOffset(50, 50);
  proxy.SetClipRect(CRect{50, 50, 150, 100});
  const CRect& clip = proxy.GetClippedMember().GetClipRect();
  EXPECT_EQ(0, clip.left);
  EXPECT_EQ(0, clip.top);
  EXPECT_EQ(100, clip.right);
  EXPECT_EQ(50, clip.bottom);
  EXPECT_EQ(100, proxy.Width());
  EXPECT_EQ(50, proxy.Height());

  // Saved hot spot and bounds give the same offset and clip back.
  const int hx = proxy.HotSpotX(), hy = proxy.HotSpotY();
  CRect saved;
  proxy.GetBounds(&saved);
  EXPECT_EQ(50, hx);
  EXPECT_EQ(50, saved.left);
  EXPECT_EQ(150, saved.right);
  proxy.SetOffset(7, 9);
  proxy.SetClipRect(CRect{0, 0, 10, 10});
  proxy.SetOffset(hx, hy);
  proxy.SetClipRect(saved);
  EXPECT_EQ(0, clip.left);
  EXPECT_EQ(100, clip.right);
  EXPECT_EQ(50, clip.bottom);

  // A chain of proxies names the frame that owns the pixels; no palette is lent.
  target.SetPalette(CColorTable());
  CClippedProxyFrame outer;
  outer.SetTarget(&proxy);
  EXPECT_EQ(&target, outer.GetRealFrame());
  EXPECT_EQ(nullptr, proxy.GetPalette());
  EXPECT_FALSE(proxy.HasPalette());
  EXPECT_EQ(target.GetInstanceSize() + 4, proxy.GetInstanceSize());
  EXPECT_EQ(target.GetInstanceSize() + 8, outer.GetInstanceSize());
}

TEST(ProxyFrame, DrawsThroughTheProxyMarkOnlyTheClippedCellsOfTheSurface) {
  CDirtyRectFrame surface;
  surface.SetHistoryCount(1);
  surface.Resize(256, 128, 16);
  surface.Clear();  // paints the marked cells and clears the accumulated marks
  COffsetClippedProxyFrame proxy(&surface);
  proxy.SetOffset(64, 0);
  proxy.SetClipRect(CRect{64, 32, 128, 64});  // cells (0..1, 1) of the surface
  proxy.FillRect(CRect{0, 0, 1000, 1000}, kRed);
  const CDirtyGrid& grid = surface.GetAccumulationGrid();
  for (int cy = 0; cy < grid.GetCellsDown(); ++cy)
    for (int cx = 0; cx < grid.GetCellsAcross(); ++cx)
      EXPECT_EQ(cy == 1 && cx < 2, grid.IsDirty(cx, cy)) << cx << "," << cy;
}

// ------------------------------------------------------------ extreme coordinates

TEST(ProxyFrame, ExtremeOffsetsAndCoordinatesNeverOverflowOrEscape) {
  struct Extreme {
    int ox, oy;
    CRect clip;
  };
  const Extreme cases[] = {
      {INT32_MAX, INT32_MAX, {INT32_MAX - 40, INT32_MAX - 30, INT32_MAX, INT32_MAX}},
      {INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN, INT32_MIN + 40, INT32_MIN + 30}},
      {INT32_MIN, 5, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {0, 0, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  const int w = 48, h = 32;
  auto source = PatternFrame(16, 16);
  for (const Extreme& e : cases) {
    SCOPED_TRACE(testing::Message() << e.ox << "," << e.oy);
    auto target = CanaryFrame(w, h);
    COffsetClippedProxyFrame proxy(target.get());
    proxy.SetOffset(e.ox, e.oy);
    proxy.SetClipRect(e.clip);
    proxy.FillRect(CRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kRed);
    proxy.ClearRect(CRect{INT32_MIN, INT32_MIN, INT32_MIN + 3, INT32_MAX});
    proxy.DrawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kRed);
    proxy.DrawLine(INT32_MAX, 0, INT32_MIN, 7, kRed);
    proxy.SetPixel(INT32_MIN, INT32_MAX, kRed);
    EXPECT_EQ(0u, proxy.GetPixelValue(INT32_MAX, INT32_MIN));
    CRect s{0, 0, 16, 16}, d{INT32_MIN, INT32_MIN, INT32_MIN + 16, INT32_MIN + 16};
    proxy.Blit(source.get(), &s, &d, g_NormalBlitType);
    CRect s2{INT32_MIN, 0, INT32_MAX, 16}, d2{INT32_MIN, 0, INT32_MAX, 16};
    proxy.Blit(source.get(), &s2, &d2, g_NormalBlitType);
    // Nothing outside the clip (in target coordinates) was touched.
    const CRect area = MoveRectSaturated(e.clip, -int64_t(e.ox), -int64_t(e.oy));
    const std::vector<uint16_t> got = PixelsOf(*target);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!In(area, x, y)) {
          ASSERT_EQ(kCanary, got[size_t(y * w + x)]) << x << "," << y;
        }

    COffsetProxyFrame offset;
    offset.SetTarget(target.get());
    offset.SetOffset(e.ox, e.oy);
    offset.FillRect(CRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kRed);
    offset.DrawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kRed);
    offset.SetPixel(INT32_MIN, INT32_MIN, kRed);
    CRect s3{0, 0, 16, 16}, d3{INT32_MAX - 3, INT32_MAX - 3, INT32_MAX, INT32_MAX};
    offset.Blit(source.get(), &s3, &d3, g_NormalBlitType);
    CRect b;
    offset.GetBounds(&b);
  }
  // A fill over everything through a full-range clip covers the whole target.
  auto target = CanaryFrame(w, h);
  COffsetClippedProxyFrame proxy(target.get());
  proxy.SetOffset(INT32_MIN, 5);
  proxy.SetClipRect(CRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  proxy.FillRect(CRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kRed);
  for (uint16_t p : PixelsOf(*target)) ASSERT_EQ(kRed.Value565(), p);
}

// ------------------------------------------------------------ the scaled proxy

TEST(ProxyFrame, ScaledProxyAtInitialScalesDrawsThroughASameSizeCopy) {
  const int depth = GetFrameBitDepth();
  SetFrameBitDepth(16);
  auto source = PatternFrame(12, 9);
  source->SetHotSpotOffset(-3, -2);
  auto target = CanaryFrame(32, 32);
  CScaledProxyFrame proxy;
  proxy.SetTarget(target.get());
  EXPECT_EQ(1.0f, proxy.GetScaleX());
  EXPECT_TRUE(proxy.BlitFrameAt(source.get(), 10, 10, g_NormalBlitType));

  std::unique_ptr<CFrame> copy(MakeScaledFrame(source.get(), 12, 9));
  auto expected = CanaryFrame(32, 32);
  expected->BlitFrameAt(copy.get(), 7, 8, g_NormalBlitType);  // the source's hot spot, taken off
  EXPECT_EQ(PixelsOf(*expected), PixelsOf(*target));
  EXPECT_EQ(GetScaledFrame(source.get(), 12, 9), GetScaledFrame(source.get(), 12, 9));

  const CRect r = CScaledProxyFrame::ScaleRect(CRect{3, 5, 10, 9}, 1.5f, 0.5f);
  EXPECT_EQ(4, r.left);         // trunc 4.5
  EXPECT_EQ(4 + 10, r.right);   // left' + trunc(7 x 1.5)
  EXPECT_EQ(2, r.top);          // trunc 2.5
  EXPECT_EQ(2 + 2, r.bottom);   // top' + trunc(4 x 0.5)
  SetFrameBitDepth(depth);
}

}  // namespace
}  // namespace ql
