// The static text (layout, drawing modes, tooltips, the painter), the
// progress bar (fraction, fill, labels) and the sequence window (wrapping,
// drawing, tooltips).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blit/TransparentMaskBlitType.h"
#include "gui/SkinTheme.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/SequenceWindow.h"
#include "gui/controls/StaticText.h"
#include "gui/input/CursorTable.h"
#include "gui/skins/AlphaTheme.h"
#include "gui/skins/ClassicTheme.h"
#include "image/Sequence.h"
#include "tests/gui/TextControlsSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

// Checks the static text, the progress bar and the sequence window against exact pixel sizes,
// label strings and drawn colours. The fixture's screen window, built on a 640 x 480 surface, is
// the parent where a test needs one: it holds the tooltip that a hover brings up, and its update
// carries out a delayed close. Other tests build a control without a source window and draw it
// into a small DrawTarget. Expected sizes are sums of 10-pixel glyphs, the line height and the
// inset, the last two measured in SetUp after the base fixture's own. Tables of cases run under
// SCOPED_TRACE, which names the failing row.
class TextControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(640, 480, 32);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    inset_ = screen_->GetInset();
    line_ = font_.GetLineHeight();
  }
  void TearDown() override {
    // The screen window draws on surface_ and was set up after the base fixture, so it goes first,
    // before the base TearDown and before the surface member is destroyed.
    screen_.reset();
    WindowTest::TearDown();
  }
  // Puts a window at an exact pixel offset in the screen. The pixel flag keeps x and y from being
  // scaled as dialog units, and the other flag keeps the parent's size. The same pointer comes
  // back with its own type, so a test can create and add in one expression.
  template <class T>
  T* Add(T* window, int x, int y) {
    screen_->AddChild(window, ql::PlaceTopLeft, nullptr, x, y, ql::kPlacePixelOffsets | ql::kPlaceNoParentGrowth);
    return window;
  }
  ql::CFrame surface_;
  std::unique_ptr<ql::CScreenWindow> screen_;
  int inset_ = 0, line_ = 0;
};

// ------------------------------------------------------------ static text

TEST_F(TextControlsTest, StaticTextGrowsButNeverShrinksOnOneLine) {
  // Two glyphs of 10 pixels and an inset of 4 on each side give a width of 28. The height is one
  // line, the two insets and 2 more pixels.
  ql::CJStaticText text(nullptr, "ab");
  EXPECT_NE(nullptr, text.GetPainter());
  EXPECT_EQ(20 + 2 * inset_, text.GetWidth());
  EXPECT_EQ(line_ + 2 * inset_ + 2, text.GetHeight());
  struct Step {
    const char* text;
    int width;
  } steps[] = {
      {"abcd", 40 + 2 * inset_},  // grows
      {"a", 40 + 2 * inset_},     // keeps the width
      {"", 40 + 2 * inset_},      // "XXX" is narrower
      {"abcdefgh", 80 + 2 * inset_},
  };
  // The steps share one control, so their order matters: each width starts from the one before.
  // "abcd" makes it 48; "a" would need 18 and the empty text 38, so both leave 48 standing;
  // "abcdefgh" raises it to 88.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    text.SetText(s.text);
    EXPECT_STREQ(s.text, text.GetText());
    EXPECT_EQ(s.width, text.GetWidth());
    EXPECT_FALSE(text.IsMultiLine());
  }
  // A new font lays the text out from 0 x 0 again.
  text.SetText("a");
  // The pointer is the font already in use, yet the call still discards the grown size: the width
  // falls from 88 to the 18 that "a" needs.
  text.SetFont(&font_);
  EXPECT_EQ(10 + 2 * inset_, text.GetWidth());
  EXPECT_EQ(line_ + 2 * inset_ + 2, text.GetHeight());
  // An empty label is as wide as "XXX".
  ql::CJStaticText empty(nullptr, "");
  EXPECT_EQ(30 + 2 * inset_, empty.GetWidth());
}

