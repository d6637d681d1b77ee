// Ed25519 signatures of update packages, of the library file and of archive
// manifests: the trusted keys (built in, plus the machine's registry value),
// signature texts, and the check of a file or a digest against a detached
// signature. Used by the update processing and the shared-folder synchronisation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

class CFileHandle;

// The context texts that start every signed message (then a NUL, then the
// SHA-512 of the file).
inline constexpr const char kPackageSignatureContext[] = "QuillmossLudora update package 1";
inline constexpr const char kLibrarySignatureContext[] = "QuillmossLudora library 1";

using CSigningKey = std::array<uint8_t, 32>;
using CSignature = std::array<uint8_t, 64>;

// Keys from a text of 64-hex-digit keys separated by blanks, commas or
// semicolons. False (and out left as it was) when any item is not such a key.
bool ParseSigningKeys(const char* text, std::vector<CSigningKey>* out);
// The built-in release keys and the "UpdateSigningKeys" string under the
// product key of the local machine (a malformed value adds nothing).
std::vector<CSigningKey> GetTrustedSigningKeys();

// A signature file's text: exactly 128 hex digits, then at most one line break
// ("\n", "\r" or "\r\n"). False for anything else.
bool ParseSignatureText(const char* bytes, size_t size, CSignature* out);

using CSha512 = std::array<uint8_t, 64>;

// The SHA-512 of the whole file read from the stream-opening path by flags,
// through the file layer. False when it cannot be opened or read in full.
bool ComputeFileSha512(const char* path, uint32_t flags, CSha512* digest);
// The same for an open file from its current position to its end.
bool ComputeHandleSha512(CFileHandle* file, CSha512* digest);
// The SHA-512 of bytes in memory.
CSha512 ComputeBytesSha512(const void* bytes, size_t size);

// Checks the signature text over the context, a NUL and the digest by the
// trusted keys; the reasons as VerifyFileSignature's.
bool VerifyDigestSignature(const CSha512& digest, const std::string& signatureText, const char* context,
                           const std::vector<CSigningKey>& keys, std::string* reason);

// Checks the file at path against the signature text by the trusted keys.
// On failure reason gets a short text ("unsigned", "malformed signature",
// "bad signature or unknown key", "no trusted key", "unreadable file").
bool VerifyFileSignature(const char* path, uint32_t flags, const std::string& signatureText, const char* context,
                         const std::vector<CSigningKey>& keys, std::string* reason);

// The whole file as bytes, at most limit of them; false when it does not open,
// cannot be read or is longer.
bool ReadSmallFile(const char* path, uint32_t flags, size_t limit, std::string* out);

}  // namespace ql
