// Signed manifests of data archives: a set's archive ("Ludora.dat",
// "Channel.dat", ...) carries the root member "<set>.manifest", which lists
// every other member by name, size and SHA-512, and "<set>.manifest.sig", its
// Ed25519 signature by a release key. A shared archive becomes the game's only
// when its manifest proves it a signed release's. Made by scripts/sign-update.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menu/update/UpdateSignature.h"

namespace ql {

// The manifest's first line, and the context its signature is made over
// (then a NUL, then the manifest's SHA-512).
inline constexpr const char kManifestHeader[] = "QuillmossLudora archive manifest 1";
inline constexpr const char kManifestSignatureContext[] = "QuillmossLudora archive manifest 1";
// Bounds of a manifest: its bytes and its entries (a stored zip holds at most 65535).
inline constexpr uint32_t kManifestLimit = 8u << 20;
inline constexpr uint32_t kManifestEntryLimit = 0xFFFF;

// "<set>.manifest" and "<set>.manifest.sig".
std::string GetManifestName(const char* set);
std::string GetManifestSignatureName(const char* set);

struct CManifestEntry {
  std::string name;
  uint32_t size = 0;
  CSha512 sha512{};
};

// The manifest's text, every line ending in a line feed: the header, "set
// <set>", then one line per member "<128 hex digits of its SHA-512> <size in
// decimal> <name>". False for anything else: another set, a name that is
// empty, unsafe for a zip member, one of the manifest's own members or listed
// twice (ignoring case), a size past 32 bits, too many entries.
bool ParseArchiveManifest(const char* bytes, size_t size, const char* set, std::vector<CManifestEntry>* out);

// True when the stored zip at archivePath (literal path, read as outside
// input) carries the set's manifest signed by one of the keys, and its other
// members are exactly the ones listed, each with the listed size and SHA-512.
// Otherwise reason says why ("archive unsigned", "manifest bad signature or
// unknown key", "member X differs from the manifest", ...).
bool VerifyArchiveManifest(const char* archivePath, const char* set, const std::vector<CSigningKey>& keys,
                           std::string* reason);

}  // namespace ql
