// TGA files: byte-exact round trips at 8, 24 and 32 bits, the packet rules of
// the writer, rows stored top-first or bottom-up, 16-bit frames written as 24,
// and hostile files (cut at every length, huge sizes, packets across rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "blit/Color.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "core/PlatformHelpers.h"
#include "image/Frame.h"
#include "image/ImageLoadFilter.h"
#include "image/TgaFile.h"

namespace ql {
namespace {

// The stream is opened for reading as well as writing because the same handle hands the encoded
// bytes back: the length after the write sizes the vector, and Seek(0) returns from the end of the
// written data to its start. The check is EXPECT_TRUE because gtest's ASSERT macros cannot be used
// in a function that returns a value.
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
      // Columns 0 to 4 hold 7, which gives a run of five. After that, pixels where x and y are
      // equal modulo 5 hold 200, and the rest step by 31 modulo 251. Row 0 reads 7 five times,
      // then 200, 186, 217, 248, 28, 200. The values stay below 251, so they fit an 8-bit index
      // and keep 255 - v positive.
      const int v = x < 5 ? 7 : (x * 13 + y * 7) % 5 == 0 ? 200 : (x * 31 + y) % 251;
      if (frame.BitsPerPixel() == 8)
        frame.Pixels()[frame.RowOffsets()[y] + x] = uint8_t(v);
      else
        frame.SetPixel(x, y, CColor(v, 255 - v, (v * 3) % 256, frame.BitsPerPixel() == 32 ? (v * 5) % 256 : 255));
    }
}

// Size and depth are compared first, so the loop never asks b for a pixel outside it and never
// compares raw values of different formats. Palettes are not compared; callers that care check
// them separately.
bool SamePixels(CFrame& a, CFrame& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixelValue(x, y) != b.GetPixelValue(x, y)) return false;
  return true;
}

