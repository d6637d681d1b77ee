// The property text writer and saving objects to their files, rewriting a file
// only when its text changes. Collections re-save their items through it.
#include <cstring>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/MountList.h"
#include "object/Object.h"
#include "files/PathQueries.h"
#include "object/PropertyDescriptor.h"
#include "platform/Platform.h"

namespace ql {

void CObject::WriteText(CObjectStream* stream, bool withHeader) const {
  CClassInfo* info = GetClassInfo();
  if (withHeader) {
    stream->WriteLine(info->GetTypeName());
    stream->WriteLine("{");
    stream->Indent();
  }
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    if (descriptor->GetName().IsEmpty() || !descriptor->ShouldSave(this)) continue;
    descriptor->WriteName(this, stream);
    descriptor->WriteValue(this, stream);
  }
  WriteCustomText(stream);
  if (withHeader) {
    stream->Outdent();
    stream->WriteLine("}");
  }
}

namespace {

bool WriteAll(CFileHandle* file, const uint8_t* data, uint32_t length) {
  return length == 0 || file->Write(data, length) == length;
}

// A disk file is written beside its final name and then renamed over it, so a
// failed write never leaves the original cut short. The temporary file is that
// disk file exactly: a ";" in the name never makes it an archive append.
bool ReplaceDiskFile(const char* path, uint32_t flags, const uint8_t* data, uint32_t length) {
  const bool asGiven = (flags & FileOpenAsGiven) != 0 || IsAbsoluteFilePath(path);
  const CTextString joined = asGiven ? CTextString(path) : JoinBaseFolder(path, flags);
  const std::string target = qlp::ResolvePath(joined.GetText());
  const std::string temporary = target + ".~save";
  CFileHandle file;
  if (!file.Open(temporary.c_str(),
                 FileOpenAsGiven | FileOpenNoAppend | FileOpenCreate | FileOpenWrite | (flags & FileOpenPacked)))
    return false;
  const bool written = WriteAll(&file, data, length);
  if (!file.CloseChecked() || !written || !qlp::RenameFile(temporary.c_str(), target.c_str(), true)) {
    qlp::DeleteFile(temporary.c_str());
    return false;
  }
  return true;
}

// A member of a writable mounted archive is rewritten in place by the archive.
bool RewriteArchiveMember(const char* path, uint32_t flags, const uint8_t* data, uint32_t length) {
  CFileHandle file;
  if (!file.Open(path, flags | FileOpenNoAppend | FileOpenCreate | FileOpenWrite)) return false;
  const bool written = WriteAll(&file, data, length);
  return file.CloseChecked() && written;
}

}  // namespace

bool CObject::SaveToFile(const char* path, uint32_t flags) const {
  if (!path || !*path) return false;
  // Absolute paths ignore the base folder, as CFileHandle::Open has it.
  if (!IsPathWritable(path, IsAbsoluteFilePath(path) ? flags | FileOpenAsGiven : flags)) return false;
  CObjectStream text;
  if (!text.OpenOnStream(new CMemoryStream(), FileOpenRead | FileOpenWrite, true)) return false;
  text.SetIndenting(IndentSavedText());
  WriteText(&text, true);
  const CMemoryStream* memory = static_cast<const CMemoryStream*>(text.GetStream());
  const uint32_t length = text.GetLength();

  CFileHandle existing;
  if (existing.Open(path, flags | FileOpenRead)) {
    const bool same = existing.ContentEquals(&text);
    existing.Close();
    if (same) return true;
  }
  if (IsMountedArchiveMember(path, flags)) return RewriteArchiveMember(path, flags, memory->GetData(), length);
  return ReplaceDiskFile(path, flags, memory->GetData(), length);
}

}  // namespace ql
