// The cost of the archive layer: an archive of 2,000 stored members opened and
// every member read, beside the same reads of 2,000 plain files on disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "files/ZipArchive.h"
#include "files/ZipStreams.h"
#include "platform/Platform.h"

namespace {

// Times reading the same 1024-byte contents from one archive and from separate files. GetData
// writes both sets on first use and keeps their names and paths for the rest of the run. The two
// archive benchmarks share ReadEveryMember and differ in whether opening the archive lies inside
// the timed loop, so the gap between them shows what opening costs.
constexpr int kMembers = 2000;
constexpr uint32_t kMemberSize = 1024;

std::string MemberName(int i) {
  char name[64];
  // Spreads the members over 40 folders: member 41 becomes Folder01/file0041.dat.
  std::snprintf(name, sizeof name, "Folder%02d/file%04d.dat", i % 40, i);
  return name;
}

std::string MemberData(int i) {
  std::string data(kMemberSize, '\0');
  // The contents depend on both the member and the offset, wrapping at 256: member 1 has the byte
  // 31 + 14 = 45 at offset 2.
  for (uint32_t k = 0; k < kMemberSize; ++k) data[k] = static_cast<char>((i * 31 + k * 7) & 0xff);
  return data;
}

// The archive and the plain files, made once with the library's own writers.
struct Data {
  std::string root, archive;
  std::vector<std::string> names, files;

  Data() {
    std::string temp;
    qlp::GetTempFolder(&temp);
    root = temp + "ql-archive-bench";
    qlp::CreateFolder(root.c_str());
    archive = root + "/bench.zip";
    // An empty archive is just an end record; members are appended to it.
    const uint8_t empty[22] = {0x50, 0x4b, 0x05, 0x06};
    FILE* f = qlp::OpenFile(archive.c_str(), "wb");
    std::fwrite(empty, 1, sizeof empty, f);
    std::fclose(f);
    for (int i = 0; i < kMembers; ++i) {
      const std::string name = MemberName(i), data = MemberData(i);
      names.push_back(name);
      ql::CFileHandle member;
      // The part after the semicolon names a member inside the archive, so this write goes into
      // bench.zip and not to a file of its own.
      member.Open((archive + ";" + name).c_str(), ql::FileOpenCreate | ql::FileOpenWrite);
      member.Write(data.data(), kMemberSize);
      member.Close();
      const std::string file = root + "/plain/" + name;
      files.push_back(file);
      ql::CFileHandle plain;
      plain.Open(file.c_str(), ql::FileOpenCreate | ql::FileOpenWrite | ql::FileOpenMakeFolders | ql::FileOpenAsGiven);
      plain.Write(data.data(), kMemberSize);
    }
  }
};

const Data& GetData() {
  static Data data;
  return data;
}

void OpenArchive(benchmark::State& state, ql::CZipArchive* archive) {
  if (!archive->Open(GetData().archive.c_str(), false, "", false, ql::FileOpenAsGiven)) state.SkipWithError("open failed");
}

// The bytes of every member, each opened as a stream of its own.
uint64_t ReadEveryMember(ql::CZipArchive& archive, std::vector<char>& buffer) {
  uint64_t total = 0;
  for (const std::string& name : GetData().names) {
    // The caller owns the returned stream, and unique_ptr frees it before the next member is
    // opened. A member that fails to open adds nothing to the total.
    std::unique_ptr<ql::CFileStream> member(archive.OpenMember(name.c_str(), ql::FileOpenRead));
    total += member ? member->Read(buffer.data(), kMemberSize) : 0;
  }
  return total;
}

void BM_ArchiveOpenAndReadEveryMember(benchmark::State& state) {
  GetData();  // made before the timing starts
  std::vector<char> buffer(kMemberSize);
  for (auto _ : state) {
    // Built anew in each iteration, so both opening and destroying the archive are part of the
    // time.
    ql::CZipArchive archive;
    OpenArchive(state, &archive);
    uint64_t total = ReadEveryMember(archive, buffer);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ArchiveOpenAndReadEveryMember)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadEveryMemberOpenedOnce(benchmark::State& state) {
  std::vector<char> buffer(kMemberSize);
  ql::CZipArchive archive;
  // The first GetData call may happen in here, which still keeps the writing of the files outside
  // the timed loop.
  OpenArchive(state, &archive);
  for (auto _ : state) {
    uint64_t total = ReadEveryMember(archive, buffer);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ArchiveReadEveryMemberOpenedOnce)->Unit(benchmark::kMillisecond);

void BM_PlainFilesReadEveryFile(benchmark::State& state) {
  const Data& data = GetData();
  std::vector<char> buffer(kMemberSize);
  for (auto _ : state) {
    uint64_t total = 0;
    for (const std::string& file : data.files) {
      // A fresh handle for each file makes every read pay for its own open, as each archive member
      // does.
      ql::CFileHandle handle;
      if (handle.Open(file.c_str(), ql::FileOpenRead | ql::FileOpenAsGiven)) total += handle.Read(buffer.data(), kMemberSize);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_PlainFilesReadEveryFile)->Unit(benchmark::kMillisecond);

}  // namespace
