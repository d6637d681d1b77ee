// CFileHandle: one open file over a disk file, a memory block, an archive member
// or a member being appended, and the path resolution behind it. Every loader uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/FileStream.h"
#include "files/MemoryStream.h"
#include "core/SmallBlockAllocator.h"
#include "core/TextString.h"

namespace ql {

// ------------------------------------------------------------ open flags (callers pass them as numbers)
constexpr uint32_t FileOpenCreate = 0x0001;         // create or truncate (with FileOpenWrite)
constexpr uint32_t FileOpenWrite = 0x0002;
constexpr uint32_t FileOpenRead = 0x0004;
constexpr uint32_t FileOpenOwnHandle = 0x0010;      // member stream opens its own archive handle
constexpr uint32_t FileOpenAsGiven = 0x0020;        // no base folder, no mounted archives
constexpr uint32_t FileOpenArchivesOnly = 0x0040;   // never fall back to the disk
constexpr uint32_t FileOpenAbsolute = 0x0080;       // tag added by Open for absolute paths
constexpr uint32_t FileOpenMakeFolders = 0x0100;    // create missing folders once on create failure
constexpr uint32_t FileOpenWholeFile = 0x0200;      // read the whole file into memory at open
constexpr uint32_t FileOpenArchiveFile = 0x0400;    // tag on the handles of archive files
constexpr uint32_t FileOpenPacked = 0x0800;         // the disk file holds one compressed block
constexpr uint32_t FileOpenClearReadOnly = 0x1000;  // clear the read-only attribute before writing
constexpr uint32_t FileOpenListedOnly = 0x8000;     // archive lookup: members a scan listed only
constexpr uint32_t FileOpenNoAppend = 0x10000;      // create-write: a ";" is part of the name, no archive append
constexpr uint32_t FileOpenDiskOnly = 0x20000;      // the disk below the base folder: no archive is consulted

// Longest path handed to the system (a joined disk path, or an "archive;member"
// path). Longer paths fail to open; they are never cut.
constexpr size_t kMaxFilePathLength = 259;

// Progress callbacks get a fraction from 0.0 to 1.0.
using FileProgressCallback = void (*)(float fraction);

// ------------------------------------------------------------ the mounted archives, as the file layer sees them
// The mount list registers one resolver (SetArchiveResolver) so that this layer
// needs nothing else of it. Without one, every path resolves to the disk.
class CArchiveResolver {
 public:
  virtual ~CArchiveResolver() = default;
  // The archives-mounted flag: while false, OpenStream ignores the archives.
  virtual bool IsMounted() const = 0;
  // A new member stream (owns flag set by the caller) for path, or null. With
  // FileOpenCreate the member of the newest archive holding path is rewritten.
  virtual CFileStream* OpenMember(const char* path, uint32_t flags) = 0;
  // Whether the newest archive holding path is a writable one: a write to such
  // a path is the archive's (when its rewrite fails, the write fails).
  virtual bool HoldsWritableMember(const char* path) = 0;
  // Last-write time of path's member in the newest archive holding it (with
  // FileOpenListedOnly, a member a scan listed); 0 when none holds it.
  virtual uint64_t GetFileTime(const char* path, uint32_t flags) = 0;
  // A stream appending a new member named member to the archive file archivePath
  // (used exactly as given; the archive need not be mounted). Null on failure.
  virtual CFileStream* OpenAppendStream(const char* archivePath, const char* member) = 0;
};
CArchiveResolver* SetArchiveResolver(CArchiveResolver* resolver);  // returns the previous one
CArchiveResolver* GetArchiveResolver();

// ------------------------------------------------------------ the base folder
// Relative paths are joined to it ("." until the archives are mounted).
const CTextString& GetBaseFolder();
void SetBaseFolder(const char* folder);
// base folder + "/" + path (no "/" added when the base ends in "/" or "\"), or
// the path itself under FileOpenAsGiven.
CTextString JoinBaseFolder(const char* path, uint32_t flags);

// ------------------------------------------------------------ names from outside
// True when name may be opened below a folder by OpenConfined: not empty, no
// NUL, no ";" or ":", not starting with "/" or "\" (absolute and UNC forms), and
// no component made only of dots and blanks other than a single "." (so no "..").
bool IsConfinedName(const char* name, size_t length);

class CFileHandle {
 public:
  QL_POOL_ALLOCATED

  CFileHandle();
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;
  virtual ~CFileHandle();  // closes
  // No effect when closed. A packed write is packed first; then the stream is
  // closed and deleted. A failure to write the data (packing, flushing) goes to
  // the debugger output; CloseChecked answers it.
  virtual void Close();
  bool CloseChecked();

  // ------------------------------------------------------------ opening
  // Closes whatever was open (except for an empty path, which fails at once),
  // then resolves path by the flags. The path text is kept even when this fails.
  bool Open(const char* path, uint32_t flags);
  bool Open(const CTextString& path, uint32_t flags) { return Open(path.GetText(), flags); }
  // For names that come from outside (data files, archive members, downloads,
  // server replies): opens baseFolder + "/" + name with flags when IsConfinedName
  // accepts name; otherwise fails without touching anything.
  bool OpenConfined(const char* baseFolder, const char* name, uint32_t flags);
  // The same for a name of length bytes (a NUL among them is refused).
  bool OpenConfined(const char* baseFolder, const char* name, size_t length, uint32_t flags);
  // Closes the current stream and takes ownership of stream (false when null).
  bool Attach(CFileStream* stream, uint32_t flags);
  bool IsOpen() const { return m_Stream != nullptr; }
  CFileStream* GetStream() const { return m_Stream; }
  uint32_t GetOpenFlags() const { return m_OpenFlags; }
  CTextString GetPath() const { return m_Path; }

