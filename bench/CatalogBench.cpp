// The catalogue: entering a catalogue of 300 game records (folder scan and every
// record loaded, as the first lookup of an absent ID does), beside reading the
// same 300 files' bytes; and looking up an absent ID once all are loaded,
// beside a plain search of the 300 IDs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/CatalogLibraries.h"
#include "catalog/CatalogQueries.h"
#include "files/MountList.h"
#include "platform/Platform.h"

namespace {

constexpr int kGames = 300;
constexpr uint32_t kAbsentID = 999999;

struct CatalogFolder {
  std::string root;
  std::vector<std::string> files;
  std::vector<uint32_t> ids;

  CatalogFolder() {
    std::string temp;
    qlp::GetTempFolder(&temp);
    root = temp + "ql-catalog-bench";
    qlp::CreateFolder(root.c_str());
    qlp::CreateFolder((root + "/Resources").c_str());
    for (int i = 0; i < kGames; ++i) {
      ql::CLudoraApplicationInformation game;
      char name[64];
      std::snprintf(name, sizeof name, "Sample Game %03d", i);
      game.m_GameDisplayName = name;
      game.m_ApplicationID = uint32_t(5000 + i);
      game.m_DescriptionShort = "A short description of one line for the game list.";
      game.m_DescriptionMedium = "A medium description, somewhat longer, used by the featured game's tag.";
      game.m_DescriptionLong = "The long description.\nIt has three lines.\nAs game pages do.";
      game.m_BitmapName = name;
      game.m_DeveloperLogoBitmapName = "Logo";
      game.m_ESRBBitmapName = "Badge";
      game.m_DeveloperInformation = "A studio.";
      game.m_MachineRequirements = "64 MB of memory.";
      game.m_DownloadSize = "12 MB";
      game.m_Price = "$9.95";
      std::snprintf(name, sizeof name, "/Resources/Game%03d.gameinfo.txt", i);
      files.push_back(root + name);
      game.SaveToFile(files.back().c_str(), ql::FileOpenAsGiven);  // normal form: loading rewrites nothing
      ids.push_back(game.m_ApplicationID);
    }
  }
};

const CatalogFolder& Folder() {
  static CatalogFolder folder;
  return folder;
}

// The game collection over the folder, scanned again at its next use.
void PointAtFolder() {
  qlp::SetCurrentFolder(Folder().root.c_str());
  ql::ResetArchiveMounts();
  ql::GetGameInformationLibrary().SetSource(nullptr, "Resources", 0);
}

void Catalog_Enter(benchmark::State& state) {
  for (auto _ : state) {
    PointAtFolder();
    benchmark::DoNotOptimize(ql::FindApplicationInformation(kAbsentID));
  }
  if (ql::GetGameInformationLibrary().GetCount() != kGames) state.SkipWithError("wrong game count");
  state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(Catalog_Enter)->Unit(benchmark::kMillisecond);

// The floor: the bytes of the same files, read whole with the C library.
void Catalog_Enter_ReadFilesOnly(benchmark::State& state) {
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& path : Folder().files) {
      FILE* f = qlp::OpenFile(path.c_str(), "rb");
      if (!f) continue;
      total += std::fread(buffer.data(), 1, buffer.size(), f);
      std::fclose(f);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(Catalog_Enter_ReadFilesOnly)->Unit(benchmark::kMillisecond);

void Catalog_FindAbsentLoaded(benchmark::State& state) {
  PointAtFolder();
  ql::FindApplicationInformation(kAbsentID);  // everything loaded
  for (auto _ : state) benchmark::DoNotOptimize(ql::FindApplicationInformation(kAbsentID));
  state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(Catalog_FindAbsentLoaded);

void Catalog_FindAbsent_PlainIdSearch(benchmark::State& state) {
  const std::vector<uint32_t>& ids = Folder().ids;
  for (auto _ : state) {
    uint32_t wanted = kAbsentID;
    benchmark::DoNotOptimize(wanted);
    benchmark::DoNotOptimize(std::find(ids.begin(), ids.end(), wanted));
  }
  state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(Catalog_FindAbsent_PlainIdSearch);

}  // namespace
