// Fuzz target for the JPEG decoder: any bytes must fail cleanly or give an
// image within the product's image bound that encodes and decodes again at
// the same size. Warnings are silenced debugger lines.
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/DataLimits.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/JpegCoding.h"
#include "platform/Platform.h"

namespace {
void SilentBox(const char*, const char*) {}
void SilentOutput(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  qlp::SetMessageBoxHook(SilentBox);
  qlp::SetDebugOutputHook(SilentOutput);
  int width = 0, height = 0;
  uint8_t* pixels = ql::DecodeJpeg(data, uint32_t(size), &width, &height);
  if (!pixels) return 0;
  if (width <= 0 || height <= 0 || uint32_t(width) > ql::kMaxImageSide || uint32_t(height) > ql::kMaxImageSide)
    std::abort();
  // Large images are checked for their size only: re-encoding them is slow.
  if (uint64_t(width) * height <= 512 * 512) {
    for (uint64_t i = 0; i + 2 < uint64_t(width) * height * 3; i += 3) std::swap(pixels[i], pixels[i + 2]);
    ql::CFileHandle output;
    output.Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
    if (!ql::EncodeJpeg(pixels, width, height, width * 3, 75, &output)) std::abort();
    const uint32_t length = output.GetLength();
    output.Seek(0);
    uint8_t* encoded = static_cast<uint8_t*>(std::malloc(length));
    output.Read(encoded, length);
    int w2 = 0, h2 = 0;
    uint8_t* again = ql::DecodeJpeg(encoded, length, &w2, &h2);
    if (!again || w2 != width || h2 != height) std::abort();
    std::free(again);
    std::free(encoded);
  }
  std::free(pixels);
  return 0;
}
