// Text layout of CFont with a fixed-metric font (letters 10 pixels, "i" 4,
// space 5, "#" without a glyph, line height 12): fitting, wrapping, wrapped
// layouts with justification and indents, drawing positions, the layout cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "core/SmallBlockAllocator.h"
#include "image/Frame.h"
#include "text/Font.h"

namespace ql {
namespace {

// Runs text fitting, wrapping, layout and drawing over glyphs whose widths are known in advance,
// so each expected number can be worked out by hand. FixedFont replaces only the glyph lookup, so
// the measuring and drawing under test stay those of CFont. Tables of hand-made cases pin the
// edges; the plain functions in model then recompute fits, wraps and layouts for random texts and
// must agree with the font. A lookup counter and the pool's byte count bound the cost, and
// LitSpans turns drawn pixels back into column ranges. Each test builds its own fonts, so no glyph
// or cached layout passes between tests.
constexpr int kLineHeight = 12;

class FixedFont : public CFont {
 public:
  FixedFont() { SetAscent(kLineHeight); }
  ~FixedFont() override {
    // The map is the only owner of the frames; GetGlyph hands out borrowed pointers that die with
    // the font. '#' never gets an entry.
    for (auto& entry : glyphs_) delete entry.second;
  }
  CFrame* GetGlyph(int code) override {
    // Counted before the null return and the map search, so repeated and failed lookups cost as
    // much as first ones.
    ++lookups;
    if (code == '#') return nullptr;  // a glyph that cannot be made
    auto found = glyphs_.find(code);
    if (found != glyphs_.end()) return found->second;
    // These widths must stay in step with model::Width, or the random comparison fails for a
    // reason that has nothing to do with the layout.
    const int width = code == ' ' ? 5 : code == 'i' ? 4 : 10;
    CFrame* glyph = new CFrame;
    // Filled at 32 bits first, because the space needs a zero alpha: it takes 5 pixels of room but
    // lights none. The conversion comes after the fill, and only the converted frame is stored.
    glyph->Create(width, kLineHeight, 32);
    glyph->FillAll(code == ' ' ? CColor(0, 0, 0, 0) : CColor(255, 255, 255, 255));
    ConvertGlyphFrame(glyph, 16);  // the form of the font's own glyphs
    glyphs_[code] = glyph;
    return glyph;
  }

 long lookups = 0;  // glyph lookups so far (what measuring costs)

 private:
  std::map<int, CFrame*> glyphs_;
};

// Builds the narrow string first and converts it, so both forms hold the same characters. The wide
// form matters because it may break between any two characters, not just after a space.
CTextString Wide(const char* text) {
  CTextString s(text);
  s.MakeWide();
  return s;
}

// ------------------------------------------------------------ fitting and wrapping

struct FitCase {
  const char* name;
  const char* text;
  int width;
  // Lets a first word that is too wide be cut by characters. Wide text is cut that way whatever
  // this says.
  bool breakWords;
  bool wide;
  // Characters taken, including the space or newline that ends the last token. "ab cd" at 40 gives
  // 3: "ab " measures 25, and "cd" would bring it to 45.
  int expected;
  const char* fitted;
};

TEST(FontFit, TokensAndCharacters) {
  const FitCase cases[] = {
      {"both words fit", "ab cd", 100, false, false, 5, "ab cd"},
      {"token with its space must stay below the width", "ab cd", 40, false, false, 3, "ab "},
      {"exactly the width does not fit", "ab cd", 25, false, false, 0, ""},
      {"a word may be broken", "ab cd", 25, true, false, 2, "ab"},
      {"long word broken by characters", "abcdef", 35, true, false, 3, "abc"},
      {"long word kept whole fits nothing", "abcdef", 35, false, false, 0, ""},
      {"a line ends at its newline", "ab\ncd", 100, false, false, 3, "ab\n"},
      {"a newline alone is a token", "\nab", 100, false, false, 1, "\n"},
      {"newline first on a zero width", "\nab", 0, true, false, 0, ""},
      {"single spaces are tokens", "a  b", 100, false, false, 4, "a  b"},
      {"wide text breaks between characters", "ab cd", 40, false, true, 4, "ab c"},
      {"wide text takes a space like any character", "ab cd", 26, false, true, 3, "ab "},
      {"negative width fits nothing", "ab", -5, true, false, 0, ""},
      {"null glyphs take no room", "a#b c", 26, false, false, 4, "a#b "},
  };
  FixedFont font;
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTextString fitted;
    const CTextString text = c.wide ? Wide(c.text) : CTextString(c.text);
    EXPECT_EQ(c.expected, font.FitTextToWidth(text, c.width, &fitted, c.breakWords));
    // Wide results are brought back to 8 bits so that one string comparison serves both forms.
    fitted.MakeNarrow();
    EXPECT_STREQ(c.fitted, fitted.GetText());
  }
}

// The limit is strict here too. For "ab  cd" at 30, "ab " takes 25 and the second space would make
// exactly 30, so the line ends there and loses its space; the second space then opens the next
// line, where " cd" measures 25.
TEST(FontWrap, InsertsNewlinesAndDropsTrailingSpaces) {
  const struct {
    const char* text;
    int width;
    const char* expected;
  } cases[] = {
      {"aa bb cc", 60, "aa bb\ncc"},
      {"aa bb cc", 1000, "aa bb cc"},
      {"abcdefgh", 35, "abc\ndef\ngh"},
      {"ab  cd", 30, "ab\n cd"},
      {"a", 5, ""},  // nothing fits: the rest is dropped
      {"aa\nbb", 1000, "aa\nbb"},
      {"", 100, ""},
  };
  FixedFont font;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.expected, font.WrapText(c.text, c.width).GetText());
  }
}

