// Golden images of drawn scenes: a built-in pixel font, a small PNG coder (RGB,
// 8 bits, filter 0 as written here; zlib does the deflate), and the comparison
// that writes the actual image and a diff under the build folder on a
// mismatch. QL_UPDATE_GOLDENS=1 writes the goldens instead (review each one).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/CpuFeatures.h"
#include "image/Frame.h"
#include "tests/support/TestSupport.h"
#include "text/Font.h"

namespace qlgui {

// While alive, the per-call routine choices take the plain forms.
class ForcedPlainScope {
 public:
  ForcedPlainScope() : previous_(ql::CCpuFeatures::GetOverride()) { ql::CCpuFeatures::SetOverride(ql::kCpuPlain); }
  ~ForcedPlainScope() { ql::CCpuFeatures::SetOverride(previous_); }
  ForcedPlainScope(const ForcedPlainScope&) = delete;
  ForcedPlainScope& operator=(const ForcedPlainScope&) = delete;

 private:
  int previous_;
};

// Glyphs 5 x 7 in a 6-pixel cell, ascent 10 (a dialog unit of 2), drawn from a
// fixed pattern per character code; space is blank.
class PixelFont : public ql::CFont {
 public:
  PixelFont() { SetAscent(10); }
  ~PixelFont() override {
    for (auto& entry : glyphs_) delete entry.second;
  }
  ql::CFrame* GetGlyph(int code) override {
    auto found = glyphs_.find(code);
    if (found != glyphs_.end()) return found->second;
    auto* glyph = new ql::CFrame;
    glyph->Create(6, 10, 32);
    glyph->FillAll(ql::CColor(0, 0, 0, 0));
    if (code != ' ') {
      uint32_t bits = uint32_t(code) * 2654435761u;
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
          bits = bits * 1103515245u + 12345u;
          const bool edge = y == 0 || y == 6 || x == 0;
          if (edge || (bits >> 16) & 1)
            reinterpret_cast<uint32_t*>(glyph->Pixels() + size_t(y + 2) * glyph->Pitch() * 4)[x] = 0xffffffffu;
        }
    }
    ql::ConvertGlyphFrame(glyph, 16);  // the form of the font's own glyphs
    glyphs_[code] = glyph;
    return glyph;
  }

 private:
  std::map<int, ql::CFrame*> glyphs_;
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline RgbImage ToRgb(const ql::CFrame& frame) {
  RgbImage image{frame.Width(), frame.Height(), {}};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      ql::CColor c;
      frame.GetPixelColor(x, y, &c);
      image.rgb.insert(image.rgb.end(), {c.Red(), c.Green(), c.Blue()});
    }
  return image;
}

