// Frame files: the ".Frame" container in both modes, the ".frm" cache body, the
// cache names, the load rule by file time, and damaged caches and containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "ImageTestFrames.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "core/DataLimits.h"
#include "files/CompressedBlock.h"
#include "image/FrameFile.h"
#include "image/JpegCoding.h"
#include "image/ImageLoadFilter.h"
#include "image/RunLengthEncode.h"

namespace ql {
namespace {

using test::FrameDepthScope;

// A 32-bit frame whose pixels follow a seeded pattern (noise > 0 adds random low bits).
void Pattern32(CFrame* frame, int width, int height, uint32_t seed, int noise) {
  frame->Create(width, height, 32);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      uint8_t* p = frame->Pixels() + (size_t(y) * size_t(frame->Pitch()) + size_t(x)) * 4;
      const int n = noise ? int(state >> 24) % (2 * noise + 1) - noise : 0;
      auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
      if (noise) {
        p[0] = clamp(x * 255 / (width > 1 ? width - 1 : 1) + n);
        p[1] = clamp(y * 255 / (height > 1 ? height - 1 : 1) - n);
        p[2] = clamp(128 + n);
      } else {
        p[0] = uint8_t(state >> 8);
        p[1] = uint8_t(state >> 16);
        p[2] = uint8_t(state >> 24);
      }
      p[3] = uint8_t((x * 7 + y * 13 + seed) & 255);
    }
}

std::vector<uint8_t> PixelBytes(const CFrame& frame) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < frame.Height(); ++y) {
    const uint8_t* row = frame.Pixels() + size_t(y) * size_t(frame.Pitch()) * size_t(frame.BytesPerPixel());
    bytes.insert(bytes.end(), row, row + size_t(frame.Width()) * size_t(frame.BytesPerPixel()));
  }
  return bytes;
}

// A handle over a growing memory block, and its bytes.
struct MemoryFile {
  CFileHandle handle;
  MemoryFile() { handle.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite); }
  explicit MemoryFile(const std::vector<uint8_t>& bytes) : MemoryFile() {
    handle.Write(bytes.data(), uint32_t(bytes.size()));
    handle.Seek(0);
  }
  std::vector<uint8_t> Bytes() {
    const auto* memory = static_cast<const CMemoryStream*>(handle.GetStream());
    return std::vector<uint8_t>(memory->GetData(), memory->GetData() + handle.GetLength());
  }
};

std::vector<uint8_t> Container(CFrame& frame, int quality, bool lossless) {
  MemoryFile file;
  EXPECT_TRUE(frame.WriteFrameContainer(&file.handle, quality, lossless));
  return file.Bytes();
}

std::vector<uint8_t> CacheBody(const CFrame& frame) {
  MemoryFile file;
  EXPECT_TRUE(frame.WriteFrameFile(&file.handle));
  return file.Bytes();
}

// ------------------------------------------------------------ the container

TEST(FrameContainer, LosslessRoundTripIsByteExact) {
  const struct { int w, h; } sizes[] = {{1, 1}, {3, 2}, {37, 19}, {256, 1}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    CFrame frame;
    Pattern32(&frame, s.w, s.h, uint32_t(s.w * 31 + s.h), 0);
    const std::vector<uint8_t> bytes = Container(frame, 65, true);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(kFrameContainerLossless, bytes[0]);
    MemoryFile in(bytes);
    CFrame back;
    ASSERT_TRUE(back.ReadFrameContainer(&in.handle));
    EXPECT_EQ(32, back.BitsPerPixel());
    EXPECT_EQ(PixelBytes(frame), PixelBytes(back));
    EXPECT_EQ(bytes, Container(back, 65, true)) << "written again, the same bytes";
  }
}

