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

// The length zlib takes is a uInt, so a large buffer is fed in pieces of at most 1 GiB: 2.5 GiB
// goes as 1, 1 and 0.5. Each piece continues from the sum of the one before, which gives the same
// result as a single pass. Zero bytes leave crc unchanged.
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

// Folds A to Z alone and ignores the locale, so the order of the name index is the same on every
// machine. Bytes above 0x7f compare as they are.
int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Case-insensitive comparison folding to lower case, as the name index sorts.
int CompareNoCase(const char* a, const char* b) {
  // The folding direction matters for the order: "_" lies between "Z" and "a", so here it sorts
  // before the letters. SortEntries and FindEntry must share this function, or the binary search
  // would miss names.
  for (;; ++a, ++b) {
    int ca = LowerAscii(static_cast<uint8_t>(*a)), cb = LowerAscii(static_cast<uint8_t>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// Two strings that end together before n count as equal, and one that ends earlier differs at its
// terminator, so neither is read past its end. With n of 0 the result is true, which is how an
// empty prefix matches any path.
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
  // "a/b/c.txt" gives 4, the length of "a/b/", and a name without a separator gives 0.
  size_t folder = 0;
  for (size_t i = 0; path[i]; ++i)
    if (IsSeparator(path[i])) folder = i + 1;
  return folder;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  // The size test comes first, since the subtraction would otherwise wrap and point outside the
  // text.
  return text.size() >= suffix.size() && EqualNoCaseN(text.c_str() + text.size() - suffix.size(), suffix.c_str(), suffix.size());
}

// Member names come from the archive itself, so control characters are replaced before a name goes
// into a line of debug output.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) out += (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

// A short read counts as a failure. Zero bytes succeed without a call to Read, as with the empty
// extra fields and comments in ReadDirectory.
bool ReadExactly(CFileHandle* file, void* buffer, uint32_t n) {
  return n == 0 || file->Read(buffer, n) == n;
}

}  // namespace

// Such names would leave the folder the archive is mounted at, or name a drive
// or an absolute path.
bool IsUnsafeZipMemberName(const std::string& name) {
  // A std::string keeps the bytes after an embedded NUL but the name comparisons stop there, so
  // such a name would be looked up as a shorter one.
  if (name.empty() || name.find('\0') != std::string::npos) return true;
  if (IsSeparator(name[0])) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  // The two dots are refused anywhere in the name, so "a..b.txt" is turned down as well as
  // "../b.txt".
  return name.find("..") != std::string::npos;
}

// ---------------------------------------------------------------- central fields

void ZipCentralFields::Decode(const uint8_t b[42]) {
  // b starts after the record's four signature bytes, so each offset is four lower than in the
  // whole record: the CRC at 12 here is at 16 there.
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
  // Must mirror Decode offset for offset. The three lengths are written as they stand, so the
  // caller sets them to match the name, extra field and comment that it puts behind the record.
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
  // With versionMadeBy left out, each of these fields sits two bytes earlier than in the whole
  // central record: the name length is at 28 there and at 26 here.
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

// ---------------------------------------------------------------- writing new images

bool CopyZipBytes(CFileHandle* from, int64_t fromOffset, CFileHandle* to, int64_t toOffset, uint32_t n) {
  if (n == 0) return true;
  constexpr uint32_t kChunk = 65536;
  // A copy of 150000 bytes goes as 65536, 65536 and 18928, so memory use stays at one chunk
  // however large the member is.
  std::vector<uint8_t> buffer(std::min(n, kChunk));
  // Both files are positioned once and then advance with each read and write, so from and to have
  // to be different handles.
  if (!from->Seek(fromOffset) || !to->Seek(toOffset)) return false;
  while (n > 0) {
    const uint32_t chunk = std::min(n, kChunk);
    if (from->Read(buffer.data(), chunk) != chunk || to->Write(buffer.data(), chunk) != chunk) return false;
    n -= chunk;
  }
  return true;
}

bool WriteZipLocalHeader(CFileHandle* file, const ZipCentralFields& fields, const char* storedName) {
  uint8_t h[kZipLocalHeaderSize];
  fields.EncodeLocalHeader(h);
  // The name follows the header directly and no extra field is written, so fields.extraLength has
  // to be 0 here. On success the file stands at the first byte of the member's data.
  return file && file->Seek(fields.localHeaderOffset) && file->Write(h, kZipLocalHeaderSize) == kZipLocalHeaderSize &&
         file->Write(storedName, fields.nameLength) == fields.nameLength;
}

void EncodeZipEndRecord(uint8_t end[kZipEndRecordSize], uint32_t signature, uint16_t count, uint32_t size,
                        uint32_t start) {
  StoreZipU32(end, signature);
  StoreZipU16(end + 4, 0);
  StoreZipU16(end + 6, 0);
  StoreZipU16(end + 8, count);
  StoreZipU16(end + 10, count);
  StoreZipU32(end + 12, size);
  StoreZipU32(end + 16, start);
  // A comment length of 0 makes this record the last thing in the file, which is the one place
  // where ReadDirectory looks for it.
  StoreZipU16(end + 20, 0);
}

bool WriteZipDirectory(CFileHandle* file, uint32_t start, const std::string& records,
                       const uint8_t end[kZipEndRecordSize]) {
  if (records.size() > UINT32_MAX - start - kZipEndRecordSize) return false;
  const uint32_t size = static_cast<uint32_t>(records.size());
  // The length is set last, which cuts off whatever an earlier, longer content left behind the end
  // record.
  return file->Seek(start) && file->Write(records.data(), size) == size &&
         file->Write(end, kZipEndRecordSize) == kZipEndRecordSize && file->SetLength(start + size + kZipEndRecordSize);
}

// Checks directory bytes held in memory, before anything relies on them: each record must be
// complete and stored without compression, and each member must lie below directoryOffset without
// touching another one.
bool IsSoundStoredDirectory(const std::string& directory, uint32_t count, uint32_t directoryOffset) {
  const auto* p = reinterpret_cast<const uint8_t*>(directory.data());
  std::vector<std::pair<uint64_t, uint64_t>> spans;  // each member's local header to its data's end
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The check further down keeps at within the directory, so this subtraction cannot wrap.
    if (directory.size() - at < kZipCentralRecordSize || LoadZipU32(p + at) != kZipCentralSignature) return false;
    ZipCentralFields f;
    f.Decode(p + at + 4);
    at += size_t(kZipCentralRecordSize) + f.nameLength + f.extraLength + f.commentLength;
    if (at > directory.size() || f.method != 0 || f.compressedSize != f.uncompressedSize) return false;
    // Summed in 64 bits, since an offset near 4 GiB would wrap in 32 bits and pass the test below.
    const uint64_t end = uint64_t(f.localHeaderOffset) + kZipLocalHeaderSize + f.nameLength + f.uncompressedSize;
    if (end > directoryOffset) return false;
    spans.emplace_back(f.localHeaderOffset, end);
  }
  // Once sorted by start, comparing neighbours is enough to find an overlap. Spans 0 to 150 and
  // 150 to 300 pass, since an end equal to the next start is allowed; a second span starting at
  // 149 fails.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i + 1 < spans.size(); ++i)
    if (spans[i].second > spans[i + 1].first) return false;
  // Bytes left over after count records mean that the count and the directory disagree.
  return at == directory.size();
}

bool CreateZipImageFile(CFileHandle* file, const std::string& diskPath) {
  // Made empty first: a file opened to be created cannot be read back, and the
  // member's CRC is computed from what was written.
  const uint32_t given = FileOpenAsGiven | FileOpenNoAppend;
  return file->Open(diskPath.c_str(), given | FileOpenCreate | FileOpenWrite) && file->CloseChecked() &&
         file->Open(diskPath.c_str(), given | FileOpenRead | FileOpenWrite);
}

// ---------------------------------------------------------------- open and close

CZipArchive::CZipArchive() = default;

CZipArchive::~CZipArchive() { Close(); }

// With deferDirectory the file is not touched, so true does not say that the archive exists. The
// first query then reads it through EnsureLoaded, where a failure is fatal. Without it the
// directory is read at once, a failure is returned to the caller, and the file handle stays open
// until Close.
bool CZipArchive::Open(const char* archivePath, bool writable, const char* mountPrefix, bool deferDirectory,
                       uint32_t openFlags) {
  Close();
  writable_ = writable;
  openFlags_ = openFlags;
  path_ = archivePath ? archivePath : "";
  prefix_ = mountPrefix ? mountPrefix : "";
  // A mount at "/" is the root, which the prefix tests express as an empty prefix.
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
  // Set before ReadDirectory, which would otherwise open path_ and replace the attached handle.
  // keepOpen_ is set too, because a handle over a stream could not be opened again by path.
  overStream_ = true;
  keepOpen_ = true;
  return ReadDirectory();
}

void CZipArchive::Close() {
  // Streams still open are closed (a member being rewritten gets its CRC and
  // the next image is put in place) and keep no pointer into the archive.
  std::vector<CZipMemberStream*> streams;
  // The list is moved out first, so a ForgetStream call made while a stream closes works on the
  // empty streams_ and not on the list being walked.
  streams.swap(streams_);
  for (CZipMemberStream* s : streams) s->Close();
  // Does nothing if the rewriting stream completed its work above. Otherwise it removes the
  // temporary file.
  AbandonRewrite();
  file_.reset();
  entries_.clear();
  index_.clear();
  path_.clear();
  prefix_.clear();
  loaded_ = keepOpen_ = overStream_ = false;
  openMembers_ = 0;
  endSignature_ = kZipEndSignature;
  directoryOffset_ = 0;
}

bool CZipArchive::OpenArchiveFile() {
  // The handle attached to a stream is the only one there is, so it is kept and not replaced.
  if (overStream_) return file_ != nullptr;
  file_ = std::make_unique<CFileHandle>();
  if (file_->Open(path_.c_str(), openFlags_ | FileOpenRead | FileOpenArchiveFile)) return true;
  file_.reset();
  return false;
}

// ---------------------------------------------------------------- directory

bool CZipArchive::ReadDirectory() {
  std::string path = path_, prefix = prefix_;
  auto fail = [&]() {
    Close();
    return false;
  };
  if (!overStream_ && !OpenArchiveFile()) return fail();
  uint32_t length = file_->GetLength();
  if (length < kZipEndRecordSize) return fail();
  // The end record is expected in the file's last bytes. There is no search backwards for one that
  // is followed by an archive comment.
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
  // A count that could not fit even with empty names is refused before memory is reserved for it:
  // 1000 records take at least 46000 bytes.
  if (static_cast<uint64_t>(count) * kZipCentralRecordSize > endAt - directoryOffset) return fail();

  std::vector<std::unique_ptr<ZipEntry>> entries;
  entries.reserve(count);
  uint32_t at = directoryOffset;
  uint8_t record[kZipCentralRecordSize];
  std::string name, extra, comment;
  if (!file_->Seek(at)) return fail();
  for (uint32_t i = 0; i < count; ++i) {
    // The signature is read alone because the next four bytes may already belong to the end
    // record, where a full record would not fit.
    if (!ReadExactly(file_.get(), record, 4)) return fail();
    uint32_t recordSignature = LoadZipU32(record);
    // A directory with fewer records than the count claims is accepted, with the entries read so
    // far.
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
    // Moved on before the checks below, so a member skipped for its name leaves both at and the
    // file position on the next record.
    at = static_cast<uint32_t>(recordEnd);
    if (fields.method != 0) {
      // With outsideInput_ set, a compressed member is an ordinary failure for the caller to
      // handle. Without it, the member is reported as a fatal data error.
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
    // This is the least room the member can take. The length of the extra field in its local
    // header is not known yet and is counted by LocateData.
    if (static_cast<uint64_t>(fields.localHeaderOffset) + kZipLocalHeaderSize + fields.nameLength +
            fields.uncompressedSize > directoryOffset)
      return fail();
    auto entry = std::make_unique<ZipEntry>();
    // Names are kept with the mount prefix, so a query path can be compared with them directly.
    // fields.nameLength still counts the stored name alone.
    entry->name = prefix + name;
    entry->fields = fields;
    entry->extra = extra;
    entry->comment = comment;
    entries.push_back(std::move(entry));
  }
  entries_ = std::move(entries);
  directoryOffset_ = directoryOffset;
  endSignature_ = signature;
  // Has to come before the overlap check, which compares neighbours in file order.
  SortEntries();
  // Members may not overlap: rewrites move whole runs of them.
  for (size_t i = 0; i + 1 < entries_.size(); ++i) {
    const ZipCentralFields& f = entries_[i]->fields;
    if (static_cast<uint64_t>(f.localHeaderOffset) + kZipLocalHeaderSize + f.nameLength + f.uncompressedSize >
        entries_[i + 1]->fields.localHeaderOffset)
      return fail();
  }
  loaded_ = true;
  // The directory now lives in memory, so an archive opened with a deferred directory lets its
  // file go until BeginMemberAccess or PrepareForWrite needs it.
  if (!keepOpen_) file_.reset();
  return true;
}

void CZipArchive::EnsureLoaded() {
  if (loaded_) return;
  // Copied because a failed ReadDirectory closes the archive and clears path_, which the message
  // has to name.
  std::string path = path_;
  if (!ReadDirectory()) {
    std::string text = "There is something wrong with " + path + ".  It may be an empty or damaged archive.";
    FatalDataError("FATAL ERROR IN ZIP", text.c_str());
  }
}

// Keeps two orders. entries_ owns the members sorted by file offset, as LocateData and
// MoveMemberToEnd need to find a member's neighbour. index_ borrows pointers to them sorted by
// name for lookups and listing. Run it again after any change to entries_ or to an offset.
void CZipArchive::SortEntries() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a->fields.localHeaderOffset < b->fields.localHeaderOffset;
  });
  index_.clear();
  index_.reserve(entries_.size());
  for (auto& e : entries_) index_.push_back(e.get());
  // Stable, so members with equal names stay in file order and FindEntry returns the one with the
  // lowest offset.
  std::stable_sort(index_.begin(), index_.end(),
                   [](const ZipEntry* a, const ZipEntry* b) { return CompareNoCase(a->name.c_str(), b->name.c_str()) < 0; });
}

