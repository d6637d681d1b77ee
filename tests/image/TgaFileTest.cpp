// TGA files: byte-exact round trips at 8, 24 and 32 bits, the packet rules of
// the writer, rows stored top-first or bottom-up, 16-bit frames written as 24,
// and hostile files (cut at every length, huge sizes, packets across rows).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "blit/Color.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/Frame.h"
#include "image/TgaFile.h"

namespace ql {
namespace {

std::vector<uint8_t> Write(CFrame& frame) {
  CFileHandle out;
  out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  EXPECT_TRUE(WriteCompressedTga(&frame, &out));
  std::vector<uint8_t> bytes(out.GetLength());
  out.Seek(0);
  out.Read(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// A frame with runs, literals and single pixels in every row.
void FillPattern(CFrame& frame) {
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      const int v = x < 5 ? 7 : (x * 13 + y * 7) % 5 == 0 ? 200 : (x * 31 + y) % 251;
      if (frame.BitsPerPixel() == 8)
        frame.Pixels()[frame.RowOffsets()[y] + x] = uint8_t(v);
      else
        frame.SetPixel(x, y, CColor(v, 255 - v, (v * 3) % 256, frame.BitsPerPixel() == 32 ? (v * 5) % 256 : 255));
    }
}

bool SamePixels(CFrame& a, CFrame& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixelValue(x, y) != b.GetPixelValue(x, y)) return false;
  return true;
}

TEST(TgaFile, RoundTripsAreByteExact) {
  for (int bits : {8, 24, 32}) {
    for (int width : {1, 130, 300}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      CFrame source;
      source.Create(width, 9, bits);
      FillPattern(source);
      if (bits == 8) {
        CColorTable palette;
        palette.SetType(ColorTablePalette);
        for (int i = 0; i < 256; ++i) palette.SetPaletteEntry(i, i, 255 - i, (i * 7) & 0xff);
        source.SetPalette(palette);
      }
      std::vector<uint8_t> bytes = Write(source);
      CFrame decoded;
      ASSERT_TRUE(DecodeTga(&decoded, bytes.data(), uint32_t(bytes.size())));
      EXPECT_TRUE(SamePixels(source, decoded));
      if (bits == 8) {
        ASSERT_NE(nullptr, decoded.GetPalette());
        int r, g, b;
        decoded.GetPalette()->GetPaletteEntry(10, &r, &g, &b);
        EXPECT_EQ(10, r);
        EXPECT_EQ(245, g);
        EXPECT_EQ(70, b);
      }
      EXPECT_EQ(bytes, Write(decoded));
    }
  }
}

TEST(TgaFile, PacketRules) {
  // 24 bits: two equal pixels make a run; 8 bits need three.
  CFrame row24;
  row24.Create(5, 1, 24);
  const CColor x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
  const CColor pixels[] = {x, x, y, z, z};
  for (int i = 0; i < 5; ++i) row24.SetPixel(i, 0, pixels[i]);
  std::vector<uint8_t> bytes = Write(row24);
  ASSERT_EQ(18u + 12u, bytes.size());
  EXPECT_EQ(10, bytes[2]);   // run-length true colour
  EXPECT_EQ(24, bytes[16]);  // depth
  EXPECT_EQ(0, bytes[17]);   // bottom row first
  const std::vector<uint8_t> body(bytes.begin() + 18, bytes.end());
  EXPECT_EQ((std::vector<uint8_t>{0x81, 3, 2, 1, 0x00, 6, 5, 4, 0x81, 9, 8, 7}), body);

  CFrame row8;
  row8.Create(8, 1, 8);
  const uint8_t indices[] = {1, 1, 2, 3, 3, 3, 4, 4};
  std::memcpy(row8.Pixels(), indices, 8);
  bytes = Write(row8);
  ASSERT_EQ(18u + 768u + 9u, bytes.size());
  EXPECT_EQ(1, bytes[1]);  // colour map
  EXPECT_EQ(9, bytes[2]);
  EXPECT_EQ(200, bytes[18 + 3 * 200]);  // grey ramp without a palette
  const std::vector<uint8_t> body8(bytes.begin() + 18 + 768, bytes.end());
  EXPECT_EQ((std::vector<uint8_t>{0x02, 1, 1, 2, 0x82, 3, 0x01, 4, 4}), body8);

  // Runs and literals stop at 128 pixels.
  CFrame wide;
  wide.Create(200, 1, 24);
  wide.FillAll(CColor(9, 9, 9));
  bytes = Write(wide);
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 9, 9, 9, 0x80 | 71, 9, 9, 9}),
            std::vector<uint8_t>(bytes.begin() + 18, bytes.end()));
}

