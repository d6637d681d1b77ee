// CFileHandle and the path resolution over the mounted archives and the disk,
// plus the copy, compare, CRC and file-time helpers every loader and updater uses.
#include "files/FileHandle.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <zlib.h>

#include "files/CompressedBlock.h"
#include "core/PlatformHelpers.h"
#include "platform/Platform.h"

namespace ql {

namespace {

constexpr uint32_t kMoveChunk = 65536;     // CopyRange, CRCs, comparisons
// CopyTo calls its progress callback once per chunk, so this size also sets how finely progress is
// reported.
constexpr uint32_t kCopyChunk = 524288;    // CopyTo
constexpr int kPackedFileLevel = 6;

// Not owned: nothing here deletes it. Null means that paths resolve on the disk alone.
CArchiveResolver* g_ArchiveResolver = nullptr;

// A static inside the function is built on first use, so the folder is ready even for a caller
// that runs during another file's static initialisation.
CTextString& BaseFolderStorage() {
  static CTextString folder(".");
  return folder;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Open's rule: longer than one character and starting with a separator, or a
// drive letter's ":" second, is an absolute path used as given.
uint32_t AddAbsoluteFlags(const char* path, uint32_t flags) {
  // The order of the tests keeps path[1] from being read past an empty string. "/data" and "C:a"
  // gain both flags; "data/a.bin" and a lone "/" keep theirs and are joined to the base folder.
  if (path && path[0] && path[1] && (IsSeparator(path[0]) || path[1] == ':'))
    flags |= FileOpenAsGiven | FileOpenAbsolute;
  return flags;
}

bool ArchivesConsulted(uint32_t flags) {
  // An absolute path carries FileOpenAsGiven by the time it gets here, so it bypasses the mounted
  // archives just as FileOpenDiskOnly does.
  return g_ArchiveResolver && (flags & (FileOpenAsGiven | FileOpenDiskOnly)) == 0 && g_ArchiveResolver->IsMounted();
}

CFileStream* OpenDiskStream(const char* path, uint32_t flags) {
  if (flags & FileOpenArchivesOnly)
    return nullptr;
  // The unique_ptr deletes the stream when OpenDisk fails; release hands it to the caller on
  // success.
  auto stream = std::make_unique<CFileStream>();
  if (!stream->OpenDisk(path, flags))
    return nullptr;
  return stream.release();
}

// A heap buffer that frees itself.
struct HeapBuffer {
  // malloc(0) may return null, so at least one byte is requested. A null data then means only that
  // memory ran out, and callers can test it even for empty files.
  explicit HeapBuffer(size_t n) : data(static_cast<uint8_t*>(std::malloc(n ? n : 1))) {}
  ~HeapBuffer() { std::free(data); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  uint8_t* data;
};

uint32_t BytesLeft(CFileHandle* handle) {
  const int64_t position = handle->Tell();
  const uint32_t length = handle->GetLength();
  // Tell gives -1 without a stream, and a position may lie past the end; both count as nothing
  // left. At position 40 of 100 bytes the result is 60. Length-prefixed reads use it to bound a
  // length taken from the file.
  if (position < 0 || position >= int64_t(length))
    return 0;
  return uint32_t(int64_t(length) - position);
}

bool EqualNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Folds ASCII letters only, whatever the locale, and does not stop at a 0: both arguments must
    // have n readable bytes.
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z')
      x -= 32;
    if (y >= 'a' && y <= 'z')
      y -= 32;
    if (x != y)
      return false;
  }
  return true;
}

// Windows device names open devices in any folder ("NUL", "COM1.txt").
bool IsDeviceName(const char* component, size_t length) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  size_t stem = 0;
  // The stem ends at the first dot and then loses its trailing blanks, so "NUL", "nul.txt" and
  // "NUL .txt" all reduce to three characters and match.
  while (stem < length && component[stem] != '.')
    ++stem;
  while (stem > 0 && component[stem - 1] == ' ')
    --stem;
  for (const char* device : kDevices)
    if (std::strlen(device) == stem && EqualNoCaseN(component, device, stem))
      return true;
  // The stem must be exactly four characters: "COM1" and "lpt9.log" match, "COM10" and "COMA" do
  // not. The length test also makes component[3] readable.
  if (stem == 4 && (EqualNoCaseN(component, "COM", 3) || EqualNoCaseN(component, "LPT", 3)))
    return component[3] >= '0' && component[3] <= '9';
  return false;
}

bool SameDiskFile(const CTextString& a, const char* b) {
  std::error_code error;
  // Compares the identity of the files, not the spelling of the paths, so two different paths to
  // one file match. An error, for instance because neither file exists, counts as not the same.
  return std::filesystem::equivalent(std::filesystem::path(a.GetText()), std::filesystem::path(b), error) &&
         !error;
}

}  // namespace