ZipEntry* CZipArchive::FindEntry(const char* path, size_t* startIndex) {
  auto it = std::lower_bound(index_.begin(), index_.end(), path,
                             [](const ZipEntry* e, const char* p) { return CompareNoCase(e->name.c_str(), p) < 0; });
  // Set even when nothing matches, as List uses it as a starting point: with "a/x", "b/x" and
  // "c/x" in the index, "b/" is not found but gives 1.
  if (startIndex) *startIndex = static_cast<size_t>(it - index_.begin());
  if (it != index_.end() && CompareNoCase((*it)->name.c_str(), path) == 0) return *it;
  return nullptr;
}

// With the prefix "mods/", the folder "mo" matches if partialAllowed is set, because just the two
// given characters are compared. List uses this so that a scan starting above the mount folder
// still reaches the members below it. The exact form requires the whole prefix.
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
  // The index counts in file order, not name order, so a rewrite can change which member it gives.
  return index < entries_.size() ? entries_[index].get() : nullptr;
}

bool CZipArchive::GetMemberCount(uint32_t* count) const {
  // A deferred archive that has not been read yet gives false and leaves *count alone; the call
  // does not trigger the reading.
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
  // listed holds what AddUnique returned when List last offered this member to a collector.
  return e && e->listed;
}