TEST(TgaFile, RoundTripsAreByteExact) {
  for (int bits : {8, 24, 32}) {
    // Width 1 leaves no room for a run. At 300, the 295 pixels after the opening run need at least
    // three packets, since a packet holds at most 128.
    for (int width : {1, 130, 300}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      CFrame source;
      source.Create(width, 9, bits);
      FillPattern(source);
      if (bits == 8) {
        CColorTable palette;
        palette.SetType(ColorTablePalette);
        // The three channels follow different formulas, so swapped channels or shifted entries
        // show up. Entry 10 is (10, 245, 70), the values checked after decoding.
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
      // Encoding the decoded frame again also covers what SamePixels leaves out: at 8 bits the
      // file carries the 768 palette bytes, so a wrong entry anywhere in the palette changes the
      // result.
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
  // An 18-byte header, then three packets of one count byte and one 3-byte pixel each. The count
  // byte 0x81 is a run of (0x81 & 0x7f) + 1 = 2 pixels, and 0x00 is a literal of one. Colours are
  // stored blue first, so (1, 2, 3) appears as 3, 2, 1.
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
  // Header, 256 map entries of 3 bytes, then 4 + 2 + 3 packet bytes. The pair 1, 1 joins the
  // following 2 in a literal of three, the three 3s make a run, and the closing pair 4, 4 stays a
  // literal because a run needs three at this depth.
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
  // 200 equal pixels split into 128 + 72: 0xFF is a run of 127 + 1 and 0x80 | 71 a run of 71 + 1.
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
  // Full red must come back as 255, so widening has to map the 5-bit maximum 31 to 255; a plain
  // shift by 3 would give 248.
  EXPECT_EQ(255, c.Red());
  EXPECT_EQ(0, c.Green());
}

// An uncompressed file made by hand: 2 x 2, 24 bits.
std::vector<uint8_t> RawFile(uint8_t descriptor) {
  // Starting from zeros leaves the high bytes of width and height (13 and 15) at 0, so setting the
  // low bytes at 12 and 14 is enough for 2 x 2.
  std::vector<uint8_t> f(18, 0);
  f[0] = 3;  // identifier length
  f[2] = 2;
  f[12] = 2;
  f[14] = 2;
  f[16] = 24;
  f[17] = descriptor;
  // The identifier sits between header and pixels, so a decoder that does not skip it reads the
  // pixels 3 bytes early. The whole file is 18 + 3 + 12 = 33 bytes.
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
    // Without the top-first flag the first stored row is the bottom one, row 1 of the frame. Its
    // first pixel, bytes 10, 11, 12, reads as 0x0c0b0a with blue lowest; the last stored pixel,
    // 40, 41, 42, lands in the other row as 0x2a2928.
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
    // A new frame for each cut, so the null pixel check concerns this decode alone.
    CFrame frame;
    EXPECT_FALSE(DecodeTga(&frame, good.data(), uint32_t(cut))) << "cut at " << cut;
    EXPECT_EQ(nullptr, frame.Pixels());
  }
  // Overwrites bytes in a copy and keeps the length, so a case differs from the valid file just in
  // the bytes it names. Offsets must lie inside the file; there is no bounds check.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    size_t i = at;
    for (uint8_t b : bytes) f[i++] = b;
    return f;
  };
  // Offsets below 18 are header fields, and 18 is the first packet. There, 0x80 | 120 asks for a
  // run of 121 pixels in a row of 20. The valid file is true colour and has no map, so changing
  // its type to 9 leaves a colour-mapped file without one.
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
  // 18 + 200 exceeds the 33 bytes of the file. The frame still holds the picture decoded just
  // before, so the null check also shows that a failed decode drops earlier pixels.
  raw[0] = 200;  // the identifier runs past the end
  EXPECT_FALSE(DecodeTga(&frame, raw.data(), uint32_t(raw.size())));
  EXPECT_EQ(nullptr, frame.Pixels());
}

// ------------------------------------------------------------ CFrame::LoadTGA

// The frame's files under a temporary folder (paths as given), at the
// session's frame depth.
class LoadTgaTest : public ::testing::Test {
 protected:
  // The initialiser reads the old depth before the body sets 16; the destructor puts it back, even
  // after a failed ASSERT, so later tests see the depth they expect.
  LoadTgaTest() : savedDepth_(GetFrameBitDepth()) { SetFrameBitDepth(16); }
  ~LoadTgaTest() override { SetFrameBitDepth(savedDepth_); }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Built from iterators rather than a C string, so zero bytes in the file do not end it early.
    folder_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return folder_.Join(name);
  }
  std::vector<uint8_t> Bytes(const std::string& name) {
    const std::string text = folder_.ReadFile(name);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  qltest::TempFolder folder_;
  int savedDepth_;
};

TEST_F(LoadTgaTest, CompressedFilesGoThroughTheChainAndTheColourTable) {
  CFrame source;
  source.Create(33, 17, 24);
  FillPattern(source);
  const std::vector<uint8_t> file = Write(source);
  const std::string path = Put("Frames/sample.tga", file);

  // An empty chain keeps the file's pixels; the file is left as it was.
  CImageLoadFilter none;
  CFrame plain;
  ASSERT_TRUE(plain.LoadTGA(path.c_str(), &none, nullptr, FileOpenAsGiven));
  EXPECT_TRUE(SamePixels(source, plain));
  EXPECT_EQ(file, Bytes("Frames/sample.tga"));
  // A lower bound rather than an exact size, because the buffer outlives a load and an earlier
  // test may have grown it.
  EXPECT_GE(GetTgaLoadBufferState().capacity, 65536u);
  EXPECT_FALSE(GetTgaLoadBufferState().busy);

  // A chain of its own: the conversion to 565 alone.
  CImageLoadFilter convert;
  convert.AddFilter(LoadFilterConvertDepth);
  CFrame converted;
  ASSERT_TRUE(converted.LoadTGA(path.c_str(), &convert, nullptr, FileOpenAsGiven));
  ASSERT_EQ(16, converted.BitsPerPixel());
  EXPECT_EQ(0, int(converted.RunLengthKind()));
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x) {
      const uint32_t v = source.GetPixelValue(x, y);
      const uint32_t r = v >> 16 & 0xff, g = v >> 8 & 0xff, b = v & 0xff;
      // Rounds to nearest and caps the result. 255 would give (255 + 4) >> 3 = 32, which needs a
      // sixth bit and would spill into the neighbouring field. The pattern's (7, 248, 21) becomes
      // 1, 62 and 3.
      const uint32_t expected = std::min((r + 4) >> 3, 31u) << 11 | std::min((g + 2) >> 2, 63u) << 5 |
                                std::min((b + 4) >> 3, 31u);
      ASSERT_EQ(expected, converted.GetPixelValue(x, y)) << x << "," << y;
    }

  // No chain: the default frame chain (run lengths at the frame depth).
  CFrame byDefault;
  // A null chain is not the same as an empty one: null selects the default chain, which converts
  // to the fixture's 16 bits, while the empty chain above left the pixels at 24.
  ASSERT_TRUE(byDefault.LoadTGA(path.c_str(), nullptr, nullptr, FileOpenAsGiven));
  EXPECT_EQ(16, byDefault.BitsPerPixel());
  EXPECT_EQ(FrameRunLengthAlphaPlane, byDefault.RunLengthKind());

  // A colour table becomes the frame's palette.
  CColorTable table;
  table.SetType(ColorTablePalette);
  table.SetPaletteEntry(5, 1, 2, 3);
  CFrame withPalette;
  ASSERT_TRUE(withPalette.LoadTGA(path.c_str(), &none, &table, FileOpenAsGiven));
  ASSERT_NE(nullptr, withPalette.GetPalette());
  EXPECT_EQ(0, std::memcmp(table.GetData(), withPalette.GetPalette()->GetData(), 768));

  // What is not there, or not a TGA, fails without a report.
  EXPECT_FALSE(plain.LoadTGA(folder_.Join("missing.tga").c_str(), &none, nullptr, FileOpenAsGiven));
  EXPECT_FALSE(plain.LoadTGA(Put("short.tga", {'t', 'i', 'n', 'y'}).c_str(), &none, nullptr, FileOpenAsGiven));
  // plain held a picture from the first load, so this also shows that failed loads leave no old
  // pixels behind.
  EXPECT_EQ(nullptr, plain.Pixels());
}

