// The mount tree and start-up mounting: product archive order, packages that
// win by sorted name, zips below the data folder, folder scans over disk and
// archives with the listed flag, and the path queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "core/FileSearchSpec.h"
#include "files/FolderScan.h"
#include "files/MountList.h"
#include "files/PathQueries.h"
#include "core/PlatformHelpers.h"
#include "files/ZipArchive.h"
#include "object/Object.h"
#include "object/ReflectMacros.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/MountedFolderTest.h"
#include "tests/zip/TestCollector.h"
#include "tests/zip/ZipFixture.h"

using qltest::ZipFixture;

namespace mounttest {

// An item saved back to where it was read from.
class CSavedNote : public ql::CObject {
  QL_CLASS(CSavedNote, ql::CObject)
 public:
  ql::CTextString m_Text;
};
// The property name "Text" is the key in the saved form, as in Text=old between the braces. Tests
// below compare whole saved files, so renaming it means changing their expected strings too.
QL_DEFINE_CLASS(CSavedNote, 1.0f) { r.String("Text", &CSavedNote::m_Text); }

}  // namespace mounttest

namespace {

// Relative names in the helpers depend on the base fixture, which makes the temporary folder the
// current one before a test runs. The base also resets the mounts on both sides of a test, so
// archives of one test cannot answer reads of another.
class MountTest : public qltest::MountedFolderTest {
 protected:
  std::string Read(const char* path, uint32_t flags = ql::FileOpenRead) {
    ql::CFileHandle file;
    if (!file.Open(path, flags)) return "<none>";
    std::string out(file.GetLength(), '\0');
    if (file.Read(out.data(), static_cast<uint32_t>(out.size())) != out.size()) return "<short>";
    return out;
  }
  // Returns the names in byte order, so "-" (0x2D) sorts before the letters. A caller that passes
  // its own collector still finds the items there in the order the scan delivered them, which
  // shows whether disk or archive came first.
  std::vector<std::string> Scan(const char* folder, const char* extension, uint32_t mode,
                                qltest::TestCollector* collector = nullptr) {
    ql::CFileSearchSpec spec;
    spec.SetFilesWithExtension(folder, extension);
    spec.SetRecurseMode(mode);
    qltest::TestCollector local;
    if (!collector) collector = &local;
    ql::ScanFolder(collector, spec, 0);
    std::vector<std::string> names = collector->Names();
    std::sort(names.begin(), names.end());
    return names;
  }
};

using V = std::vector<std::string>;

}  // namespace

// Each step takes the last winner out of the running, so the next archive in line has to answer
// for the same member path. The member's text names the archive it came from.
TEST_F(MountTest, ProductArchiveIsTheLibraryFileElseZipElseDat) {
  // 3002 bytes stand before the archive, so its directory has to be found from the end of the
  // file.
  const std::string library = ZipFixture().Prefix("MZ" + std::string(3000, '\x90')).Add("Data/where.txt", "library").Build();
  folder_.WriteFile("Library.dll", library);
  folder_.WriteFile("Ludora.ZIP", ZipFixture().Add("Data/where.txt", "zip").Build());
  folder_.WriteFile("Ludora.DAT", ZipFixture().Add("Data/where.txt", "dat").Build());
  ql::SetModulePathOverride(folder_.Join("Library.dll").c_str());
  ql::MountArchives("Ludora", 0, true);
  EXPECT_EQ("library", Read("Data/where.txt"));
  // The ZIP and DAT files lie beside the winner, yet just one archive becomes a root.
  EXPECT_EQ(1u, ql::GetMountList().GetRootCount());
  EXPECT_STREQ("Ludora", ql::GetBaseFolder().GetText());

  // Without this reset the next MountArchives call would count as a second one and change nothing.
  ql::ResetArchiveMounts();
  // SetUp wrote Program.exe without an archive in it, so the search goes on to the ZIP file.
  ql::SetModulePathOverride(folder_.Join("Program.exe").c_str());
  ql::MountArchives("Ludora", 0, true);
  EXPECT_EQ("zip", Read("Data/where.txt"));

  ql::ResetArchiveMounts();
  ASSERT_TRUE(qlp::DeleteFile(folder_.Join("Ludora.ZIP").c_str()));
  ql::MountArchives("Ludora", 2, true);
  EXPECT_EQ("dat", Read("Data/where.txt"));

  ql::ResetArchiveMounts();
  ASSERT_TRUE(qlp::DeleteFile(folder_.Join("Ludora.DAT").c_str()));
  ql::MountArchives("Ludora", 0, true);  // no product archive: the disk alone
  EXPECT_FALSE(ql::GetMountList().IsMounted());
  EXPECT_EQ("<none>", Read("Data/where.txt"));
}

