// Stored-only zip archives: directory reading with both end signatures, the
// sorted name index, listing for folder scans, member opens and rewrites.
#include "files/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "core/FileSearchSpec.h"
#include "files/MountList.h"
#include "files/PathQueries.h"
#include "core/PlatformHelpers.h"
#include "files/ZipStreams.h"
#include "platform/Platform.h"

namespace ql {

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t n) {
  const Bytef* p = static_cast<const Bytef*>(bytes);
  while (n > 0) {
    uInt chunk = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, p, chunk));
    p += chunk;
    n -= chunk;
  }
  return crc;
}

uint32_t ComputeCrc32(const void* bytes, size_t n) { return UpdateCrc32(0, bytes, n); }

namespace {

int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Case-insensitive comparison folding to lower case, as the name index sorts.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = LowerAscii(static_cast<uint8_t>(*a)), cb = LowerAscii(static_cast<uint8_t>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

bool EqualNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = LowerAscii(static_cast<uint8_t>(a[i])), cb = LowerAscii(static_cast<uint8_t>(b[i]));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Length of the folder part of a path: up to and including its last separator.
size_t FolderPartLength(const char* path) {
  size_t folder = 0;
  for (size_t i = 0; path[i]; ++i)
    if (IsSeparator(path[i])) folder = i + 1;
  return folder;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && EqualNoCaseN(text.c_str() + text.size() - suffix.size(), suffix.c_str(), suffix.size());
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) out += (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

bool ReadExactly(CFileHandle* file, void* buffer, uint32_t n) {
  return n == 0 || file->Read(buffer, n) == n;
}

}  // namespace

// Such names would leave the folder the archive is mounted at, or name a drive
// or an absolute path.
bool IsUnsafeZipMemberName(const std::string& name) {
  if (name.find('\0') != std::string::npos) return true;
  if (!name.empty() && IsSeparator(name[0])) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  return name.find("..") != std::string::npos;
}

// ---------------------------------------------------------------- central fields

void ZipCentralFields::Decode(const uint8_t b[42]) {
  versionMadeBy = LoadZipU16(b + 0);
  versionNeeded = LoadZipU16(b + 2);
  flags = LoadZipU16(b + 4);
  method = LoadZipU16(b + 6);
  dosTime = LoadZipU16(b + 8);
  dosDate = LoadZipU16(b + 10);
  crc = LoadZipU32(b + 12);
  compressedSize = LoadZipU32(b + 16);
  uncompressedSize = LoadZipU32(b + 20);
  nameLength = LoadZipU16(b + 24);
  extraLength = LoadZipU16(b + 26);
  commentLength = LoadZipU16(b + 28);
  diskStart = LoadZipU16(b + 30);
  internalAttributes = LoadZipU16(b + 32);
  externalAttributes = LoadZipU32(b + 34);
  localHeaderOffset = LoadZipU32(b + 38);
}

void ZipCentralFields::Encode(uint8_t b[42]) const {
  StoreZipU16(b + 0, versionMadeBy);
  StoreZipU16(b + 2, versionNeeded);
  StoreZipU16(b + 4, flags);
  StoreZipU16(b + 6, method);
  StoreZipU16(b + 8, dosTime);
  StoreZipU16(b + 10, dosDate);
  StoreZipU32(b + 12, crc);
  StoreZipU32(b + 16, compressedSize);
  StoreZipU32(b + 20, uncompressedSize);
  StoreZipU16(b + 24, nameLength);
  StoreZipU16(b + 26, extraLength);
  StoreZipU16(b + 28, commentLength);
  StoreZipU16(b + 30, diskStart);
  StoreZipU16(b + 32, internalAttributes);
  StoreZipU32(b + 34, externalAttributes);
  StoreZipU32(b + 38, localHeaderOffset);
}

// The local header repeats the central fields from versionNeeded to extraLength.
void ZipCentralFields::EncodeLocalHeader(uint8_t h[kZipLocalHeaderSize]) const {
  StoreZipU32(h, kZipLocalSignature);
  StoreZipU16(h + 4, versionNeeded);
  StoreZipU16(h + 6, flags);
  StoreZipU16(h + 8, method);
  StoreZipU16(h + 10, dosTime);
  StoreZipU16(h + 12, dosDate);
  StoreZipU32(h + 14, crc);
  StoreZipU32(h + 18, compressedSize);
  StoreZipU32(h + 22, uncompressedSize);
  StoreZipU16(h + 26, nameLength);
  StoreZipU16(h + 28, extraLength);
}

// ---------------------------------------------------------------- open and close

CZipArchive::CZipArchive() = default;

CZipArchive::~CZipArchive() { Close(); }

bool CZipArchive::Open(const char* archivePath, bool writable, const char* mountPrefix, bool deferDirectory,
                       uint32_t openFlags) {
  Close();
  writable_ = writable;
  openFlags_ = openFlags;
  path_ = archivePath ? archivePath : "";
  prefix_ = mountPrefix ? mountPrefix : "";
  if (prefix_ == "/") prefix_.clear();
  if (deferDirectory) return true;
  keepOpen_ = true;
  return ReadDirectory();
}

bool CZipArchive::OpenOverStream(CFileStream* stream, const char* name, const char* mountPrefix) {
  Close();
  path_ = name ? name : "";
  prefix_ = mountPrefix ? mountPrefix : "";
  if (prefix_ == "/") prefix_.clear();
  file_ = std::make_unique<CFileHandle>();
  if (!stream || !file_->Attach(stream, FileOpenRead | FileOpenArchiveFile)) {
    Close();
    return false;
  }
  overStream_ = true;
  keepOpen_ = true;
  return ReadDirectory();
}

void CZipArchive::Close() {
  // Streams still open are closed (a member being rewritten gets its CRC, its
  // header and the directory written) and keep no pointer into the archive.
  std::vector<CZipMemberStream*> streams;
  streams.swap(streams_);
  for (CZipMemberStream* s : streams) s->Close();
  if (dirty_) FlushDirectory();
  file_.reset();
  entries_.clear();
  index_.clear();
  path_.clear();
  prefix_.clear();
  loaded_ = dirty_ = keepOpen_ = openForWrite_ = overStream_ = false;
  openMembers_ = 0;
  endSignature_ = kZipEndSignature;
  directoryOffset_ = 0;
}

bool CZipArchive::OpenArchiveFile(uint32_t extraFlags) {
  if (overStream_) return file_ != nullptr;
  file_ = std::make_unique<CFileHandle>();
  openForWrite_ = (extraFlags & FileOpenWrite) != 0;
  if (file_->Open(path_.c_str(), openFlags_ | FileOpenRead | FileOpenArchiveFile | extraFlags)) return true;
  file_.reset();
  openForWrite_ = false;
  return false;
}

// ---------------------------------------------------------------- directory

bool CZipArchive::ReadDirectory() {
  std::string path = path_, prefix = prefix_;
  auto fail = [&]() {
    Close();
    return false;
  };
  if (!overStream_ && !OpenArchiveFile(0)) return fail();
  uint32_t length = file_->GetLength();
  if (length < kZipEndRecordSize) return fail();
  const uint32_t endAt = length - kZipEndRecordSize;
  uint8_t end[kZipEndRecordSize];
  if (!file_->Seek(endAt) || !ReadExactly(file_.get(), end, kZipEndRecordSize)) return fail();
  uint32_t signature = LoadZipU32(end);
  if (signature != kZipEndSignature && signature != kZipOwnEndSignature) return fail();
  uint32_t count = LoadZipU16(end + 10);
  uint32_t directorySize = LoadZipU32(end + 12);
  uint32_t directoryOffset = LoadZipU32(end + 16);
  // Every offset and size is checked against the file: the directory is outside input.
  if (directoryOffset > endAt || directorySize > endAt - directoryOffset) return fail();
  if (static_cast<uint64_t>(count) * kZipCentralRecordSize > endAt - directoryOffset) return fail();

  std::vector<std::unique_ptr<ZipEntry>> entries;
  entries.reserve(count);
  uint32_t at = directoryOffset;
  uint8_t record[kZipCentralRecordSize];
  std::string name, extra, comment;
  if (!file_->Seek(at)) return fail();
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadExactly(file_.get(), record, 4)) return fail();
    uint32_t recordSignature = LoadZipU32(record);
    if (recordSignature == kZipEndSignature || recordSignature == kZipOwnEndSignature) break;
    if (recordSignature != kZipCentralSignature) return fail();
    if (static_cast<uint64_t>(at) + kZipCentralRecordSize > endAt || !ReadExactly(file_.get(), record + 4, 42)) return fail();
    ZipCentralFields fields;
    fields.Decode(record + 4);
    uint64_t recordEnd = static_cast<uint64_t>(at) + kZipCentralRecordSize + fields.nameLength + fields.extraLength +
                         fields.commentLength;
    if (recordEnd > endAt) return fail();
    name.assign(fields.nameLength, '\0');
    extra.assign(fields.extraLength, '\0');
    comment.assign(fields.commentLength, '\0');
    if (!ReadExactly(file_.get(), name.data(), fields.nameLength) ||
        !ReadExactly(file_.get(), extra.data(), fields.extraLength) ||
        !ReadExactly(file_.get(), comment.data(), fields.commentLength))
      return fail();
    at = static_cast<uint32_t>(recordEnd);
    if (fields.method != 0) {
      if (outsideInput_) return fail();
      std::string text = path + " has been created using an unsupported type of compression.  All zip archives must "
                                "be created with compression set to none or a type of compression supported by the "
                                "game engine.";
      Close();
      FatalDataError("Compressed Zip File Found", text.c_str());
    }
    if (IsUnsafeZipMemberName(name)) {
      std::string line = "Zip archive \"" + path + "\": member \"" + Printable(name) + "\" skipped, unsafe name\n";
      qlp::DebugOutput(line.c_str());
      continue;
    }
    // A stored member occupies its size once, between its local header and the directory.
    if (fields.compressedSize != fields.uncompressedSize) return fail();
    if (static_cast<uint64_t>(fields.localHeaderOffset) + kZipLocalHeaderSize + fields.nameLength +
            fields.uncompressedSize > directoryOffset)
      return fail();
    auto entry = std::make_unique<ZipEntry>();
    entry->name = prefix + name;
    entry->fields = fields;
    entry->extra = extra;
    entry->comment = comment;
    entries.push_back(std::move(entry));
  }
  entries_ = std::move(entries);
  directoryOffset_ = directoryOffset;
  endSignature_ = signature;
  SortEntries();
  // Members may not overlap: rewrites move whole runs of them.
  for (size_t i = 0; i + 1 < entries_.size(); ++i) {
    const ZipCentralFields& f = entries_[i]->fields;
    if (static_cast<uint64_t>(f.localHeaderOffset) + kZipLocalHeaderSize + f.nameLength + f.uncompressedSize >
        entries_[i + 1]->fields.localHeaderOffset)
      return fail();
  }
  loaded_ = true;
  if (!keepOpen_) {
    file_.reset();
    openForWrite_ = false;
  }
  return true;
}