TEST_F(LoadTgaTest, TheBufferGrowsToTwiceItsSizeOrTheFile) {
  CImageLoadFilter none;
  CFrame small, large;
  small.Create(8, 8, 24);
  FillPattern(small);
  ASSERT_TRUE(small.LoadTGA(Put("small.tga", Write(small)).c_str(), &none, nullptr, FileOpenAsGiven));
  const uint32_t first = GetTgaLoadBufferState().capacity;
  EXPECT_GE(first, 65536u);
  // Noise does not pack: a file larger than twice the buffer.
  large.Create(400, 200, 24);
  uint32_t state = 1;
  for (int y = 0; y < large.Height(); ++y)
    for (int x = 0; x < large.Width(); ++x) {
      // A fixed seed gives the same noise on each run, and unsigned overflow wraps by definition.
      // The colour uses the top 24 bits, as the low bits of such a generator repeat quickly.
      state = state * 1664525u + 1013904223u;
      large.SetPixel(x, y, CColor(int(state >> 24), int(state >> 16 & 255), int(state >> 8 & 255), 255));
    }
  const std::vector<uint8_t> file = Write(large);
  // Precondition for the next check: the new capacity is the larger of twice the old one and the
  // file size, so the file size wins only if it is more than double. With 65536 to start, 240,000
  // bytes of noise exceed 131,072.
  ASSERT_GT(file.size(), size_t(first) * 2);
  CFrame loaded;
  ASSERT_TRUE(loaded.LoadTGA(Put("large.tga", file).c_str(), &none, nullptr, FileOpenAsGiven));
  EXPECT_EQ(uint32_t(file.size()), GetTgaLoadBufferState().capacity);
  EXPECT_TRUE(SamePixels(large, loaded));
  // A file between the two sizes doubles the buffer.
  std::vector<uint8_t> padded = Write(small);
  // Ten bytes over the capacity is far less than double, so doubling wins this time. The zeros
  // after the last packet do not stop the file from loading.
  padded.resize(size_t(GetTgaLoadBufferState().capacity) + 10, 0);
  ASSERT_TRUE(loaded.LoadTGA(Put("padded.tga", padded).c_str(), &none, nullptr, FileOpenAsGiven));
  EXPECT_EQ(uint32_t(file.size()) * 2, GetTgaLoadBufferState().capacity);
}

TEST_F(LoadTgaTest, UncompressedFilesAreRewrittenCompressedInPlace) {
  const std::string path = Put("raw.tga", RawFile(0));
  CImageLoadFilter none;
  CFrame loaded;
  ASSERT_TRUE(loaded.LoadTGA(path.c_str(), &none, nullptr, FileOpenAsGiven));
  const std::vector<uint8_t> rewritten = Bytes("raw.tga");
  ASSERT_GE(rewritten.size(), 18u);
  EXPECT_EQ(10, rewritten[2]);  // run-length true colour now
  CFrame fromRaw, fromRewritten;
  // Built afresh because the load has replaced the file on disk; this gives the original pixels to
  // compare with both the rewritten file and the loaded frame.
  const std::vector<uint8_t> raw = RawFile(0);
  ASSERT_TRUE(DecodeTga(&fromRaw, raw.data(), uint32_t(raw.size())));
  ASSERT_TRUE(DecodeTga(&fromRewritten, rewritten.data(), uint32_t(rewritten.size())));
  EXPECT_TRUE(SamePixels(fromRaw, fromRewritten));
  EXPECT_TRUE(SamePixels(fromRaw, loaded));
}

