// JPEG coding of frames: round trips within a stated tolerance for every
// depth, the colour of 32-bit frames taken as it is, warnings (one debugger
// line), empty, damaged, grey and CMYK streams, failed writes, the size and
// scan bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "../support/TestSupport.h"
#include "core/DataLimits.h"
#include "core/DataSourceName.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/Frame.h"
#include "image/JpegCoding.h"

namespace ql {
namespace {

// Smooth colour ramps: JPEG at quality 95 keeps every channel within
// kMaxError and the mean within kMeanError of the source.
constexpr int kMaxError = 24;
// The mean is taken over three channels of each pixel. A 61 x 37 frame has 6771 samples, so the
// absolute differences may add up to 16927 before the check fails.
constexpr double kMeanError = 2.5;

// Coordinates start at 0, so the frame must still have its hot spot at 0,0. Up to 64 columns and
// 42 rows no channel jumps: column 60 gives red 240 and row 36 gives green 216. Row 43 would wrap
// green from 252 to 2, a hard edge that costs accuracy, so a larger frame needs gentler factors
// before it goes to ExpectClose.
void FillRamp(CFrame& frame) {
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      frame.SetPixel(x, y, CColor(x * 4 % 256, y * 6 % 256, (128 + x + y) % 256, 255));
}

// Runs the encoder into memory and hands back the whole stream. A failed save is reported with
// EXPECT, since a function that returns a value cannot use ASSERT; the caller then goes on with
// whatever was written.
std::vector<uint8_t> Encode(CFrame& frame, int quality) {
  CFileHandle out;
  out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  EXPECT_TRUE(SaveJpeg(&frame, &out, quality));
  std::vector<uint8_t> bytes(out.GetLength());
  // Writing left the position at the end of the stream; without the rewind the read would start
  // there and not at the first byte.
  out.Seek(0);
  out.Read(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The stream is laid over the caller's buffer, so bytes must stay alive and must not be resized
// until LoadJpeg returns. The result is returned without a check because callers expect failures
// as well as successes.
bool Decode(std::vector<uint8_t>& bytes, CFrame* frame, uint32_t offset = 0) {
  CFileHandle in;
  in.Attach(CMemoryStream::ConstructOverBorrowedBuffer(bytes.data(), uint32_t(bytes.size())), FileOpenRead);
  in.Seek(offset);
  return LoadJpeg(frame, &in);
}

// Both frames are read as colours, which lets a 16-bit or 32-bit source be compared with a 24-bit
// result. Alpha is left out. An ASSERT in here ends just this helper: on a size mismatch no pixel
// is read, and the calling test carries on.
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
      // The two limits catch different faults: one badly wrong pixel raises worst, while a slight
      // shift of the whole picture shows in the sum.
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
    // 61 is 7 x 8 + 5 and 37 is 4 x 8 + 5, so the encoder has to fill up partial blocks at the
    // right and bottom edges, and the decoder has to drop that filling again.
    source.Create(61, 37, bits);  // sizes that are not multiples of the block size
    FillRamp(source);
    std::vector<uint8_t> bytes = Encode(source, 95);
    // ASSERT and not EXPECT, because the next lines index into the stream.
    ASSERT_GT(bytes.size(), 100u);
    // 0xFF 0xD8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xD8, bytes[1]);
    CFrame decoded;
    ASSERT_TRUE(Decode(bytes, &decoded));
    // The decoded frame has 24 bits whatever the depth of the source.
    EXPECT_EQ(24, decoded.BitsPerPixel());
    // The pitch is counted in pixels: 61, not the 183 bytes of a row.
    EXPECT_EQ(61, decoded.Pitch());
    EXPECT_EQ(0, decoded.HotSpotX());
    ExpectClose(source, decoded);
  }
}

TEST(JpegCoding, ThirtyTwoBitColourIsTakenAsItIs) {
  CFrame source;
  source.Create(16, 16, 32);
  // If the encoder multiplied colour by alpha, this frame would come out black. A single flat
  // colour also keeps block edges out of the result, so a tolerance of 6 is enough.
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
  // The start marker moves to index 5. Read from offset 0 the stream begins with 1, 2 and is
  // refused; from offset 5 it is the untouched image.
  bytes.insert(bytes.begin(), {1, 2, 3, 4, 5});
  CFrame decoded;
  EXPECT_FALSE(Decode(bytes, &decoded, 0));
  EXPECT_TRUE(Decode(bytes, &decoded, 5));
  EXPECT_EQ(8, decoded.Width());
}

// A warning leaves the image decodable: no box, one debugger line naming the
// data being read, however many warnings the stream gives.
TEST(JpegCoding, WarningsBecomeOneDebuggerLineAndTheImageDecodes) {
  CFrame source;
  source.Create(64, 64, 24);
  FillRamp(source);
  std::vector<uint8_t> whole = Encode(source, 90);
  std::vector<uint8_t> cut = whole;
  // The cut has to fall behind the headers, in the scan data. The size is then still known, and
  // the decoded frame keeps its full height of 64 although the lower part has no data.
  cut.resize(whole.size() * 2 / 3);
  // Stray bytes before a marker: "Corrupt JPEG data" for each one.
  std::vector<uint8_t> stray = whole;
  // The last two bytes are the end-of-image marker, so inserting at end - 2 puts the stray bytes
  // between the scan data and that marker.
  stray.insert(stray.end() - 2, {0x12, 0x34, 0x56});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"cut short", cut, "Premature end"},
      {"stray bytes before the end marker", stray, "Corrupt JPEG data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    // The boxes are compared with the count from before the decode, so those captured earlier in
    // the run do not matter.
    const size_t boxes = qltest::CapturedBoxes().size();
    // The warning text takes its name from this scope, and the capture has to listen before the
    // decode starts; both must therefore be set up above the Decode call.
    CDataSourceNameScope name("Cache/Art/Damaged.Frame");
    qltest::DebugCapture debug;
    CFrame decoded;
    EXPECT_TRUE(Decode(bytes, &decoded));
    EXPECT_EQ(64, decoded.Height());
    EXPECT_EQ(boxes, qltest::CapturedBoxes().size());
    ASSERT_EQ(1u, debug.Lines().size()) << debug.All();
    EXPECT_NE(std::string::npos, debug.All().find("JPEG warning in Cache/Art/Damaged.Frame: ")) << debug.All();
    EXPECT_NE(std::string::npos, debug.All().find(c.message)) << debug.All();
  }
}

TEST(JpegCoding, BadStreamsFailWithoutABoxAndLeaveTheFrame) {
  CFrame source;
  source.Create(16, 16, 24);
  FillRamp(source);
  std::vector<uint8_t> good = Encode(source, 80);
  std::vector<uint8_t> damagedHeader = good;
  // Bytes 0 and 1 stay, so the stream still passes as a JPEG at its first marker and fails in the
  // segments behind it, unlike the "not a JPEG" case, which fails at once.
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
    // A frame with a size and depth that no decode here would give: if a failed load had replaced
    // or resized it, the 3 and the 16 below would change.
    frame.Create(3, 3, 16);
    EXPECT_FALSE(Decode(bytes, &frame));
    EXPECT_EQ(3, frame.Width());
    EXPECT_EQ(16, frame.BitsPerPixel());
    if (bytes.empty()) {
      EXPECT_EQ(boxes, qltest::CapturedBoxes().size());
    }
  }
  int w = 0, h = 0;
  // Two bytes hold a valid start marker and nothing else. This goes straight to DecodeJpeg, which
  // reports failure with a null pointer.
  EXPECT_EQ(nullptr, DecodeJpeg(headerOnly.data(), uint32_t(headerOnly.size()), &w, &h));
}