void CZipArchive::EnsureLoaded() {
  if (loaded_) return;
  std::string path = path_;
  if (!ReadDirectory()) {
    std::string text = "There is something wrong with " + path + ".  It may be an empty or damaged archive.";
    FatalDataError("FATAL ERROR IN ZIP", text.c_str());
  }
}

void CZipArchive::SortEntries() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a->fields.localHeaderOffset < b->fields.localHeaderOffset;
  });
  index_.clear();
  index_.reserve(entries_.size());
  for (auto& e : entries_) index_.push_back(e.get());
  std::stable_sort(index_.begin(), index_.end(),
                   [](const ZipEntry* a, const ZipEntry* b) { return CompareNoCase(a->name.c_str(), b->name.c_str()) < 0; });
}

ZipEntry* CZipArchive::FindEntry(const char* path, size_t* startIndex) {
  auto it = std::lower_bound(index_.begin(), index_.end(), path,
                             [](const ZipEntry* e, const char* p) { return CompareNoCase(e->name.c_str(), p) < 0; });
  if (startIndex) *startIndex = static_cast<size_t>(it - index_.begin());
  if (it != index_.end() && CompareNoCase((*it)->name.c_str(), path) == 0) return *it;
  return nullptr;
}

bool CZipArchive::MatchesPrefix(const char* folder, size_t length, bool partialAllowed) const {
  size_t compare = prefix_.size();
  if (length < compare) {
    if (!partialAllowed) return false;
    compare = length;
  }
  return EqualNoCaseN(folder, prefix_.c_str(), compare);
}