uint64_t CZipArchive::GetFileTime(const char* path) {
  EnsureLoaded();
  if (!path || !FolderMatches(path)) return 0;
  if (ZipEntry* e = FindEntry(path, nullptr)) return DosTimeToFileTime(e->fields.dosDate, e->fields.dosTime);
  if (overStream_) return 0;
  // A path below the mount folder that names no member gets the time of the archive file itself.
  return GetFileTimeByPath(path_.c_str(), openFlags_, 0);
}

bool CZipArchive::IsWritable(const char* path, bool* writable) {
  EnsureLoaded();
  // False means that the archive has no say about this path, and *writable is left untouched. A
  // read-only archive that holds the member returns true with *writable false.
  if (!path || !FolderMatches(path) || !FindEntry(path, nullptr)) return false;
  *writable = writable_ && !overStream_ && IsPathWritable(path_.c_str(), openFlags_);
  return true;
}

// Walks the name index once for each extension of the search. A folder search reports the folder
// parts of the member names, since it takes folders from the names and not from records of their
// own; a file search reports the members.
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
    // Names that share a beginning stand together in the sorted index, so the walk starts at the
    // first possible one and ends at the first that does not begin with the folder.
    for (; i < index_.size() && EqualNoCaseN(index_[i]->name.c_str(), folderText, folderLength); ++i) {
      ZipEntry* e = index_[i];
      const char* rest = e->name.c_str() + folderLength;
      const size_t restFolder = FolderPartLength(rest);
      if (folders) {
        // Every folder component below the searched folder names a folder.
        size_t start = 0;
        // With the folder "a/" and the member "a/b/c/x.txt", rest is "b/c/x.txt" and restFolder is
        // 4. The components are b and c, reported as "a/b" and "a/b/c", or as "b" and "c" when
        // bare names are wanted.
        while (start < restFolder) {
          size_t stop = start;
          while (!IsSeparator(rest[stop])) ++stop;
          const char* component = rest + start;
          if (EqualNoCaseN(component, namePrefix, prefixLength)) {
            if (bare)
              name.assign(component, stop - start);
            else
              name.assign(e->name.c_str(), folderLength + stop);
            // Neighbouring members often lie in the same folder, so comparing with the last name
            // saves a repeated call.
            if (CompareNoCase(name.c_str(), lastAdded.c_str()) != 0) {
              AddUnique(collector, name.c_str(), 0, 0);
              lastAdded = name;
            }
          }
          // Mode 2 reports the first level alone. Mode 1 goes deeper but stops at a folder whose
          // name starts with "-": the folder itself is still reported, what lies below it is not.
          if (mode == 2 || (mode == 1 && *component == '-')) break;
          start = stop + 1;
        }
        continue;
      }
      if (!suffix.empty() && !EndsWithNoCase(e->name, suffix)) continue;
      if (mode == 2 && restFolder != 0) continue;
      if (mode == 1) {
        bool dashFolder = false;
        // The dash has to begin a folder name, so "-old/a.txt" is left out while "my-old/a.txt"
        // stays.
        for (size_t s = 0; s < restFolder && !dashFolder; ++s)
          if (rest[s] == '-' && (s == 0 || IsSeparator(rest[s - 1]))) dashFolder = true;
        if (dashFolder) continue;
      }
      const char* reported = bare ? e->name.c_str() + FolderPartLength(e->name.c_str()) : e->name.c_str();
      // The result is kept because IsListed and an open with FileOpenListedOnly go by it.
      e->listed = AddUnique(collector, reported, e->fields.uncompressedSize,
                            DosTimeToFileTime(e->fields.dosDate, e->fields.dosTime));
    }
  }
}