TEST_F(MountTest, LaterPackagesWinBySortedNameIgnoringCase) {
  // Byte order puts "AB" before "A_"; the lower-case fold puts "a_" before "ab",
  // so AB.QXD is mounted last and wins.
  folder_.WriteFile("Ludora.DAT", ZipFixture().Add("Data/same.txt", "product").Add("Data/product.txt", "p").Build());
  // 'B' is 0x42, '_' is 0x5F and 'b' is 0x62, so the two orders part at the second character. This
  // file is also written first: mounting in order of creation would let A_pack win.
  folder_.WriteFile("AB.QXD", ZipFixture().Add("Data/same.txt", "AB package").Build());
  folder_.WriteFile("A_pack.QXD", ZipFixture().Add("Data/same.txt", "A_pack package").Add("Data/older.txt", "older").Build());
  ql::MountArchives("Ludora", 0, true);
  ASSERT_EQ(3u, ql::GetMountList().GetRootCount());
  EXPECT_EQ("AB package", Read("Data/same.txt"));
  // Reads try every root, and so does Exists.
  EXPECT_EQ("older", Read("Data/older.txt"));
  EXPECT_EQ("p", Read("Data/product.txt"));
  EXPECT_TRUE(ql::MountedFileExists("Data/older.txt", 0));
  EXPECT_TRUE(ql::MountedFileExists("Data/same.txt", 0));
  EXPECT_TRUE(ql::FileExists("Data/older.txt", 0));
  // Package members are read-only.
  EXPECT_FALSE(ql::IsPathWritable("Data/same.txt", 0));
  // Creating over a read-only member is not refused; the data goes to a disk file below the base
  // folder. FileOpenMakeFolders is needed because Ludora/Data does not exist yet.
  ql::CFileHandle rewrite;
  ASSERT_TRUE(rewrite.Open("Data/same.txt", ql::FileOpenCreate | ql::FileOpenWrite | ql::FileOpenMakeFolders));
  rewrite.WriteText("on disk");
  rewrite.Close();
  EXPECT_EQ("on disk", qltest::ReadWholeFile(folder_.Join("Ludora/Data/same.txt")));
}

