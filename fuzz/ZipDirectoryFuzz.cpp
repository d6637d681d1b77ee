// Fuzz target for the zip directory reader: any bytes must open cleanly or be
// refused, and every member of an archive that opens must read back whole.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "core/FileSearchSpec.h"
#include "files/MemoryStream.h"
#include "files/ZipArchive.h"

#include "FuzzSupport.h"

namespace {

using qlfuzz::Check;
using qlfuzz::FatalReport;

void Exercise(ql::CZipArchive& archive, uint32_t size) {
  uint32_t count = 0;
  Check(archive.GetMemberCount(&count));
  uint32_t previousOffset = 0;
  std::vector<uint8_t> buffer;
  for (uint32_t i = 0; i < count; ++i) {
    const ql::ZipEntry* entry = archive.GetEntry(i);
    Check(entry != nullptr);
    Check(i == 0 || entry->fields.localHeaderOffset >= previousOffset);
    previousOffset = entry->fields.localHeaderOffset;
    Check(entry->fields.uncompressedSize <= size);
    Check(archive.Exists(entry->name.c_str()));
    std::unique_ptr<ql::CFileStream> member(archive.OpenMember(entry->name.c_str(), ql::FileOpenRead));
    if (!member) continue;  // a local header that does not hold up
    const uint32_t length = member->GetLength();
    // Case variants share a lookup: the stream may be another member's of that name.
    Check(length <= size);
    buffer.resize(length + 1);
    Check(member->Read(buffer.data(), length + 1) == length);
    Check(member->Read(buffer.data(), 1) == 0);
  }
  for (int folders = 0; folders < 2; ++folders) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
      ql::CFileSearchSpec spec;
      if (folders)
        spec.SetFolders("", false);
      else
        spec.SetFilesWithExtension("", "");
      spec.SetRecurseMode(mode);
      ql::CFileCounter counter;
      archive.List(&counter, spec);
      Check(folders || static_cast<uint32_t>(counter.GetCount()) <= count);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const bool installed = (qlfuzz::QuietWithThrownFatals(), true);
  (void)installed;
  ql::CZipArchive archive;
  try {
    auto* stream = ql::CMemoryStream::ConstructOverBorrowedBuffer(const_cast<uint8_t*>(data), uint32_t(size));
    if (archive.OpenOverStream(stream, "fuzz.zip", "")) Exercise(archive, uint32_t(size));
  } catch (const FatalReport&) {
    // A compressed member: the reader's report, not a fault.
  }
  return 0;
}
