// Fuzz target for the sequence readers: the first byte picks the ".Sequence"
// body (even) or the compiled binary form (odd), its frames read in place from
// the input held in memory when bit 1 is set too. Any bytes must fail cleanly
// or give frames that draw and a compiled form that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "blit/TransparentMaskBlitType.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/Sequence.h"
#include "object/Object.h"
#include "platform/Platform.h"

namespace {

void SilentBox(const char*, const char*) {}

bool OpenMemory(ql::CFileHandle* handle, const uint8_t* data, size_t size) {
  if (!handle->Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite)) return false;
  if (size) handle->Write(data, uint32_t(size));
  return handle->Seek(0);
}

std::vector<uint8_t> Bytes(ql::CFileHandle& handle) {
  const auto* memory = static_cast<const ql::CMemoryStream*>(handle.GetStream());
  return std::vector<uint8_t>(memory->GetData(), memory->GetData() + handle.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  qlp::SetMessageBoxHook(SilentBox);
  ql::SetFrameBitDepth(16);
  const bool compiled = (data[0] & 1) != 0;
  ql::CObjectStream input;
  if (!OpenMemory(&input, data + 1, size - 1)) return 0;
  input.SetAllowMappedReads(compiled && (data[0] & 2) != 0);  // the input outlives the sequence
  ql::CSequence sequence;
  const bool read = compiled ? sequence.ReadBinary(&input) : sequence.ReadSourceBody(&input);
  if (!read) {
    if (compiled && sequence.GetFrameCount() != 0) std::abort();
    return 0;
  }
  ql::CFrame target;
  target.Create(64, 64, 16);
  for (uint32_t i = 0; i < sequence.GetFrameCount() && i < 64; ++i)
    if (ql::CFrame* frame = sequence.GetFrame(i)) target.BlitFrameAt(frame, 32, 32, ql::g_TransparentMaskBlitType);
  ql::CObjectStream output;
  OpenMemory(&output, nullptr, 0);
  if (!sequence.WriteBinary(&output)) std::abort();
  const std::vector<uint8_t> written = Bytes(output);
  ql::CObjectStream again;
  OpenMemory(&again, written.data(), written.size());
  ql::CSequence back;
  if (!back.ReadBinary(&again) || back.GetFrameCount() != sequence.GetFrameCount()) std::abort();
  ql::CObjectStream rewritten;
  OpenMemory(&rewritten, nullptr, 0);
  back.WriteBinary(&rewritten);
  if (Bytes(rewritten) != written) std::abort();
  return 0;
}
