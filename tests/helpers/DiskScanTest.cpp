// The disk scan behind the folder scans: recurse modes, hidden and dashed
// folders, folders with dots, the zip search's Cache rule, relative and bare
// names; and the search request itself.
#include <algorithm>
#include <string>
#include <vector>

#include "core/FileSearchSpec.h"
#include "core/PlatformHelpers.h"
#include "tests/helpers/HelpersTestSupport.h"

namespace {

using Names = std::vector<std::string>;
using qlhelpers::RecordingCollector;

// Builds one fixed folder tree for each fixture test, scans it with ql::ScanDiskFolder into a
// RecordingCollector and compares the sorted names with a literal list. Files makes a fresh search
// request and passes it to Scan, while tests that need a special request call Scan or
// ScanDiskFolder themselves. Expected lists must stand in byte order: "-" before ".", then "/",
// capitals and small letters. A file added to the tree can change several of these lists. The last
// two tests use no tree and check the request and the collectors alone.
class DiskScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The five bytes of each file are what BareNamesOffsetsAndSizes expects as the size.
    for (const char* file : {"a.tga", "b.TGA", "c.txt", ".hidden.tga", "x.zip", "Sub/d.tga", "Sub/Deeper/g.tga",
                             "-Dash/e.tga", "-Dash/Inner/i.tga", "Sub.Dir/f.tga", "Sub.Dir/Inner/j.tga", ".git/h.tga",
                             "Empty/readme.txt", "Cache/t.tga", "Cache/y.zip", "Frames/cAcHe/z.zip", "Frames/w.zip"})
      folder_.WriteFile(file, "12345");
    // The trailing slash matters twice: without it the scan would fall back to the parent folder,
    // and the names cut by Scan would begin with "/".
    root_ = folder_.Path() + "/";
  }

  // Scans root_ with names relative to it.
  Names Scan(ql::CFileSearchSpec& spec, bool strip = false, const char* mustContain = nullptr) {
    // Replaces the folder of the request, which is why callers pass nullptr for it.
    spec.SetFolder(root_.c_str());
    RecordingCollector collector;
    // The last argument is the number of leading characters cut from each name: with a root of
    // "/tmp/x/" it is 7, and "/tmp/x/a.tga" is recorded as "a.tga".
    ql::ScanDiskFolder(&collector, spec, strip, mustContain, static_cast<int>(root_.size()));
    return collector.SortedNames();
  }
  Names Files(const char* extension, uint32_t mode) {
    ql::CFileSearchSpec spec;
    spec.SetFilesWithExtension(nullptr, extension);
    spec.SetRecurseMode(mode);
    return Scan(spec);
  }

  qltest::TempFolder folder_;
  std::string root_;
};

TEST_F(DiskScanTest, RecurseModes) {
  // Mode 0 goes down through dashed folders too. Sub.Dir/f.tga, .git/h.tga and .hidden.tga stay
  // out, and b.TGA shows that the extension is matched without regard to case.
  EXPECT_EQ((Names{"-Dash/Inner/i.tga", "-Dash/e.tga", "Cache/t.tga", "Sub/Deeper/g.tga", "Sub/d.tga", "a.tga", "b.TGA"}),
            Files("tga", 0));
  // Mode 1 loses the two files below -Dash, so seven names become five.
  EXPECT_EQ((Names{"Cache/t.tga", "Sub/Deeper/g.tga", "Sub/d.tga", "a.tga", "b.TGA"}), Files("tga", 1));
  // Mode 2 stays in the top folder.
  EXPECT_EQ((Names{"a.tga", "b.TGA"}), Files("tga", 2));
}

TEST_F(DiskScanTest, ZipSearchSkipsCacheFolders) {
  // With zip as the only extension, Cache/y.zip and Frames/cAcHe/z.zip are left out, so the folder
  // name is compared without case. Frames itself is still entered.
  EXPECT_EQ((Names{"Frames/w.zip", "x.zip"}), Files("ZIP", 0));
  // Two extensions make it an ordinary search, which enters Cache.
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension(nullptr, "zip");
  spec.AddExtension("tga");
  spec.SetRecurseMode(1);
  const Names names = Scan(spec);
  // A count of exactly 1 shows that the name was found and that it was not listed twice.
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "Cache/y.zip"));
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "Frames/cAcHe/z.zip"));
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "Cache/t.tga"));
}