// ---------------------------------------------------------------- members

bool CZipArchive::LocateData(ZipEntry* entry) {
  // 0 stands for not located yet. It cannot be a real position, since the data comes after a local
  // header.
  if (entry->dataStart != 0) return true;
  // The data follows the local header, whose extra field may differ in length
  // from the central one, so the local header is read once.
  uint8_t header[kZipLocalHeaderSize];
  if (!file_ || !file_->Seek(entry->fields.localHeaderOffset) || !ReadExactly(file_.get(), header, kZipLocalHeaderSize))
    return false;
  if (LoadZipU32(header) != kZipLocalSignature) return false;
  // A header at 1000 with a name of 8 bytes and an extra field of 4 puts the data at 1000 + 30 + 8
  // + 4 = 1042.
  uint64_t start = static_cast<uint64_t>(entry->fields.localHeaderOffset) + kZipLocalHeaderSize + LoadZipU16(header + 26) +
                   LoadZipU16(header + 28);
  // The data ends before the next member's local header (or the directory):
  // a member never reads bytes that a rewrite of another one changes.
  uint64_t limit = directoryOffset_;
  // Relies on entries_ being sorted by offset.
  auto next = std::upper_bound(entries_.begin(), entries_.end(), entry->fields.localHeaderOffset,
                               [](uint32_t offset, const auto& e) { return offset < e->fields.localHeaderOffset; });
  if (next != entries_.end()) limit = (*next)->fields.localHeaderOffset;
  if (start + entry->fields.uncompressedSize > limit) return false;
  // The cast loses nothing, because start is not above limit, and limit is a 32-bit offset.
  entry->dataStart = static_cast<uint32_t>(start);
  return true;
}