// The start-up layout: the product archive, the one root of the zips below the
// data folder, then two more packages mounted at "/" (the newest roots).
TEST_F(MountTest, QueriesFallThroughTheRootsAsReadsDo) {
  // Packs January 1 of the year as a DOS date: years since 1980 from bit 9 up, the month from bit
  // 5, the day below. 2011 gives 31 << 9 | 32 | 1 = 0x3E21. A different year per member lets the
  // time alone tell which archive answered.
  auto member = [](const char* name, const char* data, uint16_t year) {
    qltest::ZipFixtureMember m;
    m.name = name;
    m.data = data;
    m.dosDate = uint16_t(((year - 1980) << 9) | (1 << 5) | 1);
    return m;
  };
  folder_.WriteFile("Ludora.DAT", ZipFixture()
                                      .Add(member("Data/product.txt", "product", 2011))
                                      .Add(member("Data/shadowed.txt", "product copy", 2012))
                                      .Build());
  const std::string note = "CSavedNote\r\n{\r\n\tText=old\r\n}\r\n";
  // A zip below the data folder mounts at its own path without the extension, so Note.txt is
  // reached as Resources/Forms/Note.txt.
  folder_.WriteFile("Ludora/Resources/Forms.zip", ZipFixture()
                                                      .Add(member("Note.txt", note.c_str(), 2013))
                                                      .Add(member("Keep.txt", "kept", 2013))
                                                      .Build());
  folder_.WriteFile("Late1.pak", ZipFixture()
                                     .Add(member("Data/late1.txt", "late one", 2014))
                                     .Add(member("Data/shadowed.txt", "late copy", 2015))
                                     .Build());
  folder_.WriteFile("Late2.pak", ZipFixture().Add(member("Data/late2.txt", "late two", 2016)).Build());
  // Puts a Data folder with one entry on disk. That entry is what makes the absent
  // Data/missing.txt count as writable in the table below.
  folder_.WriteFile("Ludora/Data/disk.txt", "disk");
  ql::MountArchives("Ludora", 0, false);
  ql::CMountList& mounts = ql::GetMountList();
  // The second argument asks for a new root. Late2.pak is mounted last and is therefore the newest
  // root.
  for (const char* package : {"Late1.pak", "Late2.pak"})
    ASSERT_TRUE(mounts.Mount(folder_.Join(package).c_str(), true, false, "/", false, ql::FileOpenAsGiven));
  // One product archive, one root for the data zips and the two packages mounted by hand. Had
  // MountArchives taken the .pak files itself, the count would be higher.
  ASSERT_EQ(4u, mounts.GetRootCount());

  // 33 is month 1 and day 1, (1 << 5) | 1, as in the member dates above. 0x6000 is 12 << 11, noon,
  // and has to match the time the fixture gives members that set none.
  auto yearTime = [](uint16_t year) { return ql::DosTimeToFileTime(uint16_t(((year - 1980) << 9) | 33), 0x6000); };
  // One row drives reading, existence, time and writability together, so a query that walks the
  // roots in another order than reads do shows up as a mismatch in its row.
  struct Case {
    const char* path;
    const char* read;  // what opening reads ("<none>": nothing)
    bool member;       // some archive holds it
    uint64_t time;     // GetFileTimeByPath, 0: none
    bool writable;     // IsPathWritable
  } cases[] = {
      {"Data/late2.txt", "late two", true, yearTime(2016), false},
      {"Data/late1.txt", "late one", true, yearTime(2014), false},
      {"Data/shadowed.txt", "late copy", true, yearTime(2015), false},
      {"Data/product.txt", "product", true, yearTime(2011), false},
      {"Resources/Forms/Note.txt", note.c_str(), true, yearTime(2013), true},
      {"resources/forms/KEEP.TXT", "kept", true, yearTime(2013), true},
      {"Data/missing.txt", "<none>", false, 0, true},  // the disk rule: its folder has entries
      {"Resources/Forms/Missing.txt", "<none>", false, 0, false},  // no such folder on disk
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read, Read(c.path)) << c.path;
    EXPECT_EQ(c.member, ql::MountedFileExists(c.path, 0)) << c.path;
    EXPECT_EQ(c.time, ql::GetFileTimeByPath(c.path, 0, 0)) << c.path;
    // The mount list and the general query must agree here because none of these paths has a disk
    // file yet.
    EXPECT_EQ(c.time, mounts.GetFileTime(c.path, 0)) << c.path;
    EXPECT_EQ(c.writable, ql::IsPathWritable(c.path, 0)) << c.path;
  }
  // Guards the time checks above: a conversion that answered 0 for everything would let them pass
  // without proving anything.
  EXPECT_NE(0u, yearTime(2011));
  // A disk file that is no member has its own time.
  EXPECT_FALSE(ql::MountedFileExists("Data/disk.txt", 0));
  // The mount list knows archives alone and answers 0, while the general query below falls back to
  // the disk.
  EXPECT_EQ(0u, mounts.GetFileTime("Data/disk.txt", 0));
  EXPECT_NE(0u, ql::GetFileTimeByPath("Data/disk.txt", 0, 0));

  // A member a scan listed is read before a disk file that appears later: its time is the one answered.
  EXPECT_EQ((V{"Data/disk.txt", "Data/late1.txt", "Data/late2.txt", "Data/product.txt", "Data/shadowed.txt"}),
            Scan("Data/", "txt", 1));
  // Has to be written after the scan. Had the file been there before, the scan would have met it
  // first and the member would not be flagged as listed.
  folder_.WriteFile("Ludora/Data/late1.txt", "disk late one");
  EXPECT_EQ("late one", Read("Data/late1.txt"));
  EXPECT_EQ(yearTime(2014), ql::GetFileTimeByPath("Data/late1.txt", 0, 0));

  // The item in the writable data archive is saved back in place.
  ql::CObject* loaded = ql::LoadObjectFromFile("Resources/Forms/Note.txt", 0, false);
  ASSERT_NE(nullptr, loaded);
  // The cast relies on the first line of the saved text, which names CSavedNote as the class to
  // create. The test owns the loaded object from here on.
  std::unique_ptr<mounttest::CSavedNote> saved(static_cast<mounttest::CSavedNote*>(loaded));
  EXPECT_EQ(ql::CTextString("old"), saved->m_Text);
  saved->m_Text = "new";
  ASSERT_TRUE(saved->SaveToFile("Resources/Forms/Note.txt", 0));
  EXPECT_FALSE(ql::PathExists(folder_.Join("Ludora/Resources/Forms/Note.txt").c_str())) << "no disk copy";
  EXPECT_EQ("CSavedNote\r\n{\r\n\tText=new\r\n}\r\n", Read("Resources/Forms/Note.txt"));
  // Note.txt was the first member, so rewriting it moves it behind Keep.txt. Keep.txt must still
  // be found at its new place.
  EXPECT_EQ("kept", Read("Resources/Forms/Keep.txt"));
  // The archive file itself holds the new text (members are stored).
  EXPECT_NE(std::string::npos, qltest::ReadWholeFile(folder_.Join("Ludora/Resources/Forms.zip")).find("Text=new"));
}