TEST(TgaFile, SixteenBitFramesAreWrittenAtTwentyFourBits) {
  CFrame source;
  source.Create(4, 2, 16);
  source.SetPixel(1, 1, CColor(255, 0, 0));
  std::vector<uint8_t> bytes = Write(source);
  EXPECT_EQ(24, bytes[16]);
  CFrame decoded;
  ASSERT_TRUE(DecodeTga(&decoded, bytes.data(), uint32_t(bytes.size())));
  CColor c;
  decoded.GetPixelColor(1, 1, &c);
  EXPECT_EQ(255, c.Red());
  EXPECT_EQ(0, c.Green());
}

// An uncompressed file made by hand: 2 x 2, 24 bits.
std::vector<uint8_t> RawFile(uint8_t descriptor) {
  std::vector<uint8_t> f(18, 0);
  f[0] = 3;  // identifier length
  f[2] = 2;
  f[12] = 2;
  f[14] = 2;
  f[16] = 24;
  f[17] = descriptor;
  f.insert(f.end(), {'i', 'd', '!'});
  const uint8_t rows[] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
  f.insert(f.end(), rows, rows + 12);
  return f;
}

TEST(TgaFile, RowOrderFollowsTheDescriptor) {
  for (uint8_t descriptor : {uint8_t(0), kTgaTopRowFirst}) {
    std::vector<uint8_t> file = RawFile(descriptor);
    CFrame frame;
    ASSERT_TRUE(DecodeTga(&frame, file.data(), uint32_t(file.size())));
    const int firstRow = descriptor ? 0 : 1;
    EXPECT_EQ(0x0c0b0au, frame.GetPixelValue(0, firstRow));
    EXPECT_EQ(0x2a2928u, frame.GetPixelValue(1, 1 - firstRow));
  }
}

TEST(TgaFile, HostileFilesFailCleanly) {
  CFrame source;
  source.Create(20, 6, 32);
  FillPattern(source);
  const std::vector<uint8_t> good = Write(source);
  // Every cut of a valid file fails.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    CFrame frame;
    EXPECT_FALSE(DecodeTga(&frame, good.data(), uint32_t(cut))) << "cut at " << cut;
    EXPECT_EQ(nullptr, frame.Pixels());
  }
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    size_t i = at;
    for (uint8_t b : bytes) f[i++] = b;
    return f;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"huge size in a tiny file", patched(12, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"zero width", patched(12, {0, 0})},
      {"packet across its row", patched(18, {0x80 | 120})},
      {"unsupported image type", patched(2, {3})},
      {"unsupported depth", patched(16, {16})},
      {"colour map on a true-colour file", patched(1, {1})},
      {"colour-mapped file without a map", patched(2, {9})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFrame frame;
    EXPECT_FALSE(DecodeTga(&frame, c.file.data(), uint32_t(c.file.size())));
    EXPECT_EQ(nullptr, frame.Pixels());
  }
  std::vector<uint8_t> raw = RawFile(0);
  CFrame frame;
  EXPECT_TRUE(DecodeTga(&frame, raw.data(), uint32_t(raw.size())));
  raw[0] = 200;  // the identifier runs past the end
  EXPECT_FALSE(DecodeTga(&frame, raw.data(), uint32_t(raw.size())));
  EXPECT_EQ(nullptr, frame.Pixels());
}

TEST(TgaFile, FilesOnDisk) {
  qltest::TempFolder folder;
  CFrame source;
  source.Create(33, 17, 24);
  FillPattern(source);
  const std::string path = folder.Join("Frames/sample.tga");
  EXPECT_TRUE(SaveCompressedTGA(&source, path.c_str(), FileOpenAsGiven | FileOpenMakeFolders));
  CFrame loaded;
  EXPECT_TRUE(LoadTGA(&loaded, path.c_str(), nullptr, FileOpenAsGiven));
  EXPECT_TRUE(SamePixels(source, loaded));
  EXPECT_FALSE(LoadTGA(&loaded, folder.Join("missing.tga").c_str(), nullptr, FileOpenAsGiven));
  folder.WriteFile("short.tga", "tiny");
  EXPECT_FALSE(LoadTGA(&loaded, folder.Join("short.tga").c_str(), nullptr, FileOpenAsGiven));
  CFrame small;
  small.Create(2, 2, 8);
  EXPECT_FALSE(SaveCompressedTGA(&small, folder.Join("no/such/folder/x.tga").c_str(), FileOpenAsGiven));
}

}  // namespace
}  // namespace ql