// ------------------------------------------------------------ resolver and base folder

CArchiveResolver* SetArchiveResolver(CArchiveResolver* resolver) {
  // The previous resolver is returned, not deleted, so a caller can put it back later.
  CArchiveResolver* previous = g_ArchiveResolver;
  g_ArchiveResolver = resolver;
  return previous;
}

CArchiveResolver* GetArchiveResolver() { return g_ArchiveResolver; }

const CTextString& GetBaseFolder() { return BaseFolderStorage(); }

void SetBaseFolder(const char* folder) { BaseFolderStorage() = (folder && *folder) ? folder : "."; }

CTextString JoinBaseFolder(const char* path, uint32_t flags) {
  // Absolute paths are recognised by this flag alone, so callers run AddAbsoluteFlags first.
  // Otherwise "data" and "a.bin" give "data/a.bin", and a base of "data/" gets no second
  // separator.
  if (flags & FileOpenAsGiven)
    return CTextString(path);
  CTextString joined(GetBaseFolder());
  const int n = joined.GetLength();
  if (n > 0 && !IsSeparator(joined.GetText()[n - 1]))
    joined += '/';
  joined.AppendText(path);
  return joined;
}

bool IsConfinedName(const char* name, size_t length) {
  if (!name || length == 0 || IsSeparator(name[0]))
    return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    // A 0 would end the path early once it is used as a C string, ';' splits archive from member
    // in OpenStream, and ':' marks a drive letter. None may appear anywhere in the name.
    if (c == 0 || c == ';' || c == ':')
      return false;
  }
  size_t start = 0;
  // Walks the components between separators. "maps/a.bin" passes as "maps" and "a.bin";
  // "maps/../a" fails at its second component. The <= lets a name ending in a separator yield one
  // last empty component, which passes, and start then becomes length + 1 and ends the loop.
  while (start <= length) {
    size_t end = start;
    while (end < length && !IsSeparator(name[end]))
      ++end;
    const size_t n = end - start;
    // Windows drops trailing dots and blanks, so "..", ". ." and "..." all climb.
    bool onlyDots = n > 0;
    for (size_t i = start; i < end && onlyDots; ++i)
      onlyDots = name[i] == '.' || name[i] == ' ';
    // A single "." stays in the same folder and is accepted; blanks alone or two or more dots are
    // not.
    if (onlyDots && !(n == 1 && name[start] == '.'))
      return false;
    if (n > 0 && IsDeviceName(name + start, n))
      return false;
    start = end + 1;
  }
  return true;
}

// ------------------------------------------------------------ resolution