// A smooth image with a little noise: the JPEG form wins, its colour stays
// within a mean error of 3 and a largest error of 40 per channel, and the
// alpha, stored losslessly, comes back exactly.
TEST(FrameContainer, LossyFormKeepsAlphaExactlyAndColourWithinTolerance) {
  CFrame frame;
  Pattern32(&frame, 96, 64, 5, 2);
  const std::vector<uint8_t> bytes = Container(frame, 90, false);
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(kFrameContainerLossy, bytes[0]);
  // The length field counts its own four bytes: the alpha block's tag follows.
  const uint32_t length =
      uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24;
  ASSERT_LT(size_t(1 + length), bytes.size());
  EXPECT_EQ(0xFF, bytes[5]) << "the JPEG stream starts after the field";
  EXPECT_EQ(1, bytes[1 + length]) << "compressed block tag";
  MemoryFile in(bytes);
  CFrame back;
  ASSERT_TRUE(back.ReadFrameContainer(&in.handle));
  ASSERT_EQ(frame.Width(), back.Width());
  ASSERT_EQ(frame.Height(), back.Height());
  const std::vector<uint8_t> a = PixelBytes(frame), b = PixelBytes(back);
  double total = 0;
  int worst = 0, samples = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_EQ(a[i], b[i]) << "alpha of pixel " << i / 4;
      continue;
    }
    const int d = std::abs(int(a[i]) - int(b[i]));
    total += d;
    worst = std::max(worst, d);
    ++samples;
  }
  EXPECT_LE(total / samples, 3.0);
  EXPECT_LE(worst, 40);
}

TEST(FrameContainer, LosslessWinsUnlessLargerByMoreThanFivePercentAnd210Bytes) {
  const struct {
    uint64_t lossless, lossy;
    bool expected;
  } cases[] = {
      {1000210, 950000, true}, {1000211, 950000, false}, {210, 0, true}, {211, 0, false}, {500, 10000, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, PrefersLosslessContainer(c.lossless, c.lossy)) << c.lossless << " vs " << c.lossy;
}

TEST(FrameContainer, WriterNeedsAPlain32BitFrameWithPitchEqualToWidth) {
  MemoryFile file;
  CFrame empty;
  EXPECT_FALSE(empty.WriteFrameContainer(&file.handle, 65, true));
  CFrame sixteen;
  sixteen.Create(4, 4, 16);
  EXPECT_FALSE(sixteen.WriteFrameContainer(&file.handle, 65, true));
  EXPECT_EQ(0u, file.handle.GetLength());
}

// Damaged containers fail the read and leave the frame empty.
TEST(FrameContainer, DamagedContainersFailTheRead) {
  CFrame frame;
  Pattern32(&frame, 9, 7, 3, 0);
  const std::vector<uint8_t> lossless = Container(frame, 65, true);
  CFrame smooth;
  Pattern32(&smooth, 64, 48, 9, 2);
  const std::vector<uint8_t> lossy = Container(smooth, 90, false);
  ASSERT_EQ(kFrameContainerLossy, lossy[0]);
  auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  auto cut = [](std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
  };
  const size_t tail = lossless.size() - 8;  // width and height after the block
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"unknown mode", with(lossless, 0, 2)},
      {"width disagrees with the block", with(lossless, tail, 10)},
      {"height zero", with(with(lossless, tail + 4, 0), tail + 5, 0)},
      {"block cut short", cut(lossless, lossless.size() / 2)},
      {"width missing", cut(lossless, tail)},
      {"lossy length past the end", with(lossy, 4, 0x7f)},
      {"lossy length below its own field", with(with(with(with(lossy, 1, 3), 2, 0), 3, 0), 4, 0)},
      {"lossy alpha block missing", cut(lossy, lossy.size() - 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile in(c.bytes);
    CFrame back;
    back.Create(3, 3, 32);
    EXPECT_FALSE(back.ReadFrameContainer(&in.handle));
    EXPECT_EQ(nullptr, back.Pixels());
  }
}

// A JPEG of the given size, or a small one whose frame header declares it.
std::vector<uint8_t> JpegOf(int width, int height, bool declaredOnly, bool cut) {
  const int w = declaredOnly ? 16 : width, h = declaredOnly ? 16 : height;
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 / 3);
  MemoryFile file;
  EXPECT_TRUE(EncodeJpeg(rgb.data(), w, h, w * 3, 60, &file.handle));
  std::vector<uint8_t> bytes = file.Bytes();
  if (declaredOnly)
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
        bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
        bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
        break;
      }
  if (cut) bytes.resize(bytes.size() - 40);
  return bytes;
}