// The fitting, wrapping and layout rules written plainly over whole tokens
// (each token measured whole, the rest of the text taken as a copy), against
// which the library's single walk is compared on random texts.
namespace model {

// Codes below 20, newline and bell among them, count as zero because CFont skips them, although
// FixedFont would make a 10-pixel glyph for them. '#' is zero because its glyph is null.
int Width(int code) { return code < 20 || code == '#' ? 0 : code == ' ' ? 5 : code == 'i' ? 4 : 10; }

using Codes = std::vector<int>;

// Returns how many codes go on one line. Narrow text is taken by whole tokens, and by characters
// only when no token fits and breakWords allows it; wide text goes straight to the character
// count.
int Fit(const Codes& t, int width, bool breakWords, bool wide) {
  // A negative width becomes 0 before the unsigned conversion, where it would otherwise turn into
  // a huge limit. With a limit of 0 even a lone newline fails, since 0 is not below 0.
  const uint32_t limit = uint32_t(std::max(width, 0));
  if (!wide) {
    size_t position = 0;
    int taken = 0;
    uint32_t used = 0;
    bool firstEndedInNewline = false;
    while (position < t.size()) {
      size_t end = position;
      // A token that starts with a space is that space alone; otherwise it is a word plus the one
      // space or newline after it. "a  b" therefore splits into "a ", " " and "b".
      if (t[position] != ' ')
        while (end < t.size() && t[end] != ' ' && t[end] != '\n') ++end;
      bool newline = false;
      // The increment takes the delimiter into the token, so it counts as consumed even when it is
      // a newline that adds no width.
      if (end < t.size()) newline = t[end++] == '\n';
      uint32_t tokenWidth = 0;
      for (size_t i = position; i < end - (newline ? 1 : 0); ++i) tokenWidth += uint32_t(Width(t[i]));
      if (position == 0) firstEndedInNewline = newline;
      // Reaching the limit exactly already fails: "ab " is 25 wide and does not fit in 25.
      if (used + tokenWidth >= limit) break;
      taken += int(end - position);
      used += tokenWidth;
      position = end;
      if (newline) break;
    }
    if (taken > 0) return taken;
    // A first token that carries a newline is not cut by characters even with breakWords:
    // "abcdef\ncd" at 35 gives 0, while "abcdef" alone gives 3.
    if (firstEndedInNewline || !breakWords) return 0;
  }
  int count = 0;
  // Newlines have no width and do not stop this count, so wide text can run past them. "abcdef" at
  // 35 stops at 3, because a fourth letter would make 40.
  for (uint32_t used = 0; size_t(count) < t.size() && used + uint32_t(Width(t[size_t(count)])) < limit; ++count)
    used += uint32_t(Width(t[size_t(count)]));
  return count;
}

Codes Wrap(Codes rest, int width, bool wide) {
  Codes out;
  // A fit of 0 means either that the text is used up or that not even one character fits; in the
  // second case the rest is dropped.
  for (int n; (n = Fit(rest, width, true, wide)) > 0;) {
    // Only the copied part is trimmed. All n codes are erased below, so the spaces and the newline
    // at the break do not reappear on the next line.
    int keep = n;
    while (keep > 0 && (rest[size_t(keep - 1)] == ' ' || rest[size_t(keep - 1)] == '\n')) --keep;
    out.insert(out.end(), rest.begin(), rest.begin() + keep);
    rest.erase(rest.begin(), rest.begin() + n);
    // Stands in for both soft breaks and the text's own newlines, which were trimmed above. It
    // depends only on text being left, not on that text fitting: "i a" at 10 gives "i" and a
    // newline, then stops at the "a".
    if (!rest.empty()) out.push_back('\n');
  }
  return out;
}

// Lines and widest right edge of left-justified paragraphs, first line indented.
std::pair<int, int> Layout(const Codes& t, int width, int firstLeft, bool wide) {
  int lines = 0, widest = 0;
  for (size_t start = 0; start < t.size();) {
    size_t end = start;
    while (end < t.size() && t[end] != '\n') ++end;
    Codes rest(t.begin() + long(start), t.begin() + long(end));
    // An indent wider than the line leaves room 0, not a negative room, so the first line stays
    // empty and the text starts on the next.
    int avail = std::max(0, width - firstLeft), left = firstLeft;
    for (;;) {
      while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
      // Words are broken only on a line of full width. On a narrower first line a word that is too
      // long yields 0 and moves down whole.
      const int n = rest.empty() ? 0 : Fit(rest, avail, avail >= width, wide);
      if (n > 0) {
        int lineWidth = 0;
        for (int i = 0; i < n; ++i) lineWidth += Width(rest[size_t(i)]);
        // The line's width includes its breaking space, so the widest edge can lie one space
        // beyond the last visible letter.
        widest = std::max(widest, lineWidth + left);
        rest.erase(rest.begin(), rest.begin() + n);
      } else if (avail >= width) {
        // Ends the paragraph once a full-width line takes nothing, whether the text is finished or
        // cannot fit. Without it the loop would never end.
        break;
      }
      // Also reached when a narrowed first line took nothing, which counts as an empty line. With
      // an indent of 7 and a positive width, an empty paragraph thus adds one line; without an
      // indent it adds none.
      ++lines;
      avail = width;
      left = 0;
    }
    // Steps over the newline, so a text that ends in one gets no further paragraph.
    start = end + 1;
  }
  return {lines, widest};
}

}  // namespace model