// A ";" in a saved name is part of the disk name: no archive named by the part
// before it is touched, and a save that fails leaves the original as it was.
TEST_F(MountTest, SavingANameWithASemicolonNeverReachesAnArchive) {
  // Opening "archive;member" for creation appends a member to the archive. Both decoys are
  // therefore sound archives that such an append would accept, and any change to their bytes means
  // the save took that route.
  const std::string zip = ZipFixture().Add("Other.txt", "other").Build();
  folder_.WriteFile("x", zip);  // an archive named like the part before ";"
  folder_.WriteFile("y.zip", zip);
  const std::string oldNote = "CSavedNote\r\n{\r\n\tText=old\r\n}\r\n";
  const std::string newNote = "CSavedNote\r\n{\r\n\tText=new\r\n}\r\n";
  struct Case {
    const char* name;
    bool existing;     // an original is on disk
    bool blockedTemp;  // a folder stands where the temporary file would go
  } cases[] = {
      {"x;y.txt", true, false},
      {"x;fresh.txt", false, false},
      {"y.zip;Note.txt", true, false},
      {"x;blocked.txt", true, true},
  };
  for (const Case& c : cases) {
    const std::string path = folder_.Join(c.name);
    if (c.existing) folder_.WriteFile(c.name, oldNote);
    // The save goes through a temporary file named after the target plus ".~save". A folder of
    // that name keeps the file from being made.
    if (c.blockedTemp) { ASSERT_TRUE(qlp::CreateFolder((path + ".~save").c_str())); }
    mounttest::CSavedNote note;
    note.ResetProperties();
    note.m_Text = "new";
    EXPECT_EQ(!c.blockedTemp, note.SaveToFile(path.c_str(), 0)) << c.name;
    // The blocked row has an original on disk, so it must still read as the old text; the other
    // rows must hold the new one.
    EXPECT_EQ(c.blockedTemp ? oldNote : newNote, qltest::ReadWholeFile(path)) << c.name;
    EXPECT_EQ(zip, qltest::ReadWholeFile(folder_.Join("x"))) << c.name;
    EXPECT_EQ(zip, qltest::ReadWholeFile(folder_.Join("y.zip"))) << c.name;
    // Skipped for the blocked row, where the folder made by the test itself still stands under
    // that name.
    if (!c.blockedTemp) { EXPECT_FALSE(ql::PathExists((path + ".~save").c_str())) << c.name; }
  }
}