// Mode 0 by hand: the length field, the JPEG, an alpha block of alphaSize bytes.
std::vector<uint8_t> LossyContainer(const std::vector<uint8_t>& jpeg, uint32_t alphaSize) {
  MemoryFile file;
  file.handle.WriteU8(kFrameContainerLossy);
  file.handle.WriteU32(uint32_t(jpeg.size() + 4));
  file.handle.Write(jpeg.data(), uint32_t(jpeg.size()));
  std::vector<uint8_t> alpha(alphaSize, 0);
  EXPECT_TRUE(CCompressor().WriteCompressedBlock(&file.handle, alpha.data(), alphaSize, 9));
  return file.Bytes();
}

// A cut JPEG declaring 8192 x 8192 with its alpha plane: 66 KB that would
// decode to a 256 MiB frame.
const std::vector<uint8_t>& HugeDeclaredContainer() {
  static const std::vector<uint8_t> bytes = LossyContainer(JpegOf(8192, 8192, true, true), 8192u * 8192u);
  return bytes;
}

// The declared size is checked against the image bound and the container's own
// size fields before anything is decoded: a refused JPEG gives no warning.
TEST(FrameContainer, SizesAreCheckedBeforeDecoding) {
  const int side = int(kMaxImageSide);
  auto lossless = [](int w, int h) {
    CFrame frame;
    Pattern32(&frame, w, h, 1, 0);
    return Container(frame, 65, true);
  };
  const std::vector<uint8_t> cut16 = JpegOf(16, 16, false, true);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool read;
    size_t warnings;
  } cases[] = {
      {"lossless, widest", lossless(side, 1), true, 0},
      {"lossless, tallest", lossless(1, side), true, 0},
      {"lossless, one column too wide", lossless(side + 1, 1), false, 0},
      {"lossless, one row too tall", lossless(1, side + 1), false, 0},
      {"lossy, widest", LossyContainer(JpegOf(side, 8, false, false), uint32_t(side) * 8), true, 0},
      {"lossy, one column too wide", LossyContainer(JpegOf(side + 1, 8, false, false), uint32_t(side + 1) * 8),
       false, 0},
      {"lossy, declaring 8192 x 8192", HugeDeclaredContainer(), false, 0},
      {"lossy, cut, alpha of its size", LossyContainer(cut16, 256), true, 1},
      {"lossy, cut, alpha one byte larger", LossyContainer(cut16, 257), false, 0},
      {"lossy, cut, alpha one byte smaller", LossyContainer(cut16, 255), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t boxes = qltest::CapturedBoxes().size();
    qltest::DebugCapture debug;
    MemoryFile in(c.bytes);
    CFrame back;
    EXPECT_EQ(c.read, back.ReadFrameContainer(&in.handle));
    EXPECT_EQ(c.read, back.Pixels() != nullptr);
    EXPECT_EQ(c.warnings, debug.Lines().size()) << debug.All();
    EXPECT_EQ(boxes, qltest::CapturedBoxes().size());
  }
}

// ------------------------------------------------------------ the cache body

// A cache body held in memory as a whole file is (copying reads are the other
// way): a heap block the handle's stream owns, the body at offset lead.
struct HeldFile {
  CFileHandle handle;
  uint8_t* block = nullptr;
  size_t size = 0;
  HeldFile(const std::vector<uint8_t>& bytes, bool mapped, size_t lead = 0) : size(lead + bytes.size()) {
    block = static_cast<uint8_t*>(std::malloc(size));
    std::memset(block, 0xEE, lead);
    std::memcpy(block + lead, bytes.data(), bytes.size());
    handle.Attach(CMemoryStream::ConstructOverBuffer(block, uint32_t(size)), FileOpenRead);
    handle.Seek(int64_t(lead));
    handle.SetAllowMappedReads(mapped);
  }
  bool Holds(const void* p) const {
    return p && static_cast<const uint8_t*>(p) >= block && static_cast<const uint8_t*>(p) < block + size;
  }
};

