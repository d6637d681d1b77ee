// The Linux registry: one text file per root holding keys with DWORD and string
// values; read whole on every call, written whole through a temporary file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace qlp::posix {

class RegistryStore {
 public:
  enum class Type { Dword, String };
  struct Value {
    std::string name;  // "" is the key's default value
    Type type = Type::Dword;
    uint32_t dword = 0;
    std::string text;
  };
  struct Key {
    std::string path;  // components joined by "\", spelt as first written
    std::vector<Value> values;
  };

  explicit RegistryStore(RegRoot root);

  // False when the file exists but cannot be read (nothing may then be written).
  bool Load();
  // False when the root is blocked, the file or its folder has no write bits,
  // or the write fails; the file is then unchanged.
  bool Save() const;
  bool Writable() const;

  // Key paths as internal::NormalizeRegistryKey gives them; case is ignored.
  Key* FindKey(std::string_view path);
  Key& FindOrAddKey(std::string_view path);
  bool HasKeyOrSubkey(std::string_view path) const;
  bool RemoveKeyTree(std::string_view path);  // false when nothing was removed
  static Value* FindValue(Key& key, const char* name);

  // The file's text and back; unreadable lines are skipped.
  std::string Serialize() const;
  void Parse(const std::string& text);

 private:
  RegRoot root_;
  std::string folder_, file_;
  std::vector<Key> keys_;
};

}  // namespace qlp::posix
