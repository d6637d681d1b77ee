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
  uLongf n = compressBound(uLong(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 6);
  out.resize(n);
  return out;
}

void AttachCopy(CFileHandle* handle, const std::string& bytes) {
  void* block = std::malloc(bytes.size() + 1);
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_TRUE(handle->Attach(CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())), ql::FileOpenRead));
}

std::string Contents(CFileHandle* handle) {
  auto* memory = static_cast<CMemoryStream*>(handle->GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), memory->GetLength());
}

std::string PseudoRandom(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = char(seed >> 16);
  }
  return s;
}

TEST(CompressedBlock, RoundTrips) {
  const std::string samples[] = {std::string(), std::string("x"), PseudoRandom(1000, 7),
                                 std::string(200000, 'a') + PseudoRandom(3000, 9)};
  for (int level : {6, 9}) {
    for (const std::string& data : samples) {
      SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(data.size()));
      CFileHandle handle;
      ASSERT_TRUE(handle.Attach(new CMemoryStream, ql::FileOpenWrite | ql::FileOpenRead));
      handle.WriteText("pre");
      ASSERT_TRUE(CCompressor().WriteCompressedBlock(&handle, data.data(), uint32_t(data.size()), level));
      handle.WriteText("post");
      const std::string bytes = Contents(&handle);
      EXPECT_EQ(1, bytes[3]);
      EXPECT_EQ(bytes.size() - 3 - 9 - 4, uint32_t(uint8_t(bytes[4])) | uint32_t(uint8_t(bytes[5])) << 8 |
                                               uint32_t(uint8_t(bytes[6])) << 16 | uint32_t(uint8_t(bytes[7])) << 24);

      handle.Seek(3);
      uint32_t size = 12345;
      uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size);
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
  flipped[z.size() / 2] = char(flipped[z.size() / 2] ^ 0x55);
  std::string badAdler = z;
  badAdler[z.size() - 1] = char(badAdler[z.size() - 1] ^ 1);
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
    std::free(out);
  }
  // The sound block the cases were made from reads back.
  CFileHandle handle;
  AttachCopy(&handle, Header(1, p, n) + z);
  uint32_t size = 0;
  uint8_t* out = CCompressor().ReadCompressedBlock(&handle, &size);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(data, std::string(reinterpret_cast<char*>(out), size));
  std::free(out);
}

TEST(CompressedBlock, BoundNeverWraps) {
  EXPECT_GE(ql::CompressedBlockBound(0), uint64_t(compressBound(0)));
  EXPECT_GE(ql::CompressedBlockBound(100000), uint64_t(compressBound(100000)));
  EXPECT_GT(ql::CompressedBlockBound(0xFFFFFFFFu), uint64_t(0xFFFFFFFFu));
}

// A stream that accepts only a few bytes, as a full disk does.
class ShortWriteStream : public CMemoryStream {
 public:
  explicit ShortWriteStream(uint32_t budget) : budget_(budget) {}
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
  EXPECT_FALSE(CCompressor().WriteCompressedBlock(&closed, data.data(), uint32_t(data.size()), 6));

  CFileHandle shortWrite;
  ASSERT_TRUE(shortWrite.Attach(new ShortWriteStream(12), ql::FileOpenWrite));
  EXPECT_FALSE(CCompressor().WriteCompressedBlock(&shortWrite, data.data(), uint32_t(data.size()), 6));
}

}  // namespace
