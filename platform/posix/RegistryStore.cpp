// The Linux registry store and the qlp registry calls over it (a file per root
// under $QL_REGISTRY_DIR); the product's settings code reads and writes through it.
#include "platform/posix/RegistryStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/posix/PosixCommon.h"

namespace qlp::posix {
namespace {

using internal::EqualsNoCase;

// Indexed by the numeric value of RegRoot, so the order here must follow that enum.
const char* const kStoreNames[] = {"user.reg", "machine.reg", "classes.reg"};
// Starts with ';', so Parse skips it as a comment.
const char kHeader[] = "; QuillmossLudora registry store 1\n";

// Subkeys of a key: paths that start with it and a "\".
bool IsBelow(std::string_view path, std::string_view parent) {
  // The separator test keeps "Foobar" from counting as a subkey of "Foo". An empty parent is the
  // root, and every path lies below it.
  return parent.empty() || (path.size() > parent.size() && path[parent.size()] == '\\' &&
                            EqualsNoCase(path.substr(0, parent.size()), parent));
}

// Control bytes become \x and two hex digits, so a line break in a value (\x0a) cannot split the
// line that Parse later reads. Bytes from 0x80 up are written unchanged.
void AppendQuoted(std::string* out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  *out += '"';
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += c;
    } else if (u < 0x20 || u == 0x7f) {
      *out += "\\x";
      *out += kHex[u >> 4];
      *out += kHex[u & 15];
    } else {
      *out += c;
    }
  }
  *out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = internal::FoldAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A quoted text at *pos; *pos moves past the closing quote. False when malformed.
bool ReadQuoted(std::string_view line, size_t* pos, std::string* out) {
  // Reverses AppendQuoted. On failure *pos keeps its old value, but out may hold part of the text.
  out->clear();
  if (*pos >= line.size() || line[*pos] != '"') return false;
  for (size_t i = *pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= line.size()) return false;
      c = line[i];
      if (c == 'x') {
        // Both hex digits must lie inside the line; "\x0a" gives 0 << 4 | 10, a line feed.
        if (i + 2 >= line.size() || HexDigit(line[i + 1]) < 0 || HexDigit(line[i + 2]) < 0) return false;
        c = static_cast<char>(HexDigit(line[i + 1]) << 4 | HexDigit(line[i + 2]));
        i += 2;
      } else if (c != '"' && c != '\\') {
        return false;
      }
    }
    *out += c;
  }
  return false;
}

bool ParseDword(std::string_view text, uint32_t* out) {
  // Exactly eight digits, as Serialize writes them, fill 32 bits without overflow: "0000002a"
  // gives 42.
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *out = value;
  return true;
}

}  // namespace

// Only works out the paths; the disk is not read until Load, and folders are not made until Save.
RegistryStore::RegistryStore(RegRoot root) : root_(root) {
  const char* folder = std::getenv("QL_REGISTRY_DIR");
  folder_ = folder && *folder ? folder : HomeFolder() + "/.config/QuillmossLudora/registry";
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  file_ = folder_ + "/" + kStoreNames[static_cast<int>(root)];
}

// False means the file exists but could not be read. Callers stop there, since saving after a
// failed load would replace the stored keys with an empty set.
bool RegistryStore::Load() {
  keys_.clear();
  struct stat st;
  if (stat(file_.c_str(), &st) != 0) return true;  // no file yet: an empty root
  std::string text;
  if (!ReadFileContents(file_, &text)) return false;
  Parse(text);
  return true;
}

// A missing file or folder does not count against writing, because Save creates both.
bool RegistryStore::Writable() const {
  if (internal::RegistryWriteBlocked(root_)) return false;
  struct stat st;
  if (stat(file_.c_str(), &st) == 0 && HasNoWriteBits(st.st_mode)) return false;
  if (stat(folder_.c_str(), &st) == 0 && HasNoWriteBits(st.st_mode)) return false;
  return true;
}

bool RegistryStore::Save() const {
  if (!Writable() || !MakeFolders(folder_)) return false;
  struct stat st;
  // An existing file keeps its permissions through the replacement.
  const mode_t mode = stat(file_.c_str(), &st) == 0 ? st.st_mode : 0644;
  return ReplaceFileContents(file_, Serialize(), mode);
}

