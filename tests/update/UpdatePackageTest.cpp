// Update package processing: the package variants (signature, members, parts),
// the rebuilt archives' content, the staged library and the backup.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "files/MountList.h"
#include "menu/APIGlobals.h"
#include "menu/Startup.h"
#include "platform/Platform.h"
#include "menu/update/ArchiveManifest.h"
#include "menu/update/UpdatePackage.h"
#include "menu/update/UpdateSignature.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

using Names = std::vector<std::string>;

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Matches the exact name, case included, and gives the first hit. The pointer leads into the
// caller's vector, so that vector must be a named object that outlives every use of the result.
const ZipMember* Find(const std::vector<ZipMember>& members, const std::string& name) {
  for (const ZipMember& m : members)
    if (m.name == name) return &m;
  return nullptr;
}

// The merged view of a set: the part's members (name order ignoring case),
// then the current archive's members the part does not hold, the library left out.
std::vector<ZipMember> MergedView(const std::string& current, const std::string& part) {
  // Both lists are sorted by lower-cased name because the rebuilt archive is compared member by
  // member, by index.
  auto byName = [](const ZipMember& a, const ZipMember& b) { return Lower(a.name) < Lower(b.name); };
  std::vector<ZipMember> top = ReadStoredZip(part), bottom = ReadStoredZip(current), out;
  std::sort(top.begin(), top.end(), byName);
  std::sort(bottom.begin(), bottom.end(), byName);
  // The two sorted runs are joined, not merged into one order. With a part holding "b" and a
  // current archive holding "a" and "B", the result is "b", "a": "B" is hidden by the part's "b",
  // and "a" still comes after the part's members.
  out = top;
  for (const ZipMember& m : bottom)
    if (std::none_of(top.begin(), top.end(), [&](const ZipMember& t) { return Lower(t.name) == Lower(m.name); }))
      out.push_back(m);
  // Done after the join, so the library is dropped whether it came from the part or from the
  // current archive; it is staged as a file of its own instead.
  out.erase(std::remove_if(out.begin(), out.end(), [](const ZipMember& m) { return m.name == LibraryName(); }),
            out.end());
  return out;
}

// Keeps the staged folder of a case for the independent archive check.
void KeepForArchiveCheck(const std::string& product, const std::string& name) {
  // Does nothing unless the environment variable is set and not empty, so an ordinary run writes
  // no files outside the test's folders.
  const char* out = std::getenv("QL_REBUILT_OUT");
  if (!out || !*out) return;
  const std::filesystem::path target = std::filesystem::path(out) / name / "Update";
  // Files kept by an earlier run are removed first, so the check sees only what this run staged.
  std::filesystem::remove_all(target);
  std::filesystem::create_directories(target);
  // The loop's name hides the parameter of the same name; the target path was already built from
  // the parameter above.
  for (const std::string& name : FilesIn(product + "/Update"))
    std::filesystem::copy_file(product + "/Update/" + name, target / name,
                               std::filesystem::copy_options::overwrite_existing);
}

// One package and its whole expected outcome. A true result does not imply staged files:
// "one-member" and "installed" succeed with both folders empty, no update required and the
// no-update action run.
struct PackageCase {
  const char* variant;
  bool trusted;
  bool result;
  Names staged;   // in "Update/" afterwards; "L" stands for the library file
  Names backup;   // in "Backup/" afterwards
  bool updateRequired;
  const char* refusal;  // the debugger line's reason, or null for none
  bool noUpdateActionRuns;
  const char* debugLine = nullptr;  // another line the debugger output holds
};

// The placeholder is replaced before sorting, because the place of the library in the list depends
// on its real name. The comparisons with FilesIn depend on order, so each expected list containing
// "L" has to pass through here.
Names WithLibrary(Names names) {
  for (std::string& n : names)
    if (n == "L") n = LibraryName();
  return Sorted(names);
}

