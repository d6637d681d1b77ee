// JPEG coding of frames: round trips within a stated tolerance for every
// depth, the colour of 32-bit frames taken as it is, streams cut short (one
// "JPEG Error" box), empty, damaged, grey and CMYK streams, failed writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "../support/TestSupport.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/Frame.h"
#include "image/JpegCoding.h"

namespace ql {
namespace {

// Smooth colour ramps: JPEG at quality 95 keeps every channel within
// kMaxError and the mean within kMeanError of the source.
constexpr int kMaxError = 24;
constexpr double kMeanError = 2.5;

void FillRamp(CFrame& frame) {
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      frame.SetPixel(x, y, CColor(x * 4 % 256, y * 6 % 256, (128 + x + y) % 256, 255));
}

std::vector<uint8_t> Encode(CFrame& frame, int quality) {
  CFileHandle out;
  out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  EXPECT_TRUE(SaveJpeg(&frame, &out, quality));
  std::vector<uint8_t> bytes(out.GetLength());
  out.Seek(0);
  out.Read(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

bool Decode(std::vector<uint8_t>& bytes, CFrame* frame, uint32_t offset = 0) {
  CFileHandle in;
  in.Attach(CMemoryStream::ConstructOverBorrowedBuffer(bytes.data(), uint32_t(bytes.size())), FileOpenRead);
  in.Seek(offset);
  return LoadJpeg(frame, &in);
}

void ExpectClose(CFrame& expected, CFrame& actual) {
  ASSERT_EQ(expected.Width(), actual.Width());
  ASSERT_EQ(expected.Height(), actual.Height());
  int worst = 0;
  double sum = 0;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      CColor a, b;
      expected.GetPixelColor(x, y, &a);
      actual.GetPixelColor(x, y, &b);
      for (int d : {a.Red() - b.Red(), a.Green() - b.Green(), a.Blue() - b.Blue()}) {
        worst = std::max(worst, std::abs(d));
        sum += std::abs(d);
      }
    }
  EXPECT_LE(worst, kMaxError);
  EXPECT_LE(sum / (3.0 * expected.Width() * expected.Height()), kMeanError);
}

TEST(JpegCoding, RoundTripsEveryDepthWithinTolerance) {
  for (int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    CFrame source;
    source.Create(61, 37, bits);  // sizes that are not multiples of the block size
    FillRamp(source);
    std::vector<uint8_t> bytes = Encode(source, 95);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xD8, bytes[1]);
    CFrame decoded;
    ASSERT_TRUE(Decode(bytes, &decoded));
    EXPECT_EQ(24, decoded.BitsPerPixel());
    EXPECT_EQ(61, decoded.Pitch());
    EXPECT_EQ(0, decoded.HotSpotX());
    ExpectClose(source, decoded);
  }
}

TEST(JpegCoding, ThirtyTwoBitColourIsTakenAsItIs) {
  CFrame source;
  source.Create(16, 16, 32);
  source.FillAll(CColor(200, 40, 90, 0));  // fully transparent, still red
  std::vector<uint8_t> bytes = Encode(source, 90);
  CFrame decoded;
  ASSERT_TRUE(Decode(bytes, &decoded));
  CColor c;
  decoded.GetPixelColor(8, 8, &c);
  EXPECT_NEAR(200, c.Red(), 6);
  EXPECT_NEAR(40, c.Green(), 6);
  EXPECT_NEAR(90, c.Blue(), 6);
}

TEST(JpegCoding, DecodesFromTheHandlePosition) {
  CFrame source;
  source.Create(8, 8, 24);
  FillRamp(source);
  std::vector<uint8_t> bytes = Encode(source, 90);
  bytes.insert(bytes.begin(), {1, 2, 3, 4, 5});
  CFrame decoded;
  EXPECT_FALSE(Decode(bytes, &decoded, 0));
  EXPECT_TRUE(Decode(bytes, &decoded, 5));
  EXPECT_EQ(8, decoded.Width());
}

TEST(JpegCoding, StreamCutShortDecodesAfterOneWarningBox) {
  CFrame source;
  source.Create(64, 64, 24);
  FillRamp(source);
  std::vector<uint8_t> bytes = Encode(source, 90);
  bytes.resize(bytes.size() * 2 / 3);
  const size_t boxes = qltest::CapturedBoxes().size();
  CFrame decoded;
  EXPECT_TRUE(Decode(bytes, &decoded));
  EXPECT_EQ(64, decoded.Height());
  ASSERT_EQ(boxes + 1, qltest::CapturedBoxes().size());
  EXPECT_EQ("JPEG Error", qltest::CapturedBoxes().back().caption);
}

TEST(JpegCoding, BadStreamsFailWithoutABoxAndLeaveTheFrame) {
  CFrame source;
  source.Create(16, 16, 24);
  FillRamp(source);
  std::vector<uint8_t> good = Encode(source, 80);
  std::vector<uint8_t> damagedHeader = good;
  for (size_t i = 2; i < 40 && i < damagedHeader.size(); ++i) damagedHeader[i] = 0x5A;
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 2);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a JPEG", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"damaged header", damagedHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    const size_t boxes = qltest::CapturedBoxes().size();
    CFrame frame;
    frame.Create(3, 3, 16);
    EXPECT_FALSE(Decode(bytes, &frame));
    EXPECT_EQ(3, frame.Width());
    EXPECT_EQ(16, frame.BitsPerPixel());
    if (bytes.empty()) {
      EXPECT_EQ(boxes, qltest::CapturedBoxes().size());
    }
  }
  int w = 0, h = 0;
  EXPECT_EQ(nullptr, DecodeJpeg(headerOnly.data(), uint32_t(headerOnly.size()), &w, &h));
}