// The pointer goes into keys_ and is invalid once a key is added or removed.
RegistryStore::Key* RegistryStore::FindKey(std::string_view path) {
  for (auto& key : keys_)
    if (EqualsNoCase(key.path, path)) return &key;
  return nullptr;
}

// Adds only the key itself, not its parents. The reference holds until the next key is added.
RegistryStore::Key& RegistryStore::FindOrAddKey(std::string_view path) {
  if (Key* key = FindKey(path)) return *key;
  keys_.push_back(Key{std::string(path), {}});
  return keys_.back();
}

// Parents have no entry of their own, so "A" exists as soon as "A\B" is stored.
bool RegistryStore::HasKeyOrSubkey(std::string_view path) const {
  if (path.empty()) return true;  // the root itself
  return std::any_of(keys_.begin(), keys_.end(),
                     [&](const Key& key) { return EqualsNoCase(key.path, path) || IsBelow(key.path, path); });
}

bool RegistryStore::RemoveKeyTree(std::string_view path) {
  const size_t before = keys_.size();
  keys_.erase(std::remove_if(keys_.begin(), keys_.end(),
                             [&](const Key& key) { return EqualsNoCase(key.path, path) || IsBelow(key.path, path); }),
              keys_.end());
  return keys_.size() != before;
}

// A null name means the default value, stored under the empty name and written as '@'.
RegistryStore::Value* RegistryStore::FindValue(Key& key, const char* name) {
  const std::string_view wanted(name ? name : "");
  for (auto& value : key.values)
    if (EqualsNoCase(value.name, wanted)) return &value;
  return nullptr;
}

// [key path]
// "name"=dword:0000002a
// @="the default value's text"
std::string RegistryStore::Serialize() const {
  std::string out = kHeader;
  for (const auto& key : keys_) {
    out += "\n[" + key.path + "]\n";
    for (const auto& value : key.values) {
      if (value.name.empty()) out += '@';
      else AppendQuoted(&out, value.name);
      out += '=';
      if (value.type == Type::Dword) {
        char digits[16];
        // "dword:" plus eight digits and the terminator take 15 of the 16 bytes.
        std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(value.dword));
        out += digits;
      } else {
        AppendQuoted(&out, value.text);
      }
      out += '\n';
    }
  }
  return out;
}

// Reads line by line and skips what it cannot parse, so one bad line does not lose the rest.
// Skipped lines and comments are not kept, so the next Save drops them.
void RegistryStore::Parse(const std::string& text) {
  keys_.clear();
  Key* current = nullptr;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      std::string path;
      // Cleared before the header is checked: after a bad header the values below it are skipped
      // instead of landing in the previous key. Keys are added only at headers, so current stays
      // valid for the value lines between them.
      current = nullptr;
      if (close != std::string_view::npos && internal::NormalizeRegistryKey(std::string(line.substr(1, close - 1)).c_str(), &path))
        current = &FindOrAddKey(path);
      continue;
    }
    if (!current) continue;
    Value value;
    size_t pos = 0;
    if (line[0] == '@') pos = 1;
    else if (!ReadQuoted(line, &pos, &value.name)) continue;
    if (pos >= line.size() || line[pos] != '=') continue;
    std::string_view data = line.substr(pos + 1);
    if (data.substr(0, 6) == "dword:") {
      if (!ParseDword(data.substr(6), &value.dword)) continue;
      value.type = Type::Dword;
    } else {
      size_t textPos = 0;
      // Text after the closing quote makes the whole line invalid.
      if (!ReadQuoted(data, &textPos, &value.text) || textPos != data.size()) continue;
      value.type = Type::String;
    }
    // A repeated name replaces the earlier value, so the last one in the file wins; a repeated key
    // header adds to the same key.
    if (Value* existing = FindValue(*current, value.name.c_str())) *existing = value;
    else current->values.push_back(value);
  }
}

}  // namespace qlp::posix