TEST_F(LoadTgaTest, TheThreeFatalReports) {
  CImageLoadFilter none;
  CFrame frame;
  // An uncompressed file that cannot be rewritten.
  const std::string locked = Put("locked.tga", RawFile(kTgaTopRowFirst));
  // Write protection makes the rewrite fail while the file can still be read, which leads to the
  // first report. The protection is lifted afterwards, and the file must still hold its original
  // bytes.
  ASSERT_TRUE(SetReadOnlyFile(locked.c_str(), true));
  EXPECT_FATAL(frame.LoadTGA(locked.c_str(), &none, nullptr, FileOpenAsGiven), "Fatal Error loading a frame",
               "'" + locked +
                   "' is an uncompressed TGA and is write protected.  The game automatically creates compressed "
                   "TGAs when it finds uncompressed ones.  This TGA was checked into source safe without being run "
                   "in the game.  You need to check it out and re-run the game.");
  SetReadOnlyFile(locked.c_str(), false);
  EXPECT_EQ(RawFile(kTgaTopRowFirst), Bytes("locked.tga"));

  // A packet across the end of the second row stored.
  CFrame source;
  source.Create(20, 6, 32);
  FillPattern(source);
  std::vector<uint8_t> file = Write(source);
  size_t at = 18;
  for (int x = 0; x < 20;) {  // past the first row's packets
    // The low 7 bits hold the pixel count less one. A run takes 1 + 4 bytes and a literal 1 + 4 x
    // count. Here the run of five moves the offset from 18 to 23 and the literal of 15 adds 61, so
    // it stops at 84, the first packet of the second stored row.
    const uint32_t count = (file[at] & 0x7fu) + 1;
    at += 1 + (file[at] & 0x80 ? 4 : 4 * count);
    x += int(count);
  }
  file[at] = 0x80 | 127;
  const std::string corrupt = Put("corrupt.tga", file);
  EXPECT_FATAL(frame.LoadTGA(corrupt.c_str(), &none, nullptr, FileOpenAsGiven), "FATAL ERROR",
               "The TGA you loaded '" + corrupt + "' is corrupt (line 1).");
  // The busy mark has to be cleared on the failure path too, or the next load would be taken for
  // recursion.
  EXPECT_FALSE(GetTgaLoadBufferState().busy);

  // A load that starts while one runs (here from a filter of the chain).
  class CLoadAgainFilter : public CImageLoadFilter {
   public:
    explicit CLoadAgainFilter(std::string path) : CImageLoadFilter(5), path_(std::move(path)) {}
    // Runs while the outer LoadTGA is still applying its chain and the buffer is busy, so the
    // inner call triggers the recursion report.
    bool Apply(CFrame*, const CRect&) override {
      CFrame other;
      return other.LoadTGA(path_.c_str(), nullptr, nullptr, FileOpenAsGiven);
    }

   private:
    std::string path_;
  };
  source.Create(4, 4, 24);
  FillPattern(source);
  const std::string good = Put("good.tga", Write(source));
  CImageLoadFilter chain;
  ASSERT_TRUE(chain.InsertNode(new CLoadAgainFilter(good)));
  EXPECT_FATAL(frame.LoadTGA(good.c_str(), &chain, nullptr, FileOpenAsGiven), "Fatal Error loading a Frame",
               "There was load recursion in the TGA loader");
  EXPECT_FALSE(GetTgaLoadBufferState().busy);
  // An ordinary load of the same file works again, so the reported recursion leaves nothing
  // blocked.
  EXPECT_TRUE(frame.LoadTGA(good.c_str(), &none, nullptr, FileOpenAsGiven));
}

TEST(TgaFile, FilesOnDisk) {
  qltest::TempFolder folder;
  CFrame source;
  source.Create(33, 17, 24);
  FillPattern(source);
  const std::string path = folder.Join("Frames/sample.tga");
  EXPECT_TRUE(SaveCompressedTGA(&source, path.c_str(), FileOpenAsGiven | FileOpenMakeFolders));
  CFrame small;
  small.Create(2, 2, 8);
  // The frame is valid and FileOpenMakeFolders is left out, so the missing folders are what makes
  // this save fail.
  EXPECT_FALSE(SaveCompressedTGA(&small, folder.Join("no/such/folder/x.tga").c_str(), FileOpenAsGiven));
}

}  // namespace
}  // namespace ql