bool CZipArchive::FolderMatches(const char* path) const { return MatchesPrefix(path, FolderPartLength(path), false); }

const ZipEntry* CZipArchive::GetEntry(uint32_t index) const {
  return index < entries_.size() ? entries_[index].get() : nullptr;
}

bool CZipArchive::GetMemberCount(uint32_t* count) const {
  if (!loaded_) return false;
  *count = static_cast<uint32_t>(entries_.size());
  return true;
}

// ---------------------------------------------------------------- queries

bool CZipArchive::Exists(const char* path) {
  EnsureLoaded();
  return path && FolderMatches(path) && FindEntry(path, nullptr) != nullptr;
}

bool CZipArchive::IsListed(const char* path) {
  EnsureLoaded();
  ZipEntry* e = path ? FindEntry(path, nullptr) : nullptr;
  return e && e->listed;
}

uint64_t CZipArchive::GetFileTime(const char* path) {
  EnsureLoaded();
  if (!path || !FolderMatches(path)) return 0;
  if (ZipEntry* e = FindEntry(path, nullptr)) return DosTimeToFileTime(e->fields.dosDate, e->fields.dosTime);
  if (overStream_) return 0;
  return GetFileTimeByPath(path_.c_str(), openFlags_, 0);
}

bool CZipArchive::IsWritable(const char* path, bool* writable) {
  EnsureLoaded();
  if (!path || !FolderMatches(path) || !FindEntry(path, nullptr)) return false;
  *writable = writable_ && !overStream_ && IsPathWritable(path_.c_str(), openFlags_);
  return true;
}