namespace qlp {
namespace {

using posix::RegistryStore;

// One lock for all roots, created at first use. It covers each whole load, change and save, so two
// threads of this process cannot lose each other's writes.
std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}

// Loads the file anew on each call, so changes made to it from outside are seen. out is set only
// on success.
bool ReadValue(RegRoot root, const char* key, const char* name, RegistryStore::Type type, RegistryStore::Value* out) {
  std::lock_guard<std::mutex> lock(StoreLock());
  RegistryStore store(root);
  std::string path;
  if (!internal::NormalizeRegistryKey(key, &path) || !store.Load()) return false;
  RegistryStore::Key* found = store.FindKey(path);
  RegistryStore::Value* value = found ? RegistryStore::FindValue(*found, name) : nullptr;
  if (!value || value->type != type) return false;  // other types read as absent
  *out = *value;
  return true;
}

bool WriteValue(RegRoot root, const char* key, const char* name, const RegistryStore::Value& value) {
  std::lock_guard<std::mutex> lock(StoreLock());
  RegistryStore store(root);
  std::string path;
  if (!internal::NormalizeRegistryKey(key, &path) || !store.Writable() || !store.Load()) return false;
  RegistryStore::Key& target = store.FindOrAddKey(path);
  if (RegistryStore::Value* existing = RegistryStore::FindValue(target, name)) {
    // The incoming value carries no name, so the assignment would blank the stored one; the
    // spelling is saved and put back.
    const std::string spelling = existing->name;
    *existing = value;
    existing->name = spelling;
  } else {
    target.values.push_back(value);
    target.values.back().name = name ? name : "";
  }
  return store.Save();
}

}  // namespace

// The root itself, an empty path, exists whenever the store loads, even with no file yet.
bool RegKeyExists(RegRoot root, const char* key) {
  std::lock_guard<std::mutex> lock(StoreLock());
  RegistryStore store(root);
  std::string path;
  return internal::NormalizeRegistryKey(key, &path) && store.Load() && store.HasKeyOrSubkey(path);
}

bool RegReadDword(RegRoot root, const char* key, const char* name, uint32_t* value) {
  RegistryStore::Value found;
  if (!ReadValue(root, key, name, RegistryStore::Type::Dword, &found)) return false;
  *value = found.dword;
  return true;
}

bool RegWriteDword(RegRoot root, const char* key, const char* name, uint32_t value) {
  RegistryStore::Value stored;
  stored.type = RegistryStore::Type::Dword;
  stored.dword = value;
  return WriteValue(root, key, name, stored);
}

bool RegReadString(RegRoot root, const char* key, const char* name, std::string* value) {
  RegistryStore::Value found;
  if (!ReadValue(root, key, name, RegistryStore::Type::String, &found)) return false;
  *value = found.text;
  return true;
}

bool RegWriteString(RegRoot root, const char* key, const char* name, const char* value) {
  RegistryStore::Value stored;
  stored.type = RegistryStore::Type::String;
  // A null text is stored as an empty string, not as a missing value.
  stored.text = value ? value : "";
  return WriteValue(root, key, name, stored);
}

// False when the value was not there. The key stays even after its last value is gone, since
// Serialize also writes keys without values.
bool RegDeleteValue(RegRoot root, const char* key, const char* name) {
  std::lock_guard<std::mutex> lock(StoreLock());
  RegistryStore store(root);
  std::string path;
  if (!internal::NormalizeRegistryKey(key, &path) || !store.Writable() || !store.Load()) return false;
  RegistryStore::Key* found = store.FindKey(path);
  RegistryStore::Value* value = found ? RegistryStore::FindValue(*found, name) : nullptr;
  if (!value) return false;
  // Pointer difference turns the found value into its index for erase.
  found->values.erase(found->values.begin() + (value - found->values.data()));
  return store.Save();
}

bool RegDeleteKey(RegRoot root, const char* key) {
  std::lock_guard<std::mutex> lock(StoreLock());
  RegistryStore store(root);
  std::string path;
  // An empty path is refused because IsBelow places every key under the root, so the removal would
  // empty the whole store.
  if (!internal::NormalizeRegistryKey(key, &path) || path.empty() || !store.Writable() || !store.Load()) return false;
  // When no key matched, the file is not rewritten and the result is false.
  return store.RemoveKeyTree(path) && store.Save();
}

}  // namespace qlp