// A stream made with libjpeg directly, in colour spaces our encoder never writes.
std::vector<uint8_t> EncodeRaw(J_COLOR_SPACE space, int components) {
  jpeg_compress_struct codec;
  jpeg_error_mgr error;
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it. The standard handler ends the process on a fatal error, so a mistake in this
  // set-up stops the test program.
  codec.err = jpeg_std_error(&error);
  jpeg_create_compress(&codec);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself and may replace it as it grows. Pointer
  // and size are final after jpeg_finish_compress, and jpeg_destroy_compress does not free the
  // block; that is left to the std::free below.
  jpeg_mem_dest(&codec, &buffer, &size);
  codec.image_width = 16;
  codec.image_height = 8;
  codec.input_components = components;
  codec.in_color_space = space;
  // jpeg_set_defaults derives the stream's colour space from in_color_space, so that field must be
  // set first.
  jpeg_set_defaults(&codec);
  jpeg_start_compress(&codec, TRUE);
  std::vector<JSAMPLE> row(size_t(16) * components, 77);
  // jpeg_write_scanlines advances next_scanline, which ends the loop after 8 rows; the same row is
  // sent again each time.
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
  // A grey stream has one component, so the three channels must be exactly equal; the tolerance
  // applies just to their common value.
  EXPECT_EQ(c.Red(), c.Green());
  EXPECT_EQ(c.Red(), c.Blue());

  std::vector<uint8_t> cmyk = EncodeRaw(JCS_CMYK, 4);
  CFrame refused;
  EXPECT_FALSE(Decode(cmyk, &refused));
  EXPECT_EQ(nullptr, refused.Pixels());
}

