// The shared-folder pass works only when a file it reads changed: an
// unchanged pass copies and empties nothing, a refused shared pair is copied
// and reported once until its files change, a new session looks again, and
// the watch notices a change of each file it reads (or of a missing file's folder).
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "menu/update/SharedFolderSync.h"
#include "menu/update/SharedFolderWatch.h"
#include "menu/update/UpdatePackage.h"
#include "platform/Platform.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

using Names = std::vector<std::string>;
constexpr int32_t kChannel = 4;

// Finished copies renamed into place (a published pair counts once, before
// its two renames).
int g_Renames = 0;
void CountRenames(const char* point) {
  if (std::strcmp(point, "renaming") == 0) ++g_Renames;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A later write time than the file has (file systems stamp coarsely: two
// writes in a row may share one).
void Touch(const std::string& path) {
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes)) << path;
  const uint64_t later = attributes.writeTime + 10 * 10000000ull;  // file times count 100 ns
  ASSERT_TRUE(qlp::SetFileTimes(path.c_str(), nullptr, nullptr, &later)) << path;
}

class SharedPassWatchTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    State().ChannelID = kChannel;
    g_Renames = 0;
    ql::SetUpdateInterruptHookForTests(CountRenames);
    qlp::SetTestClock(clock_);
  }
  void TearDown() override {
    ql::SetUpdateInterruptHookForTests(nullptr);
    qlp::ClearTestClock();
    UpdateTest::TearDown();
  }
  // A pass a look's interval after the last one.
  bool Pass() {
    clock_ += ql::kSharedFolderLookMs;
    qlp::SetTestClock(clock_);
    return ql::SyncSharedFolderUpdate();
  }
  uint32_t clock_ = 5000;
  void UseShared(const std::string& fixture, const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const std::string& name : FilesIn(PackagesFolder() + "/" + fixture))
      std::filesystem::copy_file(PackagesFolder() + "/" + fixture + "/" + name, folder + "/" + name);
  }
  std::string Stray() const { return ProductFile("Update/Stray.dat"); }
};

TEST_F(SharedPassWatchTest, ARefusedPairStaysRefusedUntilItsFilesChange) {
  UseShared("shared-unsigned", SharedLudoraFolder());
  UseShared("channel-equal", SharedChannelFolder(kChannel));
  qltest::DebugCapture debug;
  const std::string refusal = "Shared Ludora pair refused: archive unsigned\n";
  EXPECT_FALSE(Pass());
  EXPECT_EQ(1u, Count(debug.All(), refusal));
  EXPECT_EQ(2, g_Renames) << "the library and the archive, copied once";
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));

  // Later frames, and a new session that looks at everything again, leave it.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Pass());
  ql::ForgetSharedFolderLook();
  EXPECT_FALSE(Pass());
  // A change elsewhere makes a pass work, but not on the refused pair.
  Touch(ProductFile("Channel.dat"));
  EXPECT_FALSE(Pass());
  EXPECT_EQ(1u, Count(debug.All(), refusal));
  EXPECT_EQ(2, g_Renames);

  // Its archive changes (still unsigned): copied and refused once more.
  Touch(SharedLudoraFolder() + "/Ludora.dat");
  EXPECT_FALSE(Pass());
  EXPECT_FALSE(Pass());
  EXPECT_EQ(2u, Count(debug.All(), refusal));
  EXPECT_EQ(4, g_Renames);

  // A signed release's pair in its place is staged.
  UseShared("shared-newer", SharedLudoraFolder());
  EXPECT_TRUE(Pass());
  Names pair = {LibraryName(), "Ludora.dat"};
  std::sort(pair.begin(), pair.end());
  EXPECT_EQ(pair, FilesIn(ProductFile("Update")));
}

TEST_F(SharedPassWatchTest, ARefusedChannelStaysRefusedUntilItChanges) {
  UseShared("shared-equal", SharedLudoraFolder());
  UseShared("channel-unsigned", SharedChannelFolder(kChannel));
  qltest::DebugCapture debug;
  const std::string refusal = "Shared Channel.dat refused: archive unsigned\n";
  EXPECT_FALSE(Pass());
  ql::ForgetSharedFolderLook();
  EXPECT_FALSE(Pass());
  EXPECT_EQ(1u, Count(debug.All(), refusal));
  EXPECT_EQ(1, g_Renames);
  UseShared("channel-newer", SharedChannelFolder(kChannel));
  EXPECT_TRUE(Pass());
  EXPECT_EQ(Names{"Channel.dat"}, FilesIn(ProductFile("Update")));
}