// The blocks a frame's storage is made of: the pixels, the planes, their row tables.
std::vector<const void*> Blocks(const CFrame& f) {
  return {f.Pixels(),     f.RowOffsets(),       f.PlaneData1(), f.PlaneRowOffsets1(), f.PlaneData2(),
          f.PlaneRowOffsets2(), f.PlaneData3(), f.PlaneRowOffsets3(), f.PlaneData4(), f.PlaneRowOffsets4()};
}

TEST(FrameCacheBody, PlainAndRunLengthFramesRoundTripCopiedAndInPlace) {
  CFrame plain;
  Pattern32(&plain, 13, 5, 1, 0);
  plain.SetHotSpotOffset(-6, -2);
  CFrame encoded;
  Pattern32(&encoded, 40, 12, 2, 0);
  ASSERT_TRUE(EncodeRunLengthFrame(encoded, 1, 16));
  encoded.SetHotSpotOffset(3, -4);
  for (bool mapped : {false, true}) {
    for (CFrame* frame : {&plain, &encoded}) {
      SCOPED_TRACE(std::string(frame == &plain ? "plain" : "run-length") + (mapped ? ", in place" : ", copied"));
      const std::vector<uint8_t> body = CacheBody(*frame);
      ASSERT_GE(body.size(), kFrameFileHeaderSize);
      EXPECT_EQ(kFrameFileVersion, body[0]);
      HeldFile in(body, mapped);
      CFrame back;
      ASSERT_TRUE(back.ReadFrameFile(&in.handle));
      EXPECT_EQ(frame->Width(), back.Width());
      EXPECT_EQ(frame->Height(), back.Height());
      EXPECT_EQ(frame->HotSpotX(), back.HotSpotX());
      EXPECT_EQ(frame->HotSpotY(), back.HotSpotY());
      EXPECT_EQ(frame->Flags() | (mapped ? FrameBorrowedStorage : 0), back.Flags());
      EXPECT_EQ(body, CacheBody(back));
      // In place the pixels and planes lie in the file's memory (the 36-byte
      // header keeps the 32-bit pixels aligned), and so does every row table
      // at an aligned address (the others are copied); copied, no block does.
      const std::vector<const void*> blocks = Blocks(back);
      for (size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i]) continue;
        const bool aligned = reinterpret_cast<uintptr_t>(blocks[i]) % 4 == 0;
        if (!mapped)
          EXPECT_FALSE(in.Holds(blocks[i])) << i;
        else if (i % 2 == 0)
          EXPECT_TRUE(in.Holds(blocks[i])) << i;
        else if (in.Holds(blocks[i]))
          EXPECT_TRUE(aligned) << i;
      }
    }
  }
}

// Replacing or dropping borrowed storage forgets it and frees only what the
// frame owns (the sanitizer build catches a free of the file's memory); the
// file's bytes stay as they were.
TEST(FrameCacheBody, BorrowedStorageIsNeverFreed) {
  CFrame encoded;
  Pattern32(&encoded, 24, 8, 9, 0);
  ASSERT_TRUE(EncodeRunLengthFrame(encoded, 1, 16));
  ASSERT_NE(nullptr, encoded.PlaneData4());
  const std::vector<uint8_t> body = CacheBody(encoded);
  HeldFile in(body, true);
  {
    CFrame back;
    ASSERT_TRUE(back.ReadFrameFile(&in.handle));
    ASSERT_TRUE(back.Flags() & FrameBorrowedStorage);
    ASSERT_TRUE(in.Holds(back.PlaneData4()));
    // A plane replaced by an owned one, then the main row table: the old ones are the file's.
    auto* alpha = static_cast<uint8_t*>(std::malloc(8));
    std::memset(alpha, 0, 8);
    back.SetPlane(4, alpha, nullptr);
    EXPECT_EQ(alpha, back.PlaneData4());
    EXPECT_TRUE(back.Flags() & FrameBorrowedStorage) << "the pixels are still borrowed";
    back.SetRowOffsetTable(BuildRowOffsets(0, back.Height()));
    EXPECT_FALSE(in.Holds(back.RowOffsets()));
    // A new layout rebuilds the rows; a new size drops everything (the owned plane is freed).
    back.UpdateLayout(0, true);
    back.Create(4, 4, 16);
    EXPECT_FALSE(back.Flags() & FrameBorrowedStorage);
    EXPECT_FALSE(in.Holds(back.Pixels()));
  }
  {
    CFrame back;
    ASSERT_TRUE(in.handle.Seek(0));
    ASSERT_TRUE(back.ReadFrameFile(&in.handle));
    back.FreePixels();
    EXPECT_EQ(nullptr, back.Pixels());
    EXPECT_FALSE(back.Flags() & FrameBorrowedStorage);
  }
  EXPECT_EQ(0, std::memcmp(body.data(), in.block, body.size()));
}

