// Update packages: processing a signed package of three parts (2,000 members,
// 40 MiB) into rebuilt archives, beside `zip -0 -r` and Python's zipfile
// writing the same three archives from the same files; and checking the
// package's signature, beside `sha512sum` hashing it.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "files/ZipArchive.h"
#include "menu/Startup.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/UpdatePackage.h"
#include "menu/update/UpdateSignature.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;

// Sums to 2,000, the literal count in kPackageBytes; change both together.
constexpr int kMembers[3] = {700, 700, 600};
// Index s pairs a set with its entry in kMembers. The Python peer's script spells these names out
// again, so a renamed set must change there too.
constexpr const char* kSets[3] = {"Ludora", "Application", "Channel"};
constexpr size_t kMemberSize = 20 * 1024;

// Low byte first, as zip records require, and bits above 16 are dropped: 0x5821 is written as 21
// 58.
void PutU16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xff));
  out->push_back(char((v >> 8) & 0xff));
}
void PutU32(std::string* out, uint32_t v) {
  PutU16(out, v & 0xffff);
  PutU16(out, v >> 16);
}

// A stored zip of the members, in order.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  // One pass fills both strings: out takes the local headers with their data, directory the
  // central records, which can only be appended once the last member is in place.
  std::string out, directory;
  for (const auto& [name, data] : members) {
    // Taken before the local header is appended, so it is the position of that header, which the
    // central record stores below. The first member gets 0.
    const uint32_t offset = uint32_t(out.size()), crc = ql::ComputeCrc32(data.data(), data.size());
    // Both kinds of record share the run of fields from the needed version to the extra length, so
    // one body writes them, adding the central-only fields where they belong.
    for (std::string* record : {&out, &directory}) {
      const bool central = record == &directory;
      PutU32(record, central ? 0x02014b50 : 0x04034b50);
      if (central) PutU16(record, 20);
      PutU16(record, 10);
      PutU16(record, 0);
      // Method 0 means stored, which is why the compressed and uncompressed sizes below are the
      // same number.
      PutU16(record, 0);
      // A fixed time and date keep the archive bytes the same for the same members.
      PutU16(record, 0x6000);
      PutU16(record, 0x5821);
      PutU32(record, crc);
      PutU32(record, uint32_t(data.size()));
      PutU32(record, uint32_t(data.size()));
      PutU16(record, uint32_t(name.size()));
      PutU16(record, 0);
      if (central) {
        for (int i = 0; i < 3; ++i) PutU16(record, 0);  // comment, disk, internal attributes
        PutU32(record, 0);
        PutU32(record, offset);
      }
      *record += name;
      if (!central) out += data;
    }
  }
  // Must be read before the directory is appended: the end record needs the directory's own
  // position.
  const uint32_t start = uint32_t(out.size());
  out += directory;
  PutU32(&out, 0x06054b50);
  // Four zero bytes cover two 16-bit fields, this disk's number and the directory's disk.
  PutU32(&out, 0);
  // The count goes in twice, for this disk and in total. The field has 16 bits; the largest part
  // here has 701 members.
  PutU16(&out, uint32_t(members.size()));
  PutU16(&out, uint32_t(members.size()));
  PutU32(&out, uint32_t(directory.size()));
  PutU32(&out, start);
  PutU16(&out, 0);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Signs the context, a zero byte and the file's 64-byte SHA-512 digest, not the file itself. The
// 64 signature bytes come back as 128 lower-case hex digits and a line feed.
std::string Signature(const unsigned char* secret, const std::string& path, const char* context) {
  std::array<uint8_t, 64> digest;
  ql::ComputeFileSha512(path.c_str(), ql::FileOpenAsGiven, &digest);
  std::string message(context);
  // The zero byte marks where the context ends, so no context text can run into the digest.
  message.push_back('\0');
  message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned char c : signature) {
    text.push_back(hex[c >> 4]);
    text.push_back(hex[c & 15]);
  }
  return text + "\n";
}

// The product folder with small current archives, the signed package, and the
// merged views as plain files for the peers.
struct UpdateData {
  // All five are paths; signature names the .sig file and does not hold its text.
  std::string root, product, package, signature, trees;