TEST_F(SharedPassWatchTest, AnUnchangedPassDoesNoWork) {
  // A first run publishes the own files; its own writes are no change.
  qltest::WriteWholeFile(Stray(), "left from an earlier pass");
  EXPECT_FALSE(Pass());
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update"))) << "the pass emptied Update/";
  EXPECT_EQ(2, g_Renames) << "the Ludora pair and the channel archive published";
  qltest::WriteWholeFile(Stray(), "written after the pass");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Pass());
  EXPECT_EQ(Names{"Stray.dat"}, FilesIn(ProductFile("Update"))) << "no pass emptied Update/";
  EXPECT_EQ(2, g_Renames);

  // A shared file replaced by an older one: the next pass publishes again.
  UseShared("shared-older", SharedLudoraFolder());
  EXPECT_FALSE(Pass());
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
  EXPECT_EQ(3, g_Renames);
  EXPECT_EQ(qltest::ReadWholeFile(ProductFile("Ludora.dat")),
            qltest::ReadWholeFile(SharedLudoraFolder() + "/Ludora.dat"));

  // A new session's first pass works whatever it finds.
  qltest::WriteWholeFile(Stray(), "written after the pass");
  EXPECT_FALSE(Pass());
  EXPECT_EQ(Names{"Stray.dat"}, FilesIn(ProductFile("Update")));
  ql::ForgetSharedFolderLook();
  EXPECT_FALSE(Pass());
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
  EXPECT_EQ(3, g_Renames);
}

TEST_F(SharedPassWatchTest, APassLooksAtMostOnceInItsInterval) {
  clock_ = 0xFFFFFF00u;  // the frame clock wraps round during the test
  EXPECT_FALSE(Pass());  // a first run publishes: the shared folder agrees
  UseShared("shared-newer", SharedLudoraFolder());
  for (uint32_t t = 20; t < ql::kSharedFolderLookMs; t += 20) {
    qlp::SetTestClock(clock_ + t);
    EXPECT_FALSE(ql::SyncSharedFolderUpdate()) << "a frame " << t << " ms after the look";
  }
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
  EXPECT_TRUE(Pass()) << "the next look finds the newer pair";
}

// Each file the pass reads, changed after a look, changes the next look; a
// missing file's folder gaining an entry does too.
TEST_F(SharedPassWatchTest, TheWatchSeesEachFileItReads) {
  UseShared("shared-equal", SharedLudoraFolder());
  UseShared("channel-equal", SharedChannelFolder(kChannel));
  ql::CSharedFolderWatch watch;
  watch.Locate(kChannel);
  ASSERT_TRUE(watch.IsLocatedFor(kChannel));
  EXPECT_FALSE(watch.IsLocatedFor(kChannel + 1));
  const struct {
    ql::EWatchedFile file;
    std::string path;
  } files[] = {
      {ql::WatchedSharedLibrary, SharedLudoraFolder() + "/" + LibraryName()},
      {ql::WatchedSharedLudora, SharedLudoraFolder() + "/Ludora.dat"},
      {ql::WatchedSharedChannel, SharedChannelFolder(kChannel) + "/Channel.dat"},
      {ql::WatchedOwnLibrary, ProductFile(LibraryName())},
      {ql::WatchedOwnLudora, ProductFile("Ludora.dat")},
      {ql::WatchedOwnChannel, ProductFile("Channel.dat")},
  };
  ql::CSharedFolderLook look;
  watch.Look(&look);
  watch.Remember(look, 0);
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_TRUE(std::filesystem::equivalent(f.path, qlp::ResolvePath(watch.Path(f.file).c_str())));
    EXPECT_TRUE(look.files[f.file].exists);
    ql::CSharedFolderLook again;
    watch.Look(&again);
    EXPECT_TRUE(watch.Unchanged(again));
    Touch(f.path);
    watch.Look(&again);
    EXPECT_FALSE(watch.Unchanged(again));
    watch.Remember(again, 0);
  }
  // Without the shared channel archive its folder stands in for it.
  std::filesystem::remove(files[2].path);
  watch.Look(&look);
  EXPECT_FALSE(watch.Unchanged(look));
  watch.Remember(look, 0);
  qltest::WriteWholeFile(SharedChannelFolder(kChannel) + "/Other.txt", "another file");
  Touch(SharedChannelFolder(kChannel));
  watch.Look(&look);
  EXPECT_FALSE(watch.Unchanged(look));
  // Forgotten, nothing counts as unchanged.
  watch.Remember(look, 0);
  watch.ForgetLook();
  EXPECT_FALSE(watch.Unchanged(look));
}

}  // namespace
}  // namespace qlupdate
