// Ed25519 signature checks of update packages and library files (see the header).
#include "menu/update/UpdateSignature.h"

#include <sodium.h>

#include <cstring>
#include <memory>

#include "files/FileHandle.h"
#include "menu/Startup.h"
#include "platform/Platform.h"

#ifndef QL_RELEASE_SIGNING_KEYS
// Decides whether a file or digest carries an Ed25519 signature from one of the given keys. A file
// is hashed in chunks with SHA-512, and the signed message is a context text, a zero byte and that
// digest, so large files never have to be in memory whole. Keys come from a build-time text and
// from the registry, both read by the same parser. Failed checks report a short reason that
// callers can log.
#define QL_RELEASE_SIGNING_KEYS ""
#endif

namespace ql {
namespace {

constexpr size_t kHashChunk = 64 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// count bytes from 2 * count hex digits; false on any other character.
bool DecodeHex(const char* text, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    // Reads 2 * count characters without looking for a terminator, so callers check the length
    // first. "7f" gives 7 * 16 + 15 = 127. A bad digit leaves earlier bytes written, which is why
    // callers decode into a local.
    const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

bool IsKeySeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'; }

bool SodiumReady() {
  // sodium_init answers 0 the first time, 1 when already done and -1 on failure. The static keeps
  // the first result, so a failure lasts for the life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool ParseSigningKeys(const char* text, std::vector<CSigningKey>* out) {
  if (!text) return true;
  // Keys are gathered here first, so one bad key makes the whole text fail and leaves out
  // unchanged.
  std::vector<CSigningKey> keys;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    if (IsKeySeparator(text[i])) {
      ++i;
      continue;
    }
    size_t stop = i;
    while (stop < length && !IsKeySeparator(text[stop])) ++stop;
    CSigningKey key;
    // A key is 32 bytes, so a word must have exactly 64 digits; 63 or 65 fail before any digit is
    // decoded.
    if (stop - i != 2 * key.size() || !DecodeHex(text + i, key.size(), key.data())) return false;
    keys.push_back(key);
    i = stop;
  }
  out->insert(out->end(), keys.begin(), keys.end());
  return true;
}

std::vector<CSigningKey> GetTrustedSigningKeys() {
  std::vector<CSigningKey> keys;
  // The result is ignored: a text that does not parse adds no keys, and those of the other source
  // still count.
  ParseSigningKeys(QL_RELEASE_SIGNING_KEYS, &keys);
  std::string value;
  if (qlp::RegReadString(qlp::RegRoot::LocalMachine, GetProductRegistryKeyPath().GetText(), "UpdateSigningKeys",
                         &value))
    ParseSigningKeys(value.c_str(), &keys);
  return keys;
}

bool ParseSignatureText(const char* bytes, size_t size, CSignature* out) {
  const size_t digits = 2 * out->size();
  if (!bytes || size < digits) return false;
  const size_t rest = size - digits;
  const char* tail = bytes + digits;
  // Allows nothing after the digits, a single CR or LF, or CR LF, so the accepted sizes are 128,
  // 129 and 130 bytes. LF CR or trailing spaces are refused.
  const bool breakOk = rest == 0 || (rest == 1 && (tail[0] == '\n' || tail[0] == '\r')) ||
                       (rest == 2 && tail[0] == '\r' && tail[1] == '\n');
  CSignature signature;
  if (!breakOk || !DecodeHex(bytes, signature.size(), signature.data())) return false;
  *out = signature;
  return true;
}

bool ComputeFileSha512(const char* path, uint32_t flags, CSha512* digest) {
  CFileHandle file;
  return file.Open(path, flags | FileOpenRead) && ComputeHandleSha512(&file, digest);
}

bool ComputeHandleSha512(CFileHandle* file, CSha512* digest) {
  if (!SodiumReady()) return false;
  // Hashing starts at the handle's current position, so a caller that has already read from the
  // handle gets the digest of the rest only.
  const int64_t start = file->Tell();
  const uint32_t total = file->GetLength();
  if (start < 0 || start > total) return false;
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kHashChunk]);
  uint64_t done = 0;
  for (;;) {
    const uint32_t got = file->Read(buffer.get(), kHashChunk);
    if (got == 0) break;
    crypto_hash_sha512_update(&state, buffer.get(), got);
    done += got;
  }
  crypto_hash_sha512_final(&state, digest->data());
  // Read gives 0 at the end and may also do so on an error, so the byte count decides: 100000
  // bytes must arrive as 65536 and 34464. The digest has been written even when this is false.
  return done == total - uint64_t(start);
}

CSha512 ComputeBytesSha512(const void* bytes, size_t size) {
  CSha512 digest{};
  if (SodiumReady()) crypto_hash_sha512(digest.data(), static_cast<const unsigned char*>(bytes), size);
  return digest;
}

bool VerifyDigestSignature(const CSha512& digest, const std::string& signatureText, const char* context,
                           const std::vector<CSigningKey>& keys, std::string* reason) {
  CSignature signature;
  if (!ParseSignatureText(signatureText.data(), signatureText.size(), &signature)) {
    *reason = "malformed signature";
    return false;
  }
  if (keys.empty()) {
    *reason = "no trusted key";
    return false;
  }
  if (!SodiumReady()) {
    *reason = "no signature check";
    return false;
  }
  // The zero byte marks where the context ends, and a signature made for one context does not
  // verify under another. The digest is appended with its length because it may contain zero bytes
  // itself.
  std::string message(context);
  message.push_back('\0');
  message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  // One matching key is enough, and reason is left as it was on success.
  for (const CSigningKey& key : keys) {
    if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key.data()) == 0)
      return true;
  }
  *reason = "bad signature or unknown key";
  return false;
}

bool VerifyFileSignature(const char* path, uint32_t flags, const std::string& signatureText, const char* context,
                         const std::vector<CSigningKey>& keys, std::string* reason) {
  CSignature signature;
  // The cheap checks come before the file is read, so a malformed signature or an empty key list
  // costs no hashing. VerifyDigestSignature repeats them for callers that bring their own digest.
  if (!ParseSignatureText(signatureText.data(), signatureText.size(), &signature)) {
    *reason = "malformed signature";
    return false;
  }
  if (keys.empty()) {
    *reason = "no trusted key";
    return false;
  }
  CSha512 digest;
  if (!ComputeFileSha512(path, flags, &digest)) {
    *reason = "unreadable file";
    return false;
  }
  return VerifyDigestSignature(digest, signatureText, context, keys, reason);
}

bool ReadSmallFile(const char* path, uint32_t flags, size_t limit, std::string* out) {
  CFileHandle file;
  if (!file.Open(path, flags | FileOpenRead)) return false;
  const uint32_t length = file.GetLength();
  // Refused before anything is allocated; a file of exactly limit bytes is accepted. An empty file
  // succeeds with an empty string, and out changes only on success.
  if (length > limit) return false;
  std::string bytes(length, '\0');
  if (length && file.Read(bytes.data(), length) != length) return false;
  *out = std::move(bytes);
  return true;
}

}  // namespace ql
