// Compressed blocks: round trips at the levels the system uses, and every way a
// block can be damaged (tag, lengths, truncation, bad zlib data).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "files/CompressedBlock.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"

namespace {

using ql::CCompressor;
using ql::CFileHandle;
using ql::CMemoryStream;

// Builds the nine bytes before the packed data: the tag, then the packed and the unpacked size as
// 32-bit numbers, low byte first. Header(1, 16, 16) gives 01, 10 00 00 00, 10 00 00 00 in hex.
std::string Header(uint8_t tag, uint32_t packed, uint32_t unpacked) {
  std::string h(9, '\0');
  h[0] = char(tag);
  for (int i = 0; i < 4; ++i) {
    h[1 + i] = char(packed >> (8 * i));
    h[5 + i] = char(unpacked >> (8 * i));
  }
  return h;
}

std::string Deflate(const std::string& data) {
  // n goes into compress2 as the room available and comes back as the bytes used, hence the
  // resize. compressBound is the worst case, so the output can't run out of room.
  uLongf n = compressBound(uLong(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 6);
  out.resize(n);
  return out;
}

// The block is handed to the stream and not freed here. The spare byte keeps the malloc size above
// zero for empty input and isn't counted in the stream's length. A failed ASSERT leaves just this
// helper, not the test that called it.
void AttachCopy(CFileHandle* handle, const std::string& bytes) {
  void* block = std::malloc(bytes.size() + 1);
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_TRUE(handle->Attach(CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())), ql::FileOpenRead));
}

// Works only on a handle whose stream is a CMemoryStream, as the cast isn't checked. The bytes
// come from the buffer with their length, so zeros among them survive.
std::string Contents(CFileHandle* handle) {
  auto* memory = static_cast<CMemoryStream*>(handle->GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), memory->GetLength());
}

std::string PseudoRandom(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    // The unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every run. The
    // byte is taken from bit 16 up because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    s[i] = char(seed >> 16);
  }
  return s;
}

TEST(CompressedBlock, RoundTrips) {
  // Nothing, a single byte, bytes that hardly shrink, and a long run that shrinks greatly with a
  // noisy tail.
  const std::string samples[] = {std::string(), std::string("x"), PseudoRandom(1000, 7),
                                 std::string(200000, 'a') + PseudoRandom(3000, 9)};
  for (int level : {6, 9}) {
    for (const std::string& data : samples) {
      SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(data.size()));
      CFileHandle handle;
      ASSERT_TRUE(handle.Attach(new CMemoryStream, ql::FileOpenWrite | ql::FileOpenRead));
      // Three bytes in front put the block at offset 3, so reading has to work from the current
      // position and not just from the start of a stream.
      handle.WriteText("pre");
      ASSERT_TRUE(CCompressor().WriteCompressedBlock(&handle, data.data(), uint32_t(data.size()), level));
      handle.WriteText("post");
      const std::string bytes = Contents(&handle);
      EXPECT_EQ(1, bytes[3]);
      // Taking away "pre", the nine header bytes and "post" leaves the packed size, which must
      // match the number stored at bytes 4 to 7. The cast to uint8_t comes first, since a negative
      // char would fill the upper bits when widened.
      EXPECT_EQ(bytes.size() - 3 - 9 - 4, uint32_t(uint8_t(bytes[4])) | uint32_t(uint8_t(bytes[5])) << 8 |
                                               uint32_t(uint8_t(bytes[6])) << 16 | uint32_t(uint8_t(bytes[7])) << 24);

      handle.Seek(3);
      // A value no sample has, so a size that was never written would show, also for the empty
      // sample.
      uint32_t size = 12345;
      uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size);
      // Holds for the empty sample too: a null result means failure, not zero bytes.
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(data.size(), size);
      EXPECT_EQ(data, std::string(reinterpret_cast<char*>(out), size));
      std::free(out);
      char tail[5] = {};
      EXPECT_EQ(4u, handle.Read(tail, 4));  // the block ends where the next data starts
      EXPECT_STREQ("post", tail);
    }
  }
}

struct BadBlock {
  const char* name;
  std::string bytes;
};

