// Tests of the string core: sharing and copy on write, exact capacities,
// comparisons across widths, the UNICODE-HEX file form, Format and numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/TextString.h"
#include "tests/strings/StringTestHelpers.h"

namespace {

using ql::CTextString;
using stringtest::Codes;
using stringtest::Narrow;
using stringtest::Wide;

// Reduces a comparison result to -1, 0 or 1, so the tables below pin down the order of two strings
// and not the size of the number returned.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// ------------------------------------------------------------------ sharing

TEST(TextStringSharing, CopiesShareUntilOneChanges) {
  CTextString a("hello");
  CTextString b(a);
  EXPECT_TRUE(a.SharesRepWith(b));
  EXPECT_EQ(2u, a.GetRefCount());
  // Appending to a shared string must first give b a block of its own. That takes one owner off
  // the old block, so a's count drops from 2 back to 1.
  b.AppendText("!");
  EXPECT_FALSE(a.SharesRepWith(b));
  EXPECT_EQ(1u, a.GetRefCount());
  EXPECT_STREQ("hello", a.GetText());
  EXPECT_STREQ("hello!", b.GetText());
  CTextString c;
  c = a;
  // The write goes through c while it may still hold the text assigned from a, so a is checked as
  // well: a write into a common block would turn both into "jello".
  c.SetAt(0, 'j');
  EXPECT_STREQ("hello", a.GetText());
  EXPECT_STREQ("jello", c.GetText());
}

// Six ways to build an empty string: no argument, empty text, a null pointer, zero length with a
// non-empty source, zero wide units and a zero repeat count. The string a is the reference that
// the others are compared with.
TEST(TextStringSharing, EmptyStringsShareTheStaticRepresentation) {
  CTextString a, b(""), c(nullptr), d("xyz", 0), e(u"", 0), f('x', 0);
  for (const CTextString* s : {&b, &c, &d, &e, &f})
    EXPECT_TRUE(a.SharesRepWith(*s));
  CTextString g("abc");
  // Empty gives up the block and returns to the common empty representation, unlike Clear in the
  // next test, which keeps a block that has a single owner.
  g.Empty();
  EXPECT_TRUE(g.SharesRepWith(a));
  EXPECT_FALSE(g.IsWide());
}

TEST(TextStringSharing, ClearDetachesSharedAndKeepsOwnBlock) {
  CTextString own("abcdef");
  // With no other owner the text is cut in place, so the room for 6 characters stays ready for the
  // next text.
  own.Clear();
  EXPECT_TRUE(own.IsEmpty());
  EXPECT_EQ(6, own.GetCapacity());
  CTextString wide = Wide(u"\u03A9\u03A9");
  // The block's width survives as well: the string is empty but still wide, with room for 2 codes.
  wide.Clear();
  EXPECT_TRUE(wide.IsWide());
  EXPECT_EQ(2, wide.GetCapacity());

  CTextString first("shared");
  CTextString second(first);
  // Here the block has two owners, and ending the text in place would empty first too. The string
  // that is cleared therefore lets go of the block and takes the common empty representation.
  second.Clear();
  EXPECT_STREQ("shared", first.GetText());
  EXPECT_TRUE(second.IsEmpty());
  EXPECT_TRUE(second.SharesRepWith(CTextString()));
}

TEST(TextStringSharing, MoveResetAndInitEmpty) {
  CTextString a("moved");
  CTextString b(std::move(a));
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_STREQ("moved", b.GetText());
  CTextString c("x");
  // The target already holds "x", so this covers moving over existing text, while the line that
  // builds b covers moving into a new object.
  c = std::move(b);
  EXPECT_STREQ("moved", c.GetText());
  c.Reset();
  EXPECT_TRUE(c.IsEmpty());

  // Raw bytes with the size and alignment of a string, on which no constructor runs. InitEmpty
  // alone has to make them usable as an empty string.
  alignas(CTextString) unsigned char storage[sizeof(CTextString)];
  CTextString::InitEmpty(storage);
  CTextString* raw = reinterpret_cast<CTextString*>(storage);
  EXPECT_TRUE(raw->IsEmpty());
  raw->AppendText("built in place");
  EXPECT_STREQ("built in place", raw->GetText());
  // The storage is a plain byte array, so nothing destroys the string at the end of the scope. The
  // append gave it text to hold, and this explicit call releases it.
  raw->~CTextString();
  raw->Reset();  // a destroyed string is left alone
}

// ------------------------------------------------------------------ capacities

struct CapacityCase {
  const char* name;
  // Builds the string from scratch when the loop reaches the case, and hands it over by value.
  std::function<CTextString()> build;
  // Expected character codes as ints, so that one type describes narrow and wide results alike.
  std::vector<int> codes;
  // Exact room counted in characters, without the terminator: two wide codes in a block made for
  // them give 2, not 4.
  int capacity;
  bool wide;
};

// The cast through unsigned char keeps bytes above 127 in the range 128 to 255. Where char is
// signed they would otherwise become negative and match no code.
std::vector<int> CodesOf(const char* text) {
  std::vector<int> codes;
  for (; *text; ++text)
    codes.push_back(static_cast<unsigned char>(*text));
  return codes;
}

// Growth leaves no slack: 5 characters plus 3 give a capacity of 8, and ten single appends end at
// 10. Room that was reserved earlier is kept, so "abc" with 10 reserved is still at 10 after "de"
// is added. Code that changes the growth policy has to change these numbers too.
TEST(TextStringCapacity, GrowsToExactlyTheNewLength) {
  // The Format rows get their capacity from the size estimate, not from the text written: "%s, %d"
  // with "abc" counts 3 for the text, 2 for ", " and 32 for the number, 37 in all, though the
  // result has 6 characters. AppendFormat adds the estimate to the present length, 2 + 32 = 34.
  // MakeWide sizes the new block by the length, so the 9 reserved before it shrink to 2, and
  // MakeNarrow writes "*" for a code above 255.
  const CapacityCase cases[] = {
      {"append bytes to full block", [] { CTextString s("abcde"); s.AppendBytes("xyz", 3); return s; },
       CodesOf("abcdexyz"), 8, false},
      {"append into reserved room", [] { CTextString s("abc"); s.Reserve(10); s.AppendText("de"); return s; },
       CodesOf("abcde"), 10, false},
      {"append to shared copy", [] { CTextString s("abc"); CTextString t(s); t.AppendText("d"); return t; },
       CodesOf("abcd"), 4, false},
      {"append to empty", [] { CTextString s; s.AppendText("hello"); return s; }, CodesOf("hello"), 5, false},
      {"one character at a time", [] { CTextString s; for (int i = 0; i < 10; ++i) s += 'x'; return s; },
       CodesOf("xxxxxxxxxx"), 10, false},
      {"repeated wide code widens", [] { CTextString s("ab"); s.AppendRepeated(0x3A9, 2); return s; },
       {'a', 'b', 0x3A9, 0x3A9}, 4, true},
      {"wide string appended", [] { CTextString s("ab"); s += Wide(u"\u03A9"); return s; }, {'a', 'b', 0x3A9}, 3,
       true},
      {"narrow text into wide", [] { CTextString s = Wide(u"\u03A9"); s.AppendText("\xE9z"); return s; },
       {0x3A9, 0xE9, 'z'}, 3, true},
      {"append left", [] { CTextString s("ab"); s.AppendLeft(CTextString("cdef"), 2); return s; }, CodesOf("abcd"),
       4, false},
      {"reserve below capacity", [] { CTextString s("abc"); s.Reserve(2); return s; }, CodesOf("abc"), 3, false},
      {"get buffer", [] { CTextString s("abc"); s.GetBuffer(20); s.ReleaseBuffer(); return s; }, CodesOf("abc"), 20,
       false},
      {"shorter text reuses block", [] { CTextString s("abcdef"); s.AssignText("xy"); return s; }, CodesOf("xy"), 6,
       false},
      {"longer text gets exact block", [] { CTextString s("ab"); s.AssignText("wxyz"); return s; }, CodesOf("wxyz"),
       4, false},
      {"wide never reuses for text", [] { CTextString s = Wide(u"\u03A9\u03A9\u03A9"); s.AssignText("ab"); return s; },
       CodesOf("ab"), 2, false},
      {"assign left reuses", [] { CTextString s("abcdef"); s.AssignLeft(CTextString("xyz"), 2); return s; },
       CodesOf("xy"), 6, false},
      {"format makes estimate ready", [] { CTextString s; s.Format("%s, %d", "abc", 7); return s; },
       CodesOf("abc, 7"), 37, false},
      {"format keeps a big enough own block", [] { CTextString s; s.Reserve(50); s.Format("%d", 7); return s; },
       CodesOf("7"), 50, false},
      {"append format adds estimate", [] { CTextString s("ab"); s.AppendFormat("%d", 5); return s; },
       CodesOf("ab5"), 34, false},
      {"format of wide becomes narrow", [] { CTextString s = Wide(u"\u03A9"); s.Format("%s", "ok"); return s; },
       CodesOf("ok"), 2, false},
      {"append format to wide stays wide", [] { CTextString s = Wide(u"\u03A9"); s.AppendFormat("x"); return s; },
       {0x3A9, 'x'}, 2, true},
      {"set at code past 255 widens", [] { CTextString s("abc"); s.SetAt(1, 0x3A9); return s; }, {'a', 0x3A9, 'c'},
       3, true},
      {"make wide", [] { CTextString s("ab"); s.Reserve(9); s.MakeWide(); return s; }, CodesOf("ab"), 2, true},
      {"make narrow", [] { CTextString s = Wide(u"A\u03A9B"); s.MakeNarrow(); return s; }, CodesOf("A*B"), 3, false},
      {"code repeated", [] { return CTextString(0x20AC, 3); }, {0x20AC, 0x20AC, 0x20AC}, 3, true},
  };
  for (const CapacityCase& c : cases) {
    CTextString s = c.build();
    // Codes are compared and not text, because one check must serve both widths. The name in the
    // message tells which row failed.
    EXPECT_EQ(c.codes, Codes(s)) << c.name;
    EXPECT_EQ(c.capacity, s.GetCapacity()) << c.name;
    EXPECT_EQ(c.wide, s.IsWide()) << c.name;
  }
}

TEST(TextStringCapacity, AppendingOwnTextIsSafe) {
  CTextString a("abc");
  // Source and target are the same string. Its block has no spare room, so the old text must stay
  // readable until it has been copied twice into the new block.
  a += a;
  EXPECT_STREQ("abcabc", a.GetText());
  CTextString b("hello");
  b.Reserve(5);  // full: the append must reallocate while reading its own block
  b.AppendBytes(b.GetText() + 1, 3);
  EXPECT_STREQ("helloell", b.GetText());
  CTextString c("xy");
  c.Reserve(40);
  // With 40 reserved the append happens in place, and the first character copied lands on the
  // terminator of the text being read. The length must be known before copying starts, since a
  // search for the end during the copy would run on.
  c.AppendText(c.GetText());
  EXPECT_STREQ("xyxy", c.GetText());
  CTextString w = Wide(u"\u03A9a");
  w.AppendString(w);
  EXPECT_EQ(Codes(u"\u03A9a\u03A9a"), Codes(w));
}

TEST(TextStringCharacters, AccessAndBuffers) {
  CTextString s("abc");
  EXPECT_EQ('b', s.GetAt(1));
  // Reading an index beyond the end of an empty string gives 0 and not an error.
  EXPECT_EQ(0, CTextString().GetAt(5));
  EXPECT_EQ(3, s.GetByteLength());
  CTextString w = Wide(u"\u03A9b");
  EXPECT_EQ(4, w.GetByteLength());
  // Bytes of a wide string come low byte first: 0x03A9 is read as A9, then 03. The UNICODE-HEX
  // form tested below uses the same order.
  EXPECT_EQ(0xA9, w.GetByteAt(0));
  EXPECT_EQ(0x03, w.GetByteAt(1));
  EXPECT_EQ(0x3A9, w.GetAt(0));

  CTextString cut("abcd");
  // Storing a zero code ends the text at that index, so "abcd" becomes "ab". The block is kept,
  // which is why the capacity stays 4.
  cut.SetAt(2, 0);
  EXPECT_STREQ("ab", cut.GetText());
  EXPECT_EQ(4, cut.GetCapacity());

  CTextString grow("ab");
  grow.SetAt(2, 'c');  // at the capacity: the block grows and stays terminated
  EXPECT_STREQ("abc", grow.GetText());

  CTextString shared("xyz");
  CTextString other(shared);
  other.SetAt(0, 'X');
  EXPECT_STREQ("xyz", shared.GetText());
  EXPECT_STREQ("Xyz", other.GetText());

  CTextString discard("keep");
  CTextString holder(discard);
  // The block is shared with holder, so the caller must get a different one to write into; holder
  // is checked at the end to still read "keep".
  char* buffer = discard.GetBufferDiscard(10);
  EXPECT_EQ(0, buffer[0]);  // new block starts empty
  // The 7 characters and their terminator fit the 10 asked for. ReleaseBuffer is then called
  // without a count, so the terminator written here marks the end of the text.
  std::strcpy(buffer, "written");
  discard.ReleaseBuffer();
  EXPECT_STREQ("written", discard.GetText());
  EXPECT_STREQ("keep", holder.GetText());

  CTextString sized;
  char* b = sized.GetBuffer(8);
  // Eight bytes are written without a terminator, so the string must be told its length:
  // ReleaseBuffer(5) keeps the first five and ends the text there.
  std::memcpy(b, "12345678", 8);
  sized.ReleaseBuffer(5);
  EXPECT_STREQ("12345", sized.GetText());

  CTextString untouched;
  untouched.GetBufferDiscard(0);  // nothing allocated
  EXPECT_TRUE(untouched.SharesRepWith(CTextString()));
}

// ------------------------------------------------------------------ comparisons

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  int exact;            // sign of Compare
  // Two narrow strings are folded to lower case. For "a_" and "aB" that compares 0x5F with "b",
  // 0x62, and gives -1.
  int noCaseNarrow;     // sign of CompareNoCase when both are narrow
  // One wide operand is enough to fold to upper case. The same pair then compares 0x5F with "B",
  // 0x42, and gives 1.
  int noCaseWide;       // sign of CompareNoCase when either is wide
};