// Plain pixels and row tables are read in place only where their address suits
// how they are read (2-byte pixels at even addresses, 4-byte row entries at
// multiples of 4, at least two row entries); elsewhere they are copied, and the
// frame is the same either way.
TEST(FrameCacheBody, InPlaceReadsCopyWhatIsNotAligned) {
  struct Case {
    const char* what;
    int width, height;
    size_t lead;
    bool pixelsInPlace, rowsInPlace;
  };
  const Case cases[] = {
      {"aligned (the rows at 36 + 48)", 8, 3, 0, true, true},
      {"odd start", 8, 3, 1, false, false},
      {"start at 2: pixels in place, rows not", 8, 3, 2, true, false},
      {"rows after a plane of 42 bytes", 7, 3, 0, true, false},
      {"one row: its table is copied", 6, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFrame plain;
    plain.Create(c.width, c.height, 16);
    for (int i = 0; i < c.width * c.height; ++i) {
      plain.Pixels()[2 * i] = uint8_t(i * 37);
      plain.Pixels()[2 * i + 1] = uint8_t(i);
    }
    const std::vector<uint8_t> body = CacheBody(plain);
    HeldFile in(body, true, c.lead);
    CFrame back;
    ASSERT_TRUE(back.ReadFrameFile(&in.handle));
    EXPECT_EQ(c.pixelsInPlace, in.Holds(back.Pixels()));
    EXPECT_EQ(c.rowsInPlace, in.Holds(back.RowOffsets()));
    EXPECT_EQ(c.pixelsInPlace || c.rowsInPlace, (back.Flags() & FrameBorrowedStorage) != 0);
    EXPECT_EQ(PixelBytes(plain), PixelBytes(back));
    EXPECT_EQ(plain.Pitch(), back.Pitch());
    EXPECT_EQ(body, CacheBody(back));
  }
}

void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*bytes)[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// Every size, offset and run of a cache is checked against the frame and the
// bytes present: a damaged cache never reaches the renderers.
TEST(FrameCacheBody, DamagedCachesAreRefused) {
  CFrame plain;
  Pattern32(&plain, 6, 4, 4, 0);
  const std::vector<uint8_t> good = CacheBody(plain);
  CFrame encoded;
  Pattern32(&encoded, 20, 6, 5, 0);
  ASSERT_TRUE(EncodeRunLengthFrame(encoded, 1, 16));
  const std::vector<uint8_t> rle = CacheBody(encoded);
  const uint32_t mainSize =
      uint32_t(rle[16]) | uint32_t(rle[17]) << 8 | uint32_t(rle[18]) << 16 | uint32_t(rle[19]) << 24;
  const size_t firstRow = kFrameFileHeaderSize + mainSize;  // the main plane's row table

  auto edit = [](std::vector<uint8_t> bytes, size_t at, uint32_t v) {
    PutU32(&bytes, at, v);
    return bytes;
  };
  auto byte = [](std::vector<uint8_t> bytes, size_t at, uint8_t v) {
    bytes[at] = v;
    return bytes;
  };
  auto cut = [](std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"header cut short", cut(good, 20)},
      {"another version", byte(good, 0, '3')},
      {"plane cut short", cut(good, good.size() - 1)},
      {"unknown flag bits", edit(good, 12, 0x100 | 0x10000)},
      {"no format", edit(good, 12, 0)},
      {"plain plane not whole rows", edit(good, 16, 6 * 4 * 4 + 1)},
      {"plain plane narrower than the width", edit(good, 16, 5 * 4 * 4)},
      {"plain row offset moved", edit(good, kFrameFileHeaderSize + 6 * 4 * 4 + 4, 7)},
      {"plane above the limit", edit(good, 16, kMaxFrameFilePlaneSize + 1)},
      {"plain frame with a second plane", edit(good, 20, 8)},
      {"run-length size disagrees with its block", edit(rle, 16, mainSize - 1)},
      {"run-length row offset outside its plane", edit(rle, firstRow + 4, mainSize + 100)},
      {"run-length codes damaged", byte(rle, kFrameFileHeaderSize + 4, 0x7f)},
      {"run-length kind unknown", edit(rle, 12, (uint32_t(rle[12]) | uint32_t(rle[13]) << 8) | 0x0e)},
  };
  // The same checks whether the planes are copied or read in place.
  for (bool mapped : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mapped ? ", in place" : ", copied"));
      HeldFile in(c.bytes, mapped);
      CFrame back;
      EXPECT_FALSE(back.ReadFrameFile(&in.handle));
      EXPECT_EQ(nullptr, back.Pixels());
      EXPECT_EQ(0, back.Width());
      EXPECT_FALSE(back.Flags() & FrameBorrowedStorage);
      EXPECT_EQ(0, std::memcmp(c.bytes.data(), in.block, c.bytes.size()));
    }
  }
}

