// Builds stored zip archives in memory for the archive tests, and checks
// archives written by the library without using its reader.
#include "tests/zip/ZipFixture.h"

#include <zlib.h>

namespace qltest {

// Overwrites two bytes in place, low byte first: 0x1234 at 6 puts 0x34 in byte 6 and 0x12 in byte
// 7. The string must already hold both bytes, since nothing is appended here.
void PutU16(std::string* bytes, size_t at, uint16_t v) {
  (*bytes)[at] = static_cast<char>(v & 0xff);
  (*bytes)[at + 1] = static_cast<char>(v >> 8);
}

void PutU32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint16_t GetU16(const std::string& bytes, size_t at) {
  // The casts through uint8_t keep a byte of 0x80 or more from being sign-extended where char is
  // signed: bytes 0x34 0x92 give 0x9234.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

namespace {

void AppendU16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8));
}

void AppendU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The fields a local header and a central record share, from the version
// needed to the extra field's length.
void AppendSharedFields(std::string* out, const ZipFixtureMember& m, const std::string& extra) {
  AppendU16(out, 10);
  AppendU16(out, m.flags);
  AppendU16(out, m.method);
  AppendU16(out, m.dosTime);
  AppendU16(out, m.dosDate);
  AppendU32(out, Crc(m.data));
  // Packed and unpacked size are both the data's length, because Build copies the data as it
  // stands, whatever the method field says.
  AppendU32(out, static_cast<uint32_t>(m.data.size()));
  AppendU32(out, static_cast<uint32_t>(m.data.size()));
  AppendU16(out, static_cast<uint16_t>(m.name.size()));
  AppendU16(out, static_cast<uint16_t>(extra.size()));
}

}  // namespace

std::string ZipFixture::Build() const {
  std::string out = prefix_;
  // The offsets are mutable so that a const Build can record them. Clearing them first lets Build
  // run again, for example after another Add, without old entries staying in front.
  localOffsets_.clear();
  centralOffsets_.clear();
  for (const ZipFixtureMember& m : members_) {
    // Offsets count from the start of the whole string: after a 100-byte prefix the first local
    // header is at 100.
    localOffsets_.push_back(static_cast<uint32_t>(out.size()));
    AppendU32(&out, 0x04034b50);
    AppendSharedFields(&out, m, m.localExtra);
    out += m.name;
    out += m.localExtra;
    out += m.data;
  }
  directoryOffset_ = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < members_.size(); ++i) {
    const ZipFixtureMember& m = members_[i];
    centralOffsets_.push_back(static_cast<uint32_t>(out.size()));
    AppendU32(&out, 0x02014b50);
    AppendU16(&out, 0x14);
    AppendSharedFields(&out, m, m.centralExtra);
    AppendU16(&out, static_cast<uint16_t>(m.comment.size()));
    AppendU16(&out, 0);
    AppendU16(&out, 0);
    AppendU32(&out, 0);
    // The link back to the member's local header. It relies on both loops going through members_
    // in the same order.
    AppendU32(&out, localOffsets_[i]);
    out += m.name;
    out += m.centralExtra;
    out += m.comment;
  }
  uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryOffset_;
  if (ownSignature_) {
    // The standard signature is stored low byte first as "PK", 05, 06, so this one differs in its
    // first two bytes.
    out += std::string("QX\x05\x06", 4);
  } else {
    AppendU32(&out, 0x06054b50);
  }
  AppendU16(&out, 0);
  AppendU16(&out, 0);
  AppendU16(&out, static_cast<uint16_t>(members_.size()));
  AppendU16(&out, static_cast<uint16_t>(members_.size()));
  AppendU32(&out, directorySize);
  AppendU32(&out, directoryOffset_);
  AppendU16(&out, static_cast<uint16_t>(archiveComment_.size()));
  out += archiveComment_;
  return out;
}

std::string CheckZipIndependently(const std::string& bytes) {
  if (bytes.size() < 22) return "shorter than an end record";
  // The end record is expected in exactly the last 22 bytes, which holds for an archive without an
  // archive comment.
  size_t end = bytes.size() - 22;
  uint32_t signature = GetU32(bytes, end);
  if (signature != 0x06054b50 && bytes.compare(end, 4, std::string("QX\x05\x06", 4)) != 0) return "no end record";
  uint16_t count = GetU16(bytes, end + 10);
  if (GetU16(bytes, end + 8) != count) return "entry counts differ";
  uint32_t size = GetU32(bytes, end + 12), offset = GetU32(bytes, end + 16);
  // Added in 64 bits, so a large offset and size cannot wrap round to a sum that happens to equal
  // end.
  if (static_cast<uint64_t>(offset) + size != end) return "directory does not end at the end record";
  size_t at = offset;
  for (uint16_t i = 0; i < count; ++i) {
    std::string where = "record " + std::to_string(i) + ": ";
    if (at + 46 > end || GetU32(bytes, at) != 0x02014b50) return where + "bad central record";
    uint16_t method = GetU16(bytes, at + 10);
    uint32_t crc = GetU32(bytes, at + 16), packed = GetU32(bytes, at + 20), unpacked = GetU32(bytes, at + 24);
    // The lengths of the name, extra field and comment, which follow the 46 fixed bytes in that
    // order.
    uint16_t n = GetU16(bytes, at + 28), m = GetU16(bytes, at + 30), k = GetU16(bytes, at + 32);
    uint32_t local = GetU32(bytes, at + 42);
    if (at + 46 + n + m + k > end) return where + "record runs past the directory";
    std::string name = bytes.substr(at + 46, n);
    where = "member " + name + ": ";
    if (method != 0) return where + "not stored";
    if (packed != unpacked) return where + "sizes differ";
    if (local + 30 > offset || GetU32(bytes, local) != 0x04034b50) return where + "bad local header";
    if (bytes.compare(local + 30, n, name) != 0) return where + "local name differs";
    if (GetU32(bytes, local + 14) != crc || GetU32(bytes, local + 18) != packed || GetU32(bytes, local + 22) != unpacked)
      return where + "local header disagrees with the central record";
    // The data is found by the local header's own lengths, since its extra field may differ in
    // size from the central one.
    size_t data = local + 30 + GetU16(bytes, local + 26) + GetU16(bytes, local + 28);
    if (data + unpacked > offset) return where + "data runs into the directory";
    if (Crc(bytes.substr(data, unpacked)) != crc) return where + "CRC-32 mismatch";
    at += 46 + n + m + k;
  }
  // Fails when bytes are left between the last counted record and the end record, as with an entry
  // count that is too low.
  if (at != end) return "directory size disagrees with its records";
  return "";
}

}  // namespace qltest