CFileStream* OpenStream(const char* path, uint32_t flags) {
  if (!path || !*path)
    return nullptr;
  const bool archives = ArchivesConsulted(flags);
  CFileStream* stream = nullptr;
  if ((flags & FileOpenWrite) && (flags & FileOpenCreate)) {
    // When creating, "pack.dat;a.txt" names member "a.txt" to append to archive "pack.dat". This
    // needs a resolver but not ArchivesConsulted, so it also works with an absolute archive path.
    // With FileOpenNoAppend or FileOpenDiskOnly the semicolon is an ordinary character of the
    // path.
    if (const char* semicolon = (flags & (FileOpenNoAppend | FileOpenDiskOnly)) ? nullptr : std::strchr(path, ';')) {
      if (std::strlen(path) > kMaxFilePathLength || !g_ArchiveResolver)
        return nullptr;
      const CTextString archive(path, int(semicolon - path));
      stream = g_ArchiveResolver->OpenAppendStream(archive.GetText(), semicolon + 1);
    } else {
      if (archives)
        stream = g_ArchiveResolver->OpenMember(path, flags);
      // A member that could not be rewritten is not written to the disk instead.
      if (!stream && !(archives && g_ArchiveResolver->HoldsWritableMember(path)))
        stream = OpenDiskStream(path, flags);
    }
  } else if (flags & FileOpenWrite) {
    // Writing without creating goes to the disk only; the archives are not asked.
    stream = OpenDiskStream(path, flags);
  } else {
    // Reading tries listed members, then the disk, then any member. A disk file therefore wins
    // over an unlisted member but loses to a listed one. GetFileTimeByPath follows the same order
    // and must change together with this.
    if (archives)
      stream = g_ArchiveResolver->OpenMember(path, flags | FileOpenListedOnly);
    if (!stream)
      stream = OpenDiskStream(path, flags);
    if (!stream && archives)
      stream = g_ArchiveResolver->OpenMember(path, flags & ~FileOpenListedOnly);
  }
  if (stream)
    stream->SetOwnsFile(true);
  return stream;
}

// ------------------------------------------------------------ CFileHandle: opening and closing

CFileHandle::CFileHandle() = default;

// A destructor can't return a failure, so Close only logs it. Code that must know whether its data
// reached the file calls CloseChecked first.
CFileHandle::~CFileHandle() { CFileHandle::Close(); }

bool CFileHandle::Attach(CFileStream* stream, uint32_t flags) {
  // The old stream is closed while m_OpenFlags still describes it, because CloseChecked uses those
  // flags to decide on packing and flushing. The handle then owns the new stream and deletes it on
  // closing, so the stream passed in must not be the one already held.
  Close();
  m_MapAllowed = false;
  if (!stream)
    return false;
  m_Stream = stream;
  m_OpenFlags = flags;
  return true;
}

bool CFileHandle::Open(const char* path, uint32_t flags) {
  m_MapAllowed = false;
  if (!path || !*path) {
    m_Path.Empty();
    return false;
  }
  // Must come before m_Path and m_PackedTargetPath change: closing may still pack to the old
  // target, and a failure message names the old path.
  Close();
  m_Path = path;
  const char* name = m_Path.GetText();

  if ((flags & FileOpenPacked) && (flags & FileOpenWrite)) {
    // Nothing touches the disk until Close packs the data.
    m_PackedTargetPath = m_Path;
    // Attach calls Close again, but no stream is open by now, so it returns at once and the target
    // path set above is not emptied.
    return Attach(new CMemoryStream, flags);
  }
  if ((flags & FileOpenPacked) && (flags & FileOpenRead)) {
    // The file is opened with the packed and whole-file flags removed. Those reduced flags stay
    // with the handle if the content turns out not to be a packed block.
    if (!OpenResolved(name, AddAbsoluteFlags(name, flags & ~(FileOpenPacked | FileOpenWholeFile))))
      return false;
    uint32_t size = 0;
    // Reads through this very handle. On success Attach closes the file and the handle goes on
    // over the unpacked bytes in memory.
    uint8_t* data = CCompressor().ReadCompressedBlock(this, &size);
    if (data)
      return Attach(CMemoryStream::ConstructOverBuffer(data, size), flags);
    // Not a packed block: the file is read as it is.
    Seek(0);
    return true;
  }
  // LoadWholeFile calls Open itself, so the flag has to be cleared or the two would call each
  // other without end.
  if (flags & FileOpenWholeFile)
    return Attach(LoadWholeFile(name, flags & ~FileOpenWholeFile), flags);
  return OpenResolved(name, AddAbsoluteFlags(name, flags));
}

bool CFileHandle::OpenResolved(const char* path, uint32_t flags) {
  Close();
  m_Stream = OpenStream(path, flags);
  m_OpenFlags = flags;
  return m_Stream != nullptr;
}

bool CFileHandle::OpenConfined(const char* baseFolder, const char* name, uint32_t flags) {
  return name && OpenConfined(baseFolder, name, std::strlen(name), flags);
}