  // The order matters: the folder is emptied first, the key pair exists before anything is signed,
  // the package is on disk before its digest is taken, and the current folder is set before a
  // getter can be called.
  UpdateData() {
    std::string temp;
    qlp::GetTempFolder(&temp);
    root = temp + "ql-update-bench";
    fs::remove_all(root);
    product = root + "/product";
    trees = root + "/trees";
    setenv("QL_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    // Only a negative result is a failure; 1 means the library was already initialised.
    if (sodium_init() < 0) return;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
    // A fresh pair for each run. The secret half never leaves this constructor; the public half is
    // written to the registry as hex.
    crypto_sign_keypair(publicKey, secret);
    // Two digits per byte and the terminator that sodium_bin2hex writes.
    char publicHex[2 * crypto_sign_PUBLICKEYBYTES + 1];
    sodium_bin2hex(publicHex, sizeof publicHex, publicKey, sizeof publicKey);
    qlp::RegWriteString(qlp::RegRoot::LocalMachine, ql::GetProductRegistryKeyPath().GetText(), "UpdateSigningKeys",
                        publicHex);

    WriteFile(product + "/" + ql::GetLibraryFileName(), "current library");
    std::vector<std::pair<std::string, std::string>> parts;
    for (int s = 0; s < 3; ++s) {
      // Installed() builds the same member name, so the two must stay in step.
      const std::string set = kSets[s], versionName = "Resources/" + set + ".version.txt";
      const std::string version = "CAssetVersionInfo\r\n{\r\n\tVersion Number=1\r\n}\r\n";
      const std::string newer = "CAssetVersionInfo\r\n{\r\n\tVersion Number=2\r\n}\r\n";
      // The current archive holds nothing but its version record, number 1; the package brings
      // number 2.
      WriteFile(product + "/" + set + ".dat", StoredZip({{versionName, version}}));
      WriteFile(trees + "/" + set + "/" + versionName, newer);
      // The version record comes on top of kMembers, so the first part holds 701 members.
      std::vector<std::pair<std::string, std::string>> members = {{versionName, newer}};
      for (int i = 0; i < kMembers[s]; ++i) {
        char name[96];
        // Spreads the members over 20 folders: i = 45 becomes dir05/file0045.bin.
        std::snprintf(name, sizeof name, "Resources/%s/dir%02d/file%04d.bin", set.c_str(), i % 20, i);
        std::string data(kMemberSize, '\0');
        // A pattern that depends on the member and repeats every 256 bytes: member 1 holds 131 +
        // 14 = 145 at byte 2.
        for (size_t k = 0; k < kMemberSize; ++k) data[k] = char((i * 131 + k * 7) & 0xff);
        members.emplace_back(name, data);
        WriteFile(trees + "/" + set + "/" + name, data);
      }
      // Each part is a complete zip that becomes a single stored member of the package, so the
      // package is a zip of zips.
      parts.emplace_back(set + ".upd", StoredZip(members));
    }
    package = root + "/Update.qxd";
    WriteFile(package, StoredZip(parts));
    signature = root + "/Update.qxd.sig";
    WriteFile(signature, Signature(secret, package, ql::kPackageSignatureContext));
    // Installed() opens the archives by bare file name, so it depends on this folder.
    qlp::SetCurrentFolder(product.c_str());
    // Installed: the product folder's own records (no start-up here).
    ql::SetOwnVersionGetters([] { return Installed("Ludora"); }, [] { return Installed("Application"); },
                             [] { return Installed("Channel"); });
  }
  // Reads the archive again on each call, so the getters follow a replaced archive. The version
  // stays 0 if the read leaves it untouched.
  static int32_t Installed(const char* set) {
    int32_t version = 0;
    ql::ReadArchiveVersion((std::string(set) + ".dat").c_str(), ("Resources/" + std::string(set) + ".version.txt").c_str(),
                           &version);
    return version;
  }
};

// Built on the first call and shared by all benchmarks here; each calls it before its loop, so the
// set-up is not timed.
const UpdateData& GetData() {
  static UpdateData data;
  return data;
}

// Works on copies, leaving the originals under root for the next iteration and for the signature
// benchmarks.
void InstallPackage() {
  const UpdateData& d = GetData();
  fs::create_directories(d.product + "/Update");
  fs::copy_file(d.package, d.product + "/Update/Update.qxd", fs::copy_options::overwrite_existing);
  fs::copy_file(d.signature, d.product + "/Update/Update.qxd.sig", fs::copy_options::overwrite_existing);
}

// 20,480 x 2,000 = 40,960,000 bytes of member data, without headers and version records. Every
// benchmark reports this figure, so their rates compare directly.
constexpr int64_t kPackageBytes = int64_t(kMemberSize) * 2000;

void BM_UpdateProcessPackage(benchmark::State& state) {
  GetData();
  for (auto _ : state) {
    // Putting the package back in place is not part of the measured work.
    state.PauseTiming();
    InstallPackage();
    state.ResumeTiming();
    if (!ql::ProcessUpdatePackage(nullptr)) state.SkipWithError("processing failed");
  }
  state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_UpdateProcessPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers write the same three archives from the merged views on disk.
void RunPeer(benchmark::State& state, const std::string& command) {
  GetData();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
  state.SetBytesProcessed(state.iterations() * kPackageBytes);
}

void BM_UpdatePeerZip(benchmark::State& state) {
  const UpdateData& d = GetData();
  // One subshell per set, joined by && so that any failure reaches RunPeer. The old archive is
  // removed first because zip would otherwise update it instead of writing a new one.
  std::string command;
  for (const char* set : kSets)
    command += std::string(command.empty() ? "" : " && ") + "(cd '" + d.trees + "/" + set + "' && rm -f '" + d.root +
               "/" + set + ".zip' && zip -0 -r -q -X '" + d.root + "/" + set + ".zip' .)";
  RunPeer(state, command);
}
// Wall-clock time, since the work happens in a child process that this process's CPU time does not
// count.
BENCHMARK(BM_UpdatePeerZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdatePeerPythonZipfile(benchmark::State& state) {
  const UpdateData& d = GetData();
  const std::string script =
      "import os, sys, zipfile\n"
      "root = sys.argv[1]\n"
      "for s in ('Ludora', 'Application', 'Channel'):\n"
      "    base = os.path.join(root, 'trees', s)\n"
      "    with zipfile.ZipFile(os.path.join(root, s + '.py.zip'), 'w', zipfile.ZIP_STORED) as z:\n"
      "        for top, dirs, files in os.walk(base):\n"
      "            for f in files:\n"
      "                p = os.path.join(top, f)\n"
      "                z.write(p, os.path.relpath(p, base))\n";
  // Written once, outside the timed loop; mode 'w' in the script replaces the archives of the
  // previous iteration.
  WriteFile(d.root + "/write.py", script);
  RunPeer(state, "python3 '" + d.root + "/write.py' '" + d.root + "'");
}
BENCHMARK(BM_UpdatePeerPythonZipfile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateCheckSignature(benchmark::State& state) {
  const UpdateData& d = GetData();
  std::string text;
  // The signature text and the keys are loaded once, so the loop times the verification alone. It
  // must be given the same context that Signature() put into the message.
  ql::ReadSmallFile(d.signature.c_str(), ql::FileOpenAsGiven, 256, &text);
  const std::vector<ql::CSigningKey> keys = ql::GetTrustedSigningKeys();
  std::string reason;
  for (auto _ : state)
    if (!ql::VerifyFileSignature(d.package.c_str(), ql::FileOpenAsGiven, text, ql::kPackageSignatureContext, keys,
                                 &reason))
      state.SkipWithError(reason.c_str());
  state.SetBytesProcessed(state.iterations() * kPackageBytes);
}
BENCHMARK(BM_UpdateCheckSignature)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdatePeerSha512sum(benchmark::State& state) {
  RunPeer(state, "sha512sum '" + GetData().package + "' > /dev/null");
}
BENCHMARK(BM_UpdatePeerSha512sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
