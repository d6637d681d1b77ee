// Golden-image checks and the small PNG codec behind them (see the header).
#include "tests/support/GoldenImage.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/TestSupport.h"

namespace qltest {

namespace {

// Checks a rendered image against a PNG kept on disk, using its own PNG writer and reader on top
// of zlib. MatchesGolden encodes the image and stores it in the output folder, then either
// overwrites the kept file or decodes it and compares the two pixel by pixel. The byte-order
// helpers and the signature serve both directions of the codec. Nothing is kept between calls.
void PutBE32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xff));
}

// Needs four bytes from at on; DecodePng checks the size before it calls. The casts to uint8_t
// keep bytes above 0x7f from turning negative.
uint32_t GetBE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// The length field counts the data alone, while the CRC covers the type and the data.
void PutChunk(std::string* out, const char* type, const std::string& data) {
  PutBE32(out, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  out->append(body);
  PutBE32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

const char kSignature[] = "\x89PNG\r\n\x1a\n";

// Ties go to a, then b, then c, and decoding depends on exactly this order. With a=50, b=60, c=40,
// p is 70, the distances are 20, 10 and 30, and b wins.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

std::string EncodePng(const RgbImage& image) {
  std::string raw;
  raw.reserve(size_t(image.height) * (size_t(image.width) * 3 + 1));
  for (int y = 0; y < image.height; ++y) {
    // The filter byte takes one extra place per row, so a 2 x 2 image gives 2 * (1 + 6) = 14 raw
    // bytes.
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(image.rgb.data()) + size_t(y) * image.width * 3, size_t(image.width) * 3);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 9);
  // compress2 has put the real size in packedSize; the rest of the worst-case buffer must go.
  packed.resize(packedSize);
  std::string out(kSignature, 8);
  std::string header;
  PutBE32(&header, uint32_t(image.width));
  PutBE32(&header, uint32_t(image.height));
  // The explicit length 5 keeps the zero bytes: depth 8, colour type 2, then compression, filter
  // and interlace 0.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  PutChunk(&out, "IHDR", header);
  PutChunk(&out, "IDAT", packed);
  PutChunk(&out, "IEND", "");
  return out;
}

bool DecodePng(const std::string& bytes, RgbImage* image) {
  if (bytes.size() < 8 + 25 || bytes.compare(0, 8, kSignature, 8) != 0) return false;
  uint32_t width = 0, height = 0;
  int colorType = -1;
  std::string packed;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = GetBE32(bytes, at);
    // The loop condition guarantees that at + 12 fits, so the subtraction cannot wrap, and a huge
    // length is refused before it is added to an offset.
    if (length > bytes.size() - at - 12) return false;
    const std::string type = bytes.substr(at + 4, 4);
    const size_t data = at + 8;
    if (type == "IHDR") {
      if (length != 13) return false;
      width = GetBE32(bytes, data);
      height = GetBE32(bytes, data + 4);
      colorType = uint8_t(bytes[data + 9]);
      if (uint8_t(bytes[data + 8]) != 8 || (colorType != 2 && colorType != 6) || bytes[data + 12] != 0) return false;
    } else if (type == "IDAT") {
      packed.append(bytes, data, length);
    } else if (type == "IEND") {
      break;
    }
    at = data + length + 4;
  }
  // Also catches a file without IHDR, whose sizes are still 0. The upper limit holds raw to about
  // 1 GiB.
  if (!width || !height || width > 16384 || height > 16384) return false;
  const size_t channels = colorType == 6 ? 4 : 3, stride = width * channels;
  std::string raw((stride + 1) * height, '\0');
  uLongf rawSize = uLongf(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 uLong(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return false;
  std::vector<uint8_t> rows(stride * height);
  for (size_t y = 0; y < height; ++y) {
    const int filter = uint8_t(raw[y * (stride + 1)]);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(raw.data()) + y * (stride + 1) + 1;
    uint8_t* row = rows.data() + y * stride;
    // Filters work on decoded bytes, so rows must be rebuilt from the top; neighbours outside the
    // image count as 0.
    const uint8_t* up = y ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= channels ? row[i - channels] : 0, b = up ? up[i] : 0,
                c = up && i >= channels ? up[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: return false;
      }
      // The sum wraps at 256: 250 + 10 is stored as 4.
      row[i] = uint8_t(in[i] + predicted);
    }
  }
  // The caller's image is written only from here on, so a failed decode leaves it as it was.
  image->width = int(width);
  image->height = int(height);
  image->rgb.resize(size_t(width) * height * 3);
  for (size_t p = 0; p < size_t(width) * height; ++p)
    for (int k = 0; k < 3; ++k) image->rgb[p * 3 + k] = rows[p * channels + k];
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& goldenDir, const std::string& outDir,
                                         const std::string& name, const RgbImage& image) {
  const std::string png = EncodePng(image);
  WriteWholeFile(outDir + "/" + name + ".png", png);
  const std::string goldenPath = goldenDir + "/" + name + ".png";
  const char* regenerate = std::getenv("QL_REGENERATE_GOLDENS");
  if (regenerate && std::strcmp(regenerate, "1") == 0) {
    WriteWholeFile(goldenPath, png);
    return ::testing::AssertionSuccess() << "regenerated " << goldenPath;
  }
  RgbImage golden;
  if (!DecodePng(ReadWholeFile(goldenPath), &golden))
    return ::testing::AssertionFailure() << "no readable golden " << goldenPath << " (the image is in " << outDir
                                         << "; QL_REGENERATE_GOLDENS=1 keeps it)";
  // Must come before the loop, which uses one offset for both pixel arrays.
  if (golden.width != image.width || golden.height != image.height)
    return ::testing::AssertionFailure() << name << ": golden is " << golden.width << "x" << golden.height
                                         << ", image " << image.width << "x" << image.height;
  RgbImage diff = image;
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const size_t at = (size_t(y) * image.width + x) * 3;
      const bool same = std::memcmp(&image.rgb[at], &golden.rgb[at], 3) == 0;
      // An equal pixel is dimmed to a quarter, 200 to 50; a differing one becomes 255, 0, 0.
      for (int k = 0; k < 3; ++k) diff.rgb[at + k] = same ? uint8_t(image.rgb[at + k] / 4) : uint8_t(k == 0 ? 255 : 0);
      if (!same && differing++ == 0) firstX = x, firstY = y;
    }
  if (!differing) return ::testing::AssertionSuccess();
  WriteWholeFile(outDir + "/" + name + ".diff.png", EncodePng(diff));
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, the first at (" << firstX
                                       << ", " << firstY << "); see " << outDir << "/" << name << ".png and .diff.png";
}

}  // namespace qltest