TEST_F(DiskScanTest, ExtensionsAndDuplicates) {
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension(nullptr, "tga");
  // The leading dot is dropped and case is ignored, so this finds c.txt.
  spec.AddExtension(".TXT");
  spec.AddExtension("TGA");  // same files again: the collector refuses them
  spec.SetRecurseMode(2);
  EXPECT_EQ((Names{"a.tga", "b.TGA", "c.txt"}), Scan(spec));
  // An empty extension takes files of every kind, yet .hidden.tga remains left out.
  EXPECT_EQ((Names{"a.tga", "b.TGA", "c.txt", "x.zip"}), Files("", 2));
}

TEST_F(DiskScanTest, BareNamesOffsetsAndSizes) {
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension(nullptr, "tga");
  spec.SetRecurseMode(1);
  spec.SetBareNames(true);
  // Bare names lose their folders: Sub/Deeper/g.tga becomes g.tga and Cache/t.tga becomes t.tga.
  EXPECT_EQ((Names{"a.tga", "b.TGA", "d.tga", "g.tga", "t.tga"}), Scan(spec));

  // Offset 0 keeps the whole folder text; a folder without a trailing
  // separator is cut back to its parent.
  const std::string sub = folder_.Path() + "/Sub";
  // Scan would overwrite the folder with root_, so this part calls ScanDiskFolder directly.
  ql::CFileSearchSpec plain;
  plain.SetFilesWithExtension(sub.c_str(), "tga");
  plain.SetRecurseMode(2);
  RecordingCollector collector;
  ql::ScanDiskFolder(&collector, plain, false, nullptr, 0);
  // Must stop the test on a mismatch, because the loop below would pass without checking anything
  // if the collector were empty.
  ASSERT_EQ((Names{root_ + "a.tga", root_ + "b.TGA"}), collector.SortedNames());
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes((root_ + "a.tga").c_str(), &attributes));
  for (const auto& entry : collector.Entries()) {
    EXPECT_EQ(5u, entry.info.size);
    // The attributes were read for a.tga alone, so only its write time can be compared.
    if (entry.name == root_ + "a.tga") {
      EXPECT_EQ(attributes.writeTime, entry.info.writeTime);
    }
  }
}

TEST_F(DiskScanTest, EmptyFolderTextScansCurrentFolder) {
  // A local of the test body, so the old current folder is back before the fixture destroys
  // folder_.
  qlhelpers::CurrentFolderGuard guard;
  ASSERT_TRUE(qlp::SetCurrentFolder(folder_.Path().c_str()));
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension("", "tga");
  spec.SetRecurseMode(1);
  RecordingCollector collector;
  ql::ScanDiskFolder(&collector, spec, false, nullptr, 0);
  // The names carry no "./" or other prefix when the folder text is empty.
  EXPECT_EQ((Names{"Cache/t.tga", "Sub/Deeper/g.tga", "Sub/d.tga", "a.tga", "b.TGA"}), collector.SortedNames());
}

TEST_F(DiskScanTest, FolderSearches) {
  ql::CFileSearchSpec spec;
  spec.SetFolders(nullptr, false);
  spec.SetRecurseMode(2);
  // Sub.Dir is listed although its contents are not searched; .git is not listed at all.
  EXPECT_EQ((Names{"-Dash", "Cache", "Empty", "Frames", "Sub", "Sub.Dir"}), Scan(spec));
  // The true flag sets the name prefix "-", which leaves the dashed folder only.
  spec.SetFolders(nullptr, true);
  EXPECT_EQ((Names{"-Dash"}), Scan(spec));
  // Mode 1 lists dashed folders but does not enter them or folders with a dot.
  spec.SetFolders(nullptr, false);
  spec.SetRecurseMode(1);
  // Entering them would have added -Dash/Inner and Sub.Dir/Inner to this list.
  EXPECT_EQ((Names{"-Dash", "Cache", "Empty", "Frames", "Frames/cAcHe", "Sub", "Sub.Dir", "Sub/Deeper"}), Scan(spec));
}

