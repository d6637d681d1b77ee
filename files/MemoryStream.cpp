// CMemoryStream: a stream over one heap block, grown by half its capacity at a
// time. Used by whole-file opens, packed files and mapped image reads.
#include "files/MemoryStream.h"

#include <cstdlib>
#include <cstring>

namespace ql {

// Holds a stream's bytes in one malloc block, described by a position, a length, a capacity and an
// ownership flag. Write obtains room through Grow, which may move the data to a new block, while
// Read, ReadLine and MapBytes advance the same position. The attach calls, ResetWithCapacity,
// DetachBuffer and the destructor go through Close, so a block that is still owned is freed before
// its pointer is dropped.
CMemoryStream::CMemoryStream() = default;

CMemoryStream::~CMemoryStream() { CMemoryStream::Close(); }

CMemoryStream* CMemoryStream::ConstructOverBuffer(void* buffer, uint32_t n) {
  CMemoryStream* stream = new CMemoryStream;
  stream->AttachBuffer(buffer, n);
  return stream;
}

CMemoryStream* CMemoryStream::ConstructOverBorrowedBuffer(void* buffer, uint32_t n) {
  CMemoryStream* stream = new CMemoryStream;
  stream->AttachBorrowedBuffer(buffer, n);
  return stream;
}

void CMemoryStream::AttachBuffer(void* buffer, uint32_t n) {
  // Close comes first, so buffer must not be the block this stream already owns: it would be freed
  // before being stored again.
  Close();
  m_Data = static_cast<uint8_t*>(buffer);
  m_Length = m_Capacity = buffer ? n : 0;
  m_OwnsData = buffer != nullptr;
}

void CMemoryStream::AttachBorrowedBuffer(void* buffer, uint32_t n) {
  Close();
  m_Data = static_cast<uint8_t*>(buffer);
  m_Length = m_Capacity = buffer ? n : 0;
  m_OwnsData = false;
}

bool CMemoryStream::ResetWithCapacity(uint32_t n) {
  Close();
  return Grow(n);
}

void CMemoryStream::Reset() {
  m_Position = 0;
  m_Length = 0;
}

bool CMemoryStream::IsEqual(const CMemoryStream& other) const {
  if (m_Length != other.m_Length)
    return false;
  if (!m_Data || !other.m_Data)
    return false;
  return std::memcmp(m_Data, other.m_Data, m_Length) == 0;
}

void CMemoryStream::CopyFrom(const CMemoryStream& other) {
  // Reset would set the length to 0 before the copy, so copying a stream onto itself would lose
  // its content.
  if (&other == this)
    return;
  Reset();
  if (other.m_Data && other.m_Length)
    Write(other.m_Data, other.m_Length);
}

bool CMemoryStream::Grow(uint32_t needed) {
  if (needed <= m_Capacity)
    return true;
  // With capacity 100 and 101 needed, the candidates are 101, 150 and 104, so 150 is taken; with
  // capacity 4 and 5 needed, they are 5, 6 and 8, so 8 is. The 64-bit sums cannot wrap before the
  // clamp below.
  uint64_t capacity = needed;
  const uint64_t half = uint64_t(m_Capacity) + m_Capacity / 2;
  const uint64_t four = uint64_t(m_Capacity) + 4;
  if (half > capacity)
    capacity = half;
  if (four > capacity)
    capacity = four;
  if (capacity > UINT32_MAX)
    capacity = UINT32_MAX;
  // A fresh block is used instead of realloc because the old one may be borrowed. If the
  // allocation fails, the stream is unchanged.
  uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
  if (!data)
    return false;
  if (m_Data && m_Length)
    std::memcpy(data, m_Data, m_Length);
  if (m_OwnsData)
    std::free(m_Data);
  m_Data = data;
  m_Capacity = uint32_t(capacity);
  m_OwnsData = true;
  return true;
}

bool CMemoryStream::IsInMemory() const { return true; }

uint32_t CMemoryStream::Write(const void* bytes, uint32_t n) {
  if (n == 0)
    return 0;
  // The end is computed in 64 bits so that it cannot wrap; a write that would pass the 32-bit
  // limit is refused whole.
  const uint64_t end = uint64_t(m_Position) + n;
  if (end > UINT32_MAX)
    return 0;
  if (end > m_Length) {
    if (!Grow(uint32_t(end)))
      return 0;
    // A write after a seek past the end leaves a gap: zero it rather than let
    // old heap bytes reach a file.
    if (m_Position > m_Length)
      std::memset(m_Data + m_Length, 0, m_Position - m_Length);
    m_Length = uint32_t(end);
  }
  std::memcpy(m_Data + m_Position, bytes, n);
  m_Position = uint32_t(end);
  return n;
}

uint32_t CMemoryStream::Read(void* buffer, uint32_t n) {
  // Seek may leave the position past the length, where the unsigned subtraction below would wrap.
  if (m_Position >= m_Length || !m_Data)
    return 0;
  const uint32_t left = m_Length - m_Position;
  if (n > left)
    n = left;
  std::memcpy(buffer, m_Data + m_Position, n);
  m_Position += n;
  return n;
}

bool CMemoryStream::SeekRelative(int64_t delta) { return Seek(int64_t(m_Position) + delta); }

bool CMemoryStream::Seek(int64_t offset) {
  if (offset < 0 || offset > int64_t(UINT32_MAX))
    return false;
  m_Position = uint32_t(offset);
  return true;
}

int64_t CMemoryStream::Tell() { return m_Position; }
uint32_t CMemoryStream::GetLength() { return m_Length; }
bool CMemoryStream::SetLength(uint32_t) { return false; }

void CMemoryStream::Close() {
  if (m_OwnsData)
    std::free(m_Data);
  m_Data = nullptr;
  m_OwnsData = false;
  m_Position = m_Length = m_Capacity = 0;
}

bool CMemoryStream::SupportsMapping() const { return true; }

uint8_t* CMemoryStream::MapBytes(uint32_t n) {
  // The position test must precede the subtraction, for the same reason as in Read. The returned
  // pointer lasts only until the block is replaced by Grow or released.
  if (!m_Data || m_Position > m_Length || m_Length - m_Position < n)
    return nullptr;
  uint8_t* p = m_Data + m_Position;
  m_Position += n;
  return p;
}

uint8_t* CMemoryStream::DetachBuffer() {
  uint8_t* data = m_Data;
  if (data && !m_OwnsData) {
    // At least one byte is requested, so an empty borrowed block still yields a non-null result.
    data = static_cast<uint8_t*>(std::malloc(m_Length ? m_Length : 1));
    if (data && m_Length)
      std::memcpy(data, m_Data, m_Length);
  }
  m_OwnsData = false;  // the block now belongs to the caller
  Close();
  return data;
}

bool CMemoryStream::ReadLine(CTextString* line) {
  if (m_Position >= m_Length || !m_Data)
    return false;
  uint32_t end = m_Position;
  while (end < m_Length && m_Data[end] != 13 && m_Data[end] != 10)
    ++end;
  if (end == m_Position) {
    if (line->IsWide())
      line->Empty();
    else
      line->Clear();  // keeps the block for the next line
  } else {
    line->AssignBytes(reinterpret_cast<const char*>(m_Data + m_Position), int(end - m_Position));
  }
  // The bytes "a", CR, LF, LF, "b" give "a", an empty line and "b". A break at the very end adds
  // no further empty line, since the position then equals the length.
  m_Position = end;
  if (m_Position < m_Length && m_Data[m_Position] == 13)
    ++m_Position;
  if (m_Position < m_Length && m_Data[m_Position] == 10)
    ++m_Position;
  return true;
}

bool CMemoryStream::Flush() { return true; }

}  // namespace ql