namespace png_detail {
inline void Be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xff);
}
inline uint32_t ReadBe32(const std::string& in, size_t at) {
  return uint32_t(uint8_t(in[at])) << 24 | uint32_t(uint8_t(in[at + 1])) << 16 | uint32_t(uint8_t(in[at + 2])) << 8 |
         uint8_t(in[at + 3]);
}
inline void Chunk(std::string& out, const char* type, const std::string& data) {
  Be32(out, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  Be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
}  // namespace png_detail

inline std::string EncodePng(const RgbImage& image) {
  using namespace png_detail;
  std::string raw;
  for (int y = 0; y < image.height; ++y) {
    raw += char(0);
    raw.append(reinterpret_cast<const char*>(image.rgb.data()) + size_t(y) * image.width * 3, size_t(image.width) * 3);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 9);
  packed.resize(packedSize);
  std::string out("\x89PNG\r\n\x1a\n", 8), header;
  Be32(header, uint32_t(image.width));
  Be32(header, uint32_t(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", "");
  return out;
}

// Only what EncodePng writes (8-bit RGB, filter 0); false for anything else.
inline bool DecodePng(const std::string& in, RgbImage* image) {
  using namespace png_detail;
  if (in.size() < 8 || in.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return false;
  std::string idat;
  for (size_t at = 8; at + 8 <= in.size();) {
    const uint32_t length = ReadBe32(in, at);
    if (at + 12 + length > in.size()) return false;
    const std::string type = in.substr(at + 4, 4), data = in.substr(at + 8, length);
    if (type == "IHDR") {
      if (length != 13 || data.compare(8, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return false;
      image->width = int(ReadBe32(data, 0));
      image->height = int(ReadBe32(data, 4));
    } else if (type == "IDAT") {
      idat += data;
    }
    at += 12 + length;
  }
  if (image->width <= 0 || image->height <= 0 || image->width > 4096 || image->height > 4096) return false;
  const size_t stride = size_t(image->width) * 3 + 1;
  std::string raw(stride * size_t(image->height), '\0');
  uLongf rawSize = uLongf(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                 uLong(idat.size())) != Z_OK ||
      rawSize != raw.size())
    return false;
  image->rgb.clear();
  for (int y = 0; y < image->height; ++y) {
    if (raw[size_t(y) * stride] != 0) return false;
    image->rgb.insert(image->rgb.end(), raw.begin() + std::ptrdiff_t(size_t(y) * stride + 1),
                      raw.begin() + std::ptrdiff_t(size_t(y + 1) * stride));
  }
  return true;
}

inline std::string GoldenOutputFolder() {
  const char* tmp = std::getenv("QL_TEST_TMP");
  std::filesystem::path folder = std::filesystem::path(tmp ? tmp : ".") / ".." / "golden-out";
  std::filesystem::create_directories(folder);
  return folder.string();
}

inline std::string GoldenPath(const std::string& name) {
  return std::string(QL_TEST_SOURCE_DIR) + "/tests/gui/golden/" + name + ".png";
}

// Compares the scene with tests/gui/golden/<name>.png; writes <name>.png into
// the build folder's golden-out always, and <name>.diff.png on a mismatch.
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const ql::CFrame& scene) {
  const RgbImage actual = ToRgb(scene);
  const std::string golden = GoldenPath(name);
  const std::string out = GoldenOutputFolder() + "/" + name;
  qltest::WriteWholeFile(out + ".png", EncodePng(actual));
  const char* update = std::getenv("QL_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    qltest::WriteWholeFile(golden, EncodePng(actual));
    return ::testing::AssertionSuccess() << "golden written: review it";
  }
  RgbImage expected;
  if (!DecodePng(qltest::ReadWholeFile(golden), &expected))
    return ::testing::AssertionFailure() << "no readable golden " << golden << " (actual in " << out << ".png)";
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height << ", golden "
                                         << expected.width << "x" << expected.height;
  RgbImage diff = actual;
  int differing = 0;
  for (size_t i = 0; i < actual.rgb.size(); i += 3) {
    const bool same = actual.rgb[i] == expected.rgb[i] && actual.rgb[i + 1] == expected.rgb[i + 1] &&
                      actual.rgb[i + 2] == expected.rgb[i + 2];
    differing += !same;
    diff.rgb[i] = same ? uint8_t(actual.rgb[i] / 4) : 255;
    diff.rgb[i + 1] = same ? uint8_t(actual.rgb[i + 1] / 4) : 0;
    diff.rgb[i + 2] = same ? uint8_t(actual.rgb[i + 2] / 4) : 255;
  }
  if (!differing) return ::testing::AssertionSuccess();
  qltest::WriteWholeFile(out + ".diff.png", EncodePng(diff));
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ; see " << out
                                       << ".png and .diff.png";
}

// The scene drawn with the plain routines forced: it must equal the usual
// golden, or, where the plain and fast forms round differently (translucent
// fills), its own golden <name>.plain, which exists only then.
inline ::testing::AssertionResult MatchesGoldenForcedPlain(const std::string& name, const ql::CFrame& scene) {
  RgbImage usual;
  const bool same = DecodePng(qltest::ReadWholeFile(GoldenPath(name)), &usual) && usual.rgb == ToRgb(scene).rgb;
  const char* update = std::getenv("QL_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    if (same) std::filesystem::remove(GoldenPath(name + ".plain"));
    else return MatchesGolden(name + ".plain", scene);
    return ::testing::AssertionSuccess();
  }
  const bool ownGolden = std::filesystem::exists(GoldenPath(name + ".plain"));
  if (same && !ownGolden) return ::testing::AssertionSuccess();
  if (same) return ::testing::AssertionFailure() << name << ".plain.png is kept but equals the usual golden";
  return MatchesGolden(name + ".plain", scene);
}

}  // namespace qlgui