// A cache the reader would refuse is not written at all: a side past the image
// bound, or a plane past the cache's plane limit.
TEST(FrameCacheBody, CachesPastTheBoundsAreNeitherWrittenNorRead) {
  const int side = int(kMaxImageSide);
  const struct {
    const char* name;
    int width, height, bits;
    bool kept;
  } cases[] = {
      {"widest", side, 1, 8, true},
      {"one column too wide", side + 1, 1, 8, false},
      {"one row too tall", 1, side + 1, 8, false},
      {"a plane of exactly the limit", 2048, 1024, 16, true},
      {"a plane one row past the limit", 2048, 1025, 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFrame frame;
    frame.Create(c.width, c.height, c.bits);
    ASSERT_NE(nullptr, frame.Pixels());
    MemoryFile out;
    EXPECT_EQ(c.kept, frame.WriteFrameFile(&out.handle));
    if (!c.kept) {
      EXPECT_EQ(0u, out.handle.GetLength());
      continue;
    }
    MemoryFile in(out.Bytes());
    CFrame back;
    EXPECT_TRUE(back.ReadFrameFile(&in.handle));
    EXPECT_EQ(c.width, back.Width());
  }
  // Written by another program: a side past the bound is refused when read.
  CFrame narrow;
  narrow.Create(side, 1, 8);
  std::vector<uint8_t> body = CacheBody(narrow);
  body.insert(body.begin() + kFrameFileHeaderSize + side, 0);  // one more column
  body[6] = uint8_t((side + 1) & 0xff), body[7] = uint8_t((side + 1) >> 8);
  PutU32(&body, 16, uint32_t(side + 1));
  PutU32(&body, kFrameFileHeaderSize + side + 1, 0);
  MemoryFile in(body);
  CFrame back;
  EXPECT_FALSE(back.ReadFrameFile(&in.handle));
}

// ------------------------------------------------------------ names

TEST(FrameFileNames, CacheAndSourcePaths) {
  const struct {
    const char* folder;
    const char* name;
    bool under;
    int depth;
    const char* expected;
  } cases[] = {
      {"Frames", "Logo", true, 16, "Cache/Frames/-Logo.frm16"},
      {"Frames", "Logo", true, 8, "Cache/Frames/Logo.frm"},
      {"Frames", "Buttons/OK", true, 24, "Cache/Frames/Buttons/-OK.frm24"},
      {"Frames", "Logo", true, 32, "Cache/Frames/-Logo.frm32"},
      {"Frames", "Logo", false, 16, "Frames/-Logo.frm16"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.expected, GetFrameCachePath(c.folder, c.name, c.under, c.depth).GetText());
  EXPECT_STREQ("Cache/Frames/Logo.Frame", GetFrameSourcePath("Frames", "Logo").GetText());
}

// ------------------------------------------------------------ the load rule

class FrameLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBase_ = GetBaseFolder().GetText();
    SetBaseFolder(folder_.Path().c_str());
  }
  void TearDown() override { SetBaseFolder(savedBase_.c_str()); }

  // Writes Cache/<folder>/<name>.Frame from a frame and a hot spot.
  void WriteSource(const char* name, CFrame& image, int x, int y) {
    MemoryFile file;
    file.handle.WriteU32(uint32_t(x));
    file.handle.WriteU32(uint32_t(y));
    ASSERT_TRUE(image.WriteFrameContainer(&file.handle, 65, true));
    const std::vector<uint8_t> bytes = file.Bytes();
    folder_.WriteFile(std::string("Cache/Art/") + name + ".Frame", std::string(bytes.begin(), bytes.end()));
  }
  uint64_t Time(const std::string& path) { return GetFileTimeByPath(path.c_str(), 0, 0); }
  void SetTime(const std::string& path, uint64_t time) { ASSERT_TRUE(SetFileTimeByPath(path.c_str(), time, 0, 4)); }

  qltest::TempFolder folder_;
  std::string savedBase_;
};