TEST(CompressedBlock, DamagedBlocksGiveNull) {
  const std::string data = "the quick brown fox jumps over the lazy dog, twice: the quick brown fox";
  const std::string z = Deflate(data);
  const uint32_t n = uint32_t(data.size()), p = uint32_t(z.size());
  std::string flipped = z;
  // A byte in the middle is changed, so the zlib header and the trailing checksum stay as they
  // were.
  flipped[z.size() / 2] = char(flipped[z.size() / 2] ^ 0x55);
  std::string badAdler = z;
  // A zlib stream ends in its Adler-32 checksum. Changing the last byte leaves the deflate data
  // sound, so just the final comparison can notice.
  badAdler[z.size() - 1] = char(badAdler[z.size() - 1] ^ 1);
  // Sizes and data are varied separately to reach different checks. NotZlib has a plausible
  // header, 16 bytes giving 16, but 'J' is 0x4A, whose low four bits are 10 where zlib requires 8
  // for deflate.
  const BadBlock cases[] = {
      {"TagZero", Header(0, p, n) + z},
      {"TagTwo", Header(2, p, n) + z},
      {"Empty", ""},
      {"HeaderCut", Header(1, p, n).substr(0, 6)},
      {"PackedSizeBeyondTheData", Header(1, p + 1, n) + z},
      {"DataTruncated", Header(1, p, n) + z.substr(0, z.size() - 3)},
      {"UnpackedSizeTooLarge", Header(1, p, n + 1) + z},
      {"UnpackedSizeTooSmall", Header(1, p, n - 1) + z},
      {"UnpackedSizeZero", Header(1, p, 0) + z},
      {"PackedSizeZero", Header(1, 0, n)},
      {"NotZlib", Header(1, 16, 16) + std::string(16, 'J')},
      {"CorruptStream", Header(1, p, n) + flipped},
      {"BadChecksum", Header(1, p, n) + badAdler},
      {"HugeUnpackedClaim", Header(1, p, 0xFFFFFFF0u) + z},
  };
  for (const BadBlock& c : cases) {
    SCOPED_TRACE(c.name);
    CFileHandle handle;
    AttachCopy(&handle, c.bytes);
    uint32_t size = 0;
    uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size);
    EXPECT_EQ(nullptr, out);
    // Null in the expected case, which free accepts; a block returned by mistake is released all
    // the same.
    std::free(out);
  }
  // The sound block the cases were made from reads back.
  CFileHandle handle;
  // Shows that the refusals above come from the changes and not from the way the blocks are put
  // together.
  AttachCopy(&handle, Header(1, p, n) + z);
  uint32_t size = 0;
  uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(data, std::string(reinterpret_cast<char*>(out), size));
  std::free(out);
}

// Sound zlib data whose size crosses a bound is refused from its header: past
// kMaxCompressedBlockBytes (a few hundred kilobytes of zeros announce it), past
// the caller's own bound, or more than deflate can give for the packed bytes.
TEST(CompressedBlock, AnnouncedSizesAreBoundedBeforeInflating) {
  static const std::string zerosAtTheBound = Deflate(std::string(ql::kMaxCompressedBlockBytes, '\0'));
  static const std::string zerosPastTheBound = Deflate(std::string(ql::kMaxCompressedBlockBytes + 1, '\0'));
  const std::string small = Deflate(std::string(100, 'q'));
  const uint32_t p = uint32_t(small.size());
  // bound is the caller's limit on the unpacked size, and read tells whether a buffer is expected
  // back.
  const struct {
    const char* name;
    std::string bytes;
    uint32_t bound;
    bool read;
  } cases[] = {
      {"at the product's bound", Header(1, uint32_t(zerosAtTheBound.size()), ql::kMaxCompressedBlockBytes) +
                                     zerosAtTheBound,
       ql::kMaxCompressedBlockBytes, true},
      {"one byte past it", Header(1, uint32_t(zerosPastTheBound.size()), ql::kMaxCompressedBlockBytes + 1) +
                               zerosPastTheBound,
       ql::kMaxCompressedBlockBytes, false},
      {"at the caller's bound", Header(1, p, 100) + small, 100, true},
      {"past the caller's bound", Header(1, p, 100) + small, 99, false},
      {"more than deflate gives for the packed bytes", Header(1, 16, 16 * 1032 + 65) + std::string(16, 'J'),
       0xFFFFFFFFu, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFileHandle handle;
    AttachCopy(&handle, c.bytes);
    uint32_t size = 0;
    uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size, c.bound);
    EXPECT_EQ(c.read, out != nullptr);
    // A block that was read is the whole stream here, so the position must be nine plus the packed
    // size.
    if (out) EXPECT_EQ(int64_t(c.bytes.size()), handle.Tell()) << "the block ends where it says";
    std::free(out);
  }
  // The limit is 1032 bytes for each packed byte plus 64. For 16 packed bytes that is 16512 + 64 =
  // 16576, and 16577 is already too many.
  EXPECT_TRUE(ql::IsInflatableSize(16, 16 * 1032 + 64));
  EXPECT_FALSE(ql::IsInflatableSize(16, 16 * 1032 + 65));
  // The estimate must not refuse real data: a long run of zeros comes near the best ratio deflate
  // can reach.
  EXPECT_TRUE(ql::IsInflatableSize(uint32_t(zerosAtTheBound.size()), ql::kMaxCompressedBlockBytes));
}