// Builds the text wide and narrows it on request. Narrowing replaces codes above 255 by "*", so
// callers must check NeedsWide first or they would compare a different text.
CTextString Make(const char16_t* units, bool wide) {
  CTextString s = Wide(units);
  if (!wide)
    s.MakeNarrow();
  return s;
}

// Tells whether a code lies above 255, the largest a narrow string can hold. 0xFF still fits.
bool NeedsWide(const char16_t* units) {
  for (; *units; ++units)
    if (*units > 255)
      return true;
  return false;
}

TEST(TextStringCompare, NarrowAndWideInEveryMix) {
  const CompareCase cases[] = {
      {u"", u"", 0, 0, 0},
      {u"", u"a", -1, -1, -1},
      {u"a", u"", 1, 1, 1},
      {u"abc", u"abd", -1, -1, -1},
      {u"ABC", u"abc", -1, 0, 0},
      {u"abc", u"ab", 1, 1, 1},
      // "_" lies between "Z" and "a": the two folding directions disagree.
      {u"a_", u"aB", 1, -1, 1},
      {u"a[", u"ab", -1, -1, 1},
      {u"\u00E9", u"e", 1, 1, 1},  // bytes compare unsigned
      {u"\u00C9", u"\u00E9", -1, -1, -1},  // only ASCII letters fold
      {u"\u03A9", u"z", 1, 1, 1},
  };
  for (const CompareCase& c : cases) {
    // Bit 0 of mix makes a wide and bit 1 makes b wide, so the values 0 to 3 cover the four
    // pairings. Mix 2, for example, is narrow a against wide b.
    for (int mix = 0; mix < 4; ++mix) {
      bool aWide = mix & 1, bWide = mix & 2;
      // A pairing that would have to narrow a code above 255 is skipped, since the "*" put in its
      // place would sort differently.
      if ((!aWide && NeedsWide(c.a)) || (!bWide && NeedsWide(c.b)))
        continue;
      CTextString a = Make(c.a, aWide), b = Make(c.b, bWide);
      std::string label = "case " + Narrow(a) + " / " + Narrow(b) + " mix " + std::to_string(mix);
      EXPECT_EQ(c.exact, Sign(a.Compare(b))) << label;
      EXPECT_EQ(aWide || bWide ? c.noCaseWide : c.noCaseNarrow, Sign(a.CompareNoCase(b))) << label;
      // The text forms take narrow characters, so they can be tried just when b is narrow. The
      // folding direction then depends on the width of a alone.
      if (!bWide) {
        EXPECT_EQ(c.exact, Sign(a.CompareText(b.GetText()))) << label;
        EXPECT_EQ(aWide ? c.noCaseWide : c.noCaseNarrow, Sign(a.CompareNoCaseText(b.GetText()))) << label;
      }
    }
  }
}

// Sign is left out on purpose in these checks: with an empty operand the result itself must be -1,
// 0 or 1. A null pointer counts as empty text.
TEST(TextStringCompare, EmptyRulesGiveExactlyMinusOneAndOne) {
  EXPECT_EQ(-1, CTextString().Compare(CTextString("a")));
  EXPECT_EQ(1, CTextString("a").CompareNoCase(CTextString()));
  EXPECT_EQ(0, CTextString().CompareText(nullptr));
  EXPECT_EQ(1, CTextString("a").CompareText(nullptr));
  EXPECT_EQ(1, CTextString("a").CompareNoCaseText(""));
  EXPECT_EQ(-1, CTextString().CompareNoCaseText("a"));
}

// The pair "a_" and "aB" gives 1 here although both strings are narrow, while CompareNoCase gives
// -1 for it in the table above. The two methods can therefore order the same strings differently.
TEST(TextStringCompare, CompareNoCaseNAlwaysFoldsToUpper) {
  struct Case {
    const char* a;
    const char* b;
    // An upper limit, not a required length: "ab" and "AB" are equal at 9, and "ab" sorts before
    // "abc" at 5 because it ends first. With 0 nothing is compared and any two strings are equal.
    int count;
    int sign;
  } cases[] = {
      {"abcX", "ABCy", 3, 0}, {"abcX", "ABCy", 4, -1}, {"", "a", 0, 0},  {"", "a", 1, -1},
      {"a_", "aB", 2, 1},     {"ab", "abc", 5, -1},    {"ab", "AB", 9, 0}, {"b", "a", 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sign, Sign(CTextString(c.a).CompareNoCaseN(CTextString(c.b), c.count)))
        << c.a << " / " << c.b << " / " << c.count;
}

TEST(TextStringCompare, Operators) {
  CTextString s("abc");
  EXPECT_TRUE(s == "abc");
  EXPECT_TRUE("abc" == s);
  EXPECT_TRUE(s != "abd");
  EXPECT_TRUE(s < "abd");
  // Equality goes by codes, so a wide and a narrow string with the same text are equal.
  EXPECT_TRUE(s == Wide(u"abc"));
  EXPECT_TRUE(CTextString("ab") + "c" == s);
  EXPECT_TRUE("a" + CTextString("bc") == s);
}

// ------------------------------------------------------------------ widths and UNICODE-HEX

TEST(TextStringWidth, NarrowableAndStorageText) {
  EXPECT_TRUE(CTextString("abc").IsNarrowable());
  EXPECT_TRUE(Wide(u"ab\u00FF").IsNarrowable());
  EXPECT_FALSE(Wide(u"a\u0100").IsNarrowable());

  struct Case {
    // Given as a wide string in each row. When every code fits a byte, as in "AB", the text is
    // stored plainly.
    const char16_t* units;
    // One code above 255 puts the whole string into hex, its plain letters too. Each unit becomes
    // four digits, low byte first, so "A", 0x0041, is written as 4100.
    const char* storage;
  } cases[] = {
      {u"AB", "AB"},
      {u"\u03A9", "UNICODE-HEX<A903>"},
      {u"\u03A9A", "UNICODE-HEX<A9034100>"},
      {u"x\u20ACy", "UNICODE-HEX<7800AC207900>"},
      {u"\uFFFF", "UNICODE-HEX<FFFF>"},
  };
  for (const Case& c : cases) {
    CTextString stored = Wide(c.units).ToStorageText();
    EXPECT_FALSE(stored.IsWide()) << c.storage;
    EXPECT_STREQ(c.storage, stored.GetText());
  }
  CTextString narrow("plain");
  // A narrow string is already in its storage form, so the result shares its block and no copy is
  // made.
  EXPECT_TRUE(narrow.ToStorageText().SharesRepWith(narrow));
}

// Each group of four digits is one unit with its low byte first: A903 gives 0x03A9 and 2620 gives
// 0x2026. Digits left over at the end of a run are dropped, so A90341 yields one unit.
TEST(TextStringWidth, DecodeUnicodeHexRuns) {
  struct Case {
    const char* text;
    const char16_t* codes;
    // The result turns wide as soon as a run yields a whole unit, even one as small as 0x0041. A
    // run without one is removed and the string stays narrow.
    bool wide;
  } cases[] = {
      {"a UNICODE-HEX<A903> b", u"a \u03A9 b", true},
      {"a UNICODE-HEX<A903 b", u"a UNICODE-HEX<A903 b", false},  // no ">": unchanged
      {"UNICODE-HEX<a903>", u"\u03A9", true},                     // either case of digits
      {"UNICODE-HEX<>x", u"x", false},                            // no digits: run vanishes
      {"UNICODE-HEX<A9>x", u"x", false},                          // no whole unit
      {"UNICODE-HEX<4100>", u"A", true},                          // wide even below 256
      {"UNICODE-HEX<A9034>", u"\u03A9", true},                    // a lone digit is ignored
      {"UNICODE-HEX<A90341>z", u"\u03A9z", true},                 // only whole units are kept
      {"p UNICODE-HEX<A903> q UNICODE-HEX<2620> r", u"p \u03A9 q \u2026 r", true},
      {"UNICODE-HEX<A903>UNICODE-HEX<41", u"\u03A9UNICODE-HEX<41", true},
      {"unicode-hex<A903>", u"unicode-hex<A903>", false},        // the opening text is case-sensitive
      {"no runs at all", u"no runs at all", false},
  };
  for (const Case& c : cases) {
    CTextString s(c.text);
    s.DecodeUnicodeHex();
    EXPECT_EQ(Codes(c.codes), Codes(s)) << c.text;
    EXPECT_EQ(c.wide, s.IsWide()) << c.text;
  }
  CTextString wide = Wide(u"UNICODE-HEX<A903>");
  wide.DecodeUnicodeHex();  // wide strings are left alone
  EXPECT_EQ(Codes(u"UNICODE-HEX<A903>"), Codes(wide));
}

TEST(TextStringWidth, UnicodeHexRoundTrip) {
  uint32_t seed = 12345;
  // A linear congruential generator that wraps at 32 bits. The fixed seed gives the same strings
  // on every run, so a failing round can be repeated. The shift drops the lowest bits, which
  // repeat after very few steps in a generator of this kind.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    std::u16string units;
    int length = 1 + int(next() % 40);
    for (int i = 0; i < length; ++i) {
      uint32_t r = next();
      // About a third of the units stay in 1 to 255 and the rest spread over 1 to 0xFFFF, so small
      // and large codes mix. Adding 1 keeps out 0, the terminator. Unpaired surrogates can occur,
      // so the hex form has to carry single 16-bit units unchanged.
      units += char16_t(r % 3 == 0 ? 1 + r % 255 : 1 + r % 0xFFFF);
    }
    units[0] = char16_t(0x100 + next() % 0xFE00);  // at least one code that needs the hex form
    CTextString original(units.data(), int(units.size()));
    CTextString stored = original.ToStorageText();
    // The opening text is 12 characters long. ASSERT ends the test here, since decoding a string
    // without it would say nothing about the round trip.
    ASSERT_EQ(0, std::strncmp(stored.GetText(), "UNICODE-HEX<", 12));
    CTextString decoded("before ");
    // Plain text on both sides shows that decoding replaces the run and nothing around it. The
    // pieces are all narrow, which matters because DecodeUnicodeHex leaves wide strings alone.
    decoded += stored;
    decoded += " after";
    decoded.DecodeUnicodeHex();
    ASSERT_EQ(Codes(CTextString("before ") + original + " after"), Codes(decoded)) << "round " << round;
  }
}