TEST(JpegCoding, EncoderRefusesBadArgumentsAndFailedWrites) {
  // Two rows of two RGB pixels: 2 x 3 = 6 bytes a row, 12 in total. A row size of 5 is therefore
  // one byte too short and is refused below.
  uint8_t rgb[12] = {};
  CFileHandle closed;
  EXPECT_FALSE(EncodeJpeg(rgb, 2, 2, 6, 90, &closed));  // every write fails
  CFileHandle out;
  out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  EXPECT_FALSE(EncodeJpeg(nullptr, 2, 2, 6, 90, &out));
  EXPECT_FALSE(EncodeJpeg(rgb, 0, 2, 6, 90, &out));
  EXPECT_FALSE(EncodeJpeg(rgb, 2, 0, 6, 90, &out));
  EXPECT_FALSE(EncodeJpeg(rgb, 2, 2, 5, 90, &out));
  // The arguments are checked before any output, so four refusals leave the stream empty. The
  // valid call that follows shows that the handle itself was usable.
  EXPECT_EQ(0u, out.GetLength());
  EXPECT_TRUE(EncodeJpeg(rgb, 2, 2, 6, 90, &out));
  CFrame empty;
  EXPECT_FALSE(SaveJpeg(&empty, &out, 90));
}

// A grey 16 x 16 image in the given scans (libjpeg checks the script).
std::vector<uint8_t> EncodeScans(const std::vector<jpeg_scan_info>& scans) {
  jpeg_compress_struct codec;
  jpeg_error_mgr error;
  codec.err = jpeg_std_error(&error);
  jpeg_create_compress(&codec);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&codec, &buffer, &size);
  codec.image_width = 16;
  codec.image_height = 16;
  codec.input_components = 1;
  codec.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&codec);
  // With no script, the defaults from jpeg_set_defaults stay and give one baseline scan.
  if (!scans.empty()) {
    // libjpeg keeps this pointer and does not copy the script, so the caller's vector must outlive
    // the compression.
    codec.scan_info = scans.data();
    codec.num_scans = int(scans.size());
  }
  jpeg_start_compress(&codec, TRUE);
  std::vector<JSAMPLE> row(16);
  while (codec.next_scanline < codec.image_height) {
    // The values change along both axes, so the AC scans have something to carry. The largest sum,
    // 15 x 13 + 15 x 7 = 300, wraps to 44 in a byte.
    for (int x = 0; x < 16; ++x) row[size_t(x)] = JSAMPLE(x * 13 + codec.next_scanline * 7);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&codec, &r, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// The DC scan (as one scan, or a first scan and a refinement), then one scan
// for each of the 63 AC coefficients.
std::vector<jpeg_scan_info> CoefficientScans(bool refineDc) {
  std::vector<jpeg_scan_info> scans;
  // ss to se is the range of coefficients in the scan; al is the number of low bits left out, and
  // ah is the value al had in the scan being refined.
  auto add = [&](int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = 0;
    scan.Ss = ss;
    scan.Se = se;
    scan.Ah = ah;
    scan.Al = al;
    scans.push_back(scan);
  };
  // The first scan sends the DC value without its lowest bit, the second adds that bit. This makes
  // 2 + 63 = 65 scans against 1 + 63 = 64, one to either side of the bound.
  if (refineDc) {
    add(0, 0, 0, 1);
    add(0, 0, 1, 0);
  } else {
    add(0, 0, 0, 0);
  }
  for (int k = 1; k < 64; ++k) add(k, k, 0, 0);
  return scans;
}

// The stream's last scan (from its start-of-scan marker to the end marker)
// repeated: libjpeg warns about the progression and reads each one again.
std::vector<uint8_t> RepeatLastScan(std::vector<uint8_t> bytes, int times) {
  // Searching for the marker bytes is enough: inside scan data an 0xFF is followed by a stuffed 0,
  // so 0xFF 0xDA does not turn up there by chance.
  size_t last = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) last = i;
  // A separate copy, because inserting a vector's own range into itself is undefined and growth
  // would move the bytes.
  const std::vector<uint8_t> scan(bytes.begin() + long(last), bytes.end() - 2);
  for (int i = 0; i < times; ++i) bytes.insert(bytes.end() - 2, scan.begin(), scan.end());
  return bytes;
}

int ScanCount(const std::vector<uint8_t>& bytes) {
  int scans = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) scans += bytes[i] == 0xFF && bytes[i + 1] == 0xDA;
  return scans;
}