TEST_F(MountTest, SecondMountArchivesCallIsReportedAndDoesNothing) {
  folder_.WriteFile("Ludora.DAT", ZipFixture().Add("a.txt", "a").Build());
  ql::MountArchives("Ludora", 0, true);
  ASSERT_EQ(1u, ql::GetMountList().GetRootCount());
  // Starts after the first call, so the captured text can come from the second call alone.
  qltest::DebugCapture debug;
  // Both the name and the last argument differ from the first call, so a call that took effect
  // would show in the base folder.
  ql::MountArchives("Other", 0, false);
  EXPECT_NE(std::string::npos, debug.All().find("Error In QuillmossLudora API Usage"));
  EXPECT_EQ(1u, ql::GetMountList().GetRootCount());
  EXPECT_STREQ("Ludora", ql::GetBaseFolder().GetText());
  EXPECT_EQ("a", Read("a.txt"));
}

// Covers the rule for data zips: Frames/Buttons.zip answers for Frames/Buttons/ and no other
// folder. A folder starting with "-" is searched for zips like the rest, but the cache folder is
// left out.
TEST_F(MountTest, ZipsBelowTheDataFolderMountAtTheirOwnFolders) {
  folder_.WriteFile("Ludora/Frames/Buttons.zip", ZipFixture().Add("b.tga", "archive b").Add("Up/u.tga", "u").Build());
  folder_.WriteFile("Ludora/Other/Keep.zip", ZipFixture().Add("k.txt", "kept").Build());
  folder_.WriteFile("Ludora/cache/Skip.zip", ZipFixture().Add("s.txt", "skipped").Build());
  folder_.WriteFile("Ludora/-Dash/D.zip", ZipFixture().Add("d.txt", "dash").Build());
  ql::MountArchives("Ludora", 0, false);
  ql::CMountList& mounts = ql::GetMountList();
  ASSERT_EQ(1u, mounts.GetRootCount());  // one root for all of them
  EXPECT_TRUE(mounts.IsMounted());
  EXPECT_EQ("archive b", Read("Frames/Buttons/b.tga"));
  EXPECT_EQ("u", Read("frames/buttons/up/U.TGA"));
  EXPECT_EQ("kept", Read("Other/Keep/k.txt"));
  EXPECT_EQ("dash", Read("-Dash/D/d.txt"));
  EXPECT_EQ("<none>", Read("cache/Skip/s.txt"));
  EXPECT_EQ("<none>", Read("Frames/b.tga"));
  // FindChild takes the name with its length. The lower-case "buttons" below finds the folder too,
  // while GetFullPath keeps the spelling used on disk.
  ql::CMountFolder* frames = mounts.GetRoot(0)->FindChild("Frames", 6);
  ASSERT_TRUE(frames);
  ql::CMountFolder* buttons = frames->FindChild("buttons", 7);
  ASSERT_TRUE(buttons && buttons->GetArchive());
  EXPECT_EQ("Frames/Buttons/", buttons->GetArchive()->GetMountPrefix());
  EXPECT_STREQ("Frames/Buttons", buttons->GetFullPath().GetText());
  // Member times are the archive's.
  EXPECT_EQ(ql::DosTimeToFileTime(0x5021, 0x6000), ql::GetFileTimeByPath("Frames/Buttons/b.tga", 0, 0));
  // Members of data zips are writable in place.
  EXPECT_TRUE(ql::IsPathWritable("Frames/Buttons/b.tga", 0));
  {
    // The inner scope closes the handle, which finishes the member before it is read again.
    ql::CFileHandle out;
    ASSERT_TRUE(out.Open("Frames/Buttons/b.tga", ql::FileOpenCreate | ql::FileOpenWrite));
    out.WriteText("rewritten in the archive");
  }
  EXPECT_EQ("rewritten in the archive", Read("Frames/Buttons/b.tga"));
  qlp::FileAttributes attributes;
  qlp::GetFileAttributes(folder_.Join("Ludora/Frames/Buttons/b.tga").c_str(), &attributes);
  EXPECT_FALSE(attributes.exists);
  // The file is checked while the archive is still mounted, so its directory must already be on
  // disk once the handle has closed.
  EXPECT_EQ("", qltest::CheckZipIndependently(folder_.ReadFile("Ludora/Frames/Buttons.zip")));
}

