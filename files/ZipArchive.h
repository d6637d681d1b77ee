// Stored-only zip archives: the central directory read into memory with a
// sorted name index, member lookup and listing, and member rewrites that build
// the archive's next image beside it. Used by the mount tree, the folder scans
// and the update code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ql {

class CFileHandle;
class CFileStream;
class CFileCollector;
class CFileSearchSpec;
class CZipMemberStream;

// End-of-directory signatures: the standard one and the program's own ("QX", 05, 06).
constexpr uint32_t kZipEndSignature = 0x06054b50;
constexpr uint32_t kZipOwnEndSignature = 0x06055851;
constexpr uint32_t kZipCentralSignature = 0x02014b50;
constexpr uint32_t kZipLocalSignature = 0x04034b50;
constexpr uint32_t kZipEndRecordSize = 22;
constexpr uint32_t kZipCentralRecordSize = 46;
constexpr uint32_t kZipLocalHeaderSize = 30;

// Member names an archive from outside may not carry (they are skipped when a
// directory is read): none at all, "..", a leading "/" or "\", a drive prefix, a NUL.
bool IsUnsafeZipMemberName(const std::string& name);

// The zip CRC-32. UpdateCrc32 continues a running value (start with 0).
uint32_t ComputeCrc32(const void* bytes, size_t n);
uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t n);

// Little-endian record fields, read and written by the archive and the append stream.
inline uint16_t LoadZipU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadZipU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreZipU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreZipU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 42 bytes of a central record after its signature.
struct ZipCentralFields {
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t diskStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;

  void Decode(const uint8_t bytes[42]);
  void Encode(uint8_t bytes[42]) const;
  // The member's local header (signature included) from the same fields.
  void EncodeLocalHeader(uint8_t header[kZipLocalHeaderSize]) const;
};

// The writers of a new archive image (rewrites and appends): n bytes copied
// from one file to another in 64 KiB chunks; a local header with its name at
// the fields' offset; central records, then an end record, at start, the
// file cut after it. False on any short read or write.
bool CopyZipBytes(CFileHandle* from, int64_t fromOffset, CFileHandle* to, int64_t toOffset, uint32_t n);
bool WriteZipLocalHeader(CFileHandle* file, const ZipCentralFields& fields, const char* storedName);
bool WriteZipDirectory(CFileHandle* file, uint32_t start, const std::string& records,
                       const uint8_t end[kZipEndRecordSize]);
// An end record: disks 0, count entries, the directory's size and offset, no comment.
void EncodeZipEndRecord(uint8_t end[kZipEndRecordSize], uint32_t signature, uint16_t count, uint32_t size,
                        uint32_t start);
// Whether a stored directory (the bytes at directoryOffset) is exactly count
// central records that each pass the reader's checks (stored, within the
// members' area, not overlapping): an archive an append may extend.
bool IsSoundStoredDirectory(const std::string& directory, uint32_t count, uint32_t directoryOffset);
// A temporary file for a new image, made empty and opened for reading and writing.
bool CreateZipImageFile(CFileHandle* file, const std::string& diskPath);

// One member of the directory.
struct ZipEntry {
  std::string name;     // mount prefix + stored name
  ZipCentralFields fields;
  std::string extra;    // central extra field, written back on rewrites
  std::string comment;  // central comment, written back on rewrites
  uint32_t dataStart = 0;  // 0 until the local header has been read
  bool open = false;    // a member stream on the shared handle is open on it
  bool listed = false;  // the latest scan that reached it added it

  const char* StoredName() const { return name.c_str() + (name.size() - fields.nameLength); }
};

// A rewrite never touches the archive file itself: the members, the new member
// and the new directory go to a temporary file beside it ("<archive>.~zip"),
// which replaces the archive only when all of it was written. A failed or cut
// rewrite leaves the archive exactly as it was.
class CZipArchive {
 public:
  CZipArchive();
  ~CZipArchive();
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  // Opens the archive file; with the directory deferred nothing is read until
  // first use (a failure then is fatal). The prefix is the mount folder ("" or
  // ending in "/"; "/" is stored as "").
  bool Open(const char* archivePath, bool writable, const char* mountPrefix, bool deferDirectory, uint32_t openFlags);
  // Reads the directory from a stream the archive takes over (read-only, kept
  // open); the name is used in reports.
  bool OpenOverStream(CFileStream* stream, const char* name, const char* mountPrefix);
  void Close();
  // Archives from outside (the shared folder): a compressed member makes the
  // directory unreadable instead of ending the process. Kept across Close.
  void SetOutsideInput(bool outside) { outsideInput_ = outside; }

  bool GetMemberCount(uint32_t* count) const;
  // The temporary file of a rewrite of the archive file at diskPath.
  static std::string RewriteFileName(const std::string& diskPath) { return diskPath + ".~zip"; }
  bool Exists(const char* path);
  uint64_t GetFileTime(const char* path);
  bool IsWritable(const char* path, bool* writable);
  void List(CFileCollector* collector, const CFileSearchSpec& spec);
  CFileStream* OpenMember(const char* path, uint32_t flags);

  const std::string& GetPath() const { return path_; }
  const std::string& GetMountPrefix() const { return prefix_; }
  uint32_t GetEndSignature() const { return endSignature_; }
  bool IsLoaded() const { return loaded_; }
  // Members in file order (after the directory is loaded).
  const ZipEntry* GetEntry(uint32_t index) const;
  // The listed flag of the member at this path (false when there is none).
  bool IsListed(const char* path);

 private:
  friend class CZipMemberStream;

  // A member being rewritten: its new record and where the others move to in
  // the next image, which is written to file.
  struct PendingRewrite {
    ZipEntry* entry = nullptr;
    ZipCentralFields fields;     // the member's record in the next image
    uint32_t movedFrom = 0;      // members at or after this offset move down
    uint32_t moveBy = 0;         // by this many bytes
    uint32_t dataStart = 0;      // the member's data in the next image
    std::unique_ptr<CFileHandle> file;
    std::string temporaryPath, targetPath;  // disk paths
  };

  bool ReadDirectory();
  void EnsureLoaded();
  ZipEntry* FindEntry(const char* path, size_t* startIndex);
  bool MatchesPrefix(const char* folder, size_t length, bool partialAllowed) const;
  bool FolderMatches(const char* path) const;
  void SortEntries();
  bool BeginMemberAccess();
  void EndMemberAccess();
  bool PrepareForWrite();
  bool MoveMemberToEnd(ZipEntry* entry);  // starts the next image
  bool FlushDirectory();                  // finishes it and puts it in place
  void AbandonRewrite();
  bool LocateData(ZipEntry* entry);
  bool OpenArchiveFile();
  void ForgetStream(CZipMemberStream* stream);

  bool loaded_ = false;
  bool keepOpen_ = false;
  bool writable_ = false;
  bool overStream_ = false;
  bool outsideInput_ = false;
  std::unique_ptr<CFileHandle> file_;  // read only
  std::string path_;
  std::string prefix_;
  std::vector<std::unique_ptr<ZipEntry>> entries_;  // file order
  std::vector<ZipEntry*> index_;                     // by name, ignoring case
  int32_t openMembers_ = 0;
  uint32_t openFlags_ = 0;
  uint32_t endSignature_ = kZipEndSignature;
  uint32_t directoryOffset_ = 0;  // where the members end and the directory starts
  std::unique_ptr<PendingRewrite> rewrite_;
  std::vector<CZipMemberStream*> streams_;  // live member streams, detached at Close
};

}  // namespace ql
