// Compressed blocks over zlib's compress2 and uncompress: packed files and the
// frame and sequence writers store their data in this form.
#include "files/CompressedBlock.h"

#include <cstdlib>

#include <zlib.h>

#include "files/FileHandle.h"

namespace ql {

namespace {

// Deflate cannot expand data by more than about 1032 : 1, so a header that
// announces more than this is damaged (and must not make us allocate it).
constexpr uint64_t kMaxInflateRatio = 1100;
constexpr uint64_t kInflateSlack = 1024;

struct FreeOnExit {
  void* block;
  ~FreeOnExit() { std::free(block); }
};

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

uint8_t* CCompressor::ReadCompressedBlock(CFileHandle* handle, uint32_t* unpackedSize) {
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
  if (uint64_t(size) > uint64_t(packedSize) * kMaxInflateRatio + kInflateSlack)
    return nullptr;
  FreeOnExit packed{std::malloc(packedSize ? packedSize : 1)};
  if (!packed.block || handle->Read(packed.block, packedSize) != packedSize)
    return nullptr;
  uint8_t* output = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!output)
    return nullptr;
  uLongf produced = size;
  const int result = uncompress(output, &produced, static_cast<const Bytef*>(packed.block), uLong(packedSize));
  if (result != Z_OK || produced != size) {
    std::free(output);
    return nullptr;
  }
  return output;
}

}  // namespace ql