TEST_F(MountTest, DiskFileHidesArchiveMemberAndClearsItsListedFlag) {
  folder_.WriteFile("Ludora/Frames/Buttons.zip", ZipFixture().Add("b.tga", "archive b").Add("c.tga", "archive c").Build());
  folder_.WriteFile("Ludora/Frames/Buttons/b.tga", "disk b");
  ql::MountArchives("Ludora", 0, false);
  qltest::TestCollector collector;
  // The scan meets the disk's b.tga first, and the collector then already holds that name when the
  // archive offers its own. Only c.tga gets the listed flag.
  EXPECT_EQ((V{"Frames/Buttons/b.tga", "Frames/Buttons/c.tga"}), Scan("Frames/", "tga", 1, &collector));
  ASSERT_EQ(2u, collector.items.size());
  EXPECT_EQ("Frames/Buttons/b.tga", collector.items[0].name);  // the disk first
  // "disk b" has 6 bytes, the member "archive b" has 9, so the size tells which copy was
  // collected.
  EXPECT_EQ(6u, collector.items[0].size);
  EXPECT_EQ("disk b", Read("Frames/Buttons/b.tga"));
  EXPECT_EQ("archive c", Read("Frames/Buttons/c.tga"));
  // A member the scan listed wins over a disk file that appears later.
  folder_.WriteFile("Ludora/Frames/Buttons/c.tga", "disk c");
  EXPECT_EQ("archive c", Read("Frames/Buttons/c.tga"));
  // A scan that finds the disk file first takes the member's flag away again.
  Scan("Frames/", "tga", 1);
  EXPECT_EQ("disk c", Read("Frames/Buttons/c.tga"));
}

