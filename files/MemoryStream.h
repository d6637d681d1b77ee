// CMemoryStream: a stream over one growable heap block. Whole-file reads,
// packed files and the image and sequence readers take their bytes from it.
#pragma once

#include <cstdint>

#include "files/FileStream.h"

namespace ql {

// The data block comes from the ordinary heap (std::malloc / std::free): a block
// handed over or detached is released with std::free.
class CMemoryStream : public CFileStream {
 public:
  CMemoryStream();
  ~CMemoryStream() override;  // Close: an owned block is freed

  // A new stream whose data is the heap block buffer of n bytes (length and
  // capacity n); the stream owns the block and frees it.
  static CMemoryStream* ConstructOverBuffer(void* buffer, uint32_t n);
  // A new stream that reads (and may overwrite) the caller's block without owning
  // it; the caller keeps the block alive for the stream's lifetime. Growing past
  // n moves the data into a block the stream owns; the caller's block is never freed.
  static CMemoryStream* ConstructOverBorrowedBuffer(void* buffer, uint32_t n);

  // The same on an existing stream (closes first). AttachBuffer takes ownership.
  void AttachBuffer(void* buffer, uint32_t n);
  void AttachBorrowedBuffer(void* buffer, uint32_t n);
  // Closes, then grows to a capacity of n. False when the block cannot be had.
  bool ResetWithCapacity(uint32_t n);
  void Reset();  // position and length 0, block kept
  // Equal lengths and, when both have blocks, equal bytes (false when either has none).
  bool IsEqual(const CMemoryStream& other) const;
  void CopyFrom(const CMemoryStream& other);  // Reset, then the other's whole content

  bool IsInMemory() const override;                        // true
  uint32_t Write(const void* bytes, uint32_t n) override;  // grows; 0 when it cannot
  uint32_t Read(void* buffer, uint32_t n) override;        // nothing past the end
  bool SeekRelative(int64_t delta) override;  // past the end allowed; not before 0
  bool Seek(int64_t offset) override;
  int64_t Tell() override;
  uint32_t GetLength() override;
  bool SetLength(uint32_t n) override;  // no effect, false
  void Close() override;
  bool SupportsMapping() const override;  // true
  // Pointer to the next n bytes, position advanced by n; null when fewer remain.
  uint8_t* MapBytes(uint32_t n) override;
  // The block, whose ownership passes to the caller; the stream is left empty.
  // A borrowed block is handed out as a heap copy. Null when there is no block.
  uint8_t* DetachBuffer() override;
  // Only CR, LF and CR LF are breaks here (LF CR ends two lines).
  bool ReadLine(CTextString* line) override;
  bool Flush() override;  // true

  const uint8_t* GetData() const { return m_Data; }
  uint8_t* GetData() { return m_Data; }
  uint32_t GetPosition() const { return m_Position; }
  uint32_t GetCapacity() const { return m_Capacity; }
  bool OwnsData() const { return m_OwnsData; }

 private:
  // Capacity becomes the largest of needed, capacity * 1.5 and capacity + 4.
  bool Grow(uint32_t needed);

  uint32_t m_Position = 0;
  uint32_t m_Length = 0;
  uint32_t m_Capacity = 0;
  uint8_t* m_Data = nullptr;
  bool m_OwnsData = false;
};

}  // namespace ql
