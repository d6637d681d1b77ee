// Fuzz target for the archive rewrite and append paths over fuzzed archive
// files: the first byte picks the operation (a rewrite of the member at some
// index, through an archive opened at once or deferred, or an append), the
// second the new content's length; the rest is the archive. A write that
// reports success must leave an archive that reads back with the new content
// and every member that read before unchanged; one that fails must leave the
// file's bytes as they were. Neither leaves a temporary file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "files/ZipArchive.h"
#include "files/ZipStreams.h"
#include "platform/Platform.h"

namespace {

struct FatalReport : std::exception {};

[[noreturn]] void ThrowReport(const char*, const char*) { throw FatalReport(); }

void Check(bool condition) {
  if (!condition) std::abort();
}

// The archive file of this process, removed at exit.
struct ArchiveFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("ql-fuzz-rewrite-" + std::to_string(::getpid()) + ".zip")).string();
  ~ArchiveFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

const std::string& ArchivePath() {
  static const ArchiveFile file;
  return file.path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadStream(ql::CFileStream* stream) {
  std::string out(stream->GetLength(), '\0');
  if (!out.empty() && stream->Read(out.data(), uint32_t(out.size())) != out.size()) return "<short>";
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The members that read whole, by name; names that two members share (ignoring
// case) are left out, since either may answer a lookup.
std::map<std::string, std::string> Readable(ql::CZipArchive& archive) {
  std::map<std::string, std::string> members;
  std::map<std::string, int> seen;
  uint32_t count = 0;
  if (!archive.GetMemberCount(&count)) return members;
  for (uint32_t i = 0; i < count; ++i) ++seen[Lower(archive.GetEntry(i)->name)];
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = archive.GetEntry(i)->name;
    if (seen[Lower(name)] != 1) continue;
    std::unique_ptr<ql::CFileStream> stream(archive.OpenMember(name.c_str(), ql::FileOpenRead));
    if (stream) members[name] = ReadStream(stream.get());
  }
  return members;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  static const bool installed = (ql::SetFatalHandler(ThrowReport), qlp::SetMessageBoxHook([](const char*, const char*) {}),
                                 true);
  (void)installed;
  const uint8_t operation = data[0];
  std::string content(size_t(data[1]) * 97 % 6000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('A' + (i * 7 + data[1]) % 26);
  const std::string original(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string& path = ArchivePath();
  const std::string temporary = ql::CZipArchive::RewriteFileName(qlp::ResolvePath(path.c_str()));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(original.data(), std::streamsize(original.size()));
  }
  try {
    // What reads before the write, through an archive of its own.
    std::map<std::string, std::string> before;
    {
      ql::CZipArchive archive;
      if (archive.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven)) before = Readable(archive);
    }
    bool ok = false;
    std::string written;
    if (operation % 3 == 2) {
      written = "fuzz/appended.bin";
      ql::CFileHandle out;
      if (out.Open((path + ";" + written).c_str(), ql::FileOpenCreate | ql::FileOpenWrite)) {
        const bool wrote = out.Write(content.data(), uint32_t(content.size())) == content.size();
        ok = out.CloseChecked() && wrote;
      }
    } else {
      ql::CZipArchive archive;
      if (archive.Open(path.c_str(), true, "", operation % 3 == 1, ql::FileOpenAsGiven)) {
        uint32_t count = 0;
        if (!archive.GetMemberCount(&count)) archive.Exists("x");  // a deferred directory is read at first use
        if (archive.GetMemberCount(&count) && count > 0) {
          written = archive.GetEntry((operation / 3) % count)->name;
          ql::CFileHandle out;
          if (out.Attach(archive.OpenMember(written.c_str(), ql::FileOpenCreate | ql::FileOpenWrite),
                         ql::FileOpenWrite)) {
            // In two pieces, the second over the end of the first.
            const uint32_t half = uint32_t(content.size() / 2);
            bool wrote = out.Write(content.data(), half) == half;
            wrote = out.Seek(half) && wrote;
            wrote = out.Write(content.data() + half, uint32_t(content.size()) - half) == content.size() - half && wrote;
            ok = out.CloseChecked() && wrote;
          }
        }
      }
    }
    Check(!std::filesystem::exists(temporary));
    const std::string after = ReadFile(path);
    if (!ok) {
      Check(after == original);
      return 0;
    }
    ql::CZipArchive reread;
    Check(reread.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
    const std::map<std::string, std::string> now = Readable(reread);
    // The written member reads back as written (unless another shares its name).
    uint32_t count = 0, sharing = 0;
    Check(reread.GetMemberCount(&count));
    for (uint32_t i = 0; i < count; ++i) sharing += Lower(reread.GetEntry(i)->name) == Lower(written);
    Check(sharing >= 1);
    if (sharing == 1) {
      std::unique_ptr<ql::CFileStream> stream(reread.OpenMember(written.c_str(), ql::FileOpenRead));
      Check(stream && ReadStream(stream.get()) == content);
    }
    for (const auto& member : before) {
      if (Lower(member.first) == Lower(written)) continue;
      auto it = now.find(member.first);
      Check(it != now.end() && it->second == member.second);
    }
  } catch (const FatalReport&) {
    // A compressed member or a damaged deferred directory: the product's fatal error.
    Check(!std::filesystem::exists(temporary));
    Check(ReadFile(path) == original);
  }
  return 0;
}
