// Fuzz target for product data files read into the real registered classes:
// the bytes are a property text file (forms, skin themes, catalogue records,
// frame and font options, sequences; its first line names the class) loaded
// the way the collections load their files. Fatal data errors throw and are an
// accepted end. What loads must write a text that loads again without error
// and writes the same text, and its copy must equal it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "object/Object.h"
#include "platform/Platform.h"

namespace {

struct FatalReport : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void ThrowFatal(const char*, const char* text) { throw FatalReport(text ? text : ""); }
void SilentBox(const char*, const char*) {}
void SilentOutput(const char*) {}
bool NoLaunch(const char*) { return true; }

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Setup {
  Setup() {
    ql::SetFatalHandler(&ThrowFatal);
    qlp::SetMessageBoxHook(&SilentBox);
    qlp::SetDebugOutputHook(&SilentOutput);
    qlp::SetOpenUrlHook(&NoLaunch);
    root = std::filesystem::temp_directory_path() / ("ql-product-text-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Resources");
    ql::SetBaseFolder(root.string().c_str());
  }
  std::filesystem::path root;
};

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The object's file text, as re-saving writes it.
std::string TextOf(const ql::CObject& object) {
  ql::CObjectStream out;
  Check(out.OpenOnStream(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite));
  object.WriteText(&out, true);
  const auto* memory = static_cast<const ql::CMemoryStream*>(out.GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), out.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size > (1u << 18)) return 0;
  if (!WriteFile(setup.root / "Resources" / "Item.txt", data, size)) return 0;
  std::unique_ptr<ql::CObject> object;
  try {
    object.reset(ql::LoadObjectFromFile("Resources/Item.txt", 0, false));
  } catch (const FatalReport&) {
    return 0;  // the end of the process for product data
  }
  if (!object) return 0;

  const std::string text = TextOf(*object);
  std::unique_ptr<ql::CObject> copy(object->Clone());
  Check(copy != nullptr && copy->GetClassInfo() == object->GetClassInfo());
  Check(copy->IsEqual(object.get()));
  Check(TextOf(*copy) == text);

  // What the library writes, it reads again: without a fatal error, to the same text.
  Check(WriteFile(setup.root / "Resources" / "Again.txt", text.data(), text.size()));
  std::unique_ptr<ql::CObject> again;
  try {
    again.reset(ql::LoadObjectFromFile("Resources/Again.txt", 0, false));
  } catch (const FatalReport&) {
    std::abort();
  }
  Check(again != nullptr && again->GetClassInfo() == object->GetClassInfo());
  Check(TextOf(*again) == text);
  return 0;
}