class PackageVariantTest : public UpdateTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageVariantTest, ProcessesOrRefuses) {
  const PackageCase& c = GetParam();
  // The key must be set before processing: the same "full" package is staged with the key trusted
  // and refused with "no trusted key" without it.
  TrustTestKey(c.trusted);
  InstallPackage(c.variant);
  // Starting from true gives the cases that expect false something to prove; with a false start
  // they would pass even if the flag were left alone.
  State().UpdateRequired = true;  // the processing clears it first
  qltest::DebugCapture debug;
  bool actionRan = false;
  // The callback only sets a flag, so the test can tell a package with nothing to install, where
  // it runs, from a staged or refused one, where it does not.
  const bool result = ql::ProcessUpdatePackage([&] { actionRan = true; });

  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.updateRequired, State().UpdateRequired);
  EXPECT_EQ(c.updateRequired, ql::QL_IsASystemUpdateRequired());  // what the game asks
  EXPECT_EQ(c.noUpdateActionRuns, actionRan);
  // An empty expected list also shows that "Update.qxd", the package itself, is gone after a
  // refusal.
  EXPECT_EQ(WithLibrary(c.staged), FilesIn(ProductFile("Update")));
  EXPECT_EQ(WithLibrary(c.backup), FilesIn(ProductFile("Backup")));
  const std::string refusals = debug.All();
  // The prefix and the closing line feed pin down the whole reason. A refusal of "library bad
  // signature or unknown key" therefore cannot pass for "bad signature or unknown key", since
  // "library" stands between the prefix and the rest. Cases without a reason must print no refusal
  // at all, even "no-parts", which returns false.
  if (c.refusal)
    EXPECT_NE(std::string::npos, refusals.find(std::string("Update package refused: ") + c.refusal + "\n")) << refusals;
  else
    EXPECT_EQ(std::string::npos, refusals.find("Update package refused")) << refusals;
  if (c.debugLine) EXPECT_NE(std::string::npos, refusals.find(c.debugLine)) << refusals;
  // The live files are never touched.
  for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
    EXPECT_EQ(qltest::ReadWholeFile(PackagesFolder() + "/current/" + name), qltest::ReadWholeFile(ProductFile(name)))
        << name;
  // Only a run that staged something leaves archives worth keeping.
  if (result && c.updateRequired) KeepForArchiveCheck(Product(), c.variant);
}

// For each set the folder holds the rebuilt archive (".dat") and the part it was built from
// (".qxd"), with the library beside them.
const Names kAllStaged = {"Application.dat", "Application.qxd", "Channel.dat", "Channel.qxd",
                          "Ludora.dat",      "Ludora.qxd",      "L"};
// The backup covers all the live files, not just the sets being replaced: "application-channel"
// stages two sets and still expects this full list.
const Names kAllBackedUp = {"Application.dat", "Channel.dat", "Ludora.dat", "L"};