TEST_F(FrameLoadTest, CacheIsWrittenStampedAndReusedUntilTheSourceTimeChanges) {
  FrameDepthScope depth(32);
  CFrame first, second;
  Pattern32(&first, 8, 6, 1, 0);
  Pattern32(&second, 8, 6, 2, 0);
  WriteSource("Logo", first, -4, -3);
  const std::string source = "Cache/Art/Logo.Frame", cache = "Cache/Art/-Logo.frm32";
  SetTime(source, 130000000000000000ull);

  CFrame loaded;
  ASSERT_TRUE(loaded.Load("Art", "Logo", nullptr, true, 0));
  EXPECT_EQ(PixelBytes(first), PixelBytes(loaded));
  EXPECT_EQ(-4, loaded.HotSpotX());
  EXPECT_EQ(-3, loaded.HotSpotY());
  ASSERT_TRUE(FileExists(cache.c_str(), 0));
  EXPECT_EQ(Time(source), Time(cache));

  // A new source with the old time: the cache is still taken.
  WriteSource("Logo", second, 0, 0);
  SetTime(source, 130000000000000000ull);
  ASSERT_TRUE(loaded.Load("Art", "Logo", nullptr, true, 0));
  EXPECT_EQ(PixelBytes(first), PixelBytes(loaded));
  EXPECT_EQ(-4, loaded.HotSpotX());

  // Its time changes: rebuilt from the source, and stamped again.
  SetTime(source, 130000000010000000ull);
  ASSERT_TRUE(loaded.Load("Art", "Logo", nullptr, true, 0));
  EXPECT_EQ(PixelBytes(second), PixelBytes(loaded));
  EXPECT_EQ(Time(source), Time(cache));
}

TEST_F(FrameLoadTest, DamagedCachesAreRebuiltFromTheSourceNeverDrawn) {
  FrameDepthScope depth(16);
  CFrame image;
  Pattern32(&image, 30, 10, 7, 0);
  WriteSource("Logo", image, 0, 0);
  const std::string source = "Cache/Art/Logo.Frame", cache = "Cache/Art/-Logo.frm16";
  CImageLoadFilter chain;
  ASSERT_TRUE(chain.AddFilter(LoadFilterRunLengthEncode));
  CFrame reference;
  ASSERT_TRUE(reference.Load("Art", "Logo", &chain, true, 0));
  EXPECT_NE(0u, reference.RunLengthKind());
  const std::string good = folder_.ReadFile(cache);
  ASSERT_FALSE(good.empty());
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"another version", "3" + good.substr(1)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile(cache, c.bytes);
    SetTime(cache, Time(source));
    CFrame loaded;
    ASSERT_TRUE(loaded.Load("Art", "Logo", &chain, true, 0));
    EXPECT_EQ(reference.Flags(), loaded.Flags());
    EXPECT_EQ(good, folder_.ReadFile(cache)) << "the cache is whole again";
    EXPECT_EQ(Time(source), Time(cache));
  }
}