TEST(FontWrap, OneWalkMatchesTheTokenRulesOnRandomTexts) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(2113);
  // The space is listed twice to come up twice as often. '#' and the bell code bring in characters
  // without width.
  const char pieces[] = {'a', 'b', 'i', ' ', ' ', '\n', '#', '\x07'};
  FixedFont font;
  for (int round = 0; round < 600; ++round) {
    model::Codes codes;
    const int length = int(random() % 60);
    for (int i = 0; i < length; ++i) {
      if (random() % 40 == 0)
        codes.insert(codes.end(), size_t(random() % 30), 'a');  // now and then a long word
      else
        codes.push_back(pieces[random() % sizeof pieces]);
    }
    std::string narrow(codes.begin(), codes.end());
    for (bool wide : {false, true}) {
      CTextString text(narrow.c_str());
      if (wide) text.MakeWide();
      // At 0 nothing fits and at 3 only codes without width do, as the narrowest visible glyph is
      // 4 wide.
      for (int width : {0, 3, 9, 26, 47, 100, 400}) {
        SCOPED_TRACE(testing::Message() << (wide ? "wide " : "") << '"' << narrow << "\" at " << width);
        for (bool breakWords : {false, true}) {
          CTextString fitted;
          const int n = font.FitTextToWidth(text, width, &fitted, breakWords);
          ASSERT_EQ(model::Fit(codes, width, breakWords, wide), n) << breakWords;
          ASSERT_EQ(text.Left(n), fitted);
        }
        CTextString wrapped = font.WrapText(text, width);
        wrapped.MakeNarrow();
        const model::Codes expected = model::Wrap(codes, width, wide);
        ASSERT_EQ(std::string(expected.begin(), expected.end()), wrapped.GetText());
        const auto [lines, widest] = model::Layout(codes, width, 7, wide);
        // A null frame runs the drawing walk without drawing and still returns the line count. The
        // indent of 7 makes the first line narrower than the others.
        EXPECT_EQ(lines, font.DrawWrappedText(nullptr, 0, 0, text, width, 0, JustifyLeft, 7, 0, JustifyLeft, 0, 0));
        EXPECT_EQ(widest, font.GetWrappedTextWidth(text, width, 0, JustifyLeft, 7, 0, JustifyLeft, 0, 0));
      }
    }
  }
}