// Counts the streams that share file_. Each successful call needs one EndMemberAccess, or the
// handle of an archive without keepOpen_ would stay open.
bool CZipArchive::BeginMemberAccess() {
  if (!file_ && !OpenArchiveFile()) return false;
  ++openMembers_;
  return true;
}

void CZipArchive::EndMemberAccess() {
  --openMembers_;
  if (openMembers_ <= 0 && !keepOpen_) file_.reset();
}

bool CZipArchive::PrepareForWrite() {
  // A rewrite replaces the archive file and shifts its members, so it does not start while a
  // stream shares the handle or another rewrite is pending.
  if (!writable_ || overStream_ || openMembers_ > 0 || rewrite_) return false;
  EnsureLoaded();
  return file_ || OpenArchiveFile();
}

bool CZipArchive::MoveMemberToEnd(ZipEntry* entry) {
  // The next image: everything before the member, everything after it moved
  // down over it, then the member itself.
  const std::string target = file_->GetStream()->GetDiskPath().GetText();
  if (target.empty()) return false;  // an archive inside another one is not rewritten
  auto rewrite = std::make_unique<PendingRewrite>();
  rewrite->entry = entry;
  rewrite->targetPath = target;
  rewrite->temporaryPath = RewriteFileName(target);
  rewrite->file = std::make_unique<CFileHandle>();
  if (!CreateZipImageFile(rewrite->file.get(), rewrite->temporaryPath)) {
    rewrite->file.reset();
    qlp::DeleteFile(rewrite->temporaryPath.c_str());
    return false;
  }
  size_t i = 0;
  while (i < entries_.size() && entries_[i].get() != entry) ++i;
  const uint32_t b = entry->fields.localHeaderOffset;
  const uint32_t a = i + 1 < entries_.size() ? entries_[i + 1]->fields.localHeaderOffset : directoryOffset_;
  rewrite->movedFrom = a;
  // With members at 0, 100 and 250 and the directory at 400, rewriting the one at 100 gives b =
  // 100, a = 250 and moveBy = 150. The 150 bytes from 250 move down to 100, and the member's new
  // header goes to 100 + (400 - 250) = 250. For the last member a is the directory offset, and
  // nothing moves.
  rewrite->moveBy = a - b;
  ZipCentralFields& f = rewrite->fields;
  f = entry->fields;
  f.localHeaderOffset = b + (directoryOffset_ - a);
  // The sizes and the CRC are not known yet. FlushDirectory writes the local header a second time
  // from these same fields.
  f.compressedSize = f.uncompressedSize = 0;
  if (!GetDosDateTimeNow(&f.dosDate, &f.dosTime)) {
    // Year 0 counts from 1980; month 1 shifted left by 5 bits plus day 1 makes 0x21.
    f.dosDate = 0x21;  // 1980-01-01 when the clock cannot be read
    f.dosTime = 0;
  }
  f.crc = 0;
  f.method = 0;
  // WriteZipLocalHeader puts nothing between name and data, and dataStart below counts on that.
  f.extraLength = 0;
  // No encryption and no data descriptor: sizes and CRC go into the local header.
  f.flags &= static_cast<uint16_t>(~(0x0001 | 0x0008 | 0x0040));
  rewrite->dataStart = f.localHeaderOffset + kZipLocalHeaderSize + f.nameLength;
  // Stored before the copying starts, so that AbandonRewrite can find and delete the temporary
  // file if a step fails. The entry itself keeps its old fields until FlushDirectory succeeds.
  rewrite_ = std::move(rewrite);
  CFileHandle* out = rewrite_->file.get();
  if (!CopyZipBytes(file_.get(), 0, out, 0, b) || !CopyZipBytes(file_.get(), a, out, b, directoryOffset_ - a) ||
      !WriteZipLocalHeader(out, f, entry->StoredName())) {
    AbandonRewrite();
    return false;
  }
  return true;
}

