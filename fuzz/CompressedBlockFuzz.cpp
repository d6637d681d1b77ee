// Fuzz target for the compressed-block reader: any bytes must give null or the
// announced number of bytes within the block bounds, and what is read must
// pack and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/CompressedBlock.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  ql::CFileHandle input;
  input.Attach(ql::CMemoryStream::ConstructOverBorrowedBuffer(const_cast<uint8_t*>(data), uint32_t(size)),
               ql::FileOpenRead);
  ql::CCompressor compressor;
  uint32_t unpacked = 0;
  uint8_t* block = compressor.ReadCompressedBlock(&input, &unpacked);
  if (!block)
    return 0;
  if (input.Tell() > int64_t(size) || unpacked > ql::kMaxCompressedBlockBytes ||
      !ql::IsInflatableSize(uint32_t(input.Tell()) - ql::kCompressedBlockHeaderSize, unpacked))
    std::abort();

  ql::CFileHandle output;
  output.Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
  if (!compressor.WriteCompressedBlock(&output, block, unpacked, 1))
    std::abort();
  output.Seek(0);
  uint32_t again = 0;
  uint8_t* back = compressor.ReadCompressedBlock(&output, &again);
  if (!back || again != unpacked || (unpacked && std::memcmp(back, block, unpacked) != 0))
    std::abort();
  std::free(back);
  std::free(block);
  return 0;
}