TEST_F(DiskScanTest, StripExtensionAndMustContain) {
  ql::CFileSearchSpec files;
  files.SetFilesWithExtension(nullptr, "");
  files.SetRecurseMode(2);
  EXPECT_EQ((Names{"a", "b", "c", "x"}), Scan(files, true));

  ql::CFileSearchSpec folders;
  folders.SetFolders(nullptr, false);
  folders.SetRecurseMode(2);
  // Keeps only folders that hold a matching file: Frames has only zips and Empty only a txt file.
  EXPECT_EQ((Names{"-Dash", "Cache", "Sub", "Sub.Dir"}), Scan(folders, false, "tga"));
  // The rule that skips Cache in a zip search does not apply here, so Cache is listed for its
  // y.zip.
  EXPECT_EQ((Names{"Cache", "Frames"}), Scan(folders, false, "zip"));
}

TEST(FileSearchSpec, DefaultsAndSetters) {
  ql::CFileSearchSpec spec;
  EXPECT_EQ(1u, spec.GetRecurseMode());
  EXPECT_FALSE(spec.IsFolderSearch());
  EXPECT_FALSE(spec.GetBareNames());
  EXPECT_STREQ("", spec.GetFolder());
  EXPECT_STREQ("", spec.GetNamePrefix());
  EXPECT_EQ(0, spec.GetExtensionCount());

  // Five slots exist and the sixth text is dropped without an error. The empty text takes slot 2
  // like any other.
  for (const char* extension : {".tga", "txt", "", ".Frame", "zip", "sixth"}) spec.AddExtension(extension);
  ASSERT_EQ(5, spec.GetExtensionCount());
  EXPECT_EQ("tga", spec.GetExtension(0));
  EXPECT_EQ("", spec.GetExtension(2));
  // Only the dot goes; the case of the text is kept.
  EXPECT_EQ("Frame", spec.GetExtension(3));
  EXPECT_EQ("zip", spec.GetExtension(4));

  // Replaces the five extensions with a single empty one.
  spec.SetFolders("Frames/", true);
  EXPECT_TRUE(spec.IsFolderSearch());
  EXPECT_STREQ("-", spec.GetNamePrefix());
  EXPECT_STREQ("Frames/", spec.GetFolder());
  ASSERT_EQ(1, spec.GetExtensionCount());
  EXPECT_EQ("", spec.GetExtension(0));

  spec.SetRecurseMode(2);
  spec.SetBareNames(true);
  // Returns the request to a file search and clears the prefix, but leaves the recurse mode and
  // the bare-names flag as they were.
  spec.SetFilesWithExtension("Fonts/", ".ttf");
  EXPECT_FALSE(spec.IsFolderSearch());
  EXPECT_STREQ("", spec.GetNamePrefix());
  EXPECT_EQ(2u, spec.GetRecurseMode());
  EXPECT_EQ("ttf", spec.GetExtension(0));

  // Reset keeps the extension texts but forgets them.
  spec.Reset();
  EXPECT_EQ(0, spec.GetExtensionCount());
  EXPECT_EQ(1u, spec.GetRecurseMode());
  EXPECT_FALSE(spec.GetBareNames());
  // Text past the count can still be read, so loops over extensions must stop at
  // GetExtensionCount.
  EXPECT_EQ("ttf", spec.GetExtension(0));
}

TEST(FileCollector, AddUniqueAndCounter) {
  RecordingCollector collector;
  EXPECT_TRUE(ql::AddUnique(&collector, "Frames/A.tga", 3, 99));
  // The name differs only in case, so it is refused, and the first entry keeps its size 3 and time
  // 99.
  EXPECT_FALSE(ql::AddUnique(&collector, "frames/a.TGA", 4, 100));
  ASSERT_EQ(1, collector.GetCount());
  EXPECT_EQ(3u, collector.Entries()[0].info.size);
  EXPECT_EQ(99u, collector.Entries()[0].info.writeTime);

  ql::CFileCounter counter;
  EXPECT_TRUE(ql::AddUnique(&counter, "x", 0, 0));
  // The counter does not recognise repeats, so the same name counts twice.
  EXPECT_TRUE(ql::AddUnique(&counter, "x", 0, 0));
  EXPECT_EQ(2, counter.GetCount());
}

}  // namespace