// Versions are compared per part, but one older part refuses the whole package: in "mixed-older"
// the Channel part has 0 against the installed 1, and nothing at all is staged. Equal versions are
// no refusal: "installed" returns true, runs the no-update action and prints its own line.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageVariantTest,
    ::testing::Values(
        PackageCase{"full", true, true, kAllStaged, kAllBackedUp, true, nullptr, false},
        PackageCase{"one-member", true, true, {}, {}, false, nullptr, true},
        PackageCase{"application-channel", true, true,
                    {"Application.dat", "Application.qxd", "Channel.dat", "Channel.qxd"}, kAllBackedUp, true, nullptr,
                    false},
        PackageCase{"not-a-zip", true, false, {}, {}, false, "the Ludora part is not a readable archive", false},
        PackageCase{"bad-library", true, false, {}, {}, false, "library bad signature or unknown key", false},
        PackageCase{"no-parts", true, false, {}, {}, false, nullptr, false},
        PackageCase{"truncated", true, false, {}, {}, false, "bad signature or unknown key", false},
        PackageCase{"unsigned", true, false, {}, {}, false, "unsigned", false},
        PackageCase{"unknown-key", true, false, {}, {}, false, "bad signature or unknown key", false},
        PackageCase{"other-package", true, false, {}, {}, false, "bad signature or unknown key", false},
        PackageCase{"library-context", true, false, {}, {}, false, "bad signature or unknown key", false},
        PackageCase{"malformed", true, false, {}, {}, false, "malformed signature", false},
        PackageCase{"full", false, false, {}, {}, false, "no trusted key", false},
        // Installed: Ludora 3, Application 1, Channel 1.
        PackageCase{"older", true, false, {}, {}, false, "the Ludora part is older than the installed one (2 against 3)",
                    false},
        PackageCase{"mixed-older", true, false, {}, {}, false,
                    "the Channel part is older than the installed one (0 against 1)", false},
        PackageCase{"installed", true, true, {}, {}, false, nullptr, true,
                    "Update package already installed: nothing staged\n"},
        PackageCase{"no-version", true, false, {}, {}, false, "the Application part has no version record", false}),
    [](const ::testing::TestParamInfo<PackageCase>& info) {
      // "full" is listed twice, with and without a trusted key, and test names must be unique, so
      // the second becomes "full_untrusted". Hyphens turn into underscores because test names may
      // not hold them.
      std::string name = std::string(info.param.variant) + (info.param.trusted ? "" : "_untrusted");
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

TEST_F(UpdateTest, RebuiltArchivesHoldTheMergedViewAndTheLibraryIsStaged) {
  InstallPackage("full");
  // Read before processing, which removes the package from the folder; the expected parts below
  // come from this copy.
  const std::vector<ZipMember> package = ReadStoredZip(qltest::ReadWholeFile(ProductFile("Update/Update.qxd")));
  ASSERT_EQ(3u, package.size());
  // No callback is needed here, since "full" requires an update and the no-update action does not
  // run.
  ASSERT_TRUE(ql::ProcessUpdatePackage(nullptr));

  for (const char* set : {"Ludora", "Application", "Channel"}) {
    SCOPED_TRACE(set);
    const ZipMember* part = Find(package, std::string(set) + ".upd");
    ASSERT_NE(nullptr, part);
    // The part is staged byte for byte as the package carried it.
    EXPECT_EQ(part->data, qltest::ReadWholeFile(ProductFile(std::string("Update/") + set + ".qxd")));
    // The expected view is built by the test's own reader and merge, from the fixture's current
    // archive and the part taken from the package, so it does not depend on the code under test.
    const std::vector<ZipMember> want =
        MergedView(qltest::ReadWholeFile(PackagesFolder() + "/current/" + set + ".dat"), part->data);
    const std::vector<ZipMember> got =
        ReadStoredZip(qltest::ReadWholeFile(ProductFile(std::string("Update/") + set + ".dat")));
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].name, got[i].name);
      EXPECT_EQ(want[i].data, got[i].data) << want[i].name;
      // The date and time come over from the source member; a rebuild that stamped its own time
      // would fail here.
      EXPECT_EQ(want[i].dosDate, got[i].dosDate) << want[i].name;
      EXPECT_EQ(want[i].dosTime, got[i].dosTime) << want[i].name;
    }
  }
  // Each rebuilt archive is a signed release's: its part carried the manifest of it.
  for (const char* set : {"Ludora", "Application", "Channel"}) {
    // The set's name is passed along with the path, and the reason is printed only when
    // verification fails.
    std::string reason;
    EXPECT_TRUE(ql::VerifyArchiveManifest(ProductFile(std::string("Update/") + set + ".dat").c_str(), set,
                                          ql::GetTrustedSigningKeys(), &reason))
        << set << ": " << reason;
  }
  // The part's version record hides the current one; the library left the archive.
  const std::vector<ZipMember> ludora = ReadStoredZip(qltest::ReadWholeFile(ProductFile("Update/Ludora.dat")));
  const ZipMember* version = Find(ludora, "Resources/Ludora.version.txt");
  ASSERT_NE(nullptr, version);
  EXPECT_NE(std::string::npos, version->data.find("Version Number=101"));
  // The library's member is gone from the archive, but its ".sig" member stays.
  EXPECT_EQ(nullptr, Find(ludora, LibraryName()));
  ASSERT_NE(nullptr, Find(ludora, LibraryName() + ".sig"));
  // The part is an archive inside the package archive, so its data is read as a zip once more. The
  // list needs a name of its own because the library pointer below leads into it.
  const std::vector<ZipMember> ludoraPart = ReadStoredZip(Find(package, "Ludora.upd")->data);
  const ZipMember* library = Find(ludoraPart, LibraryName());
  ASSERT_NE(nullptr, library);
  EXPECT_EQ(library->data, qltest::ReadWholeFile(ProductFile("Update/" + LibraryName())));
  // The backup holds the current files as they were.
  for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
    EXPECT_EQ(qltest::ReadWholeFile(ProductFile(name)), qltest::ReadWholeFile(ProductFile("Backup/" + name))) << name;
}

