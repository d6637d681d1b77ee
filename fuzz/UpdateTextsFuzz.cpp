// Fuzz target for the update texts from outside: signature files, key lists,
// version records and archive manifests must be accepted or refused, never
// crash, and what is accepted must hold what was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/update/ArchiveManifest.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/UpdateSignature.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
int Hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  ql::CSignature signature{};
  if (ql::ParseSignatureText(text, size, &signature)) {
    Check(size >= 128 && size <= 130);
    for (size_t i = 0; i < signature.size(); ++i)
      Check(signature[i] == Hex(text[2 * i]) * 16 + Hex(text[2 * i + 1]));
  }
  const std::string terminated(text, size);
  std::vector<ql::CSigningKey> keys;
  if (ql::ParseSigningKeys(terminated.c_str(), &keys)) Check(keys.size() * 64 <= terminated.size());
  else Check(keys.empty());
  int32_t version = 1;
  if (!ql::ReadVersionRecordText(text, size, &version)) Check(version == 0);
  std::vector<ql::CManifestEntry> entries;
  if (ql::ParseArchiveManifest(text, size, "Ludora", &entries)) {
    for (const ql::CManifestEntry& e : entries) Check(!e.name.empty() && e.name.size() < size);
  } else {
    Check(entries.empty());
  }
  return 0;
}
