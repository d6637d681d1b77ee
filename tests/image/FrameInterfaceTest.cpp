// Tests of the rectangle and line clippers and of the frame interface's
// convenience operations (frame placement, outlines, remaps of given sides).
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "blit/NormalBlitType.h"
#include "image/Frame.h"

namespace ql {

// Found by argument-dependent lookup from the assertions.
[[maybe_unused]] static bool operator==(const CRect& a, const CRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
[[maybe_unused]] static std::ostream& operator<<(std::ostream& out, const CRect& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

TEST(ClipBlitRects, MovesTheSameSourceEdges) {
  struct Case {
    const char* name;
    CRect source, destination;
    bool result;
    CRect clippedSource, clippedDestination;
  };
  const CRect bounds{0, 0, 100, 100};
  const Case cases[] = {
      {"bottom-left overhang", {0, 0, 50, 50}, {-10, 90, 40, 140}, true, {10, 0, 50, 10}, {0, 90, 40, 100}},
      {"inside", {5, 5, 15, 15}, {20, 30, 30, 40}, true, {5, 5, 15, 15}, {20, 30, 30, 40}},
      {"top-right overhang", {0, 0, 20, 20}, {90, -5, 110, 15}, true, {0, 5, 10, 20}, {90, 0, 100, 15}},
      {"entirely left", {0, 0, 10, 10}, {-20, 10, -10, 20}, false, {}, {}},
      {"entirely below", {0, 0, 10, 10}, {10, 100, 20, 110}, false, {}, {}},
      {"empty from the start", {0, 0, 0, 4}, {5, 5, 5, 9}, false, {}, {}},
      // Next to the int32 limits the moved source edges are held to the range.
      {"destination from the minimum", {0, 0, 50, 50}, {INT32_MIN, INT32_MIN, 40, 40}, true,
       {INT32_MAX, INT32_MAX, 50, 50}, {0, 0, 40, 40}},
      {"source pushed past the minimum", {0, 0, INT32_MIN + 5, 10}, {-10, 0, INT32_MAX, 10}, true,
       {10, 0, INT32_MIN, 10}, {0, 0, 100, 10}},
      {"destination to the maximum", {INT32_MAX - 9, 3, INT32_MAX, 9}, {95, 3, INT32_MAX, 9}, true,
       {INT32_MAX - 9, 3, 100, 9}, {95, 3, 100, 9}},
      {"destination beyond the maximum", {0, 0, 10, 10}, {INT32_MAX - 5, 0, INT32_MAX, 10}, false, {}, {}},
      {"destination the whole range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true, {0, 0, 100, 100}, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    CRect s = c.source, d = c.destination;
    EXPECT_EQ(c.result, ClipBlitRects(bounds, &s, &d)) << c.name;
    if (!c.result) continue;
    EXPECT_EQ(c.clippedSource, s) << c.name;
    EXPECT_EQ(c.clippedDestination, d) << c.name;
  }
}

// The edges are clipped top, bottom, left, right, and the first edge that
// empties the rectangle stops the clip: the later edges stay as they came.
TEST(ClipBlitRects, ClipsTheEdgesInTheirOrder) {
  const CRect bounds{0, 0, 100, 100};
  CRect s{0, 0, 10, 25}, d{-20, -5, -10, 20};  // left of the bounds, over the top
  EXPECT_FALSE(ClipBlitRects(bounds, &s, &d));
  EXPECT_EQ((CRect{20, 5, 10, 25}), s);  // top clipped, then left, which empties it
  EXPECT_EQ((CRect{0, 0, -10, 20}), d);
  s = CRect{0, 0, 30, 10}, d = CRect{90, -20, 120, -10};  // above the bounds, over the right
  EXPECT_FALSE(ClipBlitRects(bounds, &s, &d));
  EXPECT_EQ((CRect{0, 20, 30, 10}), s);  // the top empties it: right not reached
  EXPECT_EQ((CRect{90, 0, 120, -10}), d);
  CRect r{-20, 110, -10, 120};  // left of and below the bounds
  EXPECT_FALSE(ClipRectToBounds(bounds, &r));
  EXPECT_EQ((CRect{-20, 110, -10, 100}), r);  // the bottom empties it before the left is seen
}

TEST(ClipRectToBounds, IntersectsAndRejectsEmpty) {
  const CRect bounds{0, 0, 100, 50};
  struct Case {
    CRect rect;
    bool result;
    CRect clipped;
  };
  const Case cases[] = {
      {{5, 5, 5, 9}, false, {}},          {{-5, -5, 10, 10}, true, {0, 0, 10, 10}},
      {{90, 40, 200, 60}, true, {90, 40, 100, 50}}, {{0, 50, 10, 60}, false, {}},
      {{20, 10, 10, 20}, false, {}},      {{-10, 0, 0, 10}, false, {}},
  };
  for (const Case& c : cases) {
    CRect r = c.rect;
    EXPECT_EQ(c.result, ClipRectToBounds(bounds, &r)) << c.rect;
    if (c.result) {
      EXPECT_EQ(c.clipped, r) << c.rect;
    }
  }
}

TEST(ClipLineToRect, CohenSutherlandCases) {
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    bool result;
    int32_t cx0, cy0, cx1, cy1;
  };
  const CRect bounds{0, 0, 10, 10};
  const Case cases[] = {
      {"inside", 1, 2, 3, 4, true, 1, 2, 3, 4},
      {"horizontal from the left", -5, 5, 5, 5, true, 0, 5, 5, 5},
      {"vertical through", 5, -3, 5, 20, true, 5, 0, 5, 9},
      {"both left", -5, -5, -1, 20, false, 0, 0, 0, 0},
      {"to the right edge", 0, 0, 20, 10, true, 0, 0, 9, 4},
      {"horizontal to the right", 5, 5, 15, 5, true, 5, 5, 9, 5},
      {"diagonal in from above", -3, -3, 4, 4, true, 0, 0, 4, 4},
      {"misses the corner", 8, -5, 15, 2, false, 0, 0, 0, 0},
      {"both below", 0, 10, 9, 30, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    EXPECT_EQ(c.result, ClipLineToRect(bounds, &x0, &y0, &x1, &y1)) << c.name;
    if (c.result) {
      EXPECT_EQ(c.cx0, x0) << c.name;
      EXPECT_EQ(c.cy0, y0) << c.name;
      EXPECT_EQ(c.cx1, x1) << c.name;
      EXPECT_EQ(c.cy1, y1) << c.name;
    } else {  // the caller's points stay as they were
      EXPECT_EQ(c.x0, x0) << c.name;
      EXPECT_EQ(c.y1, y1) << c.name;
    }
  }
}

// Slope and intercept are single-precision values: the end point lands where
// float arithmetic puts it, a pixel away from where double arithmetic would.
TEST(ClipLineToRect, SlopeAndInterceptInSinglePrecision) {
  const CRect bounds{0, 0, 1024, 768};
  int32_t x0 = 795, y0 = 409, x1 = 1623, y1 = 1841;  // leaves through the bottom edge
  ASSERT_TRUE(ClipLineToRect(bounds, &x0, &y0, &x1, &y1));
  const float m = float(double(1841 - 409) / double(1623 - 795));
  const float c = float(1841.0 - 1623.0 * double(m));
  const double mDouble = double(1841 - 409) / double(1623 - 795), cDouble = 1841.0 - 1623.0 * mDouble;
  ASSERT_NE(int32_t((767.0 - c) / m), int32_t((767.0 - cDouble) / mDouble));  // the case tells them apart
  EXPECT_EQ(int32_t((767.0 - c) / m), x1);
  EXPECT_EQ(1001, x1);
  EXPECT_EQ(767, y1);
  EXPECT_EQ(795, x0);
  EXPECT_EQ(409, y0);
}

TEST(ClipLineToRect, FloatFormKeepsFractionsAndUsesTheLastPixelEdge) {
  const CRectF bounds{0, 0, 10, 10};
  float x0 = 0, y0 = 0, x1 = 20, y1 = 10;
  ASSERT_TRUE(ClipLineToRectF(bounds, &x0, &y0, &x1, &y1));
  EXPECT_FLOAT_EQ(9.0f, x1);
  EXPECT_FLOAT_EQ(4.5f, y1);
  x0 = -5, y0 = 5.5f, x1 = 5, y1 = 5.5f;
  ASSERT_TRUE(ClipLineToRectF(bounds, &x0, &y0, &x1, &y1));
  EXPECT_FLOAT_EQ(0.0f, x0);
  x0 = -5, y0 = -5, x1 = -1, y1 = 20;
  EXPECT_FALSE(ClipLineToRectF(bounds, &x0, &y0, &x1, &y1));
}

// A frame that counts its line calls and records the segments.
class CLineRecorder : public CFrame {
 public:
  struct Segment {
    int32_t x0, y0, x1, y1;
  };
  std::vector<Segment> segments;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override {
    segments.push_back({x0, y0, x1, y1});
    CFrame::DrawLine(x0, y0, x1, y1, color);
  }
};

TEST(FrameInterface, DrawRectOutlineDrawsFourEdgesInOrder) {
  CLineRecorder frame;
  frame.Create(8, 8, 16);
  frame.DrawRectOutline(CRect{0, 0, 1, 1}, CColor(255, 255, 255, 255));
  ASSERT_EQ(4u, frame.segments.size());
  for (const auto& s : frame.segments) {
    EXPECT_EQ(0, s.x0 + s.y0 + s.x1 + s.y1);
  }
  EXPECT_EQ(0xFFFFu, frame.GetPixelValue(0, 0));
  EXPECT_EQ(0u, frame.GetPixelValue(1, 0));

  frame.segments.clear();
  frame.DrawRectOutline(CRect{1, 2, 5, 7}, CColor(255, 0, 0, 255));
  ASSERT_EQ(4u, frame.segments.size());
  const CLineRecorder::Segment expected[4] = {{1, 2, 4, 2}, {1, 6, 4, 6}, {1, 2, 1, 6}, {4, 2, 4, 6}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].x0, frame.segments[i].x0);
    EXPECT_EQ(expected[i].y0, frame.segments[i].y0);
    EXPECT_EQ(expected[i].x1, frame.segments[i].x1);
    EXPECT_EQ(expected[i].y1, frame.segments[i].y1);
  }
}

TEST(FrameInterface, BlitFrameAtPlacesTheSourceHotSpot) {
  CFrame source;
  source.Create(10, 10, 16);
  source.FillAll(CColor(255, 255, 255, 255));
  source.SetHotSpotOffset(-5, -5);
  CFrame destination;
  destination.Create(40, 40, 16);
  ASSERT_TRUE(destination.BlitFrameAt(&source, 20, 20, g_NormalBlitType));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool covered = x >= 15 && x <= 24 && y >= 15 && y <= 24;
      ASSERT_EQ(covered ? 0xFFFFu : 0u, destination.GetPixelValue(x, y)) << x << "," << y;
    }
  EXPECT_FALSE(destination.BlitFrameAt(&source, 100, 100, g_NormalBlitType));
}

TEST(FrameInterface, RemapRectangleNeedsOrderedSides) {
  CFrame frame;
  frame.Create(4, 4, 8);
  frame.FillAllBytes(3);
  CColorTable remap;
  remap.SetType(ColorTableRemap);
  remap.GetData()[3] = 9;
  frame.RemapRectangle(3, 0, 1, 4, remap);  // right < left: nothing
  EXPECT_EQ(3u, frame.GetPixelValue(1, 1));
  frame.RemapRectangle(1, 1, 3, 3, remap);
  EXPECT_EQ(9u, frame.GetPixelValue(1, 1));
  EXPECT_EQ(3u, frame.GetPixelValue(0, 0));
  frame.FillRectangle(0, 0, 1, 1, CColor(0, 0, 0, 255));
  EXPECT_EQ(0u, frame.GetPixelValue(0, 0));
}

}  // namespace
}  // namespace ql