// Three runs share one product folder. Staging leaves the live files and their versions alone, so
// "full" still counts as newer the third time.
TEST_F(UpdateTest, ASecondPackageAfterASuccessfulOneIsProcessedAgain) {
  InstallPackage("full");
  ASSERT_TRUE(ql::ProcessUpdatePackage(nullptr));
  // Kept now, because the second run clears this file from the folder.
  const std::string firstLudora = qltest::ReadWholeFile(ProductFile("Update/Ludora.dat"));
  InstallPackage("application-channel");
  ASSERT_TRUE(ql::ProcessUpdatePackage(nullptr));
  // The earlier run's Ludora part does not join the second rebuild.
  EXPECT_EQ(Sorted({"Application.dat", "Application.qxd", "Channel.dat", "Channel.qxd"}), FilesIn(ProductFile("Update")));
  InstallPackage("full");
  ASSERT_TRUE(ql::ProcessUpdatePackage(nullptr));
  // Equal bytes show that the third rebuild started again from the live archive and took nothing
  // from the earlier staged output.
  EXPECT_EQ(firstLudora, qltest::ReadWholeFile(ProductFile("Update/Ludora.dat")));
}

TEST_F(UpdateTest, ASetWithoutCurrentArchiveIsRebuiltFromItsPartAlone) {
  // Removed before processing, so the Channel part has no current archive to merge with or to be
  // compared against.
  std::filesystem::remove(ProductFile("Channel.dat"));
  InstallPackage("application-channel");
  ASSERT_TRUE(ql::ProcessUpdatePackage(nullptr));
  const std::vector<ZipMember> channel = ReadStoredZip(qltest::ReadWholeFile(ProductFile("Update/Channel.dat")));
  Names names;
  for (const ZipMember& m : channel) names.push_back(m.name);
  // These three members can only have come from the part; both lists are sorted, as only the set
  // of names matters here.
  EXPECT_EQ(Sorted({"Channel.manifest", "Channel.manifest.sig", "Resources/Channel.version.txt"}), Sorted(names));
  const ZipMember* version = Find(channel, "Resources/Channel.version.txt");
  ASSERT_NE(nullptr, version);
  EXPECT_NE(std::string::npos, version->data.find("Version Number=12"));
  // The backup copies only what exists.
  EXPECT_EQ(WithLibrary({"Application.dat", "Ludora.dat", "L"}), FilesIn(ProductFile("Backup")));
}

TEST_F(UpdateTest, AFailedBackupEmptiesBothFolders) {
  // A folder where the backup copy of "Ludora.dat" must go makes that copy fail.
  std::filesystem::create_directories(ProductFile("Backup/Ludora.dat"));
  InstallPackage("full");
  // One failed copy fails the whole run: the flag stays off, and both the staged files and any
  // backup copies already made are removed.
  EXPECT_FALSE(ql::ProcessUpdatePackage(nullptr));
  EXPECT_FALSE(State().UpdateRequired);
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Backup")));
}

TEST_F(UpdateTest, NoPartialFileIsLeftUnderAFinalName) {
  // A folder in the way of the rebuilt Ludora archive's final name: the rename fails.
  std::filesystem::create_directories(ProductFile("Update/Ludora.dat/x"));
  InstallPackage("full");
  // The "x" inside keeps the blocking folder from being empty, so a plain remove of that name
  // cannot clear the way. The run must then fail and leave no file in the folder, neither a
  // finished nor a half-written one.
  EXPECT_FALSE(ql::ProcessUpdatePackage(nullptr));
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
}

// ---------------------------------------------------------------- signature texts and keys

