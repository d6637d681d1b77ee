// CFileStream: the abstract stream behind every CFileHandle, and the disk stream
// over a standard I/O FILE. Memory streams and archive member streams derive from it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/SmallBlockAllocator.h"
#include "core/TextString.h"

namespace ql {

// Positions are signed 64-bit so that any u32 length and the -1 of "no position"
// both fit; lengths and byte counts are u32 (every stored format is 32-bit).
class CFileStream {
 public:
  QL_POOL_ALLOCATED

  CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;
  virtual ~CFileStream();  // closes the FILE when owned

  // Virtual operations in slot order; the bodies here are the disk stream's.
  virtual bool IsInMemory() const;                       // false
  virtual uint32_t Write(const void* bytes, uint32_t n); // 0 without a FILE
  virtual uint32_t Read(void* buffer, uint32_t n);       // 0 without a FILE
  virtual bool SeekRelative(int64_t delta);
  virtual bool Seek(int64_t offset);
  virtual int64_t Tell();                                 // -1 without a FILE
  virtual uint32_t GetLength();                           // 0 without a FILE
  virtual bool SetLength(uint32_t n);                     // truncates or extends
  virtual void Close();                                   // closes the FILE if owned
  virtual bool SupportsMapping() const;                   // false
  virtual uint8_t* MapBytes(uint32_t n);                  // null
  virtual uint8_t* DetachBuffer();                        // null
  virtual uint32_t ReservedOperation(uint32_t a, uint32_t b);  // 0 in every stream
  // One line without its break into line (see TryReadLine); false at the end.
  virtual bool ReadLine(CTextString* line);
  // Pushes buffered writes to the target; false when they could not be written.
  virtual bool Flush();

  // Opens the FILE for path with the open flags of CFileHandle (base folder
  // joined unless FileOpenAsGiven). Closes a FILE opened before. True on success.
  bool OpenDisk(const char* path, uint32_t flags);

  FILE* GetFile() const { return m_File; }
  bool OwnsFile() const { return m_OwnsFile; }
  void SetOwnsFile(bool owns) { m_OwnsFile = owns; }
  // Adopts an open FILE (owned when owns is set); a FILE held before is closed.
  void AttachFile(FILE* file, bool owns);
  // The disk path the FILE was opened at (empty for other streams): CopyToFile
  // removes a partial destination by it.
  const CTextString& GetDiskPath() const { return m_DiskPath; }
  // Set when a write or the final flush of the FILE failed since the open.
  bool HasWriteError() const { return m_WriteError; }

 protected:
  // The line reader of disk and archive member streams, over the virtual
  // Read, Seek and Tell: the earlier of the first CR and the first LF ends the
  // line; the break consumed is CR LF or LF CR (2 bytes), CR CR LF or CR LF LF
  // (3 bytes), any other a single byte. The buffer starts at the string's free
  // capacity (at least 80) and doubles until a break or the end is found.
  bool TryReadLine(CTextString* line);

  FILE* m_File = nullptr;
  bool m_OwnsFile = false;
  bool m_WriteError = false;
  CTextString m_DiskPath;
};

}  // namespace ql