TEST_F(TextControlsTest, StaticTextLayouts) {
  // The space between lines split by a line break is two dialog units, and a unit is the ascent
  // divided by 5 in whole numbers. With a unit of 2 the gap is 4, so three lines of 12 take 36 +
  // 8, plus the insets and 2 pixels. Wrapped lines are spaced by the inset instead.
  const int gap = 2 * (font_.GetAscent() / 5);
  struct Case {
    const char* name;
    const char* text;
    int wrapWidth, heightLimit;
    bool autoSize;
    int width, height;
    bool multiLine;
  } cases[] = {
      {"two lines", "ab\ncdef", -1, -1, true, 40 + 2 * inset_ + 2, 2 * line_ + gap + 2 * inset_ + 2, true},
      {"three lines, the widest in the middle", "a\nabc\nab", -1, -1, true, 30 + 2 * inset_ + 2,
       3 * line_ + 2 * gap + 2 * inset_ + 2, true},
      // "aa aa" is 45 wide, and the font's wrapped measure counts the blank at
      // the break (50); with the third word the line would be 70.
      {"wrapped to 60", "aa aa aa", 60 + 2 * inset_ + 2, -1, true, 50 + 2 * inset_ + 2,
       2 * line_ + inset_ + 2 * inset_ + 2, false},
      {"height limit", "ab\ncd\nef", -1, 20, true, 20 + 2 * inset_ + 2, 20, true},
      {"a limit above the height changes nothing", "ab", -1, 500, true, 20 + 2 * inset_, line_ + 2 * inset_ + 2,
       false},
      {"no auto-size", "abcdefgh", -1, -1, false, 3, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CJStaticText text(nullptr, "");
    // The empty text has already made the control 38 wide, and a single line keeps a larger width.
    // Starting from 3 x 4 lets "ab" show the 28 it really needs.
    text.SetSize(3, 4);
    text.SetWrapWidth(c.wrapWidth);
    text.SetHeightLimit(c.heightLimit);
    text.SetAutoSize(c.autoSize);
    // The wrap width, the height limit and the auto-size switch are set before this call, because
    // setting the text is what lays it out with them.
    text.SetText(c.text);
    if (!c.autoSize) text.SetSize(3, 4);
    EXPECT_EQ(c.width, text.GetWidth());
    EXPECT_EQ(c.height, text.GetHeight());
    // A line break in the text makes it multi-line; wrapping does not. The wrapped case takes two
    // rows and still reports false, while the height-limited one reports true although its 20
    // pixels cannot hold three lines.
    EXPECT_EQ(c.multiLine, text.IsMultiLine());
  }
}

TEST_F(TextControlsTest, StaticTextDrawsEachModeWhereItLays) {
  // The first column of glyph pixels for each justification and mode.
  struct Case {
    const char* name;
    const char* text;
    int justification, wrapWidth;
    // In a window 100 wide, "ab" takes 20 pixels. Centred it starts at 50 - 10 = 40; aligned right
    // it ends an inset and one pixel before the edge, so it starts at 100 - 4 - 1 - 20 = 75. "ab"
    // is also the widest line of the multi-line text, which gives the same 75.
    int firstColumn;
  } cases[] = {
      {"left", "ab", 0, -1, inset_},
      {"centre", "ab", 1, -1, 100 / 2 - 10},
      {"right", "ab", 2, -1, 100 - inset_ - 1 - 20},
      {"multi-line left", "ab\nc", 0, -1, inset_},
      {"multi-line right", "ab\nc", 2, -1, 100 - inset_ - 1 - 20},
      {"wrapped", "ab cd", 0, 40 + 2 * inset_ + 2, inset_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CJStaticText text(nullptr, "");
    text.SetJustification(c.justification);
    text.SetWrapWidth(c.wrapWidth);
    text.SetText(c.text);
    // Auto-size goes off only after the text has been laid out, so the height from that layout is
    // kept while the width can be set to a fixed 100.
    text.SetAutoSize(false);
    text.SetSize(100, text.GetHeight());
    DrawTarget target(100, text.GetHeight(), ql::CColor(0, 0, 0, 255));
    text.Draw(&target.proxy);
    const int y = inset_ + 1 + 3;  // inside the first line's glyphs
    // Stays -1 when no white pixel is found, so a text that was not drawn fails with a value that
    // no case expects.
    int first = -1;
    for (int x = 0; x < 100 && first < 0; ++x)
      if (target.Is(x, y, ql::CColor(255, 255, 255, 255))) first = x;
    EXPECT_EQ(c.firstColumn, first);
  }
}

TEST_F(TextControlsTest, StaticTextTooltipsWhenCutOff) {
  // A made-up address that the test compares and does not read through. No sequence lies behind
  // it, so nothing in this test may draw the finger pointer.
  ql::SetCursorTableEntry(ql::kCursorFinger, reinterpret_cast<ql::CSequence*>(0xf1));
  struct Case {
    const char* name;
    const char* text;
    int width;
    int justification, placement;
    const char* extra;
    bool shown;
    const char* tooltip;
    // Where the tip should start so that it covers the cut-off text. Centred, 60 pixels of text
    // around the middle of a 30-pixel window start at 15 - 30 = -15. Aligned right they would
    // start at 30 - 4 - 60 - 1 = -35, which is held at 0.
    int left;  // relative to the window's absolute left; -1: not checked (at the pointer)
  } cases[] = {
      {"fits: nothing", "abc", 100, 0, 0, "", false, "", 0},
      {"cut off, left", "abcdef", 30, 0, 0, "", true, "abcdef", inset_},
      {"cut off, centre", "abcdef", 30, 1, 0, "", true, "abcdef", 15 - 30},
      {"cut off, right: held at the window's left", "abcdef", 30, 2, 0, "", true, "abcdef", 0},
      {"cut off, right of a wide tip inside", "abcdefghijkl", 110, 2, 0, "", true, "abcdefghijkl",
       110 - inset_ - 120 - 1 < 0 ? 0 : 110 - inset_ - 120 - 1},
      {"extra text at the pointer", "abc", 100, 0, 0, "more", true, "more", -1},
      {"extra text over the text", "abc", 100, 0, 1, "more", true, "more", inset_},
      {"cut off with extra text", "abcdef", 30, 0, 0, "more", true, "abcdef\nmore", inset_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tooltip belongs to the screen and outlives the control that showed it. Hiding it first
    // keeps the previous case's tip out of this one.
    screen_->HideTooltip();
    auto* text = Add(new ql::CJStaticText(screen_.get(), c.text), 200, 100);
    // Without this the control would size itself to its text, and the 30-pixel cases would not be
    // cut off.
    text->SetAutoSize(false);
    text->SetWidth(c.width);
    text->SetJustification(c.justification);
    text->SetTooltipPlacement(c.placement);
    text->SetExtraTooltip(c.extra);
    EXPECT_EQ(c.shown, text->OnHover(ql::CPoint{5, 5}));
    EXPECT_STREQ(c.tooltip, screen_->GetTooltipText().GetText());
    // Cases at the pointer carry -1 and skip the position check. The others must lie over the
    // text: the top is the window's 100 plus the inset and one pixel.
    if (c.shown && c.left >= 0) {
      EXPECT_EQ(200 + c.left, screen_->GetTooltipBox().left);
      EXPECT_EQ(100 + inset_ + 1, screen_->GetTooltipBox().top);
    }
    delete text;
  }
  // The finger pointer only with its flag and while enabled.
  ql::CJStaticText label(nullptr, "x");
  EXPECT_NE(reinterpret_cast<ql::CSequence*>(0xf1), label.GetCursor(ql::CPoint{}));
  label.SetFingerCursor(true);
  EXPECT_EQ(reinterpret_cast<ql::CSequence*>(0xf1), label.GetCursor(ql::CPoint{}));
  label.SetEnabled(false);
  EXPECT_NE(reinterpret_cast<ql::CSequence*>(0xf1), label.GetCursor(ql::CPoint{}));
}

// A theme whose static-text painter switches the window to another font, as
// the alpha theme's does.
class FontSwitchingTheme : public ql::CSkinTheme {
 public:
  explicit FontSwitchingTheme(ql::CFont* font) : font_(font) {}
  void ApplyTo(ql::CJWindow*, ql::CJWindow*) override {}
  ql::CSkinButtonPainter* CreateButtonPainter(ql::CJButton*) override { return nullptr; }
  ql::CSkinCaptionPainter* CreateCaptionPainter(ql::CJFrameWindow*) override { return nullptr; }
  // Changes the window's font while the painter is being made, before the static text's first
  // layout. The qualified call goes straight to CJWindow::SetFont, past the static text's own
  // version, which would start a layout. The caller gets a newly allocated painter, and made
  // counts the requests.
  ql::CSkinStaticTextPainter* CreateStaticTextPainter(ql::CJWindow* window) override {
    window->ql::CJWindow::SetFont(font_);
    ++made;
    return new ql::CSkinStaticTextPainter(window);
  }
  int made = 0;

 private:
  ql::CFont* font_;
};

TEST_F(TextControlsTest, StaticTextTakesItsPainterFromTheTheme) {
  // The font and the theme are declared before the windows that point to them, so they are
  // destroyed after those windows.
  FixedFont tall(20);  // dialog unit 4
  FontSwitchingTheme theme(&tall);
  ql::CJWindow source(nullptr, "source");
  source.SetTheme(&theme);
  {
    // The text takes the theme from its source window and asks it for a painter once, during
    // construction.
    ql::CJStaticText text(&source, "ab");
    EXPECT_EQ(1, theme.made);
    EXPECT_EQ(&tall, text.GetFont());
    EXPECT_EQ(text.GetPainter()->GetWindow(), &text);
    // Laid out in the painter's font.
    EXPECT_EQ(tall.GetLineHeight() + 2 * text.GetInset() + 2, text.GetHeight());
    // SetFontPlain swaps the font and leaves the size alone, unlike SetFont, which lays the text
    // out again. The height still fits the tall font.
    text.SetFontPlain(&font_);
    EXPECT_EQ(&font_, text.GetFont());
    EXPECT_EQ(tall.GetLineHeight() + 2 * text.GetInset() + 2, text.GetHeight());  // no new layout
  }
  // The themes' own painters: classic by default; the alpha theme's, which
  // takes the theme's static-text font (here, without one set, the default font).
  ql::CJStaticText plain(nullptr, "ab");
  EXPECT_NE(nullptr, dynamic_cast<ql::CClassicStaticTextPainter*>(plain.GetPainter()));
  ql::CJWindowAlphaTheme alpha;
  ql::CJWindow alphaSource(nullptr, "alpha");
  alphaSource.SetTheme(&alpha);
  ql::CJStaticText themed(&alphaSource, "ab");
  EXPECT_NE(nullptr, dynamic_cast<ql::CAlphaStaticTextPainter*>(themed.GetPainter()));
  EXPECT_EQ(alpha.GetStaticTextFont(), themed.GetFont());
}

// ------------------------------------------------------------ progress bar

TEST_F(TextControlsTest, ProgressBarConstruction) {
  // The second argument is the maximum; the minimum starts at 0. The size leaves room for a
  // 120-pixel bar and one line of text, with two dialog units and one pixel on each side: 130 x 22
  // with a unit of 2.
  ql::CJProgressBar bar(nullptr, 50.0f);
  const int unit = font_.GetAscent() / 5;
  EXPECT_EQ(120 + 4 * unit + 2, bar.GetWidth());
  EXPECT_EQ(line_ + 4 * unit + 2, bar.GetHeight());
  EXPECT_STREQ("~CJProgressBar", bar.GetText());
  EXPECT_EQ(0.0f, bar.GetValue());
  EXPECT_EQ(0.0f, bar.GetFraction());
  // On a progress bar this sets the value as well as the text: 20 of 50 gives the fraction 0.4.
  bar.SetTextInt(20);
  EXPECT_FLOAT_EQ(20.0f, bar.GetValue());
  EXPECT_FLOAT_EQ(0.4f, bar.GetFraction());
}

TEST_F(TextControlsTest, ProgressBarFractionAndFill) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The fraction is (value - minimum) / (maximum - minimum) and is not clamped: 80 of 50 gives
  // 1.6. The fill is clamped to the inner width, so the same value fills 100. An empty range or a
  // value that is not a number gives 0, and the integer value saturates instead of overflowing.
  struct Case {
    const char* name;
    float minimum, maximum, value;
    float fraction;
    int fill;  // of an inner width of 100
    int valueInt;
  } cases[] = {
      {"40 %", 0, 50, 20, 0.4f, 40, 20},
      {"offset range", 10, 20, 15, 0.5f, 50, 15},
      {"beyond the maximum: full", 0, 50, 80, 1.6f, 100, 80},
      {"below the minimum: empty", 10, 20, 5, -0.5f, 0, 5},
      {"maximum = minimum", 5, 5, 5, 0.0f, 0, 5},
      {"maximum = minimum, other value", 5, 5, 9, 0.0f, 0, 9},
      {"a value that is not a number", 0, 50, nan, 0.0f, 0, 0},
      {"an infinite value", 0, 50, inf, inf, 100, INT32_MAX},
      {"minus infinity", 0, 50, -inf, -inf, 0, INT32_MIN},
      {"truncated toward zero", 0, 50, -2.7f, -0.054f, 0, -2},
      {"huge", 0, 50, 3e38f, 6e36f, 100, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CJProgressBar bar(nullptr, c.maximum);
    bar.SetMinimum(c.minimum);
    bar.SetValue(c.value);
    // Infinity minus infinity is not a number, so a comparison by difference does not suit the
    // infinite cases; they are compared for equality.
    if (std::isinf(c.fraction)) EXPECT_EQ(c.fraction, bar.GetFraction());
    else EXPECT_NEAR(c.fraction, bar.GetFraction(), 1e-6);
    EXPECT_EQ(c.fill, bar.GetFillWidth(100));
    EXPECT_EQ(c.valueInt, bar.GetValueInt());
  }
  ql::CJProgressBar bar(nullptr, 10);
  bar.SetValue(5);
  // An inner width of 0 or less gives no fill rather than a negative one.
  EXPECT_EQ(0, bar.GetFillWidth(0));
  EXPECT_EQ(0, bar.GetFillWidth(-3));
  EXPECT_EQ(3, bar.GetFillWidth(7));  // 3.5 truncated
}

TEST_F(TextControlsTest, ProgressBarLabels) {
  struct Case {
    // The value is filled in first and the maximum second, each into the first placeholder left
    // for it. "%g or %f" becomes "%g or 2.5" and then "10 or 2.5". "%%g %g" first shrinks to "%g
    // %g", so the value gives "3 %g" and the maximum "3 10".
    const char* format;
    float maximum, value;
    const char* label;
  } cases[] = {
      {"%g of %g", 50, 20, "20 of 50"},
      {"%d%%", 200, 99.5f, "100%"},  // to the nearest, halves to even
      {"%d / %d", 10, 2.5f, "2 / 10"},
      {"%d / %d", 10, 3.5f, "4 / 10"},
      {"%g (%d)", 8, 1.25f, "1.25 (1)"},
      // The value goes into the first "%f", else "%g", written as "%g" does.
      {"%f of %g", 10, 2.5f, "2.5 of 10"},
      {"%g or %f", 10, 2.5f, "10 or 2.5"},  // "%f" first, then the "%g" left
      {"%.1f then %g", 3, 2, "%.1f then 2"},  // only the plain texts are placeholders
      {"%e %g", 3, 2, "%e 2"},
      {"%5.2f", 3, 2, "%5.2f"},               // no "%g": nothing replaced
      {"%f", 3, 2, "%f"},
      {"%g %s %n %x", 3, 2, "2 %s %n %x"},    // others stay text
      // Integers: the first "%d", else "%u", else "%i", behind the "%d" test.
      {"%i and %d", 10, 3, "%i and 3"},
      {"%d then %u", 10, 3, "3 then %u"},
      // Each fill turns the first "%%" into "%", whatever follows.
      {"%d%%%%", 10, 3, "3%%%"},
      {"%%g %g", 10, 3, "3 10"},
      {"just text", 3, 2, "just text"},
      {"%g", 3, -0.5f, "-0.5"},
      {"%d", 3, 3e9f, "2147483647"},  // saturated
      {"trailing %", 3, 2, "trailing %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ql::CJProgressBar bar(nullptr, c.maximum);
    // The format comes before the value, because SetValue writes the label from it.
    bar.SetLabelFormat(c.format);
    bar.SetValue(c.value);
    EXPECT_STREQ(c.label, bar.GetText());
  }
  // Without a format the text stays.
  ql::CJProgressBar bar(nullptr, 5);
  bar.SetValue(3);
  EXPECT_STREQ("~CJProgressBar", bar.GetText());
}

TEST_F(TextControlsTest, ProgressBarDrawsTheFillInsideTheBevel) {
  ql::CJProgressBar bar(nullptr, 100);
  // With no label, no glyph can cover the fill in the scanned row.
  bar.SetText("");
  bar.SetRect(ql::CRect{0, 0, 102, 20});
  // The first row of the bevel: two dialog units and one pixel, which is 5 with a unit of 2. Row 4
  // must keep the target's white.
  const int t = 2 * (font_.GetAscent() / 5) + 1;
  const ql::CColor& select = bar.GetSelectColor();
  struct Case {
    float value;
    // The bar is 102 wide, so its inner width is 100, and the fill starts at column 1. A value of
    // 40 therefore ends at column 40. A full bar would reach column 100, where the bevel covers
    // it, leaving 99 as the last visible column.
    int lastFilled;  // -1: none
  } cases[] = {{40, 40}, {0, -1}, {100, 99}, {250, 99}, {-5, -1}};  // the bevel's 2-pixel edge covers 100 and 101
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    bar.SetValue(c.value);
    DrawTarget target(102, 20, ql::CColor(255, 255, 255, 255));
    bar.Draw(&target.proxy);
    const int y = 10;
    int last = -1;
    for (int x = 0; x < 102; ++x)
      if (target.Is(x, y, select)) last = x;
    EXPECT_EQ(c.lastFilled, last);
    // Above the bevel nothing is drawn.
    EXPECT_TRUE(target.Is(50, t - 1, ql::CColor(255, 255, 255, 255)));
  }
}

// ------------------------------------------------------------ sequence window

// A sequence of n frames, frame i a w x h block whose every pixel holds i + 1 in red.
ql::CSequence* MakeSequence(int frames, float fps, int w = 6, int h = 4) {
  auto* sequence = new ql::CSequence;
  for (int i = 0; i < frames; ++i) {
    auto* frame = new ql::CFrame;
    frame->Create(w, h, 32);
    // Red is the frame index plus one, so that even the first frame differs from black and a drawn
    // pixel tells which frame it came from.
    frame->FillAll(ql::CColor(i + 1, 0, 0, 255));
    sequence->AddFrame(frame, false, false);
  }
  sequence->SetFramesPerSecond(fps);
  // Done once the frames are in, since a sequence window takes its size from the sequence.
  sequence->RecalculateBounds();
  return sequence;
}

TEST_F(TextControlsTest, SequenceWindowWrapsAfterSeveralLengths) {
  std::unique_ptr<ql::CSequence> sequence(MakeSequence(4, 10.0f));
  // A step adds seconds times 10 frames. Whole lengths of 4 are taken off while the rounded
  // position is past the last frame: 1 + 13 = 14 becomes 2. Halves round to even, so 2.5 counts as
  // frame 2 and stays, while 3.5 counts as 4 and becomes -0.5.
  struct Case {
    const char* name;
    float start, seconds, position;
  } cases[] = {
      {"one step", 0, 0.1f, 1},
      {"rounds to the last frame", 0, 0.34f, 3.4f},
      {"3.5 rounds to 4 and wraps", 0, 0.35f, -0.5f},
      {"2.5 rounds to 2 and stays", 0, 0.25f, 2.5f},
      {"one length", 0, 0.4f, 0},
      {"three lengths and a bit", 1, 1.3f, 2},
      {"a thousand lengths", 0.25f, 400.0f, 0.25f},
      {"backwards is left alone", 1, -0.3f, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CJSequenceWindow window(nullptr, sequence.get(), "");
    window.SetPosition(c.start);
    window.Update(c.seconds);
    EXPECT_NEAR(c.position, window.GetPosition(), 1e-3);
  }
  ql::CJSequenceWindow window(nullptr, sequence.get(), "");
  // A sequence window starts disabled, takes its rate from the sequence and its size from the
  // frames.
  EXPECT_FALSE(window.IsEnabled());
  EXPECT_FLOAT_EQ(10.0f, window.GetRate());
  EXPECT_EQ(6, window.GetWidth());
  EXPECT_EQ(4, window.GetHeight());
  // Time that is not a number, or infinite, starts the sequence again.
  window.SetPosition(2);
  window.Update(std::numeric_limits<float>::infinity());
  EXPECT_EQ(0.0f, window.GetPosition());
}

TEST_F(TextControlsTest, SequenceWindowWithoutFramesKeepsItsPosition) {
  std::unique_ptr<ql::CSequence> empty(MakeSequence(0, 10.0f));
  ql::CJSequenceWindow window(nullptr, empty.get(), "");
  // With no frames there is no length to wrap by, so a second at 10 frames per second leaves the 7
  // as it was.
  window.SetPosition(7.0f);
  window.Update(1.0f);
  EXPECT_EQ(7.0f, window.GetPosition());
  DrawTarget target(8, 8);
  window.Draw(&target.proxy);  // draws nothing
  // This is the colour DrawTarget starts with when none is given.
  EXPECT_TRUE(target.Is(0, 0, ql::CColor(20, 30, 40, 255)));
  // A window may also have no sequence at all; updating and drawing it must do nothing.
  ql::CJSequenceWindow none(nullptr, nullptr, "");
  none.Update(1.0f);
  none.Draw(&target.proxy);
  EXPECT_EQ(0.0f, none.GetPosition());
}

TEST_F(TextControlsTest, SequenceWindowDrawsTheRoundedFrame) {
  std::unique_ptr<ql::CSequence> sequence(MakeSequence(3, 2.0f));
  ql::CJSequenceWindow window(nullptr, sequence.get(), "");
  struct Case {
    // Halves round to even here too: 0.5 shows frame 0 and 1.5 shows frame 2, whose red is 3. The
    // slightly negative positions that wrapping leaves behind round to frame 0.
    float position;
    int red;
  } cases[] = {{0, 1}, {0.49f, 1}, {0.5f, 1}, {1.5f, 3}, {2.4f, 3}, {-0.4f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    window.SetPosition(c.position);
    DrawTarget target(6, 4);
    window.Draw(&target.proxy);
    EXPECT_TRUE(target.Is(2, 2, ql::CColor(c.red, 0, 0, 255)));
  }
}

TEST_F(TextControlsTest, SequenceWindowTooltipAndClosing) {
  std::unique_ptr<ql::CSequence> sequence(MakeSequence(2, 1.0f));
  auto* window = Add(new ql::CJSequenceWindow(screen_.get(), sequence.get(), "anim"), 10, 10);
  window->OnHover(ql::CPoint{1, 1});  // passed to the parent
  EXPECT_STREQ("", screen_->GetTooltipText().GetText());
  window->SetTooltip("Spinning");
  EXPECT_TRUE(window->OnHover(ql::CPoint{1, 1}));
  EXPECT_STREQ("Spinning", screen_->GetTooltipText().GetText());
  // A close asked for still happens at the next update.
  bool deleted = false;
  // The probe reports its own destruction. As a child of the sequence window it shows that the
  // window took its children with it.
  auto* child = new ProbeWindow("child", nullptr);
  child->deleted_ = &deleted;
  window->AddChild(child, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  // This only marks the window. The screen's update deletes it, after which the pointer must not
  // be used, so the checks go through the flag and the screen's child list.
  window->CloseLater();
  screen_->Update(0.5f);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(nullptr, screen_->GetFirstChild());
}

}  // namespace
}  // namespace qlgui
