// CCompressor: the compressed-block format inside files (tag 1, u32 packed size,
// u32 unpacked size, zlib data). Packed files, frame and sequence files use it.
#pragma once

#include <cstdint>

#include "core/DataLimits.h"

namespace ql {

class CFileHandle;

constexpr uint8_t kCompressedBlockTag = 1;
constexpr uint32_t kCompressedBlockHeaderSize = 9;

// Stateless; the object only groups the two operations.
class CCompressor {
 public:
  // Packs n bytes at level (0-9) and writes the block at the handle's position.
  // The header is written even when packing fails (packed size 0, no data);
  // true only when the data was packed and every byte written.
  bool WriteCompressedBlock(CFileHandle* handle, const void* data, uint32_t n, int level);
  // Reads one block from the handle's position: a new heap buffer (std::free)
  // of *unpackedSize bytes, or null when the tag is not 1, the packed size
  // exceeds the bytes left, the unpacked size exceeds maxUnpacked or what the
  // packed size can hold (kMaxInflateRatio), a read is short, or zlib does not
  // give exactly the announced number of bytes. *unpackedSize is set from the
  // header when read. The data is inflated in steps: memory follows what the
  // stream really gives, never what its header claims.
  uint8_t* ReadCompressedBlock(CFileHandle* handle, uint32_t* unpackedSize,
                               uint32_t maxUnpacked = kMaxCompressedBlockBytes);
  // The header of the block at the handle's position, the position unchanged:
  // false when it is not a block header or its packed bytes are not all there.
  bool PeekCompressedBlock(CFileHandle* handle, uint32_t* packedSize, uint32_t* unpackedSize);
};

// Whether an unpacked size can come from that many packed bytes.
bool IsInflatableSize(uint32_t packedSize, uint32_t unpackedSize);

// compressBound for n bytes, in 64-bit arithmetic.
uint64_t CompressedBlockBound(uint32_t n);

}  // namespace ql
