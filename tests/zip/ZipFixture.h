// Builds stored zip archives in memory for the archive tests and the benchmark
// seed data: members with their own names, times, extra fields and comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qltest {

struct ZipFixtureMember {
  std::string name;
  std::string data;
  uint16_t method = 0;        // 0 stored; anything else is written as given
  uint16_t flags = 0;
  uint16_t dosTime = 0x6000;  // 12:00:00
  uint16_t dosDate = 0x5021;  // 2020-01-01
  std::string localExtra;     // extra field of the local header
  std::string centralExtra;   // extra field of the central record
  std::string comment;        // central record comment
};

class ZipFixture {
 public:
  // Bytes placed before the first member (a program file with an archive appended).
  ZipFixture& Prefix(const std::string& bytes) { prefix_ = bytes; return *this; }
  ZipFixture& Add(const std::string& name, const std::string& data) {
    ZipFixtureMember m;
    m.name = name;
    m.data = data;
    members_.push_back(m);
    return *this;
  }
  ZipFixture& Add(const ZipFixtureMember& m) { members_.push_back(m); return *this; }
  // The "QX", 05, 06 end signature instead of the standard one.
  ZipFixture& OwnSignature(bool on = true) { ownSignature_ = on; return *this; }
  ZipFixture& ArchiveComment(const std::string& text) { archiveComment_ = text; return *this; }

  std::string Build() const;

  // Offsets of the last Build (for patching bytes in tests).
  uint32_t DirectoryOffset() const { return directoryOffset_; }
  uint32_t LocalHeaderOffset(size_t i) const { return localOffsets_[i]; }
  uint32_t CentralRecordOffset(size_t i) const { return centralOffsets_[i]; }

 private:
  std::string prefix_;
  std::vector<ZipFixtureMember> members_;
  bool ownSignature_ = false;
  std::string archiveComment_;
  mutable uint32_t directoryOffset_ = 0;
  mutable std::vector<uint32_t> localOffsets_, centralOffsets_;
};

// Little-endian field access on a byte string.
void PutU16(std::string* bytes, size_t at, uint16_t v);
void PutU32(std::string* bytes, size_t at, uint32_t v);
uint16_t GetU16(const std::string& bytes, size_t at);
uint32_t GetU32(const std::string& bytes, size_t at);

// A zip checker that does not share code with the library: walks the end
// record, every central record and its local header and verifies the CRC-32 of
// each stored member. Answers an empty string when sound, else what is wrong.
std::string CheckZipIndependently(const std::string& bytes);

}  // namespace qltest
