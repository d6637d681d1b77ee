// Compressed blocks over zlib's compress2 and uncompress: packed files and the
// frame and sequence writers store their data in this form.
#include "files/CompressedBlock.h"

#include <cstdlib>

#include <zlib.h>

#include "files/FileHandle.h"

namespace ql {

namespace {

// Packed bytes read per inflate step, and the first output block.
constexpr uint32_t kInflateStep = 64 * 1024;

struct FreeOnExit {
  void* block;
  ~FreeOnExit() { std::free(block); }
};

// Inflates exactly size bytes from the next packedSize bytes of the handle,
// reading at most kInflateStep packed bytes at a time and growing the output
// as it fills (doubling, up to size). Null when the stream is damaged, ends
// early or gives more or fewer bytes than size. The handle ends up after the
// packed bytes when the block is sound.
uint8_t* InflateBlock(CFileHandle* handle, uint32_t packedSize, uint32_t size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return nullptr;
  struct EndOnExit {
    z_stream* z;
    ~EndOnExit() { inflateEnd(z); }
  } end{&z};
  FreeOnExit input{std::malloc(packedSize < kInflateStep ? (packedSize ? packedSize : 1) : kInflateStep)};
  uint32_t capacity = size < kInflateStep ? size : kInflateStep;
  FreeOnExit output{std::malloc(capacity ? capacity : 1)};
  if (!input.block || !output.block)
    return nullptr;
  uint32_t left = packedSize;  // packed bytes not read yet
  uint8_t beyond = 0;          // where a byte past size would land
  for (;;) {
    if (z.avail_in == 0 && left) {
      const uint32_t n = left < kInflateStep ? left : kInflateStep;
      if (handle->Read(input.block, n) != n)
        return nullptr;
      z.next_in = static_cast<Bytef*>(input.block);
      z.avail_in = n;
      left -= n;
    }
    const uint32_t produced = uint32_t(z.total_out);
    if (produced == capacity && capacity < size) {
      const uint32_t grown = capacity > size / 2 ? size : capacity * 2;
      void* larger = std::realloc(output.block, grown);
      if (!larger)
        return nullptr;
      output.block = larger;
      capacity = grown;
    }
    if (produced < capacity) {
      z.next_out = static_cast<Bytef*>(output.block) + produced;
      z.avail_out = capacity - produced;
    } else {
      // All announced bytes are there: only the stream's end may follow.
      z.next_out = &beyond;
      z.avail_out = 1;
    }
    const int status = inflate(&z, Z_NO_FLUSH);
    if (z.total_out > size)
      return nullptr;
    if (status == Z_STREAM_END)
      break;
    // Z_BUF_ERROR: no progress without more input (there is always room for output).
    if (status == Z_BUF_ERROR ? left == 0 : status != Z_OK)
      return nullptr;
  }
  if (z.total_out != size)
    return nullptr;
  if (left && !handle->SeekRelative(int64_t(left)))
    return nullptr;
  void* block = output.block;
  output.block = nullptr;
  return static_cast<uint8_t*>(block);
}

}  // namespace

uint64_t CompressedBlockBound(uint32_t n) {
  // zlib's own bound, in 64-bit arithmetic so that it cannot wrap on the 32-bit build.
  const uint64_t size = n;
  uint64_t bound = size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
  if (size < 0xF0000000u) {
    const uint64_t zlibBound = compressBound(uLong(n));
    if (zlibBound > bound)
      bound = zlibBound;
  }
  return bound;
}

bool CCompressor::WriteCompressedBlock(CFileHandle* handle, const void* data, uint32_t n, int level) {
  if (!handle || !handle->IsOpen())
    return false;
  uint32_t packedSize = 0;
  const uint64_t bound = CompressedBlockBound(n);
  FreeOnExit packed{nullptr};
  if (bound <= UINT32_MAX && (data || n == 0)) {
    packed.block = std::malloc(size_t(bound));
    if (packed.block) {
      uLongf destination = uLongf(bound);
      static const Bytef kNothing = 0;
      const Bytef* source = n ? static_cast<const Bytef*>(data) : &kNothing;
      if (compress2(static_cast<Bytef*>(packed.block), &destination, source, uLong(n), level) == Z_OK)
        packedSize = uint32_t(destination);
    }
  }
  handle->WriteU8(kCompressedBlockTag).WriteU32(packedSize).WriteU32(n);
  bool ok = packedSize != 0;
  if (ok)
    ok = handle->Write(packed.block, packedSize) == packedSize;
  return ok;
}

bool IsInflatableSize(uint32_t packedSize, uint32_t unpackedSize) {
  return uint64_t(unpackedSize) <= uint64_t(packedSize) * kMaxInflateRatio + kInflateRatioSlack;
}

bool CCompressor::PeekCompressedBlock(CFileHandle* handle, uint32_t* packedSize, uint32_t* unpackedSize) {
  if (!handle || !handle->IsOpen())
    return false;
  const int64_t position = handle->Tell();
  uint8_t tag = 0;
  uint32_t packed = 0, size = 0;
  const bool read = handle->ReadU8(&tag) && tag == kCompressedBlockTag && handle->ReadU32(&packed) &&
                    handle->ReadU32(&size);
  const int64_t data = handle->Tell();
  handle->Seek(position);
  if (!read || position < 0 || int64_t(packed) > int64_t(handle->GetLength()) - data)
    return false;
  if (packedSize)
    *packedSize = packed;
  if (unpackedSize)
    *unpackedSize = size;
  return true;
}

uint8_t* CCompressor::ReadCompressedBlock(CFileHandle* handle, uint32_t* unpackedSize, uint32_t maxUnpacked) {
  if (!handle || !handle->IsOpen())
    return nullptr;
  uint8_t tag = 0;
  if (!handle->ReadU8(&tag) || tag != kCompressedBlockTag)
    return nullptr;
  uint32_t packedSize = 0, size = 0;
  if (!handle->ReadU32(&packedSize) || !handle->ReadU32(&size))
    return nullptr;
  if (unpackedSize)
    *unpackedSize = size;
  const int64_t position = handle->Tell();
  const uint32_t length = handle->GetLength();
  if (position < 0 || int64_t(packedSize) > int64_t(length) - position)
    return nullptr;
  // Both bounds are checked before anything is allocated.
  if (size > maxUnpacked || !IsInflatableSize(packedSize, size))
    return nullptr;
  return InflateBlock(handle, packedSize, size);
}

}  // namespace ql