bool CFileHandle::OpenConfined(const char* baseFolder, const char* name, size_t length, uint32_t flags) {
  // Only name is checked, and before it is joined; baseFolder is taken as it is. Since a confined
  // name holds no 0 byte, the path opened below contains all length bytes that were checked.
  if (!IsConfinedName(name, length))
    return false;
  CTextString path(baseFolder);
  const int n = path.GetLength();
  if (n > 0 && !IsSeparator(path.GetText()[n - 1]))
    path += '/';
  path.AppendBytes(name, int(length));
  return Open(path, flags);
}

bool CFileHandle::PackOnClose() {
  if (!m_Stream->IsInMemory())
    return false;
  CMemoryStream* memory = static_cast<CMemoryStream*>(m_Stream);
  CFileHandle target;
  // The target is opened only now, without FileOpenPacked, so closing it does not pack a second
  // time.
  if (!target.Open(m_PackedTargetPath, m_OpenFlags & ~FileOpenPacked))
    return false;
  // A copy, because target.CloseChecked deletes the stream and the path is needed afterwards for
  // the deletion.
  const CTextString diskPath = target.GetStream()->GetDiskPath();
  bool ok = CCompressor().WriteCompressedBlock(&target, memory->GetData(), memory->GetLength(), kPackedFileLevel);
  // CloseChecked stands first so that it runs even when the block could not be written; with the
  // operands swapped, && would skip it.
  ok = target.CloseChecked() && ok;
  if (!ok && diskPath.IsNotEmpty())
    qlp::DeleteFile(diskPath.GetText());  // a cut block would read back as garbage
  return ok;
}

bool CFileHandle::CloseChecked() {
  if (!m_Stream)
    return true;
  bool ok = true;
  // Packing comes first because it reads the memory stream that is deleted below. Each later step
  // runs whatever the earlier result was, and one failure makes the whole result false.
  if ((m_OpenFlags & FileOpenPacked) && (m_OpenFlags & FileOpenWrite))
    ok = PackOnClose();
  if (m_OpenFlags & (FileOpenWrite | FileOpenCreate))
    ok = m_Stream->Flush() && ok;
  m_Stream->Close();
  // Asked after Close, so that an error raised while closing is counted too.
  if (m_Stream->HasWriteError())
    ok = false;
  delete m_Stream;
  m_Stream = nullptr;
  m_PackedTargetPath.Empty();
  return ok;
}

void CFileHandle::Close() {
  if (!m_Stream)
    return;
  if (!CloseChecked()) {
    CTextString line("File write failed: ");
    line.AppendString(m_Path);
    line += '\n';
    qlp::DebugOutput(line.GetText());
  }
}

// ------------------------------------------------------------ writing

uint32_t CFileHandle::Write(const void* bytes, uint32_t n) {
  if (!m_Stream || !bytes)
    return 0;
  return m_Stream->Write(bytes, n);
}

// Like the other chaining writers it drops the count Write returns; a caller that must notice a
// short write uses Write directly.
CFileHandle& CFileHandle::WriteChar(int c) {
  const uint8_t byte = uint8_t(c);
  Write(&byte, 1);
  return *this;
}

CFileHandle& CFileHandle::WriteText(const char* text) {
  if (text)
    Write(text, uint32_t(std::strlen(text)));
  return *this;
}

CFileHandle& CFileHandle::WriteU8(uint32_t value) { return WriteChar(int(value & 0xff)); }

CFileHandle& CFileHandle::WriteU32(uint32_t value) {
  // Lowest byte first on every host: 0x00010203 is stored as 03 02 01 00. ReadU32 puts the bytes
  // together in the same order.
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  Write(bytes, 4);
  return *this;
}

CFileHandle& CFileHandle::WriteLengthPrefixedText(const char* text) {
  // A null text is stored like an empty one, as length 0, and reads back as an empty string. "Hi"
  // becomes 02 00 00 00 48 69, with no terminator.
  const uint32_t n = text ? uint32_t(std::strlen(text)) : 0;
  WriteU32(n);
  if (n)
    Write(text, n);
  return *this;
}

void CFileHandle::WriteLine(const char* text) {
  WriteText(text);
  WriteText("\r\n");
  // The tabs for the next line are written right after the line break, so at level 2 the handle
  // already stands behind two tabs when the next text arrives.
  if (m_Indenting)
    for (uint32_t i = 0; i < m_IndentLevel; ++i)
      WriteChar(9);
}

