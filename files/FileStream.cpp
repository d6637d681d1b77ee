// The disk stream (CFileStream over a FILE) and the line reader that disk and
// archive member streams share. Opened by OpenStream for every disk path.
#include "files/FileStream.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/FileHandle.h"
#include "core/PlatformHelpers.h"
#include "platform/Platform.h"

namespace ql {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;

// Bytes taken by the break that starts with c, given up to two characters after it.
int LineBreakLength(char c, const char* next, int known) {
  const char c1 = known > 0 ? next[0] : 0;
  const char c2 = known > 1 ? next[1] : 0;
  if (c == kCR) {
    if ((c1 == kCR && c2 == kLF) || (c1 == kLF && c2 == kLF))
      return 3;
    return c1 == kLF ? 2 : 1;
  }
  return c1 == kCR ? 2 : 1;
}

// fseek takes a long, which is 32 bits on the Windows build.
bool FitsLong(int64_t value) { return value >= int64_t(LONG_MIN) && value <= int64_t(LONG_MAX); }

}  // namespace

CFileStream::CFileStream() = default;

CFileStream::~CFileStream() {
  if (m_File && m_OwnsFile)
    std::fclose(m_File);
  m_File = nullptr;
}

bool CFileStream::IsInMemory() const { return false; }

uint32_t CFileStream::Write(const void* bytes, uint32_t n) {
  if (!m_File || n == 0)
    return 0;
  size_t written = std::fwrite(bytes, 1, n, m_File);
  if (written != n)
    m_WriteError = true;
  return uint32_t(written);
}

uint32_t CFileStream::Read(void* buffer, uint32_t n) {
  if (!m_File || n == 0)
    return 0;
  return uint32_t(std::fread(buffer, 1, n, m_File));
}

bool CFileStream::SeekRelative(int64_t delta) {
  if (!m_File || !FitsLong(delta))
    return false;
  return std::fseek(m_File, long(delta), SEEK_CUR) == 0;
}

bool CFileStream::Seek(int64_t offset) {
  if (!m_File || offset < 0 || !FitsLong(offset))
    return false;
  return std::fseek(m_File, long(offset), SEEK_SET) == 0;
}

int64_t CFileStream::Tell() {
  if (!m_File)
    return -1;
  return int64_t(std::ftell(m_File));
}

uint32_t CFileStream::GetLength() {
  if (!m_File)
    return 0;
  long here = std::ftell(m_File);
  if (here < 0 || std::fseek(m_File, 0, SEEK_END) != 0)
    return 0;
  long end = std::ftell(m_File);
  std::fseek(m_File, here, SEEK_SET);
  if (end < 0)
    return 0;
  return uint64_t(end) > UINT32_MAX ? UINT32_MAX : uint32_t(end);
}

bool CFileStream::SetLength(uint32_t n) {
  if (!m_File || m_DiskPath.IsEmpty())
    return false;
  if (std::fflush(m_File) != 0) {
    m_WriteError = true;
    return false;
  }
  std::error_code error;
  std::filesystem::resize_file(std::filesystem::path(m_DiskPath.GetText()), n, error);
  return !error;
}

void CFileStream::Close() {
  if (m_File && m_OwnsFile && std::fclose(m_File) != 0)
    m_WriteError = true;
  m_File = nullptr;
  m_OwnsFile = false;
}

bool CFileStream::SupportsMapping() const { return false; }
uint8_t* CFileStream::MapBytes(uint32_t) { return nullptr; }
uint8_t* CFileStream::DetachBuffer() { return nullptr; }
uint32_t CFileStream::ReservedOperation(uint32_t, uint32_t) { return 0; }
bool CFileStream::ReadLine(CTextString* line) { return TryReadLine(line); }

bool CFileStream::Flush() {
  if (m_File && std::fflush(m_File) != 0)
    m_WriteError = true;
  return !m_WriteError;
}

void CFileStream::AttachFile(FILE* file, bool owns) {
  Close();
  m_File = file;
  m_OwnsFile = file && owns;
  m_WriteError = false;
  m_DiskPath.Empty();
}

bool CFileStream::OpenDisk(const char* path, uint32_t flags) {
  Close();
  m_WriteError = false;
  m_DiskPath.Empty();
  if (!path || !*path)
    return false;
  const CTextString joined = JoinBaseFolder(path, flags);
  const bool write = (flags & FileOpenWrite) != 0;
  const char* used = nullptr;
  FILE* file = nullptr;

  if ((flags & FileOpenClearReadOnly) && write && size_t(joined.GetLength()) <= kMaxFilePathLength &&
      IsReadOnlyFile(joined.GetText()))
    SetReadOnlyFile(joined.GetText(), false);

  if (write && (flags & FileOpenCreate)) {
    if (size_t(joined.GetLength()) > kMaxFilePathLength)
      return false;
    used = joined.GetText();
    file = qlp::OpenFile(used, "wb");
    if (!file && (flags & FileOpenMakeFolders) && !PathExists(used)) {
      CTextString folder, name;
      SplitPath(used, &folder, &name);
      if (folder.IsNotEmpty())
        CreateFolderChain(folder.GetText());
      file = qlp::OpenFile(used, "wb");
    }
  } else {
    const char* mode = write ? "r+b" : "rb";
    auto tryOpen = [&](const char* candidate) {
      if (size_t(std::strlen(candidate)) > kMaxFilePathLength)
        return false;
      qlp::FileAttributes attributes;
      // A folder is not a file (fopen of a folder succeeds on some systems).
      if (qlp::GetFileAttributes(candidate, &attributes) && attributes.folder)
        return false;
      file = qlp::OpenFile(candidate, mode);
      used = candidate;
      return file != nullptr;
    };
    if (!((flags & FileOpenAsGiven) == 0 && tryOpen(joined.GetText())))
      tryOpen(path);
  }
  if (!file)
    return false;
  m_File = file;
  m_OwnsFile = true;
  m_DiskPath = qlp::ResolvePath(used).c_str();
  return true;
}

bool CFileStream::TryReadLine(CTextString* line) {
  if (line->IsWide())
    line->Empty();
  line->Clear();
  const int64_t start = Tell();
  if (start < 0)
    return false;
  int n = line->GetCapacity() > 80 ? line->GetCapacity() : 80;
  int have = 0;  // bytes of the line read so far, in the string's block
  for (;;) {
    char* buffer = line->GetBuffer(n);
    const uint32_t want = uint32_t(n - 1 - have);
    const uint32_t got = Read(buffer + have, want);
    int found = -1;
    for (int i = have; i < have + int(got); ++i) {
      if (buffer[i] == kCR || buffer[i] == kLF) {
        found = i;
        break;
      }
    }
    have += int(got);
    if (found >= 0) {
      // Up to two characters after the break decide its length; read them past
      // the chunk when the chunk ends too early, so the rule never depends on
      // where a chunk happens to end.
      char next[2] = {0, 0};
      int known = have - found - 1 < 2 ? have - found - 1 : 2;
      std::memcpy(next, buffer + found + 1, size_t(known));
      if (known < 2 && got == want)
        known += int(Read(next + known, uint32_t(2 - known)));
      const int consumed = LineBreakLength(buffer[found], next, known);
      line->ReleaseBuffer(found);
      Seek(start + found + consumed);
      return true;
    }
    line->ReleaseBuffer(have);
    if (got < want) {
      // The data ended: what was read is the last line (none at the end).
      if (have == 0)
        return false;
      Seek(start + have);
      return true;
    }
    if (n > INT_MAX / 2)
      return false;
    n *= 2;
  }
}

}  // namespace ql
