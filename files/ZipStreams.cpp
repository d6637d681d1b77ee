// Member streams of mounted or opened zip archives, and the stream that appends
// a new member to an archive file.
#include "files/ZipStreams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/PlatformHelpers.h"
#include "files/ZipArchive.h"
#include "platform/Platform.h"

namespace ql {

namespace {

// Two streams present one stored zip member as if it were a file of its own. CZipMemberStream
// works through a CZipArchive: it reads from the archive's shared handle or from its own, or
// writes into the archive's pending rewrite and keeps that rewrite's record up to date.
// CZipAppendStream works from a path: OpenAppend copies the old members into a temporary file,
// writes go there, and Close adds the directory and renames the result over the archive. Both
// compute the CRC at Close by reading the data back, so written data counts only once Close has
// succeeded without a write error.
constexpr uint32_t kChunk = 65536;

// CRC-32 of n bytes of the stream from its start, read through its own operations.
bool StreamCrc(CFileStream* stream, uint32_t n, uint32_t* crc) {
  // With n = 0 the buffer is empty, the loop is skipped and the CRC is 0, so an empty member still
  // passes.
  std::vector<uint8_t> buffer(std::min(n, kChunk));
  uint32_t value = 0;
  if (!stream->Seek(0)) return false;
  while (n > 0) {
    uint32_t chunk = std::min(n, kChunk);
    // Read clips at the member's length, so a short chunk means the data cannot be read back
    // whole, and the CRC is not reported. The stream's position is left moved either way.
    if (stream->Read(buffer.data(), chunk) != chunk) return false;
    value = UpdateCrc32(value, buffer.data(), chunk);
    n -= chunk;
  }
  *crc = value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- member stream

CZipMemberStream::CZipMemberStream(CZipArchive* archive, ZipEntry* entry, uint32_t flags, CFileHandle* ownHandle)
    : archive_(archive), entry_(entry), flags_(flags), ownHandle_(ownHandle), rewrite_((flags & FileOpenCreate) != 0) {
  m_OwnsFile = true;
  // Start and length are copied so that an own handle keeps to the member as it was opened, even
  // if a rewrite later changes the entry. The entry's dataStart must therefore be known before the
  // stream is made.
  ownStart_ = entry->dataStart;
  ownLength_ = entry->fields.uncompressedSize;
}

CZipMemberStream::~CZipMemberStream() { Close(); }

CFileHandle* CZipMemberStream::Handle() const {
  // Close clears entry_ together with archive_, so this test also guards the archive_ accesses
  // below. A null result is how the other methods recognise a closed stream or a rewrite that is
  // gone.
  if (!entry_) return nullptr;
  if (rewrite_) return archive_->rewrite_ ? archive_->rewrite_->file.get() : nullptr;
  return ownHandle_ ? ownHandle_ : archive_->file_.get();
}

uint32_t CZipMemberStream::DataStart() const {
  // Unlike Length, this does not test for a missing rewrite: callers must have got a non-null
  // Handle() first.
  if (rewrite_) return archive_->rewrite_->dataStart;
  return ownHandle_ ? ownStart_ : entry_->dataStart;
}

uint32_t CZipMemberStream::Length() const {
  if (rewrite_) return archive_->rewrite_ ? archive_->rewrite_->fields.uncompressedSize : 0;
  return ownHandle_ ? ownLength_ : entry_->fields.uncompressedSize;
}

uint32_t CZipMemberStream::Write(const void* bytes, uint32_t n) {
  CFileHandle* file = Handle();
  if (!file || !rewrite_) return 0;
  // Keeps position_ from wrapping past 32 bits: at position 4294967290 at most 5 more bytes are
  // taken.
  if (n > UINT32_MAX - position_) n = UINT32_MAX - position_;
  // Each transfer seeks first, because other streams on the shared handle may have moved it;
  // position_ is the only position this stream relies on.
  if (!file->Seek(static_cast<int64_t>(DataStart()) + position_)) return 0;
  uint32_t written = file->Write(bytes, n);
  position_ += written;
  ZipCentralFields& fields = archive_->rewrite_->fields;
  // Members are stored uncompressed, so both sizes move together. Overwriting inside the data
  // leaves them alone; only writing past the end raises them.
  if (position_ > fields.uncompressedSize) fields.compressedSize = fields.uncompressedSize = position_;
  if (written != n) m_WriteError = true;
  return written;
}

uint32_t CZipMemberStream::Read(void* buffer, uint32_t n) {
  CFileHandle* file = Handle();
  if (!file) return 0;
  const uint32_t length = Length();
  if (position_ >= length) return 0;
  // Stops at the member's end, since other archive bytes follow it: at position 90 of 100, a
  // request for 50 bytes reads 10.
  n = std::min(n, length - position_);
  if (!file->Seek(static_cast<int64_t>(DataStart()) + position_)) return 0;
  uint32_t got = file->Read(buffer, n);
  position_ += got;
  return got;
}

bool CZipMemberStream::Seek(int64_t offset) {
  // The end itself is allowed, which lets a rewrite continue there and lets StreamCrc seek to 0 in
  // an empty member.
  if (!Handle() || offset < 0 || offset > Length()) return false;
  position_ = static_cast<uint32_t>(offset);
  return true;
}

bool CZipMemberStream::SeekRelative(int64_t delta) {
  if (!Handle()) return false;
  int64_t target = static_cast<int64_t>(position_) + delta;
  // Stricter than Seek, as the end is refused: at position 90 of 100, a delta of 9 succeeds and a
  // delta of 10 fails without moving.
  if (target < 0 || target >= Length()) return false;
  position_ = static_cast<uint32_t>(target);
  return true;
}

int64_t CZipMemberStream::Tell() { return Handle() ? static_cast<int64_t>(position_) : -1; }

uint32_t CZipMemberStream::GetLength() { return Handle() ? Length() : 0; }

bool CZipMemberStream::SetLength(uint32_t n) {
  // Only a member being rewritten changes its size; the directory of a read
  // member stays as the archive has it.
  if (!Handle() || !rewrite_) return false;
  ZipCentralFields& fields = archive_->rewrite_->fields;
  // Only the pending record changes here; the image file is neither cut nor extended.
  fields.compressedSize = fields.uncompressedSize = n;
  if (position_ > n) position_ = n;
  return true;
}

bool CZipMemberStream::ReadLine(CTextString* line) { return TryReadLine(line); }

bool CZipMemberStream::Flush() { return !m_WriteError; }

void CZipMemberStream::Close() {
  // A null archive_ means Close has already run, so a second call, such as the destructor's, must
  // not touch the archive again.
  if (!archive_) {
    delete ownHandle_;
    ownHandle_ = nullptr;
    return;
  }
  CZipArchive* archive = archive_;
  if (rewrite_ && entry_ && archive->rewrite_) {
    uint32_t crc = 0;
    // The CRC is read through this stream, so it has to come before the pointers are cleared and
    // before FlushDirectory ends the rewrite. After an earlier write error the new image is given
    // up without reading it.
    if (m_WriteError || !StreamCrc(this, Length(), &crc)) {
      m_WriteError = true;
      archive->AbandonRewrite();
    } else {
      archive->rewrite_->fields.crc = crc;
      if (!archive->FlushDirectory()) m_WriteError = true;
    }
  } else if (rewrite_) {
    // The archive no longer holds the rewrite, so what was written is lost and has to be reported
    // as an error.
    m_WriteError = true;
  }
  if (ownHandle_) {
    delete ownHandle_;
    ownHandle_ = nullptr;
  } else if (entry_) {
    // Only streams on the shared handle mark the entry open and take part in the archive's member
    // access, so only they give it back.
    entry_->open = false;
    archive->EndMemberAccess();
  }
  archive->ForgetStream(this);
  archive_ = nullptr;
  entry_ = nullptr;
}

// ---------------------------------------------------------------- append stream

CZipAppendStream::CZipAppendStream() { m_OwnsFile = true; }

CZipAppendStream::~CZipAppendStream() { Close(); }

bool CZipAppendStream::OpenAppend(const char* archivePath, const char* member) {
  Close();
  if (!archivePath || !member) return false;
  member_ = member;
  // The name length is a 16-bit field in the zip headers, hence the limit of 0xffff.
  if (member_.empty() || member_.size() > 0xffff || IsUnsafeZipMemberName(member_)) return false;
  CFileHandle archive;
  if (!archive.Open(archivePath, FileOpenAsGiven | FileOpenRead)) return false;
  // Used for each failure from here on. temporaryPath_ stays empty until the new image is about to
  // be made, so earlier failures delete nothing.
  auto fail = [&]() {
    file_.Close();
    if (!temporaryPath_.empty()) qlp::DeleteFile(temporaryPath_.c_str());
    temporaryPath_.clear();
    oldDirectory_.clear();
    return false;
  };
  targetPath_ = archive.GetStream()->GetDiskPath().GetText();
  if (targetPath_.empty()) return fail();
  const uint32_t length = archive.GetLength();
  if (length < kZipEndRecordSize) return fail();
  // The end record is looked for only in the last 22 bytes, so an archive with a trailing comment
  // is refused.
  const uint32_t endAt = length - kZipEndRecordSize;
  uint8_t signature[4];
  if (!archive.Seek(endAt) || archive.Read(signature, 4) != 4) return fail();
  uint32_t value = LoadZipU32(signature);
  if (value != kZipEndSignature && value != kZipOwnEndSignature) return fail();
  // end_ holds the record without its signature, so its offsets are 4 lower than in the full
  // record: entry counts at 4 and 6, directory size at 8, directory offset at 12.
  if (archive.Read(end_, 18) != 18) return fail();
  const uint32_t directorySize = LoadZipU32(end_ + 8), directoryOffset = LoadZipU32(end_ + 12);
  // Subtracting instead of adding avoids 32-bit overflow. With endAt 1000 and an offset of 900,
  // the size may be at most 100.
  if (directoryOffset > endAt || directorySize > endAt - directoryOffset) return fail();
  // Finish adds one to both 16-bit counts, so 65534 is the highest that still fits.
  if (LoadZipU16(end_ + 6) >= 0xffff || LoadZipU16(end_ + 4) >= 0xffff) return fail();
  oldDirectory_.assign(directorySize, '\0');
  if (!archive.Seek(directoryOffset) || archive.Read(oldDirectory_.data(), directorySize) != directorySize ||
      !IsSoundStoredDirectory(oldDirectory_, LoadZipU16(end_ + 6), directoryOffset))
    return fail();
  // The next image: the members as they are, then the new one where the old
  // directory was, with a header without time, CRC and sizes until Finish.
  temporaryPath_ = CZipArchive::RewriteFileName(targetPath_);
  if (!CreateZipImageFile(&file_, temporaryPath_) || !CopyZipBytes(&archive, 0, &file_, 0, directoryOffset)) {
    std::string line = "Zip archive append of \"" + member_ + "\" could not be started; the archive is left as it was\n";
    qlp::DebugOutput(line.c_str());
    return fail();
  }
  // Everything needed is now copied or in memory; the archive must not still be held open here
  // when Close renames over it.
  archive.Close();
  localHeaderOffset_ = directoryOffset;
  ZipCentralFields provisional;
  provisional.versionNeeded = 10;
  provisional.nameLength = static_cast<uint16_t>(member_.size());
  provisional.localHeaderOffset = localHeaderOffset_;
  if (!WriteZipLocalHeader(&file_, provisional, member_.c_str())) return fail();
  // With the old directory at 1000 and a 7-byte name, the data starts at 1000 + 30 + 7 = 1037.
  dataStart_ = localHeaderOffset_ + kZipLocalHeaderSize + static_cast<uint32_t>(member_.size());
  length_ = 0;
  open_ = true;
  return true;
}

uint32_t CZipAppendStream::Write(const void* bytes, uint32_t n) {
  if (!open_) return 0;
  // No seek here: the position of file_ is the stream's position, and length_ grows only when a
  // write ends beyond it.
  uint32_t written = file_.Write(bytes, n);
  int64_t position = file_.Tell() - dataStart_;
  if (position > static_cast<int64_t>(length_)) length_ = static_cast<uint32_t>(position);
  if (written != n) m_WriteError = true;
  return written;
}

uint32_t CZipAppendStream::Read(void* buffer, uint32_t n) {
  if (!open_) return 0;
  // Past the data written so far lie the old directory's bytes: not the member's.
  const int64_t position = file_.Tell() - dataStart_;
  if (position < 0 || position >= static_cast<int64_t>(length_)) return 0;
  n = std::min(n, length_ - static_cast<uint32_t>(position));
  return file_.Read(buffer, n);
}

bool CZipAppendStream::SeekRelative(int64_t delta) {
  if (!open_) return false;
  // Never back into the local header.
  if (file_.Tell() + delta < static_cast<int64_t>(dataStart_)) return false;
  return file_.SeekRelative(delta);
}

bool CZipAppendStream::Seek(int64_t offset) {
  return open_ && offset >= 0 && file_.Seek(static_cast<int64_t>(dataStart_) + offset);
}

int64_t CZipAppendStream::Tell() { return open_ ? file_.Tell() - dataStart_ : -1; }

uint32_t CZipAppendStream::GetLength() { return open_ ? length_ : 0; }

bool CZipAppendStream::SetLength(uint32_t n) {
  // The file is cut or extended first, so length_ changes only if that worked.
  if (!open_ || !file_.SetLength(dataStart_ + n)) return false;
  length_ = n;
  return true;
}

bool CZipAppendStream::ReadLine(CTextString* line) { return open_ && TryReadLine(line); }

bool CZipAppendStream::Flush() { return !m_WriteError; }

bool CZipAppendStream::Finish() {
  const uint32_t length = length_;
  const uint32_t nameLength = static_cast<uint32_t>(member_.size());
  uint32_t crc = 0;
  // StreamCrc uses Seek and Read, which refuse to work once open_ is false; Close must therefore
  // call Finish before clearing it.
  if (m_WriteError || !StreamCrc(this, length, &crc)) return false;
  // 0x21 is 1 January 1980 in DOS form, (0 << 9) | (1 << 5) | 1, the earliest valid date; it is
  // set again below in case the failed call changed it.
  uint16_t dosDate = 0x21, dosTime = 0;
  if (!GetDosDateTimeNow(&dosDate, &dosTime)) {
    dosDate = 0x21;
    dosTime = 0;
  }
  ZipCentralFields fields;
  fields.versionMadeBy = 0x2A;
  fields.versionNeeded = 10;
  fields.dosTime = dosTime;
  fields.dosDate = dosDate;
  fields.crc = crc;
  fields.compressedSize = fields.uncompressedSize = length;
  fields.nameLength = static_cast<uint16_t>(nameLength);
  fields.localHeaderOffset = localHeaderOffset_;
  // Overwrites the provisional header in place. The name is the same, so the header has the same
  // size and the data does not move.
  if (!WriteZipLocalHeader(&file_, fields, member_.c_str())) return false;

  const uint32_t directoryOffset = dataStart_ + length;
  uint8_t record[kZipCentralRecordSize];
  StoreZipU32(record, kZipCentralSignature);
  fields.Encode(record + 4);
  // The old records are kept byte for byte: their members were copied to the same offsets, so
  // their local header offsets still hold.
  std::string records = oldDirectory_;
  records.append(reinterpret_cast<const char*>(record), kZipCentralRecordSize);
  records += member_;
  // The old end record's fields, one more entry on the disk and in all.
  uint8_t end[kZipEndRecordSize];
  StoreZipU32(end, kZipOwnEndSignature);
  std::memcpy(end + 4, end_, sizeof end_);
  StoreZipU16(end + 8, static_cast<uint16_t>(LoadZipU16(end_ + 4) + 1));
  StoreZipU16(end + 10, static_cast<uint16_t>(LoadZipU16(end_ + 6) + 1));
  StoreZipU32(end + 12, static_cast<uint32_t>(records.size()));
  StoreZipU32(end + 16, directoryOffset);
  StoreZipU16(end + 20, 0);
  return WriteZipDirectory(&file_, directoryOffset, records, end);
}

void CZipAppendStream::Close() {
  if (!open_) return;
  bool ok = Finish();
  open_ = false;
  // CloseChecked comes first in the expression so that the file is closed even when Finish failed;
  // it has to be closed before the rename or delete.
  ok = file_.CloseChecked() && ok;
  oldDirectory_.clear();
  // Put in place only when whole.
  if (ok) ok = qlp::RenameFile(temporaryPath_.c_str(), targetPath_.c_str(), true);
  if (!ok) {
    qlp::DeleteFile(temporaryPath_.c_str());
    m_WriteError = true;
    std::string line = "Zip archive append of \"" + member_ + "\" failed; the archive is left as it was\n";
    qlp::DebugOutput(line.c_str());
  }
  temporaryPath_.clear();
}

CFileStream* OpenZipAppendStream(const char* archivePath, const char* member) {
  auto* stream = new CZipAppendStream();
  if (stream->OpenAppend(archivePath, member)) return stream;
  // The destructor's Close does nothing here, because open_ is set only at the end of a successful
  // OpenAppend.
  delete stream;
  return nullptr;
}

}  // namespace ql
