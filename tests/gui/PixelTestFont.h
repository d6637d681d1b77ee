// The golden scenes' built-in font: 3 x 5 pixel letters (lower case drawn as
// upper case), digits and a little punctuation, each pixel doubled, in black
// with full coverage; one blank column pair between glyphs. Ascent 10, so a
// dialog unit is 2 pixels. Codes it has no shape for draw as a hollow box.
#pragma once

#include <cstring>
#include <map>

#include "image/Frame.h"
#include "text/Font.h"

namespace qlgui {

class PixelTestFont : public ql::CFont {
 public:
  static constexpr int kScale = 2, kAscent = 10;
  PixelTestFont() { SetAscent(kAscent); }
  ~PixelTestFont() override {
    for (auto& entry : glyphs_) delete entry.second;
  }
  ql::CFrame* GetGlyph(int code) override {
    auto found = glyphs_.find(code);
    if (found != glyphs_.end()) return found->second;
    const char* shape = Shape(code);
    auto* glyph = new ql::CFrame;
    glyph->Create(4 * kScale, 5 * kScale, 32);
    glyph->FillAll(ql::CColor(0, 0, 0, 0));
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (shape[row * 3 + col] == '#')
          glyph->FillRectangle(col * kScale, row * kScale, (col + 1) * kScale, (row + 1) * kScale,
                               ql::CColor(0, 0, 0, 255));
    glyphs_[code] = glyph;
    return glyph;
  }

 private:
  static const char* Shape(int code) {
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    static const struct {
      char code;
      const char* rows;  // five rows of three
    } kShapes[] = {
        {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."},
        {'E', "####..##.#..###"}, {'F', "####..##.#..#.."}, {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"},
        {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"},
        {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."},
        {'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."}, {'T', "###.#..#..#..#."},
        {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"},
        {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"}, {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"},
        {'2', "##...#.#.#..###"}, {'3', "##...#.#...###."}, {'4', "#.##.####..#..#"}, {'5', "####..##...###."},
        {'6', ".###..####.####"}, {'7', "###..#.#..#..#."}, {'8', "####.#####.####"}, {'9', "####.####..###."},
        {'%', "#.#..#.#.#..#.#"}, {'.', ".............#."}, {',', "..........#.#.."}, {':', "....#.....#...."},
        {'-', "......###......"}, {'/', "..#..#.#.#..#.."}, {'!', ".#..#..#.....#."}, {'?', "##...#.#.....#."},
        {'(', ".#.#..#..#...#."}, {')', ".#...#..#..#.#."}, {' ', "..............."},
    };
    for (const auto& s : kShapes)
      if (s.code == code && std::strlen(s.rows) == 15) return s.rows;
    return "####.##.##.####";
  }
  std::map<int, ql::CFrame*> glyphs_;
};

}  // namespace qlgui