void CZipArchive::List(CFileCollector* collector, const CFileSearchSpec& spec) {
  EnsureLoaded();
  const uint32_t mode = spec.GetRecurseMode();
  const bool folders = spec.IsFolderSearch(), bare = spec.GetBareNames();
  const char* folderText = spec.GetFolder() ? spec.GetFolder() : "";
  const char* namePrefix = spec.GetNamePrefix() ? spec.GetNamePrefix() : "";
  const size_t folderLength = std::strlen(folderText), prefixLength = std::strlen(namePrefix);
  if (!MatchesPrefix(folderText, folderLength, true)) return;
  std::string name;
  for (int x = 0; x < spec.GetExtensionCount(); ++x) {
    const char* extension = spec.GetExtension(x).GetText();
    std::string suffix;
    if (extension && *extension) suffix = std::string(".") + extension;
    size_t i = 0;
    FindEntry(folderText, &i);
    std::string lastAdded;
    for (; i < index_.size() && EqualNoCaseN(index_[i]->name.c_str(), folderText, folderLength); ++i) {
      ZipEntry* e = index_[i];
      const char* rest = e->name.c_str() + folderLength;
      const size_t restFolder = FolderPartLength(rest);
      if (folders) {
        // Every folder component below the searched folder names a folder.
        size_t start = 0;
        while (start < restFolder) {
          size_t stop = start;
          while (!IsSeparator(rest[stop])) ++stop;
          const char* component = rest + start;
          if (EqualNoCaseN(component, namePrefix, prefixLength)) {
            if (bare)
              name.assign(component, stop - start);
            else
              name.assign(e->name.c_str(), folderLength + stop);
            if (CompareNoCase(name.c_str(), lastAdded.c_str()) != 0) {
              AddUnique(collector, name.c_str(), 0, 0);
              lastAdded = name;
            }
          }
          if (mode == 2 || (mode == 1 && *component == '-')) break;
          start = stop + 1;
        }
        continue;
      }
      if (!suffix.empty() && !EndsWithNoCase(e->name, suffix)) continue;
      if (mode == 2 && restFolder != 0) continue;
      if (mode == 1) {
        bool dashFolder = false;
        for (size_t s = 0; s < restFolder && !dashFolder; ++s)
          if (rest[s] == '-' && (s == 0 || IsSeparator(rest[s - 1]))) dashFolder = true;
        if (dashFolder) continue;
      }
      const char* reported = bare ? e->name.c_str() + FolderPartLength(e->name.c_str()) : e->name.c_str();
      e->listed = AddUnique(collector, reported, e->fields.uncompressedSize,
                            DosTimeToFileTime(e->fields.dosDate, e->fields.dosTime));
    }
  }
}