TEST(SignatureTextTest, AcceptsOnlyHexDigitsAndOneLineBreak) {
  // A signature is 64 bytes, written as 128 hex digits.
  const std::string digits(128, 'a');
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {digits, true},
      {digits + "\n", true},
      {digits + "\r\n", true},
      {digits + "\r", true},
      {std::string(64, '0') + std::string(64, 'F'), true},
      {digits + "\n\n", false},
      {digits + " ", false},
      {digits.substr(1), false},
      {digits + "a", false},
      {"g" + digits.substr(1), false},
      {"", false},
  };
  // Upper and lower case digits both pass, and at most one line ending may follow: "\n", "\r\n" or
  // a lone "\r". A second line feed, a blank, 127 digits or 129 digits are refused.
  for (const Case& c : cases) {
    ql::CSignature signature{};
    EXPECT_EQ(c.ok, ql::ParseSignatureText(c.text.data(), c.text.size(), &signature)) << c.text;
  }
  ql::CSignature signature{};
  // The text is 2 + 124 + 2 = 128 digits. The first pair gives byte 0, the 62 pairs of "ff" give
  // bytes 1 to 62, and "7a" gives byte 63, which also shows that the high digit comes first.
  const std::string text = std::string(2, '0') + std::string(124, 'f') + "7a";
  ASSERT_TRUE(ql::ParseSignatureText(text.data(), text.size(), &signature));
  EXPECT_EQ(0x00, signature[0]);
  EXPECT_EQ(0xff, signature[1]);
  EXPECT_EQ(0x7a, signature[63]);
}