void CFileHandle::WriteStringLine(const CTextString& text) {
  if (text.IsNotEmpty())
    Write(text.GetText(), uint32_t(text.GetByteLength()));
  // A null text adds nothing, so this writes just the line break and the tabs.
  WriteLine(nullptr);
}

void CFileHandle::Indent() {
  if (!m_Indenting)
    return;
  ++m_IndentLevel;
  WriteChar(9);
}

void CFileHandle::Outdent() {
  if (!m_Indenting || m_IndentLevel == 0)
    return;
  --m_IndentLevel;
  // Steps back over the last tab so that the next write replaces it. This only fits directly after
  // WriteLine or Indent, when the byte before the position is a tab.
  SeekRelative(-1);
}

// ------------------------------------------------------------ reading

uint32_t CFileHandle::Read(void* buffer, uint32_t n) {
  if (!m_Stream || !buffer)
    return 0;
  return m_Stream->Read(buffer, n);
}

bool CFileHandle::ReadU8(uint8_t* value) { return Read(value, 1) == 1; }

bool CFileHandle::ReadU32(uint32_t* value) {
  uint8_t bytes[4];
  if (Read(bytes, 4) != 4)
    return false;
  *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

bool CFileHandle::ReadLengthPrefixedText(char** text) {
  // *text must be null or a malloc block on entry. It is released before anything is read, so it
  // is null after any failure.
  std::free(*text);
  *text = nullptr;
  if (!m_Stream)
    return false;
  uint32_t n = 0;
  // The length is checked against the bytes left before it is used as an allocation size, so a
  // damaged prefix can't request more than the file could fill.
  if (!ReadU32(&n) || n > BytesLeft(this))
    return false;
  char* result = static_cast<char*>(std::malloc(size_t(n) + 1));
  if (!result)
    return false;
  if (Read(result, n) != n) {
    std::free(result);
    return false;
  }
  result[n] = 0;
  *text = result;
  return true;
}

bool CFileHandle::ReadLengthPrefixedTextInto(char* buffer, size_t size) {
  // Cleared so that ERANGE afterwards marks a length that exceeds the buffer or the rest of the
  // file.
  errno = 0;
  uint32_t n = 0;
  if (!m_Stream || !buffer || !ReadU32(&n))
    return false;
  // One byte is kept for the terminator: a buffer of 8 takes a length of 7 but not 8. Testing size
  // == 0 first keeps size - 1 from wrapping.
  if (n > BytesLeft(this) || size == 0 || size_t(n) > size - 1) {
    errno = ERANGE;
    return false;
  }
  const uint32_t got = Read(buffer, n);
  buffer[got] = 0;
  return got == n;
}

bool CFileHandle::ReadLine(CTextString* line) { return m_Stream && m_Stream->ReadLine(line); }

bool CFileHandle::ReadNonBlankLine(CTextString* line) {
  while (ReadLine(line))
    if (!IsAllWhitespace(line->GetText()))
      return true;
  return false;
}

bool CFileHandle::ReadLineInto(char* buffer, size_t size) {
  CTextString line;
  if (!ReadLine(&line))
    return false;
  const size_t n = size_t(line.GetByteLength());
  // A line that does not fit is refused whole, not cut, but it has already been consumed. The copy
  // includes the terminator, so 80 bytes hold a line of up to 79.
  if (!buffer || n + 1 > size)
    return false;
  std::memcpy(buffer, line.GetText(), n + 1);
  return true;
}

// ------------------------------------------------------------ positions and mapping

bool CFileHandle::Seek(int64_t offset) { return m_Stream && m_Stream->Seek(offset); }
bool CFileHandle::SeekRelative(int64_t delta) { return m_Stream && m_Stream->SeekRelative(delta); }
int64_t CFileHandle::Tell() { return m_Stream ? m_Stream->Tell() : -1; }
uint32_t CFileHandle::GetLength() { return m_Stream ? m_Stream->GetLength() : 0; }
bool CFileHandle::SetLength(uint32_t n) { return m_Stream && m_Stream->SetLength(n); }

uint8_t* CFileHandle::MapBytes(uint32_t n) {
  if (!m_Stream || !m_Stream->SupportsMapping())
    return nullptr;
  return m_Stream->MapBytes(n);
}

uint8_t* CFileHandle::DetachBuffer() { return m_Stream ? m_Stream->DetachBuffer() : nullptr; }

// ------------------------------------------------------------ copying and comparing

bool CFileHandle::CopyRange(int64_t destination, int64_t source, uint32_t n) {
  if (destination == source || n == 0)
    return true;
  // Data can only move towards the start. Each chunk is read fully before it is written, and the
  // write ends below the next source position, so overlapping ranges survive. Moving 100000 bytes
  // from 10 to 0 writes 0 to 65535, then continues reading at 65546.
  if (destination > source || destination < 0 || !m_Stream)
    return false;
  HeapBuffer buffer(n < kMoveChunk ? n : kMoveChunk);
  if (!buffer.data)
    return false;
  uint32_t remaining = n;
  while (remaining) {
    const uint32_t chunk = remaining < kMoveChunk ? remaining : kMoveChunk;
    if (!Seek(source) || Read(buffer.data, chunk) != chunk)
      return false;
    if (!Seek(destination) || Write(buffer.data, chunk) != chunk)
      return false;
    source += chunk;
    destination += chunk;
    remaining -= chunk;
  }
  return true;
}

bool CFileHandle::CopyTo(CFileHandle* other, FileProgressCallback progress) {
  if (!m_Stream || !other || !other->IsOpen())
    return false;
  const uint32_t total = GetLength();
  // Both handles start from 0 whatever their positions were. The other file is not shortened, so
  // bytes it holds beyond total remain.
  if (!Seek(0) || !other->Seek(0))
    return false;
  if (progress)
    progress(0.0f);
  HeapBuffer buffer(total < kCopyChunk ? total : kCopyChunk);
  if (!buffer.data)
    return false;
  uint32_t remaining = total;
  while (remaining) {
    // total can't be 0 inside the loop, so the division is defined. For 1048576 bytes the callback
    // receives 0, 0, 0.5 and, after the loop, 1; a failed copy does not report 1.
    if (progress)
      progress(float(double(total - remaining) / double(total)));
    const uint32_t chunk = remaining < kCopyChunk ? remaining : kCopyChunk;
    if (Read(buffer.data, chunk) != chunk || other->Write(buffer.data, chunk) != chunk)
      return false;
    remaining -= chunk;
  }
  if (progress)
    progress(1.0f);
  return true;
}

bool CFileHandle::CopyToFile(const char* path, uint32_t flags, FileProgressCallback progress) {
  if (!m_Stream || !path || !*path)
    return false;
  const uint32_t openFlags = flags | FileOpenCreate | FileOpenWrite;
  // Creating the destination truncates it: a copy onto the source itself would
  // destroy the source before a byte is read.
  const CTextString& sourceDisk = m_Stream->GetDiskPath();
  // A packed destination is exempt because it collects its data in memory and opens the disk file
  // only on closing, after the source has been read.
  if (sourceDisk.IsNotEmpty() && (openFlags & FileOpenPacked) == 0 &&
      SameDiskFile(sourceDisk, JoinBaseFolder(path, AddAbsoluteFlags(path, openFlags)).GetText()))
    return false;
  CFileHandle destination;
  if (!destination.Open(path, openFlags))
    return false;
  const CTextString destinationDisk = destination.GetStream()->GetDiskPath();
  bool ok = CopyTo(&destination, progress);
  // Closing is part of the copy: flushing or packing can still fail here, and then the incomplete
  // destination is deleted.
  ok = destination.CloseChecked() && ok;
  if (!ok && destinationDisk.IsNotEmpty())
    qlp::DeleteFile(destinationDisk.GetText());
  return ok;
}

bool CFileHandle::ContentEquals(CFileHandle* other) {
  if (!m_Stream || !other || !other->IsOpen())
    return false;
  const uint32_t length = GetLength();
  if (length != other->GetLength())
    return false;
  // Both positions are moved and not restored. Two empty files skip the loop and are equal.
  if (!Seek(0) || !other->Seek(0))
    return false;
  const uint32_t size = length < kMoveChunk ? length : kMoveChunk;
  HeapBuffer a(size), b(size);
  if (!a.data || !b.data)
    return false;
  uint32_t remaining = length;
  while (remaining) {
    const uint32_t chunk = remaining < kMoveChunk ? remaining : kMoveChunk;
    if (Read(a.data, chunk) != chunk || other->Read(b.data, chunk) != chunk)
      return false;
    if (std::memcmp(a.data, b.data, chunk) != 0)
      return false;
    remaining -= chunk;
  }
  return true;
}

// ------------------------------------------------------------ free helpers

CMemoryStream* ReadWholeFileIntoMemoryStream(CFileHandle* handle) {
  if (!handle || !handle->IsOpen())
    return nullptr;
  // Counts from the current position, so a handle that has already been read from yields only the
  // remainder.
  const uint32_t size = BytesLeft(handle);
  uint8_t* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!data)
    return nullptr;
  if (handle->Read(data, size) != size) {
    std::free(data);
    return nullptr;
  }
  return CMemoryStream::ConstructOverBuffer(data, size);
}