// ---------------------------------------------------------------- members

bool CZipArchive::LocateData(ZipEntry* entry) {
  if (entry->dataStart != 0) return true;
  // The data follows the local header, whose extra field may differ in length
  // from the central one, so the local header is read once.
  uint8_t header[kZipLocalHeaderSize];
  if (!file_ || !file_->Seek(entry->fields.localHeaderOffset) || !ReadExactly(file_.get(), header, kZipLocalHeaderSize))
    return false;
  if (LoadZipU32(header) != kZipLocalSignature) return false;
  uint64_t start = static_cast<uint64_t>(entry->fields.localHeaderOffset) + kZipLocalHeaderSize + LoadZipU16(header + 26) +
                   LoadZipU16(header + 28);
  if (start + entry->fields.uncompressedSize > directoryOffset_) return false;
  entry->dataStart = static_cast<uint32_t>(start);
  return true;
}

bool CZipArchive::BeginMemberAccess() {
  if (!file_ && !OpenArchiveFile(0)) return false;
  ++openMembers_;
  return true;
}

bool CZipArchive::EndMemberAccess() {
  --openMembers_;
  bool ok = !dirty_ || FlushDirectory();
  if (openMembers_ <= 0 && !keepOpen_ && file_) {
    file_.reset();
    openForWrite_ = false;
  }
  return ok;
}

bool CZipArchive::PrepareForWrite() {
  if (!writable_ || overStream_ || openMembers_ > 0) return false;
  EnsureLoaded();
  if (file_ && openForWrite_) return true;
  file_.reset();
  return OpenArchiveFile(FileOpenWrite);
}

bool CZipArchive::MoveMemberToEnd(ZipEntry* entry) {
  size_t i = 0;
  while (i < entries_.size() && entries_[i].get() != entry) ++i;
  if (i + 1 >= entries_.size()) return true;
  // Everything after the member, up to the directory, moves down over it.
  const uint32_t a = entries_[i + 1]->fields.localHeaderOffset;
  const uint32_t b = entry->fields.localHeaderOffset;
  const uint32_t end = directoryOffset_;
  if (!file_->CopyRange(b, a, end - a)) return false;
  const uint32_t delta = a - b;
  for (size_t j = i + 1; j < entries_.size(); ++j) {
    entries_[j]->fields.localHeaderOffset -= delta;
    if (entries_[j]->dataStart) entries_[j]->dataStart -= delta;
  }
  entry->fields.localHeaderOffset = end - delta;
  entry->dataStart = 0;
  SortEntries();
  return true;
}

bool CZipArchive::WriteLocalHeader(const ZipEntry& e) {
  uint8_t h[kZipLocalHeaderSize];
  const ZipCentralFields& f = e.fields;
  f.EncodeLocalHeader(h);
  return file_ && file_->Seek(f.localHeaderOffset) && file_->Write(h, kZipLocalHeaderSize) == kZipLocalHeaderSize &&
         file_->Write(e.StoredName(), f.nameLength) == f.nameLength;
}

bool CZipArchive::WriteCentralDirectory() {
  if (entries_.empty() || !file_) return false;
  ZipEntry* last = entries_.back().get();
  if (!LocateData(last)) return false;
  const uint32_t start = last->dataStart + last->fields.compressedSize;
  std::string out;
  uint8_t record[kZipCentralRecordSize];
  for (const auto& e : entries_) {
    ZipCentralFields f = e->fields;
    f.extraLength = static_cast<uint16_t>(e->extra.size());
    f.commentLength = static_cast<uint16_t>(e->comment.size());
    StoreZipU32(record, kZipCentralSignature);
    f.Encode(record + 4);
    out.append(reinterpret_cast<const char*>(record), kZipCentralRecordSize);
    out.append(e->StoredName(), f.nameLength);
    out += e->extra;
    out += e->comment;
  }
  if (!file_->Seek(start) || file_->Write(out.data(), static_cast<uint32_t>(out.size())) != out.size()) return false;
  if (!WriteEndRecord(start)) return false;
  directoryOffset_ = start;
  dirty_ = false;
  return true;
}

