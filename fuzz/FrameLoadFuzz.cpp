// Fuzz target for the whole frame load path: the bytes after the first one are
// a ".Frame" source in a folder of its own, loaded as the frame collection
// loads a stand-alone frame (the first byte picks its load options); the load
// writes the cache, and a second load must read that cache back to the same
// frame. Whatever loads is drawn through its blit type.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "blit/BlitType.h"
#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "object/PropertyDescriptor.h"
#include "image/Frame.h"
#include "image/FrameFile.h"
#include "image/ImageLoadFilter.h"
#include "image/StandAloneFrame.h"
#include "platform/Platform.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

[[noreturn]] void AbortOnFatal(const char*, const char*) { std::abort(); }
void SilentBox(const char*, const char*) {}
void SilentOutput(const char*) {}

struct Setup {
  Setup() {
    ql::SetFatalHandler(&AbortOnFatal);  // a source image is never a fatal error
    qlp::SetMessageBoxHook(&SilentBox);
    qlp::SetDebugOutputHook(&SilentOutput);
    root = std::filesystem::temp_directory_path() / ("ql-frame-load-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Cache" / "Art");
    ql::SetBaseFolder(root.string().c_str());
    ql::SetFrameBitDepth(16);
  }
  std::filesystem::path root;
};

// The cache body a frame writes, or nothing when it writes none.
std::vector<uint8_t> CacheBody(const ql::CFrame& frame) {
  ql::CFileHandle out;
  out.Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
  if (!frame.WriteFrameFile(&out)) return {};
  const auto* memory = static_cast<const ql::CMemoryStream*>(out.GetStream());
  return std::vector<uint8_t>(memory->GetData(), memory->GetData() + out.GetLength());
}

// The options a frame's property file sets, through its registered properties.
void SetOptions(ql::CStandAloneFrame* frame, uint8_t options) {
  frame->ResetProperties();
  const char* const names[] = {"Run Length Encode", "RLE All Copy", "Do Dither", "Center Hot Spot",
                               "Load Black Biased"};
  for (int i = 0; i < 5; ++i) {
    ql::CPropertyDescriptor* property = frame->GetClassInfo()->FindPropertyByName(ql::CTextString(names[i]));
    Check(property != nullptr);
    property->SetFromText(frame, ql::CTextString((options >> i) & 1 ? "1" : "0"), nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1 || size > (1u << 20)) return 0;
  const std::string source = "Cache/Art/Fuzz.Frame";
  const std::string cache = ql::GetFrameCachePath("Art", "Fuzz", true, 16).GetText();
  std::filesystem::remove(setup.root / cache);
  {
    FILE* file = std::fopen((setup.root / source).string().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
  }
  // A fixed source time, so that the cache is fresh for the second load.
  const uint64_t sourceTime = 130000000000000000ull;
  Check(ql::SetFileTimeByPath(source.c_str(), sourceTime, 0, 4));

  ql::CStandAloneFrame first;
  SetOptions(&first, data[0]);
  if (!first.Load("Art", "Fuzz", ql::GetDefaultFrameLoadFilters(), true, 0)) {
    Check(first.Pixels() == nullptr);
    Check(!ql::FileExists(cache.c_str(), 0));
    return 0;
  }
  Check(first.Width() > 0 && first.Height() > 0);
  Check(uint32_t(first.Width()) <= 4096 && uint32_t(first.Height()) <= 4096);
  const std::vector<uint8_t> body = CacheBody(first);
  // A cache is written exactly when the frame has a form the reader takes.
  Check(ql::FileExists(cache.c_str(), 0) == !body.empty());

  ql::CFrame target;
  target.Create(first.Width() + 4, first.Height() + 4, 16);
  if (ql::CBlitType* blit = first.GetBlitType())
    target.BlitFrameAt(&first, 2 - first.HotSpotX(), 2 - first.HotSpotY(), *blit);

  if (body.empty()) return 0;
  Check(ql::GetFileTimeByPath(cache.c_str(), 0, 0) == sourceTime);
  // The fresh cache is read back, not the source: remove the source's bytes
  // (keeping its time) to be sure.
  {
    FILE* file = std::fopen((setup.root / source).string().c_str(), "wb");
    if (!file) return 0;
    std::fclose(file);
    Check(ql::SetFileTimeByPath(source.c_str(), sourceTime, 0, 4));
  }
  ql::CStandAloneFrame second;
  SetOptions(&second, data[0]);
  Check(second.Load("Art", "Fuzz", ql::GetDefaultFrameLoadFilters(), true, 0));
  Check(second.Width() == first.Width() && second.Height() == first.Height());
  Check(second.HotSpotX() == first.HotSpotX() && second.HotSpotY() == first.HotSpotY());
  Check(second.Flags() == first.Flags());
  Check(CacheBody(second) == body);
  if (ql::CBlitType* blit = second.GetBlitType())
    target.BlitFrameAt(&second, 2 - second.HotSpotX(), 2 - second.HotSpotY(), *blit);
  return 0;
}