CMemoryStream* LoadWholeFile(const char* path, uint32_t flags) {
  CFileHandle handle;
  if (!handle.Open(path, flags))
    return nullptr;
  return ReadWholeFileIntoMemoryStream(&handle);
}

bool CopyFileWithProgress(const char* sourcePath, uint32_t sourceFlags, const char* destinationPath,
                          uint32_t destinationFlags, FileProgressCallback progress) {
  CFileHandle source;
  // With FileOpenPacked in sourceFlags the handle holds the unpacked bytes, and those are what
  // gets copied.
  if (!source.Open(sourcePath, sourceFlags | FileOpenRead))
    return false;
  return source.CopyToFile(destinationPath, destinationFlags, progress);
}

uint32_t ComputeStreamCrc32(CFileStream* stream) {
  // This call returns zlib's starting value, 0, so a null stream or a failed seek gives the same
  // result as an empty stream.
  uLong crc = crc32(0L, Z_NULL, 0);
  if (!stream)
    return uint32_t(crc);
  const int64_t position = stream->Tell();
  if (!stream->Seek(0))
    return uint32_t(crc);
  HeapBuffer buffer(kMoveChunk);
  if (buffer.data) {
    uint32_t got;
    while ((got = stream->Read(buffer.data, kMoveChunk)) > 0)
      crc = crc32(crc, buffer.data, uInt(got));
  }
  // The caller's position is put back, unless Tell could not supply one.
  if (position >= 0)
    stream->Seek(position);
  return uint32_t(crc);
}