void CZipArchive::AbandonRewrite() {
  if (!rewrite_) return;
  // The file may already be gone, as FlushDirectory releases it before the rename. The result of
  // the close does not matter for a file about to be deleted.
  if (rewrite_->file) rewrite_->file->CloseChecked();
  qlp::DeleteFile(rewrite_->temporaryPath.c_str());
  rewrite_.reset();
}

// Completes the next image with its final local header, directory and end record, and puts it in
// place of the archive. The entries in memory change after the rename has succeeded, so a failure
// leaves them matching the old file. A rewrite must be pending, with the final size and CRC in its
// fields.
bool CZipArchive::FlushDirectory() {
  PendingRewrite& r = *rewrite_;
  ZipEntry* member = r.entry;
  // The records of the next image in its file order: the rewritten member last.
  std::string records;
  uint8_t record[kZipCentralRecordSize];
  auto add = [&](const ZipEntry& e, ZipCentralFields f, bool rewritten) {
    // Either branch gives a temporary string, which the reference keeps alive until the end of the
    // call.
    const std::string& extra = rewritten ? std::string() : e.extra;
    f.extraLength = static_cast<uint16_t>(extra.size());
    f.commentLength = static_cast<uint16_t>(e.comment.size());
    StoreZipU32(record, kZipCentralSignature);
    f.Encode(record + 4);
    records.append(reinterpret_cast<const char*>(record), kZipCentralRecordSize);
    records.append(e.StoredName(), f.nameLength);
    records += extra;
    records += e.comment;
  };
  for (const auto& e : entries_) {
    if (e.get() == member) continue;
    ZipCentralFields f = e->fields;
    // Members that lay behind the rewritten one moved down by its old span; those before it keep
    // their offsets.
    if (f.localHeaderOffset >= r.movedFrom) f.localHeaderOffset -= r.moveBy;
    add(*e, f, false);
  }
  add(*member, r.fields, true);
  const uint32_t start = r.dataStart + r.fields.compressedSize;
  uint8_t end[kZipEndRecordSize];
  EncodeZipEndRecord(end, endSignature_, static_cast<uint16_t>(entries_.size()), static_cast<uint32_t>(records.size()),
                     start);
  bool ok = WriteZipLocalHeader(r.file.get(), r.fields, member->StoredName()) &&
            WriteZipDirectory(r.file.get(), start, records, end);
  // CloseChecked stands first so that the file is closed even when a write has failed.
  ok = r.file->CloseChecked() && ok;
  r.file.reset();
  if (ok) {
    // Replaced only once every byte of the next image is written; the archive
    // file is closed first (a file open elsewhere may refuse the rename).
    file_.reset();
    ok = qlp::RenameFile(r.temporaryPath.c_str(), r.targetPath.c_str(), true);
  }
  if (!ok) {
    std::string line = "Zip archive \"" + path_ + "\": the member \"" + Printable(member->name) +
                       "\" could not be rewritten; the archive is left as it was\n";
    qlp::DebugOutput(line.c_str());
    AbandonRewrite();
  } else {
    for (auto& e : entries_) {
      if (e.get() == member || e->fields.localHeaderOffset < r.movedFrom) continue;
      e->fields.localHeaderOffset -= r.moveBy;
      // A dataStart of 0 stays 0, so that member is still located on its first open.
      if (e->dataStart) e->dataStart -= r.moveBy;
    }
    member->fields = r.fields;
    member->extra.clear();
    member->dataStart = r.dataStart;
    directoryOffset_ = start;
    // r refers into rewrite_ and ends here, so everything needed from it has been copied above.
    rewrite_.reset();
    // The rewritten member now has the highest offset, so the file order has changed.
    SortEntries();
  }
  // Readers still open on the shared handle go on, over the archive as it now is.
  if (!file_ && (keepOpen_ || openMembers_ > 1)) OpenArchiveFile();
  return ok;
}