TEST(ArchiveManifestTest, ReadsOnlyWellFormedManifests) {
  const std::string digest(128, 'a'), head = "QuillmossLudora archive manifest 1\nset Ludora\n";
  // Builds one entry line: digest, size and name, parted by single blanks and closed by a line
  // feed. Only the first two blanks separate fields, so "Resources/a b.txt" is still one name.
  const auto line = [&](const std::string& size, const std::string& name) {
    return digest + " " + size + " " + name + "\n";
  };
  // A refused text needs a mark other than 0, because a manifest with no entries is valid.
  struct Case {
    const char* what;
    std::string text;
    size_t entries;  // SIZE_MAX: refused
  } cases[] = {
      {"two entries", head + line("12", "Resources/a.txt") + line("0", "b"), 2},
      {"no entries", head, 0},
      {"a name with blanks", head + line("4294967295", "Resources/a b.txt"), 1},
      {"another set", "QuillmossLudora archive manifest 1\nset Channel\n" + line("1", "a"), SIZE_MAX},
      {"another header", "QuillmossLudora archive manifest 2\nset Ludora\n", SIZE_MAX},
      {"no final line feed", head + digest + " 1 a", SIZE_MAX},
      {"carriage returns", "QuillmossLudora archive manifest 1\r\nset Ludora\r\n", SIZE_MAX},
      {"upper-case digits", head + std::string(128, 'A') + " 1 a\n", SIZE_MAX},
      {"short digest", head + std::string(127, 'a') + " 1 a\n", SIZE_MAX},
      {"leading zero", head + line("01", "a"), SIZE_MAX},
      {"size past 32 bits", head + line("4294967296", "a"), SIZE_MAX},
      {"signed size", head + line("-1", "a"), SIZE_MAX},
      {"empty name", head + line("1", ""), SIZE_MAX},
      {"unsafe name", head + line("1", "../a"), SIZE_MAX},
      {"control character", head + line("1", "a\tb"), SIZE_MAX},
      {"twice ignoring case", head + line("1", "Resources/A.txt") + line("1", "resources\\a.TXT"), SIZE_MAX},
      {"the manifest itself", head + line("1", "ludora.manifest"), SIZE_MAX},
      {"its signature", head + line("1", "Ludora.manifest.sig"), SIZE_MAX},
      {"header only", "QuillmossLudora archive manifest 1\n", SIZE_MAX},
      {"empty", "", SIZE_MAX},
  };
  // The size limit is tested on both sides: 4294967295, the largest 32-bit value, is accepted and
  // 4294967296 is refused. The set asked for is always "Ludora", so a well-formed manifest for
  // Channel is refused too.
  for (const Case& c : cases) {
    std::vector<ql::CManifestEntry> entries;
    const bool ok = ql::ParseArchiveManifest(c.text.data(), c.text.size(), "Ludora", &entries);
    EXPECT_EQ(c.entries != SIZE_MAX, ok) << c.what;
    if (ok) EXPECT_EQ(c.entries, entries.size()) << c.what;
  }
  std::vector<ql::CManifestEntry> entries;
  // The digest is 00, then 62 times ff, then 7a, so the checks on bytes 0, 1 and 63 below prove
  // both the order and the length.
  const std::string text = head + "00" + std::string(124, 'f') + "7a 12 Resources/a.txt\n";
  ASSERT_TRUE(ql::ParseArchiveManifest(text.data(), text.size(), "Ludora", &entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("Resources/a.txt", entries[0].name);
  EXPECT_EQ(12u, entries[0].size);
  EXPECT_EQ(0x00, entries[0].sha512[0]);
  EXPECT_EQ(0xff, entries[0].sha512[1]);
  EXPECT_EQ(0x7a, entries[0].sha512[63]);
}

TEST(SigningKeysTest, ParsesKeyListsAndRejectsMalformedOnes) {
  // A key is 64 hex digits, that is 32 bytes.
  const std::string a(64, '1'), b(64, 'b');
  struct Case {
    std::string text;
    bool ok;
    size_t count;
  } cases[] = {
      {"", true, 0},          {a, true, 1},           {a + "," + b, true, 2}, {" " + a + " ;\n" + b + "\t", true, 2},
      {a + "x", false, 0},    {a.substr(2), false, 0}, {a + " 12", false, 0},
  };
  // Commas, semicolons and white space separate keys, and an empty text is a valid list of none.
  // One bad item voids the whole list: a full key followed by "12" leaves 0 keys, not 1.
  for (const Case& c : cases) {
    std::vector<ql::CSigningKey> keys;
    EXPECT_EQ(c.ok, ql::ParseSigningKeys(c.text.c_str(), &keys)) << c.text;
    EXPECT_EQ(c.count, keys.size()) << c.text;
  }
}

TEST_F(UpdateTest, KeysAreReadFromTheMachineRootOnly) {
  // The first 64 characters are the key's digits; whatever follows them in the file is left out.
  const std::string key = qltest::ReadWholeFile(PackagesFolder() + "/trusted.pub").substr(0, 64);
  TrustTestKey(false);
  // A valid key goes under the current user's root while the test key is withdrawn, so the empty
  // list below can only mean that this root is not read.
  ASSERT_TRUE(qlp::RegWriteString(qlp::RegRoot::CurrentUser, ql::GetProductRegistryKeyPath().GetText(),
                                  "UpdateSigningKeys", key.c_str()));
  EXPECT_TRUE(ql::GetTrustedSigningKeys().empty());
  InstallPackage("full");
  EXPECT_FALSE(ql::ProcessUpdatePackage(nullptr));
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
  TrustTestKey(true);
  // The count is 1 although the user's value is still in place.
  EXPECT_EQ(1u, ql::GetTrustedSigningKeys().size());
}

}  // namespace
}  // namespace qlupdate