  // ------------------------------------------------------------ writing
  uint32_t Write(const void* bytes, uint32_t n);  // 0 when closed
  CFileHandle& WriteChar(int c);
  CFileHandle& WriteText(const char* text);  // without its terminator
  CFileHandle& WriteU8(uint32_t value);      // low byte
  CFileHandle& WriteU32(uint32_t value);     // little-endian
  CFileHandle& WriteLengthPrefixedText(const char* text);  // u32 length, then the bytes
  // text (if any), "\r\n", then one tab per indent level when indenting.
  void WriteLine(const char* text = nullptr);
  void WriteStringLine(const CTextString& text);
  void Indent();
  void Outdent();  // moves back over the last tab written
  void SetIndenting(bool on) { m_Indenting = on; }
  void DisableIndenting() { m_Indenting = false; }
  bool IsIndenting() const { return m_Indenting; }
  uint32_t GetIndentLevel() const { return m_IndentLevel; }

  // ------------------------------------------------------------ reading
  uint32_t Read(void* buffer, uint32_t n);  // 0 when closed
  bool ReadU8(uint8_t* value);              // false on a short read
  bool ReadU32(uint32_t* value);            // little-endian; false on a short read
  // Frees *text (std::free) and sets it null; then reads u32 n and n bytes into
  // a new heap text of n + 1 bytes. False when closed, when n exceeds the bytes
  // left or on a short read (*text stays null).
  bool ReadLengthPrefixedText(char** text);
  // Reads u32 n, then n bytes and a terminator into buffer (size bytes). When n
  // exceeds the bytes left or does not fit in size - 1, errno = ERANGE, nothing
  // more is read and the buffer is untouched; false then and on a short read.
  bool ReadLengthPrefixedTextInto(char* buffer, size_t size);
  bool ReadLine(CTextString* line);          // false when closed or at the end
  bool ReadNonBlankLine(CTextString* line);  // skips lines of blanks, tabs, CR, LF
  // A line into buffer; false at the end or when it and its terminator do not fit.
  bool ReadLineInto(char* buffer, size_t size);

  // ------------------------------------------------------------ positions
  bool Seek(int64_t offset);         // false when closed
  bool SeekRelative(int64_t delta);  // false when closed
  int64_t Tell();                    // -1 when closed
  uint32_t GetLength();              // 0 when closed
  bool SetLength(uint32_t n);

  // ------------------------------------------------------------ mapped reads of memory streams
  void SetAllowMappedReads(bool allow) { m_MapAllowed = allow; }
  bool AreMappedReadsAllowed() const { return m_MapAllowed; }
  uint8_t* MapBytes(uint32_t n);  // null when closed, not in memory or fewer than n bytes left
  uint8_t* DetachBuffer();        // a memory stream's block (caller frees with std::free)

  // ------------------------------------------------------------ copying and comparing
  // Moves n bytes within the file towards its start (destination <= source).
  bool CopyRange(int64_t destination, int64_t source, uint32_t n);
  // This file's whole content into other from offset 0 of both; false on a short
  // read or write (the destination then holds a partial copy).
  bool CopyTo(CFileHandle* other, FileProgressCallback progress);
  // Opens path with flags | create | write on a new handle and copies into it;
  // on any failure a partial disk destination is removed and false answered.
  bool CopyToFile(const char* path, uint32_t flags, FileProgressCallback progress);
  bool ContentEquals(CFileHandle* other);

 private:
  bool OpenResolved(const char* path, uint32_t flags);
  bool PackOnClose();

  CFileStream* m_Stream = nullptr;
  uint32_t m_IndentLevel = 0;
  bool m_Indenting = true;
  uint32_t m_OpenFlags = 0;
  bool m_MapAllowed = false;
  CTextString m_Path;
  CTextString m_PackedTargetPath;
};

// ------------------------------------------------------------ streams and helpers
// The resolution step of Open: a new stream (owns flag set) or null.
CFileStream* OpenStream(const char* path, uint32_t flags);
// Opens path on a temporary handle and reads it whole into a new memory stream.
CMemoryStream* LoadWholeFile(const char* path, uint32_t flags);
// The rest of an open file, from its position, in a new memory stream that owns its block.
CMemoryStream* ReadWholeFileIntoMemoryStream(CFileHandle* handle);
bool CopyFileWithProgress(const char* sourcePath, uint32_t sourceFlags, const char* destinationPath,
                          uint32_t destinationFlags, FileProgressCallback progress);
// The zip CRC-32 of the stream's whole content (read from offset 0 in 64 KiB chunks).
uint32_t ComputeStreamCrc32(CFileStream* stream);
// which: 1 creation, 2 last access, other last write. The time of the copy that
// opening path for reading takes: a listed member of the mounted archives, else
// the disk file, else any member (archives not under FileOpenAsGiven); 0 when
// none has it.
uint64_t GetFileTimeByPath(const char* path, uint32_t flags, int which);
// Disk only: sets the times chosen by mask (1 creation, 2 access, 4 last write) to time.
bool SetFileTimeByPath(const char* path, uint64_t time, uint32_t flags, uint32_t mask);

}  // namespace ql
