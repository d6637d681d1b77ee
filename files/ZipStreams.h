// Streams over zip archives: one member of a CZipArchive (read, or rewritten
// into the archive's next image), and a new member appended to an archive file.
// Made by the file layer.
#pragma once

#include <cstdint>
#include <string>

#include "files/FileHandle.h"
#include "files/FileStream.h"

namespace ql {

class CZipArchive;
struct ZipEntry;

// One member; positions are relative to the member's data. On the archive's
// shared handle unless opened with FileOpenOwnHandle (then read-only, and it
// keeps reading the member it opened whatever rewrites do). Closing the
// archive closes its streams: they then read and write nothing. A rewrite's
// failure (here or when the next image is put in place at Close) is the
// stream's write error.
class CZipMemberStream : public CFileStream {
 public:
  CZipMemberStream(CZipArchive* archive, ZipEntry* entry, uint32_t flags, CFileHandle* ownHandle);
  ~CZipMemberStream() override;

  uint32_t Write(const void* bytes, uint32_t n) override;
  uint32_t Read(void* buffer, uint32_t n) override;
  bool SeekRelative(int64_t delta) override;
  bool Seek(int64_t offset) override;
  int64_t Tell() override;
  uint32_t GetLength() override;
  bool SetLength(uint32_t n) override;
  void Close() override;
  bool ReadLine(CTextString* line) override;
  bool Flush() override;

 private:
  CFileHandle* Handle() const;
  uint32_t DataStart() const;
  uint32_t Length() const;

  CZipArchive* archive_;
  ZipEntry* entry_;
  uint32_t flags_;
  CFileHandle* ownHandle_;  // owned; null on the shared handle
  uint32_t position_ = 0;   // relative to the data start
  bool rewrite_;
  uint32_t ownStart_ = 0, ownLength_ = 0;  // the member as the own handle opened it
};

// Appends one member to an existing archive file. The next image is written
// beside it (the members, the new member's local header where the old
// directory was, at Close the directory and an end record "QX", 05, 06) and
// renamed over the archive once whole; a failure leaves the archive as it was.
class CZipAppendStream : public CFileStream {
 public:
  CZipAppendStream();
  ~CZipAppendStream() override;

  bool OpenAppend(const char* archivePath, const char* member);

  uint32_t Write(const void* bytes, uint32_t n) override;
  uint32_t Read(void* buffer, uint32_t n) override;
  bool SeekRelative(int64_t delta) override;
  bool Seek(int64_t offset) override;
  int64_t Tell() override;
  uint32_t GetLength() override;
  bool SetLength(uint32_t n) override;
  void Close() override;
  bool ReadLine(CTextString* line) override;
  bool Flush() override;

 private:
  bool Finish();

  CFileHandle file_;  // the next image
  std::string member_;
  std::string temporaryPath_, targetPath_;  // disk paths
  std::string oldDirectory_;
  uint8_t end_[18] = {};
  uint32_t localHeaderOffset_ = 0;
  uint32_t dataStart_ = 0;
  uint32_t length_ = 0;
  bool open_ = false;
};

// The stream for "archive;member" writes, or null when the archive cannot be
// appended to (or the member name is one the reader would refuse).
CFileStream* OpenZipAppendStream(const char* archivePath, const char* member);

}  // namespace ql