uint64_t GetFileTimeByPath(const char* path, uint32_t flags, int which) {
  if (!path || !*path)
    return 0;
  flags = AddAbsoluteFlags(path, flags);
  // The time of the copy OpenStream reads: a listed member, the disk file, any member.
  const bool archives = ArchivesConsulted(flags);
  uint64_t time = archives ? g_ArchiveResolver->GetFileTime(path, flags | FileOpenListedOnly) : 0;
  if (time != 0)
    return time;
  const CTextString joined = JoinBaseFolder(path, flags);
  // A path too long for the disk skips only this step; the archives are still asked below. A final
  // 0 means that no time was found.
  if (size_t(joined.GetLength()) <= kMaxFilePathLength && (flags & FileOpenArchivesOnly) == 0)
    time = GetFileTimeOnDisk(joined.GetText(), which);
  if (time == 0 && archives)
    time = g_ArchiveResolver->GetFileTime(path, flags & ~FileOpenListedOnly);
  return time;
}

bool SetFileTimeByPath(const char* path, uint64_t time, uint32_t flags, uint32_t mask) {
  if (!path || !*path)
    return false;
  flags = AddAbsoluteFlags(path, flags);
  // Only the disk file is addressed; the archives are not consulted, unlike in GetFileTimeByPath.
  const CTextString joined = JoinBaseFolder(path, flags);
  if (size_t(joined.GetLength()) > kMaxFilePathLength)
    return false;
  return SetFileTimeOnDisk(joined.GetText(), time, int(mask));
}

}  // namespace ql