// Mode 0 enters subfolders including those whose names start with "-", mode 1 leaves those out,
// and mode 2 stays in the folder itself. Disk and archives have to apply the same rules.
TEST_F(MountTest, ScansListDiskThenArchivesByRecurseMode) {
  folder_.WriteFile("Ludora/top.txt", "disk");
  folder_.WriteFile("Ludora/Sub/s.txt", "s");
  folder_.WriteFile("Ludora/-Hidden/h.txt", "h");
  // A file scan does not enter a disk folder with a dot in its name. The folder scan further down
  // still reports Sub.Dir.
  folder_.WriteFile("Ludora/Sub.Dir/dot.txt", "never reached");
  folder_.WriteFile("Ludora/Pack.zip", ZipFixture().Add("p.txt", "p").Add("-In/q.txt", "q").Build());
  folder_.WriteFile("Extra.QXD",
                    ZipFixture().Add("top.txt", "archive").Add("Arch/a.txt", "a").Add("-Sub/x.txt", "x").Build());
  ql::MountArchives("Ludora", 0, false);
  EXPECT_EQ((V{"-Hidden/h.txt", "-Sub/x.txt", "Arch/a.txt", "Pack/-In/q.txt", "Pack/p.txt", "Sub/s.txt", "top.txt"}),
            Scan("", "txt", 0));
  EXPECT_EQ((V{"Arch/a.txt", "Pack/p.txt", "Sub/s.txt", "top.txt"}), Scan("", "txt", 1));
  EXPECT_EQ((V{"top.txt"}), Scan("", "txt", 2));
  // Pack is no folder on disk; it exists through the mount of Pack.zip alone.
  EXPECT_EQ((V{"Pack/-In/q.txt", "Pack/p.txt"}), Scan("Pack/", "txt", 0));
  EXPECT_EQ((V{"Pack/p.txt"}), Scan("Pack/", "txt", 2));
  // The disk's top.txt came first; the package's copy is not read without a listing.
  qltest::TestCollector collector;
  Scan("", "txt", 2, &collector);
  ASSERT_EQ(1u, collector.items.size());
  // The disk file has 4 bytes, the package's copy has 7.
  EXPECT_EQ(4u, collector.items[0].size);
  EXPECT_EQ("disk", Read("top.txt"));
  // Folder scans see disk folders and archive folders alike.
  ql::CFileSearchSpec folders;
  folders.SetFolders("", false);
  folders.SetRecurseMode(2);
  qltest::TestCollector found;
  ql::ScanFolder(&found, folders, 0);
  V names = found.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ((V{"-Hidden", "-Sub", "Arch", "Pack", "Sub", "Sub.Dir"}), names);
  // The file name list keeps the scan's order and answers sizes.
  ql::CFileNameList list;
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension("", "txt");
  spec.SetRecurseMode(2);
  EXPECT_EQ(1, list.Fill(spec, 0));
  EXPECT_STREQ("top.txt", list.GetName(0));
  EXPECT_EQ(4u, list.GetFileSize(0));
  EXPECT_EQ(0, list.FindNameText("TOP.TXT", -1));
}

TEST_F(MountTest, MountTreePicksTheDeepestArchiveAlongThePath) {
  folder_.WriteFile("root.zip", ZipFixture().Add("A/B/x.txt", "root x").Add("A/y.txt", "root y").Build());
  folder_.WriteFile("ab.zip", ZipFixture().Add("x.txt", "deep x").Build());
  ql::CMountList& mounts = ql::GetMountList();
  // The same call fails here and succeeds below with the second argument true: mounting below a
  // root needs a root to exist first.
  EXPECT_FALSE(mounts.Mount(folder_.Join("root.zip").c_str(), false, false, "/", false, 0));  // no root yet
  ASSERT_TRUE(mounts.Mount(folder_.Join("root.zip").c_str(), true, false, "/", false, 0));
  // Both archives now hold a file for A/B/x.txt. The one mounted at A/B/ is deeper along the path
  // and must win over the one at the root.
  ASSERT_TRUE(mounts.Mount(folder_.Join("ab.zip").c_str(), false, false, "A/B/", false, 0));
  EXPECT_FALSE(mounts.Mount(folder_.Join("missing.zip").c_str(), false, false, "C/", false, 0));
  ASSERT_EQ(1u, mounts.GetRootCount());
  EXPECT_TRUE(mounts.GetRoot(0)->FindChild("C", 1));  // the folder stays, without an archive
  std::unique_ptr<ql::CFileStream> x(mounts.OpenMember("A/B/x.txt", ql::FileOpenRead));
  ASSERT_TRUE(x);
  EXPECT_EQ("deep x", qltest::ReadRest(x.get()));
  // No archive is mounted at A itself, so the lookup falls back to the archive at the root.
  std::unique_ptr<ql::CFileStream> y(mounts.OpenMember("A/y.txt", ql::FileOpenRead));
  ASSERT_TRUE(y);
  EXPECT_EQ("root y", qltest::ReadRest(y.get()));
  EXPECT_TRUE(mounts.Exists("A/B/x.txt", 0));
  EXPECT_FALSE(mounts.IsMounted());  // only MountArchives sets the flag
}

