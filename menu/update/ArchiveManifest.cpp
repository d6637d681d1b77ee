// Signed archive manifests: the text's reader and the check of an archive
// against its manifest (see the header).
#include "menu/update/ArchiveManifest.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "files/FileHandle.h"
#include "files/ZipArchive.h"

namespace ql {
namespace {

// Proves an archive by a signed list. The verifier reads two root members of the zip, checks the
// signature over the list's SHA-512, and only then parses the list and compares it with the
// archive's members in both directions. That order means the parser works on bytes one of the
// given keys has signed. Names go through NameKey on both sides, so the duplicate tests and the
// lookups agree on what counts as one name. The first failure ends the work; the verifier gives a
// reason for it, the parser just false.
constexpr size_t kSignatureFileLimit = 256;

// Member names as the file layer matches them: ASCII case and either separator.
std::string NameKey(const std::string& name) {
  // Works on a copy: "Data/A.TXT" becomes "data/a.txt". Bytes outside ASCII stay as they are, so
  // accented letters still differ by case.
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return key;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // lower-case digits only, as the script writes them
}

bool ParseDigest(const char* text, CSha512* out) {
  // Takes two characters per digest byte and has no length to check them against: the caller must
  // know that they are there. "a7" gives 10 * 16 + 7 = 167.
  for (size_t i = 0; i < out->size(); ++i) {
    const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    (*out)[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// Decimal without sign or leading zeros, within 32 bits.
bool ParseSize(const char* text, size_t length, uint32_t* out) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. "0" passes, "07" does
  // not.
  if (length == 0 || length > 10 || (length > 1 && text[0] == '0')) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  // Ten digits can still be too large: 4294967296 would become 0 in the cast below.
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// A name from outside, safe on a debugger line.
std::string Printable(const std::string& name) {
  std::string out(name);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as control characters.
bool HasControlCharacter(const std::string& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// A whole member of the open archive, at most limit bytes; false when it is
// missing, longer or cut short.
bool ReadMember(CZipArchive* zip, const std::string& name, size_t limit, std::string* out) {
  if (!zip->Exists(name.c_str())) return false;
  CFileStream* stream = zip->OpenMember(name.c_str(), FileOpenAsGiven | FileOpenRead);
  CFileHandle member;
  if (!stream || !member.Attach(stream, FileOpenRead)) return false;
  const uint32_t length = member.GetLength();
  // Tested before the buffer is made, so the length a member claims cannot ask for more memory
  // than limit.
  if (length > limit) return false;
  out->assign(length, '\0');
  return length == 0 || member.Read(out->data(), length) == length;
}

}  // namespace

std::string GetManifestName(const char* set) { return std::string(set) + ".manifest"; }
std::string GetManifestSignatureName(const char* set) { return std::string(set) + ".manifest.sig"; }

bool ParseArchiveManifest(const char* bytes, size_t size, const char* set, std::vector<CManifestEntry>* out) {
  // Emptied here and filled only after the last line has passed, so a refusal leaves no partial
  // list behind.
  out->clear();
  if (!bytes || size > kManifestLimit) return false;
  const std::string manifestKey = NameKey(GetManifestName(set)), signatureKey = NameKey(GetManifestSignatureName(set));
  const std::string setLine = std::string("set ") + set;
  std::unordered_map<std::string, size_t> seen;
  std::vector<CManifestEntry> entries;
  size_t at = 0, lineNumber = 0;
  while (at < size) {
    const char* line = bytes + at;
    const void* end = std::memchr(line, '\n', size - at);
    if (!end) return false;  // every line ends in a line feed
    const size_t length = static_cast<const char*>(end) - line;
    at += length + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      // The length is compared first, which keeps memcmp inside the line and refuses a header with
      // anything after it, a carriage return included.
      if (length != std::strlen(kManifestHeader) || std::memcmp(line, kManifestHeader, length) != 0) return false;
      continue;
    }
    if (lineNumber == 2) {
      // Ties the list to its set: a manifest signed for "Channel" is refused for "Ludora" although
      // its signature is good.
      if (length != setLine.size() || std::memcmp(line, setLine.data(), length) != 0) return false;
      continue;
    }
    // "<128 hex digits> <size> <name>"
    constexpr size_t kDigits = 2 * sizeof(CSha512);
    // The shortest entry is 128 digits, a blank, one size digit, a blank and a one-character name:
    // 132 characters, or kDigits + 4. This also guarantees ParseDigest its 128 characters.
    if (length < kDigits + 4 || line[kDigits] != ' ') return false;
    CManifestEntry entry;
    if (!ParseDigest(line, &entry.sha512)) return false;
    const char* sizeText = line + kDigits + 1;
    // The first blank after the size ends it; later ones belong to the name, so "12 My File.txt"
    // is size 12 and name "My File.txt".
    const void* blank = std::memchr(sizeText, ' ', length - kDigits - 1);
    if (!blank) return false;
    const size_t sizeLength = static_cast<const char*>(blank) - sizeText;
    if (!ParseSize(sizeText, sizeLength, &entry.size)) return false;
    entry.name.assign(sizeText + sizeLength + 1, line + length);
    const std::string key = NameKey(entry.name);
    // The emplace stands last because it records the key as well as testing it. It refuses "a.TXT"
    // after "A.txt", which the verifier's index by key depends on.
    if (entry.name.empty() || IsUnsafeZipMemberName(entry.name) || HasControlCharacter(entry.name) ||
        key == manifestKey || key == signatureKey || entries.size() >= kManifestEntryLimit ||
        !seen.emplace(key, entries.size()).second)
      return false;
    entries.push_back(std::move(entry));
  }
  // Both opening lines are required, but a manifest with nothing after them is valid and lists no
  // members.
  if (lineNumber < 2) return false;
  *out = std::move(entries);
  return true;
}

bool VerifyArchiveManifest(const char* archivePath, const char* set, const std::vector<CSigningKey>& keys,
                           std::string* reason) {
  CZipArchive zip;
  zip.SetOutsideInput(true);
  if (!zip.Open(archivePath, false, "", false, FileOpenAsGiven)) {
    *reason = "not a readable archive";
    return false;
  }
  const std::string manifestName = GetManifestName(set), signatureName = GetManifestSignatureName(set);
  std::string manifest, signature;
  // Tested apart from the reading so that a missing member is reported as unsigned, not as
  // unreadable.
  if (!zip.Exists(manifestName.c_str()) || !zip.Exists(signatureName.c_str())) {
    *reason = "archive unsigned";
    return false;
  }
  if (!ReadMember(&zip, manifestName, kManifestLimit, &manifest) ||
      !ReadMember(&zip, signatureName, kSignatureFileLimit, &signature)) {
    *reason = "unreadable manifest";
    return false;
  }
  std::string why;
  if (!VerifyDigestSignature(ComputeBytesSha512(manifest.data(), manifest.size()), signature,
                             kManifestSignatureContext, keys, &why)) {
    *reason = "manifest " + why;
    return false;
  }
  std::vector<CManifestEntry> entries;
  if (!ParseArchiveManifest(manifest.data(), manifest.size(), set, &entries)) {
    *reason = "malformed manifest";
    return false;
  }
  std::unordered_map<std::string, size_t> listed;
  for (size_t i = 0; i < entries.size(); ++i) listed.emplace(NameKey(entries[i].name), i);
  std::vector<bool> found(entries.size(), false);
  const std::string manifestKey = NameKey(manifestName), signatureKey = NameKey(signatureName);
  // The manifest and its signature are never listed as entries, so their duplicates need flags of
  // their own.
  bool manifestSeen = false, signatureSeen = false;
  uint32_t count = 0;
  zip.GetMemberCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const ZipEntry* entry = zip.GetEntry(i);
    if (!entry) continue;
    const std::string key = NameKey(entry->name);
    // Every name once: a second member of the same name could be the one read.
    bool* own = key == manifestKey ? &manifestSeen : key == signatureKey ? &signatureSeen : nullptr;
    const auto it = listed.find(key);
    // found may be indexed only through a valid iterator, hence the end() test before it.
    if ((own && *own) || (!own && it != listed.end() && found[it->second])) {
      *reason = "member " + Printable(entry->name) + " is in the archive twice";
      return false;
    }
    if (own) {
      *own = true;
      continue;
    }
    if (it == listed.end()) {
      *reason = "member " + Printable(entry->name) + " is not in the manifest";
      return false;
    }
    found[it->second] = true;
    const CManifestEntry& want = entries[it->second];
    CFileStream* stream = zip.OpenMember(entry->name.c_str(), FileOpenAsGiven | FileOpenRead);
    CFileHandle member;
    CSha512 digest{};
    // The sizes are compared before the hash, so a member of the wrong length is not read through.
    // The order also keeps a null stream from Attach and an unfinished digest from the comparison.
    if (entry->fields.uncompressedSize != want.size || !stream || !member.Attach(stream, FileOpenRead) ||
        member.GetLength() != want.size || !ComputeHandleSha512(&member, &digest) || digest != want.sha512) {
      *reason = "member " + Printable(entry->name) + " differs from the manifest";
      return false;
    }
  }
  // The loop above showed that the archive's members are listed; this one shows that the listed
  // members are in the archive. Their names need no Printable, as the parser refused control
  // characters.
  for (size_t i = 0; i < entries.size(); ++i)
    if (!found[i]) {
      *reason = "member " + entries[i].name + " of the manifest is missing";
      return false;
    }
  return true;
}

}  // namespace ql