// There are three ways to a stream: a rewrite into the next image, a reader with its own file
// handle, and a reader on the shared handle. Each stream is noted in streams_ so that Close can
// reach it.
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
      std::string line = "Zip archive \"" + path_ + "\": a rewrite could not be started; the archive is left as it was\n";
      qlp::DebugOutput(line.c_str());
      // PrepareForWrite may have opened the file for this attempt, and it refuses to go on while
      // others share it, so the handle can be let go.
      if (!keepOpen_) file_.reset();
      return nullptr;
    }
    // Counted directly, because PrepareForWrite has already made sure that file_ is open.
    ++openMembers_;
    entry->open = true;
    auto* stream = new CZipMemberStream(this, entry, flags, nullptr);
    streams_.push_back(stream);
    return stream;
  }
  if (ownHandle) {
    auto handle = std::make_unique<CFileHandle>();
    if (!handle->Open(path_.c_str(), openFlags_ | FileOpenRead | FileOpenArchiveFile)) return nullptr;
    if (entry->dataStart == 0) {
      // Read the local header through the stream's own handle.
      std::swap(handle, file_);
      bool located = LocateData(entry);
      // Swapped back before the result is looked at, so that file_ is restored on failure too.
      std::swap(handle, file_);
      if (!located) return nullptr;
    }
    // The stream is given the handle and is not counted in openMembers_, so it does not keep the
    // shared file open or block a rewrite.
    auto* stream = new CZipMemberStream(this, entry, flags, handle.release());
    streams_.push_back(stream);
    return stream;
  }
  if (!BeginMemberAccess()) return nullptr;
  if (!LocateData(entry)) {
    // Takes back the count from BeginMemberAccess, which may also release the file.
    EndMemberAccess();
    return nullptr;
  }
  entry->open = true;
  auto* stream = new CZipMemberStream(this, entry, flags, nullptr);
  streams_.push_back(stream);
  return stream;
}

// A stream that is not in the list changes nothing, which is the case while Close works on its own
// copy.
void CZipArchive::ForgetStream(CZipMemberStream* stream) {
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

}  // namespace ql