TEST_F(MountTest, PathQueries) {
  folder_.WriteFile("Ludora/Folder/file.txt", "f");
  folder_.WriteFile("Ludora.DAT", ZipFixture().Add("InArchive/a.txt", "a").Build());
  ql::MountArchives("Ludora", 0, true);
  EXPECT_TRUE(ql::FolderExists("Folder", 0));
  EXPECT_TRUE(ql::FolderExists("Folder/", 0));
  EXPECT_FALSE(ql::FolderExists("Missing/", 0));
  EXPECT_FALSE(ql::FolderExists("InArchive/", 0));  // disk only
  EXPECT_TRUE(ql::FileExists("Folder/file.txt", 0));
  EXPECT_TRUE(ql::FileExists("InArchive/a.txt", 0));
  EXPECT_FALSE(ql::FileExists("Folder/none.txt", 0));
  EXPECT_TRUE(ql::FileExists(folder_.Join("Ludora/Folder/file.txt").c_str(), ql::FileOpenAsGiven));
  // The file need not exist, but its folder must have entries. The check therefore comes before
  // file.txt, the one entry of Folder, is removed below.
  EXPECT_TRUE(ql::IsPathWritable("Folder/new.txt", 0));
  EXPECT_FALSE(ql::IsPathWritable("InArchive/a.txt", 0));
  EXPECT_TRUE(ql::RemoveFile("Folder/file.txt", 0));
  // The first call already removed the file, so a repeated removal answers false.
  EXPECT_FALSE(ql::RemoveFile("Folder/file.txt", 0));
  EXPECT_FALSE(ql::FileExists("Folder/file.txt", 0));
  EXPECT_STREQ("Cache", ql::GetCacheFolderName());
}

TEST_F(MountTest, NameTableRefusesNamesLongerThanItsWidth) {
  // With ".txt" added the names are 75 + 4 = 79 and 76 + 4 = 80 characters long. A row of 80 bytes
  // holds 79 characters and the terminator, so the second is one too long.
  const std::string name79(79 - 4, 'n'), name80(80 - 4, 'm');
  folder_.WriteFile("Ludora/" + name79 + ".txt", "1");
  ql::SetBaseFolder("Ludora");
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension("", "txt");
  // Filled with 'x' so that reading the row back as a string works only if the call wrote the
  // terminator itself.
  std::vector<char> table(80 * 4, 'x');
  EXPECT_EQ(1, ql::ListFilesIntoTable(spec, table.data(), nullptr, 80, 4, 0));
  EXPECT_EQ(name79 + ".txt", std::string(table.data()));
  folder_.WriteFile("Ludora/" + name80 + ".txt", "1");
  EXPECT_FATAL(ql::ListFilesIntoTable(spec, table.data(), nullptr, 80, 4, 0), "Illegal file name",
               "\"" + name80 + ".txt\" is an illegal file name because it is more than 79 characters long");
  // Counting fills no table, so the width limit does not apply and both names count.
  EXPECT_EQ(2, ql::CountFiles(spec, 0));
}

TEST_F(MountTest, DamagedDataZipIsFatalWhenFirstReached) {
  folder_.WriteFile("Ludora/Broken.zip", "junk that is no archive");
  ql::MountArchives("Ludora", 0, false);  // deferred: mounting reads nothing
  EXPECT_TRUE(ql::GetMountList().IsMounted());
  // The path leads into the folder where Broken.zip is mounted, which forces its directory to be
  // read for the first time.
  EXPECT_FATAL(Read("Broken/x.txt"), "FATAL ERROR IN ZIP", "There is something wrong with Broken.zip.");
}