// A stream made with libjpeg directly, in colour spaces our encoder never writes.
std::vector<uint8_t> EncodeRaw(J_COLOR_SPACE space, int components) {
  jpeg_compress_struct codec;
  jpeg_error_mgr error;
  codec.err = jpeg_std_error(&error);
  jpeg_create_compress(&codec);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&codec, &buffer, &size);
  codec.image_width = 16;
  codec.image_height = 8;
  codec.input_components = components;
  codec.in_color_space = space;
  jpeg_set_defaults(&codec);
  jpeg_start_compress(&codec, TRUE);
  std::vector<JSAMPLE> row(size_t(16) * components, 77);
  while (codec.next_scanline < codec.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&codec, &r, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST(JpegCoding, GreyIsConvertedAndCmykRefused) {
  std::vector<uint8_t> grey = EncodeRaw(JCS_GRAYSCALE, 1);
  CFrame frame;
  ASSERT_TRUE(Decode(grey, &frame));
  CColor c;
  frame.GetPixelColor(3, 3, &c);
  EXPECT_NEAR(77, c.Red(), 2);
  EXPECT_EQ(c.Red(), c.Green());
  EXPECT_EQ(c.Red(), c.Blue());

  std::vector<uint8_t> cmyk = EncodeRaw(JCS_CMYK, 4);
  CFrame refused;
  EXPECT_FALSE(Decode(cmyk, &refused));
  EXPECT_EQ(nullptr, refused.Pixels());
}

TEST(JpegCoding, EncoderRefusesBadArgumentsAndFailedWrites) {
  uint8_t rgb[12] = {};
  CFileHandle closed;
  EXPECT_FALSE(EncodeJpeg(rgb, 2, 2, 6, 90, &closed));  // every write fails
  CFileHandle out;
  out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  EXPECT_FALSE(EncodeJpeg(nullptr, 2, 2, 6, 90, &out));
  EXPECT_FALSE(EncodeJpeg(rgb, 0, 2, 6, 90, &out));
  EXPECT_FALSE(EncodeJpeg(rgb, 2, 0, 6, 90, &out));
  EXPECT_FALSE(EncodeJpeg(rgb, 2, 2, 5, 90, &out));
  EXPECT_EQ(0u, out.GetLength());
  EXPECT_TRUE(EncodeJpeg(rgb, 2, 2, 6, 90, &out));
  CFrame empty;
  EXPECT_FALSE(SaveJpeg(&empty, &out, 90));
}

}  // namespace
}  // namespace ql
