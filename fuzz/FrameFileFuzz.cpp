// Fuzz target for the frame-file readers: the first byte picks the ".Frame"
// container (even) or the ".frm" cache body (odd), the body read in place from
// the input held in memory when bit 1 is set too. Any bytes must fail cleanly
// or give a frame that draws, writes and reads back to the same form.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "image/Frame.h"
#include "platform/Platform.h"

namespace {

void SilentBox(const char*, const char*) {}

std::vector<uint8_t> Bytes(ql::CFileHandle& handle) {
  const auto* memory = static_cast<const ql::CMemoryStream*>(handle.GetStream());
  return std::vector<uint8_t>(memory->GetData(), memory->GetData() + handle.GetLength());
}

bool OpenMemory(ql::CFileHandle* handle, const uint8_t* data, size_t size) {
  if (!handle->Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite)) return false;
  if (size) handle->Write(data, uint32_t(size));
  return handle->Seek(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  qlp::SetMessageBoxHook(SilentBox);
  const bool cacheBody = (data[0] & 1) != 0;
  ql::CFileHandle input;
  if (!OpenMemory(&input, data + 1, size - 1)) return 0;
  input.SetAllowMappedReads(cacheBody && (data[0] & 2) != 0);
  ql::CFrame frame;
  const bool read = cacheBody ? frame.ReadFrameFile(&input) : frame.ReadFrameContainer(&input);
  if (!read) {
    if (frame.Pixels() || frame.Width() || frame.Height()) std::abort();
    return 0;
  }
  if (!cacheBody && (frame.BitsPerPixel() != 32 || frame.RunLengthKind() != 0)) std::abort();
  // Every accepted frame is drawn whole and clipped through both named types.
  if (frame.Width() > 0 && frame.Height() > 0 && uint64_t(frame.Width()) * frame.Height() <= (1u << 20)) {
    for (int bits : {16, 24, 32}) {
      ql::CFrame target;
      target.Create(frame.Width() + 2, frame.Height() + 2, bits);
      target.BlitFrameAt(&frame, 1 - frame.HotSpotX(), 1 - frame.HotSpotY(), ql::g_NormalBlitType);
      target.BlitFrameAt(&frame, -frame.HotSpotX() - frame.Width() / 2, -frame.HotSpotY() - 1,
                         ql::g_TransparentMaskBlitType);
    }
  }
  ql::CFileHandle output;
  OpenMemory(&output, nullptr, 0);
  if (cacheBody) {
    if (!frame.WriteFrameFile(&output)) std::abort();
  } else if (!frame.WriteFrameContainer(&output, 65, true)) {
    std::abort();
  }
  const std::vector<uint8_t> written = Bytes(output);
  ql::CFileHandle again;
  OpenMemory(&again, written.data(), written.size());
  ql::CFrame back;
  if (!(cacheBody ? back.ReadFrameFile(&again) : back.ReadFrameContainer(&again))) std::abort();
  const uint32_t stored = ~ql::FrameBorrowedStorage;
  if (back.Width() != frame.Width() || back.Height() != frame.Height() ||
      (back.Flags() & stored) != (frame.Flags() & stored))
    std::abort();
  ql::CFileHandle rewritten;
  OpenMemory(&rewritten, nullptr, 0);
  if (cacheBody ? !back.WriteFrameFile(&rewritten) : !back.WriteFrameContainer(&rewritten, 65, true)) std::abort();
  if (Bytes(rewritten) != written) std::abort();
  return 0;
}