namespace qlupdate {
namespace {

// The rebuild of one set from hand-made archives: names that differ in case
// or appear twice are written once (the part's copy), names an archive from
// outside may not carry never reach the disk or the rebuilt archive, and a
// part whose member data is cut short fails without leaving an archive.
struct RebuildCase {
  const char* name;
  // Names and data of the members, in the order they are written to each archive; the rebuilt
  // order may differ.
  qlmenu::Members current, part;
  bool cutPartShort;
  bool ok;
  // Listed in the exact order expected: the part's members sorted ignoring case, then what remains
  // of the current archive. "ListedTwiceInThePart" therefore expects "Resources/A.txt" first,
  // though the part lists it last.
  std::vector<std::pair<std::string, std::string>> rebuilt;  // name, data
};

class RebuildTableTest : public UpdateTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildTableTest, Rebuilds) {
  const RebuildCase& c = GetParam();
  qltest::WriteWholeFile(ProductFile("Sample.dat"), qlmenu::BuildStoredArchive(c.current));
  std::string part = qlmenu::BuildStoredArchive(c.part);
  if (c.cutPartShort) {
    // The first member's data is cut short: the directory is moved over it.
    const size_t directory = part.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(std::string::npos, directory);
    // A local zip header has 30 fixed bytes, then the name, here 18 characters. The cut starts at
    // 30 + 18 + 1 = 49, keeps one byte of data and drops the other 4095. This needs a first member
    // with data and a header without an extra field.
    part.erase(30 + c.part[0].first.size() + 1, c.part[0].second.size() - 1);
    // Offsets and the directory start now point past the data: the reader refuses or the read fails.
  }
  qltest::WriteWholeFile(ProductFile("Update/Sample.qxd"), part);
  // Counted before the call and compared after it, so a mount left behind shows up in failing
  // cases as well.
  const size_t roots = ql::GetMountList().GetRootCount();
  EXPECT_EQ(c.ok, ql::RebuildPackageFromUpdate("Sample", false));
  EXPECT_EQ(roots, ql::GetMountList().GetRootCount()) << "the scratch mounts are removed";
  if (c.ok) {
    const std::vector<ZipMember> got = ReadStoredZip(qltest::ReadWholeFile(ProductFile("Update/Sample.dat")));
    ASSERT_EQ(c.rebuilt.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.rebuilt[i].first, got[i].name);
      EXPECT_EQ(c.rebuilt[i].second, got[i].data);
    }
  } else {
    EXPECT_FALSE(std::filesystem::exists(ProductFile("Update/Sample.dat")));
  }
  // Only fixed names are ever written: the staged archive (or nothing) beside the part.
  Names expected = {"Sample.qxd"};
  if (c.ok) expected.push_back("Sample.dat");
  EXPECT_EQ(Sorted(expected), FilesIn(ProductFile("Update")));
  // The product folder gains only "Sample.dat". A "../evil.txt" unpacked relative to "Update/"
  // would land here and break this list; the next line catches one unpacked relative to the
  // product folder itself.
  EXPECT_EQ(WithLibrary({"Application.dat", "Channel.dat", "Ludora.dat", "L", "Sample.dat"}), FilesIn(Product()));
  EXPECT_FALSE(std::filesystem::exists(ProductFile("../evil.txt")));
}

// An empty part is no error as long as the current archive has files to keep; the rebuild fails
// only when neither side has a member. Members with a parent step, a leading slash or a drive
// letter are dropped without failing the rest, so "ok.txt" from the same part still arrives.
INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildTableTest,
    ::testing::Values(
        RebuildCase{"CaseDiffers",
                    {{"Resources/Same.txt", "current"}, {"Resources/Only.txt", "only current"}},
                    {{"resources/same.TXT", "part"}},
                    false,
                    true,
                    {{"resources/same.TXT", "part"}, {"Resources/Only.txt", "only current"}}},
        RebuildCase{"ListedTwiceInThePart",
                    {},
                    {{"Resources/Twice.txt", "first"}, {"Resources/Twice.txt", "second"}, {"Resources/A.txt", "a"}},
                    false,
                    true,
                    {{"Resources/A.txt", "a"}, {"Resources/Twice.txt", "first"}}},
        RebuildCase{"UnsafeNamesAreSkipped",
                    {{"Resources/Kept.txt", "kept"}},
                    {{"../evil.txt", "escape"}, {"/abs.txt", "absolute"}, {"C:/drive.txt", "drive"}, {"ok.txt", "ok"}},
                    false,
                    true,
                    {{"ok.txt", "ok"}, {"Resources/Kept.txt", "kept"}}},
        RebuildCase{"NoFileInEitherArchiveFails", {}, {}, false, false, {}},
        RebuildCase{"AnEmptyPartKeepsTheCurrentFiles", {{"Resources/Kept.txt", "kept"}}, {}, false, true,
                    {{"Resources/Kept.txt", "kept"}}},
        RebuildCase{"MemberDataCutShort", {}, {{"Resources/Long.txt", std::string(4096, 'x')}}, true, false, {}}),
    [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlupdate
