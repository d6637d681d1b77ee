// Seeded random edits of shared strings checked against a plain model (a
// vector of codes per string): copy on write, widths, edits, searches and the
// comparison rules must agree after every step. The sanitizers watch the blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextString.h"
#include "tests/strings/StringTestHelpers.h"

namespace {

using ql::CTextString;
using Model = std::vector<int>;

// A linear congruential generator whose sequence depends on the seed alone, so the seed and step
// printed with a failure are enough to repeat it on any platform.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    // With a modulus that is a power of two the low bits repeat after short periods, so the lowest
    // eight are dropped.
    return state_ >> 8;
  }
  // Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing a number, which leaves the
  // sequence where it was.
  int Below(int n) { return n <= 0 ? 0 : int(Next() % uint32_t(n)); }

 private:
  uint32_t state_;
};

// Letters of both cases, "_" and "[" (between the cases), a blank, a tab and
// two codes above 255, so that folding, trimming and widening are all reached.
int RandomCode(Random& r, bool narrowOnly) {
  // The two codes above 255 must stay last: narrowOnly leaves them out by drawing from the first
  // 12 entries only. 0xE9 is above ASCII but still fits a narrow string.
  static const int kCodes[] = {'a', 'b', 'A', 'B', 'z', 'Z', '_', '[', ' ', '\t', 'x', 0xE9, 0x3A9, 0x20AC};
  const int count = narrowOnly ? 12 : 14;
  return kCodes[r.Below(count)];
}

Model RandomModel(Random& r, bool narrowOnly) {
  Model m;
  for (int n = r.Below(7); n > 0; --n) m.push_back(RandomCode(r, narrowOnly));
  return m;
}

// Picks the width from the codes: one code above 255 makes the whole string wide, otherwise it is
// narrow.
CTextString Build(const Model& m) {
  bool wide = false;
  for (int c : m) wide |= c > 255;
  if (!wide) {
    std::string bytes;
    for (int c : m) bytes += char(c);
    return CTextString(bytes.data(), int(bytes.size()));
  }
  std::u16string units(m.begin(), m.end());
  return CTextString(units.data(), int(units.size()));
}

// Narrow comparison folds to lower case and wide to upper case, which changes the order around "_"
// (95). Against "_", "a" stays 97 and sorts behind it when narrow, but becomes 65 and sorts before
// it when wide.
int FoldNarrow(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int FoldWide(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// An empty string sorts before any other. Otherwise the end of a string counts as code 0, so a
// prefix sorts before the longer text; this works because no model contains a 0.
int ModelCompare(const Model& a, const Model& b, int (*fold)(int)) {
  if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : -1) : 1;
  for (size_t i = 0;; ++i) {
    const int x = i < a.size() ? fold(a[i]) : 0, y = i < b.size() ? fold(b[i]) : 0;
    if (x != y) return Sign(x - y);
    if (x == 0) return 0;
  }
}

// A negative start counts as 0, and a start at or past the end finds nothing, even for an empty
// needle. Before the end, an empty needle is found at the start itself.
int ModelFind(const Model& hay, const Model& needle, int start, bool noCase) {
  if (start < 0) start = 0;
  if (start >= int(hay.size())) return -1;
  for (size_t i = size_t(start); i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && (noCase ? FoldWide(hay[i + k]) == FoldWide(needle[k]) : hay[i + k] == needle[k])) ++k;
    if (k == needle.size()) return int(i);
  }
  return -1;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Applies each random edit both to a string and to its vector of codes, then compares all slots.
// Six slots that are often assigned to each other keep many blocks shared, which is where copy on
// write can go wrong.
TEST(TextStringModel, RandomEditsOfSharedStringsAgreeWithTheModel) {
  constexpr int kSlots = 6;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Random r(seed);
    std::vector<CTextString> strings(kSlots);
    std::vector<Model> models(kSlots);
    for (int step = 0; step < 400; ++step) {
      // i is the slot edited and j the source. They may be equal, so operations of a string on
      // itself are covered too.
      const int i = r.Below(kSlots), j = r.Below(kSlots);
      CTextString& s = strings[size_t(i)];
      Model& m = models[size_t(i)];
      const int length = int(m.size());
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      if (length > 48) {  // appends of a string to itself double it: keep them short
        s = s.Left(12);
        m.resize(12);
        continue;
      }
      switch (r.Below(16)) {
        case 0:  // share another string (or itself)
          s = strings[size_t(j)];
          m = models[size_t(j)];
          break;
        case 1: {  // append another string (or itself)
          // A copy, because j may equal i and a vector cannot be given a range of its own elements
          // to insert.
          const Model other = models[size_t(j)];
          s += strings[size_t(j)];
          m.insert(m.end(), other.begin(), other.end());
          break;
        }
        case 2: {  // append narrow text
          const Model add = RandomModel(r, true);
          std::string bytes(add.begin(), add.end());
          s.AppendText(bytes.c_str());
          m.insert(m.end(), add.begin(), add.end());
          break;
        }
        case 3: {
          const int code = RandomCode(r, false), count = r.Below(3);
          s.AppendRepeated(code, count);
          m.insert(m.end(), size_t(count), code);
          break;
        }
        case 4: {  // replace a part by another string
          // The position may be the end and the count 0, so plain insertions and appends occur as
          // well. The count depends on the position, which is therefore drawn first.
          const int at = r.Below(length + 1), count = r.Below(length - at + 1);
          const Model other = models[size_t(j)];
          s.Replace(at, count, strings[size_t(j)]);
          m.erase(m.begin() + at, m.begin() + at + count);
          m.insert(m.begin() + at, other.begin(), other.end());
          break;
        }
        case 5: {
          const int at = r.Below(length + 1), count = r.Below(length - at + 1);
          s.Delete(at, count);
          m.erase(m.begin() + at, m.begin() + at + count);
          break;
        }
        case 6:
          if (length > 0) {
            const int at = r.Below(length), code = RandomCode(r, false);
            s.SetAt(at, code);
            m[size_t(at)] = code;
          }
          break;
        case 7: {  // every occurrence, never inside what was inserted
          Model find = RandomModel(r, false);
          // At most two codes, so that matches in the short texts are likely. An empty find string
          // stays possible and must replace nothing.
          find.resize(find.size() > 2 ? 2 : find.size());
          const Model replacement = models[size_t(j)];
          const int count = s.ReplaceAll(Build(find), strings[size_t(j)]);
          int expected = 0;
          // The search resumes behind the inserted text. With "aa", find "a" and replacement "aa",
          // the hit at 0 gives "aaa", the next search starts at 2, and the result is "aaaa" with a
          // count of 2.
          if (!find.empty())
            for (int at = ModelFind(m, find, 0, false); at >= 0;
                 at = ModelFind(m, find, at + int(replacement.size()), false)) {
              m.erase(m.begin() + at, m.begin() + at + int(find.size()));
              m.insert(m.begin() + at, replacement.begin(), replacement.end());
              ++expected;
            }
          EXPECT_EQ(expected, count) << where;
          break;
        }
        case 8:
          s.TrimRight();
          while (!m.empty() && IsBlank(m.back())) m.pop_back();
          break;
        case 9: {
          s.TrimLeft();
          size_t n = 0;
          while (n < m.size() && IsBlank(m[n])) ++n;
          m.erase(m.begin(), m.begin() + long(n));
          break;
        }
        case 10:
          s.MakeNarrow();
          for (int& c : m)
            if (c > 255) c = '*';
          break;
        // The model stays as it is: widening may change the storage but no code.
        case 11:
          s.MakeWide();
          break;
        case 12: {  // substrings of another string
          const Model& other = models[size_t(j)];
          // The start can lie one past the end of the source, where the expected part is empty.
          const int at = r.Below(int(other.size()) + 2), count = r.Below(4);
          const CTextString part = strings[size_t(j)].Mid(at, count);
          Model expected;
          for (int k = at; k < at + count && k < int(other.size()); ++k) expected.push_back(other[size_t(k)]);
          // Assigned only after both results are complete, since the source slot may be the very
          // one being overwritten.
          s = part;
          m = expected;
          break;
        }
        case 13:
          if (r.Below(2))
            s.Clear();
          else
            s.Empty();
          m.clear();
          break;
        case 14: {  // the file form and back
          CTextString stored = s.ToStorageText();
          EXPECT_FALSE(stored.IsWide()) << where;
          stored.DecodeUnicodeHex();
          Model back = stringtest::Codes(stored);
          // The round trip is compared only for texts with a code above 255. A narrow text may
          // itself contain something that reads as an encoded run.
          bool hex = false;
          for (int c : m) hex |= c > 255;
          // Narrow texts come back as they are; their own digits are not runs.
          if (hex) {
            EXPECT_EQ(m, back) << where;
          }
          break;
        }
        default:
          s.Reserve(length + r.Below(5));
          break;
      }
      // Every slot, not only the edited one: a shared block must never change under a copy.
      for (int k = 0; k < kSlots; ++k) {
        const CTextString& t = strings[size_t(k)];
        ASSERT_EQ(models[size_t(k)], stringtest::Codes(t)) << where << " slot " << k;
        ASSERT_GE(t.GetCapacity(), t.GetLength()) << where;
        for (int c : models[size_t(k)])
          if (c > 255) {
            // Required in one direction only: a string may stay wide after its last code above 255
            // is gone.
            ASSERT_TRUE(t.IsWide()) << where;
          }
      }
      const CTextString& a = strings[size_t(i)];
      const CTextString& b = strings[size_t(j)];
      const Model& ma = models[size_t(i)];
      const Model& mb = models[size_t(j)];
      // One wide operand is enough to make the comparison use the wide folding.
      const bool anyWide = a.IsWide() || b.IsWide();
      EXPECT_EQ(ModelCompare(ma, mb, [](int c) { return c; }), Sign(a.Compare(b))) << where;
      EXPECT_EQ(ModelCompare(ma, mb, anyWide ? FoldWide : FoldNarrow), Sign(a.CompareNoCase(b))) << where;
      const int start = r.Below(int(ma.size()) + 1);
      EXPECT_EQ(ModelFind(ma, mb, start, false), a.Find(b, start)) << where;
      EXPECT_EQ(ModelFind(ma, mb, start, true), a.FindNoCase(b, start)) << where;
    }
  }
}

}  // namespace