bool CZipArchive::WriteEndRecord(uint32_t start) {
  uint8_t end[kZipEndRecordSize];
  const int64_t position = file_->Tell();
  if (position < 0 || static_cast<uint32_t>(position) < start) return false;
  const uint16_t count = static_cast<uint16_t>(entries_.size());
  StoreZipU32(end, endSignature_);
  StoreZipU16(end + 4, 0);
  StoreZipU16(end + 6, 0);
  StoreZipU16(end + 8, count);
  StoreZipU16(end + 10, count);
  StoreZipU32(end + 12, static_cast<uint32_t>(position) - start);
  StoreZipU32(end + 16, start);
  StoreZipU16(end + 20, 0);
  if (file_->Write(end, kZipEndRecordSize) != kZipEndRecordSize) return false;
  file_->SetLength(static_cast<uint32_t>(position) + kZipEndRecordSize);
  return true;
}

bool CZipArchive::FlushDirectory() {
  if (!file_ || !openForWrite_) return !dirty_;
  bool ok = !dirty_ || WriteCentralDirectory();
  if (!ok) {
    std::string line = "Zip archive \"" + path_ + "\": the central directory could not be rewritten\n";
    qlp::DebugOutput(line.c_str());
  }
  ok = file_->CloseChecked() && ok;
  file_.reset();
  openForWrite_ = false;
  // Members still open on the shared handle go on reading.
  if (openMembers_ > 0) OpenArchiveFile(0);
  return ok;
}

CFileStream* CZipArchive::OpenMember(const char* path, uint32_t flags) {
  EnsureLoaded();
  if (!path || !*path || entries_.empty() || !FolderMatches(path)) return nullptr;
  ZipEntry* entry = FindEntry(path, nullptr);
  if (!entry) return nullptr;
  if ((flags & FileOpenListedOnly) && !entry->listed) return nullptr;
  const bool rewrite = (flags & FileOpenCreate) != 0;
  // An archive read from a stream has no file to open a second handle on.
  const bool ownHandle = (flags & FileOpenOwnHandle) != 0 && !overStream_;
  if (rewrite) {
    // A stream on its own handle can only read.
    if (ownHandle || !PrepareForWrite()) return nullptr;
    if (!MoveMemberToEnd(entry)) {
      std::string line = "Zip archive \"" + path_ + "\": members could not be moved for a rewrite\n";
      qlp::DebugOutput(line.c_str());
      return nullptr;
    }
    ZipCentralFields& f = entry->fields;
    f.compressedSize = f.uncompressedSize = 0;
    if (!GetDosDateTimeNow(&f.dosDate, &f.dosTime)) {
      f.dosDate = 0x21;  // 1980-01-01 when the clock cannot be read
      f.dosTime = 0;
    }
    f.crc = 0;
    f.method = 0;
    f.extraLength = 0;
    // No encryption and no data descriptor: sizes and CRC go into the local header.
    f.flags &= static_cast<uint16_t>(~(0x0001 | 0x0008 | 0x0040));
    entry->extra.clear();
    entry->dataStart = f.localHeaderOffset + kZipLocalHeaderSize + f.nameLength;
    dirty_ = true;
    if (!WriteLocalHeader(*entry)) {
      FlushDirectory();
      return nullptr;
    }
  }
  if (ownHandle) {
    auto handle = std::make_unique<CFileHandle>();
    if (!handle->Open(path_.c_str(), openFlags_ | FileOpenRead | FileOpenArchiveFile)) return nullptr;
    if (entry->dataStart == 0) {
      // Read the local header through the stream's own handle.
      std::swap(handle, file_);
      bool located = LocateData(entry);
      std::swap(handle, file_);
      if (!located) return nullptr;
    }
    auto* stream = new CZipMemberStream(this, entry, flags, handle.release());
    streams_.push_back(stream);
    return stream;
  }
  if (!BeginMemberAccess()) return nullptr;
  if (!LocateData(entry)) {
    EndMemberAccess();
    return nullptr;
  }
  entry->open = true;
  auto* stream = new CZipMemberStream(this, entry, flags, nullptr);
  streams_.push_back(stream);
  return stream;
}

void CZipArchive::ForgetStream(CZipMemberStream* stream) {
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

}  // namespace ql
