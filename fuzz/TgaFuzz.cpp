// Fuzz target for the TGA reader: any bytes must fail cleanly or give a frame
// whose written form reads back to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/Frame.h"
#include "image/TgaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ql::CFrame frame;
  if (!ql::DecodeTga(&frame, data, uint32_t(size))) {
    if (frame.Pixels()) std::abort();
    return 0;
  }
  if (uint64_t(frame.Width()) * frame.Height() > size * 128) std::abort();  // never more than the packets allow
  ql::CFileHandle output;
  output.Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
  if (!ql::WriteCompressedTga(&frame, &output)) std::abort();
  std::vector<uint8_t> bytes(output.GetLength());
  output.Seek(0);
  output.Read(bytes.data(), uint32_t(bytes.size()));
  ql::CFrame again;
  if (!ql::DecodeTga(&again, bytes.data(), uint32_t(bytes.size()))) std::abort();
  if (again.Width() != frame.Width() || again.Height() != frame.Height() ||
      again.BitsPerPixel() != frame.BitsPerPixel())
    std::abort();
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      if (again.GetPixelValue(x, y) != frame.GetPixelValue(x, y)) std::abort();
  return 0;
}