TEST_F(FrameLoadTest, WithoutASourceNothingLoadsAndNoCacheIsWritten) {
  FrameDepthScope depth(16);
  CFrame image;
  Pattern32(&image, 4, 4, 3, 0);
  WriteSource("Gone", image, 0, 0);
  CFrame loaded;
  ASSERT_TRUE(loaded.Load("Art", "Gone", nullptr, true, 0));
  ASSERT_EQ(0, std::remove(folder_.Join("Cache/Art/Gone.Frame").c_str()));
  EXPECT_FALSE(loaded.Load("Art", "Gone", nullptr, true, 0)) << "a cache whose source is missing is not used";
  EXPECT_EQ(nullptr, loaded.Pixels());
  EXPECT_FALSE(loaded.Load("Art", "Never", nullptr, true, 0));
  EXPECT_FALSE(FileExists("Cache/Art/-Never.frm16", 0));
}

// A source past the image bound fails the load quickly and leaves no cache.
TEST_F(FrameLoadTest, ASourcePastTheImageBoundLoadsNothing) {
  FrameDepthScope depth(16);
  MemoryFile file;
  file.handle.WriteU32(0);
  file.handle.WriteU32(0);
  const std::vector<uint8_t>& container = HugeDeclaredContainer();
  file.handle.Write(container.data(), uint32_t(container.size()));
  const std::vector<uint8_t> bytes = file.Bytes();
  ASSERT_LT(bytes.size(), 70000u);
  folder_.WriteFile("Cache/Art/Huge.Frame", std::string(bytes.begin(), bytes.end()));
  CFrame loaded;
  EXPECT_FALSE(loaded.Load("Art", "Huge", nullptr, true, 0));
  EXPECT_EQ(nullptr, loaded.Pixels());
  EXPECT_FALSE(FileExists("Cache/Art/-Huge.frm16", 0));
}

// Caches are written below "Cache/" only, through the confined open: elsewhere
// the frame still loads from its source and no file appears.
TEST_F(FrameLoadTest, CachesAreWrittenBelowTheCacheFolderOnly) {
  FrameDepthScope depth(16);
  CFrame image;
  Pattern32(&image, 4, 4, 3, 0);
  WriteSource("Logo", image, 0, 0);
  folder_.WriteFile("Out/Logo.Frame", folder_.ReadFile("Cache/Art/Logo.Frame"));
  CFrame loaded;
  // Not under the cache: the cache path would be Art/-Logo.frm16.
  ASSERT_TRUE(loaded.Load("Art", "Logo", nullptr, false, 0));
  EXPECT_FALSE(FileExists("Art/-Logo.frm16", 0));
  // Under the cache, but climbing out of it: Cache/../Out/-Logo.frm16.
  ASSERT_TRUE(loaded.Load("../Out", "Logo", nullptr, true, 0));
  EXPECT_EQ(4, loaded.Width());
  EXPECT_FALSE(FileExists("Out/-Logo.frm16", 0));
  // A cache that cannot be written (a folder holds its name): the frame from
  // the source is used, and nothing is stamped.
  folder_.WriteFile("Cache/Art/-Logo.frm16/keep", "");
  qltest::DebugCapture debug;
  ASSERT_TRUE(loaded.Load("Art", "Logo", nullptr, true, 0));
  EXPECT_EQ(4, loaded.Width());
  EXPECT_FALSE(FileExists("Cache/Art/-Logo.frm16", 0));
  // The failure is not silent.
  EXPECT_NE(std::string::npos, debug.All().find("\"Cache/Art/-Logo.frm16\" could not be written")) << debug.All();
}

}  // namespace
}  // namespace ql