// Wrapping and measuring a long text cost glyph lookups and copied bytes in
// proportion to its length: no line copies or re-measures the rest of its
// paragraph, and a word longer than the line is measured only up to the width.
TEST(FontWrap, CostFollowsTheTextsLength) {
  constexpr int kLength = 20000;
  std::string words;
  while (words.size() < kLength) words += "aaaa bb ccc idd ";
  words.resize(kLength);
  const std::string longWord(kLength, 'a');
  std::string paragraphs;
  while (paragraphs.size() < kLength) paragraphs += "aaa bb\n";
  struct Case {
    const char* name;
    const std::string& text;
    std::function<void(CFont&, const CTextString&)> run;
  };
  const Case cases[] = {
      {"wrapping words", words, [](CFont& f, const CTextString& t) { f.WrapText(t, 200); }},
      {"wrapping one long word", longWord, [](CFont& f, const CTextString& t) { f.WrapText(t, 100); }},
      {"measuring words", words,
       [](CFont& f, const CTextString& t) { f.GetWrappedTextHeight(t, 200, 0, 0, 30, 0, 0, 0, 0); }},
      {"measuring one long word", longWord,
       [](CFont& f, const CTextString& t) { f.GetWrappedTextHeight(t, 100, 0, 0, 0, 0, 0, 0, 0); }},
      {"measuring short paragraphs", paragraphs,
       [](CFont& f, const CTextString& t) { f.GetWrappedTextHeight(t, 100, 0, 0, 0, 0, 0, 0, 0); }},
      {"fitting one long word", longWord, [](CFont& f, const CTextString& t) { f.FitTextToWidth(t, 100, nullptr, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new font for each case, so no cached layout from an earlier one can lower the count.
    FixedFont font;
    const CTextString text(c.text.c_str());
    // Read after the string is built, so the copy of the text itself is not charged to the call.
    const uint64_t bytesBefore = GetPoolAllocBytes();
    font.lookups = 0;
    c.run(font, text);
    // For 20000 characters the bound is 80100 lookups. The long word at width 100 takes 9 letters
    // a line, about 2200 lines; measuring the rest anew for each would need some 22 million.
    EXPECT_LE(font.lookups, 4 * long(c.text.size()) + 100);
    EXPECT_LE(GetPoolAllocBytes() - bytesBefore, 2 * c.text.size() + 4096);
  }
}

// ------------------------------------------------------------ wrapped layouts

struct LayoutCase {
  const char* name;
  const char* text;
  int width;
  // These apply to the first line of each paragraph, the next three to its later lines.
  int firstJustification, firstLeft, firstRight;
  int justification, left, right;
  int lines;
  // The furthest right edge of the lines, offset included. Centred, "aaaa bbbb " is 90 wide in
  // 100, so it starts at 5 and ends at 95.
  int widest;
};

TEST(FontWrappedLayout, LinesAndRightEdges) {
  // Words of 40 pixels: "aaaa " is 45 wide, so two words and their spaces take 90.
  const char* three = "aaaa bbbb cccc";
  const LayoutCase cases[] = {
      {"left", three, 100, JustifyLeft, 0, 0, JustifyLeft, 0, 0, 2, 90},
      {"centre edges are half the spare room", three, 100, JustifyCenter, 0, 0, JustifyCenter, 0, 0, 2, 95},
      {"right lines end at the width", three, 100, JustifyRight, 0, 0, JustifyRight, 0, 0, 2, 100},
      {"other justification values act as left", three, 100, 7, 0, 0, 7, 0, 0, 2, 90},
      {"first-line indent narrows the first line", three, 100, JustifyLeft, 20, 0, JustifyLeft, 0, 0, 2, 85},
      {"later-line indents", three, 100, JustifyLeft, 0, 0, JustifyLeft, 30, 0, 2, 90},
      {"right indent", three, 100, JustifyRight, 0, 10, JustifyRight, 0, 10, 2, 90},
      {"narrow first line too small for the first word stays empty", three, 100, JustifyLeft, 70, 0, JustifyLeft, 0,
       0, 3, 90},
      {"negative first-line room is an empty first line", three, 100, JustifyLeft, 150, 0, JustifyLeft, 0, 0, 3, 90},
      {"negative room everywhere gives no line", three, 100, JustifyLeft, 60, 60, JustifyLeft, 60, 60, 0, 0},
      {"paragraphs start again with the first-line indent", "aaaa\nbbbb", 100, JustifyLeft, 20, 0, JustifyLeft, 0, 0,
       2, 60},
      {"spaces only add no line", "    ", 100, JustifyLeft, 0, 0, JustifyLeft, 0, 0, 0, 0},
      {"empty text has no paragraph", "", 100, JustifyLeft, 0, 0, JustifyLeft, 0, 0, 0, 0},
      {"empty paragraph adds no line", "aaaa\n\nbbbb", 100, JustifyLeft, 0, 0, JustifyLeft, 0, 0, 2, 40},
      {"a long word is broken on lines as wide as the later ones", "abcdefghabcd", 50, JustifyLeft, 0, 0,
       JustifyLeft, 0, 0, 3, 40},
  };
  FixedFont font;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CTextString text(c.text);
    const int height = font.GetWrappedTextHeight(text, c.width, 2, c.firstJustification, c.firstLeft, c.firstRight,
                                                 c.justification, c.left, c.right);
    // Reads the layout left by the height call just before, so it must follow that call directly.
    EXPECT_EQ(c.lines, font.GetWrappedLineCount());
    // The gap of 2 lies only between lines: three lines give 36 + 4 = 40. The test for zero keeps
    // an empty layout at 0 instead of -2.
    EXPECT_EQ(c.lines * kLineHeight + 2 * (c.lines > 0 ? c.lines - 1 : 0), height);
    EXPECT_EQ(c.widest, font.GetWrappedTextWidth(text, c.width, 2, c.firstJustification, c.firstLeft, c.firstRight,
                                                 c.justification, c.left, c.right));
    // The drawing walk lays out the same lines, and the 8-bit forms agree.
    EXPECT_EQ(c.lines, font.DrawWrappedText(nullptr, 0, 0, text, c.width, 2, c.firstJustification, c.firstLeft,
                                            c.firstRight, c.justification, c.left, c.right));
    EXPECT_EQ(height, font.GetWrappedTextHeight(c.text, c.width, 2, c.firstJustification, c.firstLeft, c.firstRight,
                                                c.justification, c.left, c.right));
  }
}

// The same string object is measured again after its text changes, and then at another width, so a
// cache keyed on the object alone would return the old height. At 100 two words of 45 share a
// line; at 60 each stands alone.
TEST(FontWrappedLayout, CacheFollowsTheTextOfTheSameString) {
  FixedFont font;
  CTextString text("aaaa");
  EXPECT_EQ(kLineHeight, font.GetWrappedTextHeight(text, 100, 0, 0, 0, 0, 0, 0, 0));
  text = "aaaa bbbb cccc dddd";
  EXPECT_EQ(2 * kLineHeight, font.GetWrappedTextHeight(text, 100, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(4 * kLineHeight, font.GetWrappedTextHeight(text, 60, 0, 0, 0, 0, 0, 0, 0));
}

// ------------------------------------------------------------ drawing positions

// Columns of row 0 of a 16-bit frame that glyphs lit, as [begin, end) spans.
std::vector<std::pair<int, int>> LitSpans(const CFrame& frame, int row) {
  std::vector<std::pair<int, int>> spans;
  for (int x = 0; x < frame.Width(); ++x) {
    if (frame.GetPixelValue(x, row) == 0) continue;
    // Touching columns join one span, so neighbouring glyphs merge: "ab" drawn at 50 reads as 50
    // to 70.
    if (!spans.empty() && spans.back().second == x)
      spans.back().second = x + 1;
    else
      spans.push_back({x, x + 1});
  }
  return spans;
}

using Spans = std::vector<std::pair<int, int>>;

TEST(FontDrawing, PenPositions) {
  const struct {
    const char* name;
    const char* text;
    int justification;
    // A character whose width sets a fixed cell for each glyph, or 0 for the glyphs' own widths.
    // With 'a' the cell is 10, and a 4-pixel "i" sits 3 pixels in, at 53 to 57.
    int cellChar;
    // For "a i" centred on 50 the text is 19 wide and half of that rounds down to 9, so it starts
    // at 41 and the "i" lies at 56.
    Spans expected;
  } cases[] = {
      {"left", "ab", JustifyLeft, 0, {{50, 70}}},
      {"centre", "ab", JustifyCenter, 0, {{40, 60}}},
      {"centre rounds half the width down", "a i", JustifyCenter, 0, {{41, 51}, {56, 60}}},
      {"right", "ab", JustifyRight, 0, {{30, 50}}},
      {"codes below 20 are skipped", "a\x01" "b", JustifyLeft, 0, {{50, 70}}},
      {"a glyph that cannot be made draws nothing", "a#b", JustifyLeft, 0, {{50, 70}}},
      {"fixed cells centre each glyph", "ii", JustifyLeft, 'a', {{53, 57}, {63, 67}}},
      {"centred cells", "ii", JustifyCenter, 'a', {{43, 47}, {53, 57}}},
      {"high narrow codes are printable", "\xc8", JustifyLeft, 0, {{50, 60}}},
      {"centred cells count high codes", "i\xc8", JustifyCenter, 'a', {{43, 47}, {50, 60}}},
  };
  FixedFont font;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFrame frame;
    frame.Create(120, 16, 16);
    font.DrawText(&frame, 50, 0, c.text, c.justification, c.cellChar);
    EXPECT_EQ(c.expected, LitSpans(frame, 0));
  }
}

TEST(FontDrawing, WrappedLinesKeepTheirBreakingSpace) {
  FixedFont font;
  CFrame frame;
  frame.Create(120, 60, 16);
  // Right-justified: the first line "aaaa bbbb " ends one space short of x + width.
  EXPECT_EQ(2, font.DrawWrappedText(&frame, 10, 0, "aaaa bbbb cccc", 100, 3, JustifyRight, 0, 0, JustifyRight, 0, 0));
  // The line is 90 wide with its last space and must end at 10 + 100 = 110, so it starts at 20.
  // The letters stop at 105 and the space fills the remaining 5.
  EXPECT_EQ((Spans{{20, 60}, {65, 105}}), LitSpans(frame, 0));
  EXPECT_EQ((Spans{{70, 110}}), LitSpans(frame, kLineHeight + 3));
  EXPECT_TRUE(LitSpans(frame, kLineHeight + 1).empty());  // the gap between the lines
}

TEST(FontDrawing, MultiLineText) {
  const struct {
    const char* text;
    int lines;
    int endY;  // -1: left unchanged
  } cases[] = {
      {"a\n\nb", 3, 5 + 3 * (kLineHeight + 2)},
      {"a\nb", 2, 5 + 2 * (kLineHeight + 2)},
      {"a\n", 1, -1},
      {"", 0, -1},
  };
  FixedFont font;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFrame frame;
    frame.Create(40, 60, 16);
    // A value no drawing here would produce, so it shows whether the call wrote the end position
    // at all. When written, it includes the gap after the last line: 5 + 3 * 14 = 47 for three
    // lines.
    int endY = -1;
    EXPECT_EQ(c.lines, font.DrawMultiLineText(&frame, 0, 5, c.text, 2, JustifyLeft, &endY));
    EXPECT_EQ(c.endY, endY);
  }
  CFrame frame;
  frame.Create(40, 60, 16);
  font.DrawMultiLineText(&frame, 0, 0, "a\n\nb", 2, JustifyLeft, nullptr);
  EXPECT_FALSE(LitSpans(frame, 0).empty());
  EXPECT_TRUE(LitSpans(frame, kLineHeight + 2).empty());  // the empty middle line
  EXPECT_FALSE(LitSpans(frame, 2 * (kLineHeight + 2)).empty());
}

TEST(FontMeasure, WidthsAndHeights) {
  FixedFont font;
  EXPECT_EQ(30u, font.GetTextWidth("aaa", -1));
  EXPECT_EQ(20u, font.GetTextWidth("aaa", 2));
  EXPECT_EQ(14u, font.GetTextWidth("a\ti", -1));  // a tab adds nothing
  EXPECT_EQ(20u, font.GetTextWidth("a#a", -1));   // nor does a null glyph
  EXPECT_EQ(0, font.GetCharWidth('#'));
  EXPECT_EQ(30u, font.GetMultiLineTextWidth("aaa\nb"));
  EXPECT_EQ(40u, font.GetMultiLineTextWidth("a\naaaa\n"));
  // Unlike the end position from drawing, the measured height has no gap after the last line: 12 +
  // 2 + 12 = 26.
  EXPECT_EQ(2 * kLineHeight + 2, font.GetMultiLineTextHeight("aaa\nb", 2));
  // An empty text still measures one line high, though drawing it reports no lines.
  EXPECT_EQ(kLineHeight, font.GetMultiLineTextHeight("", 2));
  EXPECT_EQ(kLineHeight, font.GetLineHeight());
}

TEST(FontProperties, ScalingStartsFromTheUnscaledSize) {
  CFont font;
  font.SetPointSize(12.0f);
  font.ScalePointSize(2.0f);
  EXPECT_FLOAT_EQ(24.0f, font.GetPointSizeValue());
  // Scaling by 2 again gives 24, not 48, because each factor applies to the 12 that was set and
  // not to the last result. The 0.75 below gives 9 for the same reason.
  font.ScalePointSize(2.0f);
  EXPECT_FLOAT_EQ(24.0f, font.GetPointSizeValue());
  font.ScalePointSize(0.75f);
  EXPECT_FLOAT_EQ(9.0f, font.GetPointSizeValue());
  EXPECT_EQ(9, font.GetPointSize());
  font.SetPointSize(9.25f);
  EXPECT_EQ(10, font.GetPointSize());  // rounded up
}

// "Point Size" read from a font file: a NaN or an infinity is no size, so the
// range's smallest size is taken.
TEST(FontProperties, PointSizeTextRefusesNanAndInfinities) {
  for (const char* text : {"nan", "-nan", "inf", "-inf"}) {
    SCOPED_TRACE(text);
    CFont font;
    font.ResetProperties();
    CPropertyDescriptor* size = font.GetClassInfo()->FindPropertyByName(CTextString("Point Size"));
    ASSERT_NE(nullptr, size);
    // Goes through the property's text parser, the way a font file sets the size, and not through
    // SetPointSize.
    size->SetFromText(&font, CTextString(text), nullptr);
    EXPECT_EQ(3.0f, font.GetPointSizeValue());
    EXPECT_EQ(3, font.GetPointSize());
  }
}

}  // namespace
}  // namespace ql