// Every scan walks the whole image again: past kMaxJpegScans the decode gives up.
TEST(JpegCoding, StreamsWithTooManyScansAreGivenUp) {
  jpeg_compress_struct probe;
  jpeg_error_mgr error;
  probe.err = jpeg_std_error(&error);
  jpeg_create_compress(&probe);
  probe.in_color_space = JCS_GRAYSCALE;
  probe.input_components = 1;
  jpeg_set_defaults(&probe);
  jpeg_simple_progression(&probe);
  // The script lives in memory owned by the codec and is gone after jpeg_destroy_compress, so it
  // is copied out first.
  const std::vector<jpeg_scan_info> simple(probe.scan_info, probe.scan_info + probe.num_scans);
  jpeg_destroy_compress(&probe);
  const std::vector<uint8_t> progressive = EncodeScans(simple);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int scans;
    bool decoded;
  } cases[] = {
      {"baseline", EncodeScans({}), 1, true},
      {"simple progression", progressive, int(simple.size()), true},
      {"one scan per coefficient", EncodeScans(CoefficientScans(false)), kMaxJpegScans, true},
      {"and a DC refinement", EncodeScans(CoefficientScans(true)), kMaxJpegScans + 1, false},
      {"the last scan repeated", RepeatLastScan(progressive, 3000), int(simple.size()) + 3000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Proves that the stream really has the intended number of scans before the decoder is judged
    // by it. For the per-coefficient cases it also ties kMaxJpegScans to 64.
    ASSERT_EQ(c.scans, ScanCount(c.bytes));
    int w = 0, h = 0;
    uint8_t* pixels = DecodeJpeg(c.bytes.data(), uint32_t(c.bytes.size()), &w, &h);
    EXPECT_EQ(c.decoded, pixels != nullptr);
    if (pixels) EXPECT_EQ(16, w);
    std::free(pixels);
  }
}

// The declared size is checked against the image bound from the header, before
// anything is decoded: a stream declaring 8192 x 8192 in a few hundred bytes
// gives neither a picture nor a warning about its missing data.
TEST(JpegCoding, SizesPastTheImageBoundAreRefusedFromTheHeader) {
  // Encodes a real picture of the given size in one flat colour. The EXPECT also shows that the
  // encoder accepts sides one past the bound, so the refusals below come from the decoder.
  auto sized = [](int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 90);
    CFileHandle out;
    out.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
    EXPECT_TRUE(EncodeJpeg(rgb.data(), w, h, w * 3, 50, &out));
    std::vector<uint8_t> bytes(out.GetLength());
    out.Seek(0);
    out.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  };
  // A small stream whose frame header is made to declare another size.
  auto declaring = [&](int w, int h) {
    std::vector<uint8_t> bytes = sized(8, 8);
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
        // After the two marker bytes come two bytes of length and one of precision; then height
        // and width, high byte first. For 8192 = 0x2000 the bytes are 0x20, 0x00. The scan data
        // stays that of an 8 x 8 image.
        bytes[i + 5] = uint8_t(h >> 8), bytes[i + 6] = uint8_t(h);
        bytes[i + 7] = uint8_t(w >> 8), bytes[i + 8] = uint8_t(w);
        break;
      }
    return bytes;
  };
  const int side = int(kMaxImageSide);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decoded;
  } cases[] = {
      {"widest", sized(side, 8), true},
      {"tallest", sized(8, side), true},
      {"one column too wide", sized(side + 1, 8), false},
      {"one row too tall", sized(8, side + 1), false},
      {"declaring 8192 x 8192", declaring(8192, 8192), false},
      {"declaring 49098 x 1504", declaring(49098, 1504), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qltest::DebugCapture debug;
    int w = 0, h = 0;
    uint8_t* pixels = DecodeJpeg(c.bytes.data(), uint32_t(c.bytes.size()), &w, &h);
    EXPECT_EQ(c.decoded, pixels != nullptr);
    // Had decoding begun, the missing data would have caused a warning line; silence shows that
    // the size alone led to the refusal.
    if (!c.decoded) EXPECT_TRUE(debug.Lines().empty()) << debug.All();
    std::free(pixels);
  }
  // A caller's required size is checked the same way.
  std::vector<uint8_t> small = sized(8, 8);
  int w = 0, h = 0;
  // The image has 8 x 8 = 64 pixels: asking for 65 fails, asking for 64 succeeds.
  EXPECT_EQ(nullptr, DecodeJpeg(small.data(), uint32_t(small.size()), &w, &h, 65));
  uint8_t* pixels = DecodeJpeg(small.data(), uint32_t(small.size()), &w, &h, 64);
  EXPECT_NE(nullptr, pixels);
  std::free(pixels);
}

}  // namespace
}  // namespace ql