// ------------------------------------------------------------------ formatting

std::string FormatText(const char* format, ...) QL_PRINTF_FORMAT(1, 2);
// Passes its variable arguments on to FormatV and returns a std::string, which holds its own copy
// of the text after the local string is gone.
std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CTextString s;
  s.FormatV(format, args);
  va_end(args);
  return s.GetText();
}

// Gives the estimate alone, without formatting. The function walks the argument list by the
// format, so the types passed must match the conversions.
int Estimate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int estimate = CTextString::EstimateFormatLength(format, args);
  va_end(args);
  return estimate;
}

TEST(TextStringFormat, WritesC99TextOnEveryBuild) {
  struct Case {
    std::string expected, actual;
  } cases[] = {
      {"abc, 7", FormatText("%s, %d", "abc", 7)},
      {"1e-05", FormatText("%g", 1e-5)},
      {"2.5", FormatText("%g", 2.5)},
      {"100000", FormatText("%g", 100000.0)},
      {"1e+06", FormatText("%g", 1e6)},
      {"0.0001", FormatText("%g", 0.0001)},
      {"1.23457e+08", FormatText("%g", 123456789.0)},
      {"3.14", FormatText("%.3g", 3.14159)},
      {"1.00000", FormatText("%#g", 1.0)},
      {"0", FormatText("%g", 0.0)},
      {"-0", FormatText("%g", -0.0)},
      {"1e+100", FormatText("%g", 1e100)},
      {"  0.5", FormatText("%5g", 0.5)},
      {"1.500000", FormatText("%f", 1.5)},
      {"3.14", FormatText("%.2f", 3.14159)},
      {"  -1.500", FormatText("%8.3f", -1.5)},
      {"2.0     |", FormatText("%-8.1f|", 2.0)},
      {"+1.2e+04", FormatText("%+.1e", 12345.0)},
      {"5.000000E-01", FormatText("%E", 0.5)},
      {"-0003.50", FormatText("%08.2f", -3.5)},
      {" 1.0", FormatText("% .1f", 1.0)},
      {"0.000000e+00", FormatText("%e", 0.0)},
      {"inf", FormatText("%g", std::numeric_limits<double>::infinity())},
      {"  -INF", FormatText("%6G", -std::numeric_limits<double>::infinity())},
      {"   42|", FormatText("%5d|", 42)},
      {"42   |", FormatText("%-5d|", 42)},
      {"-0042", FormatText("%05d", -42)},
      {"ff", FormatText("%x", 255)},
      {"0XFF", FormatText("%#X", 255)},
      {"4294967295", FormatText("%u", 4294967295u)},
      {"-9000000000", FormatText("%lld", -9000000000LL)},
      {"7", FormatText("%zu", size_t(7))},
      {"A", FormatText("%c", 'A')},
      {"ab", FormatText("%.2s", "abc")},
      {"   ab|", FormatText("%5s|", "ab")},
      {"100%", FormatText("%d%%", 100)},
      {"   7", FormatText("%*d", 4, 7)},
      {"2.5", FormatText("%.*f", 1, 2.5)},
      {"ff abc", FormatText("%x %s", 255, "abc")},
      {"9000000000 abc", FormatText("%llu %s", 9000000000ULL, "abc")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, c.actual);
}

// Conversions longer than any fixed buffer: sized from width and precision, never cut.
TEST(TextStringFormat, LongConversionsAreWrittenWhole) {
  // The exact value of the double nearest to 1e308, all 309 digits before the decimal point. With
  // "%.100f" the result is 309 + 1 + 100 = 410 characters long.
  const std::string exact1e308 =
      "1000000000000000010979063629440455417404923096773118463368106829031575854049114915371633289784946888"
      "9906124966972117251561159028374314008832830700919814604603127166450293302718569748969958855904333838"
      "4466165001178426897626212945177628091195786707458122783970171784415105291802893207873272974885715430"
      "223118336";
  struct Case {
    // A label for the failure message. Some rows add the value to the format, because the text
    // expected depends on both.
    const char* what;
    // Precision counts digits only: "%#.620x" of 255 gives 618 zeros and "ff", with "0x" in front
    // of those 620. Width counts everything, so "%800.3f" puts 795 spaces before the 5 characters
    // of "1.500". "%.400g" of 0.1 stops after the last digit of the exact value, since %g drops
    // trailing zeros.
    std::string expected, actual;
  } cases[] = {
      {"%.100f of 1e308", exact1e308 + "." + std::string(100, '0'), FormatText("%.100f", 1e308)},
      {"%700d", std::string(699, ' ') + "5", FormatText("%700d", 5)},
      {"%-650u|", "9" + std::string(649, ' ') + "|", FormatText("%-650u|", 9u)},
      {"%.650d", std::string(648, '0') + "42", FormatText("%.650d", 42)},
      {"%#.620x", std::string("0x") + std::string(618, '0') + "ff", FormatText("%#.620x", 255u)},
      {"%*d", std::string(1999, ' ') + "1", FormatText("%*d", 2000, 1)},
      {"%.500e", "1." + std::string(500, '0') + "e+00", FormatText("%.500e", 1.0)},
      {"%.400g of 0.1", "0.1000000000000000055511151231257827021181583404541015625", FormatText("%.400g", 0.1)},
      {"%.200a", "0x1." + std::string(200, '0') + "p+0", FormatText("%.200a", 1.0)},
      {"%800.3f", std::string(795, ' ') + "1.500", FormatText("%800.3f", 1.5)},
      {"%f of -1e308", "-" + exact1e308 + ".000000", FormatText("%f", -1e308)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(TextStringFormat, SizeEstimate) {
  int dummy = 0;
  struct Case {
    // An integer counts 32, a double 64 and a pointer 10, while text counts its length. A width
    // raises a smaller count, so "%40d" gives 40 and "%10d" stays at 32; a precision cuts text, so
    // "%.2s" gives 2. The "#" flag adds 2, which makes "%#g" 66. Literal characters count 1 each,
    // as does "%%".
    int expected, actual;
    const char* what;
  } cases[] = {
      {37, Estimate("%s, %d", "abc", 7), "text and number"},
      {3, Estimate("abc"), "plain"},
      {5, Estimate("%5s", "ab"), "width above length"},
      {2, Estimate("%.2s", "abcdef"), "precision cuts"},
      {32, Estimate("%10d", 1), "width below size"},
      {40, Estimate("%40d", 1), "width above size"},
      {66, Estimate("%#g", 1.0), "alternate form"},
      {2, Estimate("%c%%", 'a'), "character and percent"},
      {10, Estimate("%p", static_cast<void*>(&dummy)), "pointer"},
      {50, Estimate("%*d", 50, 1), "width argument"},
      {32, Estimate("%ld", 1L), "length modifier skipped"},
      {64 + 1 + 3, Estimate("%e %s", 1.0, "abc"), "double then text"},
      {32 + 1 + 3, Estimate("%x %s", 255, "abc"), "unlisted conversion takes its argument"},
      {32 + 1 + 3, Estimate("%lld %s", 1LL, "abc"), "64-bit argument taken whole"},
      {0, Estimate(""), "empty"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(TextStringFormat, OwnTextAsArgument) {
  CTextString s("abc");
  // The argument points into the string being overwritten. The estimate of 2 + 3 is more than the
  // old text's 3 characters, so a larger block is needed, and the old one must last until "abc"
  // has been read from it.
  s.Format("[%s]", s.GetText());
  EXPECT_STREQ("[abc]", s.GetText());
  // The same for appending: the text "[abc]" is read while the result is added behind it, and the
  // pointer was taken before the call could move the string to another block.
  s.AppendFormat("%s%s", s.GetText(), "!");
  EXPECT_STREQ("[abc][abc]!", s.GetText());
}

// A locale with a decimal comma must change nothing (none may be installed).
TEST(TextStringFormat, IndependentOfTheCLocale) {
  // Systems spell locale names differently, so several forms for German and French are tried until
  // one is accepted.
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "German", "French"};
  bool comma = false;
  for (const char* name : candidates)
    if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
      comma = true;
      break;
    }
  if (!comma) {
    // A candidate may have been accepted although its decimal point is no comma, and would then
    // still be set. The locale belongs to the whole process, so it is put back before the skip
    // leaves the test.
    std::setlocale(LC_NUMERIC, "C");
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  CTextString f;
  f.Format("%g %.2f", 2.5, 0.25);
  CTextString number("1.75");
  // A reader that followed the locale would stop at the "." and return 1.
  float value = number.ToFloat();
  CTextString placeholder("%f");
  placeholder.ReplaceFloatPlaceholder(0.5f);
  // The results were gathered under the comma locale and are checked after it is gone, so the
  // later tests run under "C" again.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_STREQ("2.5 0.25", f.GetText());
  EXPECT_EQ(1.75f, value);
  EXPECT_STREQ("0.5", placeholder.GetText());
}

// ------------------------------------------------------------------ numbers

TEST(TextStringNumbers, ToInt) {
  struct Case {
    // Held as a string object and not as char text, so that narrow and wide rows share one table.
    CTextString text;
    // Reading skips leading white space, takes an optional sign and stops at the first character
    // that is no digit. Without a digit the value is 0, so "- 5" gives 0. The smallest int is
    // written as a subtraction because 2147483648 by itself does not fit an int.
    int value;
  } cases[] = {
      {"  -12abc", -12}, {"+7", 7},          {"abc", 0},        {"", 0},
      {"\t\n 42", 42},   {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"12 34", 12},     {"- 5", 0},         {Wide(u"  -12\u03A9"), -12}, {Wide(u"\u03A9 7"), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, c.text.ToInt()) << Narrow(c.text);
}

TEST(TextStringNumbers, ToFloat) {
  struct Case {
    CTextString text;
    // As much of the text is used as forms a number: "1e" has no exponent digits and reads as 1,
    // and "0x1.8p1" is 1.5 times 2, so 3.
    float value;
  } cases[] = {
      {"2.5", 2.5f},         {"  -1.25e2x", -125.0f}, {".5", 0.5f},     {"abc", 0.0f},
      {"1e-5", 1e-5f},       {"0x1.8p1", 3.0f},       {"5.", 5.0f},     {"1e", 1.0f},
      {"+0.75", 0.75f},      {Wide(u"3.75\u03A9"), 3.75f}, {"", 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, c.text.ToFloat()) << Narrow(c.text);
  EXPECT_TRUE(std::isinf(CTextString("inf").ToFloat()));
  EXPECT_TRUE(std::isinf(CTextString("1e999").ToFloat()));
  // NaN is unequal to itself, so it cannot be a row of the table, which compares with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(CTextString("nan").ToFloat()));
}

// At most one sign before the number, read the same by both queries; values
// past a double's range give the infinity or zero of their sign. Each text is
// also read as a wide string, ended by a character of its own.
TEST(TextStringNumbers, SignsAndRangesAsAtofAndAtoi) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* text;
    // "0x1p128" and "1e39" fit a double but not a float, so they become infinity as well. In
    // "-0x-a" the number ends after the "0", which leaves -0; "-." holds no number at all and
    // gives a plain 0.
    float value;
    // ToInt reads decimal digits only, so the same text can give quite different values: "1e999"
    // is 1 because reading stops at the "e", and "0x1A" is 0 because it stops at the "x".
    int integer;
  } cases[] = {
      {"--5", 0.0f, 0},          {"+-9", 0.0f, 0},         {"-+9", 0.0f, 0},          {"++1", 0.0f, 0},
      {"-", 0.0f, 0},            {"+", 0.0f, 0},           {"- 5", 0.0f, 0},          {"-5", -5.0f, -5},
      {"0x-a", 0.0f, 0},         {"0x+a", 0.0f, 0},        {"-0x-a", -0.0f, 0},       {"0x", 0.0f, 0},
      {"0x1A", 26.0f, 0},        {"-0x.8", -0.5f, 0},      {"0x1p99999", inf, 0},     {"-0x1p99999", -inf, 0},
      {"0x1p-99999", 0.0f, 0},   {"-0x1p-99999", -0.0f, 0}, {"0x1p128", inf, 0},       {"1e999", inf, 1},
      {"-1e999", -inf, -1},      {"1e-999", 0.0f, 1},      {"-1e-999", -0.0f, -1},    {"1e39", inf, 1},
      {"0.0001e-99999", 0.0f, 0}, {"-inf", -inf, 0},       {"+Infinity", inf, 0},     {"-nan", nan, 0},
      {"-.5", -0.5f, 0},         {"-.", 0.0f, 0},          {"  +7", 7.0f, 7},         {"-0", -0.0f, 0},
  };
  for (const Case& c : cases) {
    const CTextString narrow(c.text);
    CTextString wide(c.text);
    // The added code makes the string wide and cannot belong to a number, so both versions must
    // give the same values.
    wide += Wide(u"\u03A9");
    ASSERT_TRUE(wide.IsWide());
    // The cast gives both pointers the same type, which a braced list in a range-based for loop
    // needs.
    for (const CTextString* text : {&narrow, static_cast<const CTextString*>(&wide)}) {
      SCOPED_TRACE(testing::Message() << c.text << (text->IsWide() ? " (wide)" : ""));
      const float value = text->ToFloat();
      if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(value)) << value;
      } else {
        EXPECT_EQ(c.value, value);
        // EXPECT_EQ takes 0 and -0 as equal, so the sign bit is compared separately; without it
        // the -0.0f rows would prove nothing about the sign.
        EXPECT_EQ(std::signbit(c.value), std::signbit(value)) << value;
      }
      EXPECT_EQ(c.integer, text->ToInt());
    }
  }
}

// A minus sign is written for radix 10 only. In the other rows a negative value is read as
// unsigned 32-bit: -1 gives "ffffffff" in radix 16, and -8 gives "37777777770" in radix 8. Radix 1
// cannot express numbers and leaves the string empty.
TEST(TextStringNumbers, SetIntWritesLikeItoa) {
  struct Case {
    int value, radix;
    const char* text;
  } cases[] = {
      {0, 10, "0"},     {-123, 10, "-123"},        {255, 16, "ff"},  {-1, 16, "ffffffff"},
      {5, 2, "101"},    {35, 36, "z"},             {-2147483647 - 1, 10, "-2147483648"},
      {-8, 8, "37777777770"}, {2147483647, 10, "2147483647"}, {7, 1, ""},
  };
  for (const Case& c : cases) {
    // Starting from a wide string shows that SetInt replaces both the old text and its width.
    CTextString s = Wide(u"\u03A9");
    s.SetInt(c.value, c.radix);
    EXPECT_STREQ(c.text, s.GetText()) << c.value << " radix " << c.radix;
    EXPECT_FALSE(s.IsWide());
  }
}

}  // namespace