// The stream is inflated in steps: a block that ends early, gives more than it
// announces or holds bytes after its stream end is judged as a whole.
TEST(CompressedBlock, SteppedInflateReadsWholeBlocksOnly) {
  // The noisy part keeps the packed data large and the run of 'z' makes the output grow far faster
  // than the input, so both sides need more than one step.
  const std::string data = PseudoRandom(300000, 3) + std::string(500000, 'z');
  const std::string z = Deflate(data);
  const uint32_t n = uint32_t(data.size()), p = uint32_t(z.size());
  std::string damagedLate = z;
  // Forty bytes from the end lies in the packed run of 'z', so most of the output has been
  // produced before the damage is met.
  damagedLate[z.size() - 40] = char(damagedLate[z.size() - 40] ^ 0x21);
  const struct {
    const char* name;
    std::string bytes;
    bool read;
  } cases[] = {
      {"whole", Header(1, p, n) + z, true},
      {"bytes after the stream end", Header(1, p + 3, n) + z + "abc", true},
      {"stream ends before the announced size", Header(1, p, n + 70000) + z, false},
      {"stream gives more than announced", Header(1, p, n - 70000) + z, false},
      {"damaged near its end", Header(1, p, n) + damagedLate, false},
      {"stream cut inside the packed bytes", Header(1, p - 100, n) + z.substr(0, p - 100), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFileHandle handle;
    // The text after the block shows where reading stopped. In the case with "abc" the packed size
    // counts those three bytes, so they are passed over and "next" still follows.
    AttachCopy(&handle, c.bytes + "next");
    uint32_t size = 0;
    uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size);
    EXPECT_EQ(c.read, out != nullptr);
    if (out) {
      EXPECT_EQ(0, std::memcmp(out, data.data(), data.size()));
      char next[5] = {};
      EXPECT_EQ(4u, handle.Read(next, 4));
      EXPECT_STREQ("next", next);
    }
    std::free(out);
  }
}

TEST(CompressedBlock, PeekReadsTheHeaderAndStaysPut) {
  const std::string z = Deflate("peek");
  const uint32_t p = uint32_t(z.size());
  // found is false as well when the header is whole but the data is not: z.substr(1) is one byte
  // short of the announced p.
  const struct {
    const char* name;
    std::string bytes;
    bool found;
  } cases[] = {
      {"sound", Header(1, p, 4) + z, true},
      {"another tag", Header(2, p, 4) + z, false},
      {"header cut", Header(1, p, 4).substr(0, 7), false},
      {"packed bytes missing", Header(1, p, 4) + z.substr(1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFileHandle handle;
    AttachCopy(&handle, "xy" + c.bytes);
    // The block starts at 2, so a peek that went back to the start of the stream instead of the
    // old position would be seen.
    handle.Seek(2);
    uint32_t packed = 0, unpacked = 0;
    EXPECT_EQ(c.found, CCompressor().PeekCompressedBlock(&handle, &packed, &unpacked));
    // Checked for the refused blocks too: the caller can go on to read the same bytes as something
    // else.
    EXPECT_EQ(2, handle.Tell());
    if (c.found) {
      EXPECT_EQ(p, packed);
      EXPECT_EQ(4u, unpacked);
    }
  }
}

TEST(CompressedBlock, BoundNeverWraps) {
  EXPECT_GE(ql::CompressedBlockBound(0), uint64_t(compressBound(0)));
  EXPECT_GE(ql::CompressedBlockBound(100000), uint64_t(compressBound(100000)));
  // The bound for the largest 32-bit size doesn't fit in 32 bits. Cut to that width it would
  // become a small number and the buffer made from it would be far too short.
  EXPECT_GT(ql::CompressedBlockBound(0xFFFFFFFFu), uint64_t(0xFFFFFFFFu));
}

// A stream that accepts only a few bytes, as a full disk does.
class ShortWriteStream : public CMemoryStream {
 public:
  explicit ShortWriteStream(uint32_t budget) : budget_(budget) {}
  // Takes what the budget still allows and reports that count. With 12 left, a write of 20 stores
  // 12 and returns 12, and the next one returns 0 without reaching the base class.
  uint32_t Write(const void* bytes, uint32_t n) override {
    const uint32_t take = n < budget_ ? n : budget_;
    budget_ -= take;
    return take ? CMemoryStream::Write(bytes, take) : 0;
  }

 private:
  uint32_t budget_;
};

TEST(CompressedBlock, WriteFailuresAreReported) {
  const std::string data(5000, 'k');
  CFileHandle closed;
  // This handle has no stream, and the write has to say so by its result.
  EXPECT_FALSE(CCompressor().WriteCompressedBlock(&closed, data.data(), uint32_t(data.size()), 6));

  CFileHandle shortWrite;
  // Twelve bytes hold the nine-byte header and three more, less than any zlib stream needs, so the
  // block can't be complete.
  ASSERT_TRUE(shortWrite.Attach(new ShortWriteStream(12), ql::FileOpenWrite));
  EXPECT_FALSE(CCompressor().WriteCompressedBlock(&shortWrite, data.data(), uint32_t(data.size()), 6));
}

}  // namespace
