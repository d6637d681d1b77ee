// Resource collections: the lazy scan, "|" sources, the Cache fallback, names
// merged across disk and archive, load on demand with its usage records, the
// self-reference stop, the registry's set-up, unload order and source files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/FileHandle.h"
#include "files/MountList.h"
#include "object/Object.h"
#include "core/PlatformHelpers.h"
#include "object/ReflectMacros.h"
#include "object/ResourceCollection.h"
#include "object/VirtualArray.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipFixture.h"

namespace coltest {

using namespace ql;

// Labels of destroyed gadgets, in the order they went, which lets a test check what was unloaded
// and when. The list is shared by all tests and also grows when a test's collections go out of
// scope, so it has to be cleared before it is compared.
std::vector<std::string>& DestroyedLabels() {
  static std::vector<std::string> labels;
  return labels;
}

// The collection that "Uses" lines are resolved in while a gadget loads.
CNamedObjectLibraryBase*& CurrentLibrary() {
  // Handed out by reference so that a test can assign it. While it is null, "Uses" lines are read
  // but not followed.
  static CNamedObjectLibraryBase* library = nullptr;
  return library;
}

// The item class of these tests. Its three properties come from the file; the destructor,
// AfterLoad and the visit counter let a test see when the collection destroys, loads and visits an
// item.
class CTestGadget : public CObject {
  QL_CLASS(CTestGadget, CObject)
 public:
  CTextString m_Label;
  int32_t m_Size;
  CTextString m_Uses;
  int m_Visits = 0;

  ~CTestGadget() override { DestroyedLabels().push_back(m_Label.GetText()); }
  // A gadget that uses another item has it made while it loads.
  void AfterLoad(CPointerResolver*) override {
    CNamedObjectLibraryBase* library = CurrentLibrary();
    // Without this check a gadget with no "Uses" would look up an empty name.
    if (m_Uses.IsEmpty() || !library) return;
    // This runs while the outer gadget is still loading, so a chain that leads back to it
    // re-enters GetItem for an item already being loaded. A name that is not found gives -1, which
    // GetItem takes as item 0.
    library->GetItem(library->FindNameText(m_Uses.GetText(), -1));
  }
  void VisitOwnedObjects() override {
    // Counts the visit and still passes it on to the base class.
    ++m_Visits;
    CObject::VisitOwnedObjects();
  }
};
// The defaults here are what a file without the property and a newly added item show: label
// "none", size 5 and no use.
QL_DEFINE_CLASS(CTestGadget, 1.0f) {
  r.String("Label", &CTestGadget::m_Label, "none");
  r.Int("Size", &CTestGadget::m_Size, 5);
  r.String("Uses", &CTestGadget::m_Uses);
}

// With this kind, items come from ".gadget" files in the collection's folder, or from ".property"
// files below "Cache" when the folder has none.
constexpr CLibraryKind kGadgetKind = {"gadget", "property", "gadget"};
using CGadgetLibrary = NamedObjectLibrary<CTestGadget>;

// Collections registered at load, declared out of order on purpose.
CResourceCollection* QueuedLate() {
  // The library is made at the first call, and later calls return the same one. A registration
  // holds the function and not the object, so it does not depend on a library that might not be
  // constructed yet.
  static CGadgetLibrary library(kGadgetKind);
  return &library;
}
CResourceCollection* QueuedZeta() {
  static CGadgetLibrary library(kGadgetKind);
  return &library;
}
CResourceCollection* QueuedAlpha() {
  static CGadgetLibrary library(kGadgetKind);
  return &library;
}
// The number is the order and sorts before the name. Declared as Late, Zeta, Alpha, the three must
// end up as Alpha (1), Zeta (1), Late (2).
const CCollectionRegistration s_Late(2, "QueuedLate", nullptr, &QueuedLate);
const CCollectionRegistration s_Zeta(1, "QueuedZeta", nullptr, &QueuedZeta);
const CCollectionRegistration s_Alpha(1, "QueuedAlpha", nullptr, &QueuedAlpha);

}  // namespace coltest

namespace {

using namespace coltest;
using ql::CTextString;

// Leaves the "Uses" line out when no name is given, and never writes "Size", so a loaded gadget
// shows the default of 5.
std::string Gadget(const std::string& label, const std::string& uses = "") {
  std::string text = "CTestGadget\r\n{\r\n\tLabel=" + label + "\r\n";
  if (!uses.empty()) text += "\tUses=" + uses + "\r\n";
  return text + "}\r\n";
}

// GetCount is an access, so calling this on a collection with a pending scan makes it scan.
std::vector<std::string> Names(ql::CNamedList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetName(i));
  return names;
}

using V = std::vector<std::string>;

// Each test runs in its own current folder (the base folder ".") with nothing mounted.
class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qlp::GetCurrentFolder(&savedFolder_));
    ASSERT_TRUE(qlp::SetCurrentFolder(folder_.Path().c_str()));
    ql::ResetArchiveMounts();
    // The label list and the library pointer are statics that outlive a test, so each test starts
    // by clearing both.
    DestroyedLabels().clear();
    CurrentLibrary() = nullptr;
  }
  void TearDown() override {
    // The libraries are local variables of the tests and are gone by now, so a pointer left here
    // would dangle into the next test.
    CurrentLibrary() = nullptr;
    ql::ResetArchiveMounts();
    ql::SetModulePathOverride("");
    qlp::SetCurrentFolder(savedFolder_.c_str());
  }
  // Loads an item by name. An unknown name fails the test and gives null; passing its -1 on to
  // GetItem would quietly return item 0.
  CTestGadget* Item(CGadgetLibrary& library, const char* name) {
    const int index = library.FindNameText(name, -1);
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? library.GetItem(index) : nullptr;
  }

  qltest::TempFolder folder_;
  std::string savedFolder_;
};

// ------------------------------------------------------------ scanning

TEST_F(CollectionTest, SourceIsScannedAtTheFirstAccessOnly) {
  // Follows one collection from SetSource to its first access, then shows that the names it found
  // are kept until SetSource is called again.
  CGadgetLibrary library(kGadgetKind);
  library.SetSource(nullptr, "Resources", 0);
  EXPECT_TRUE(library.IsRescanPending());
  // Files that appear after SetSource and before the first access are found.
  folder_.WriteFile("Resources/Gadgets/Main.gadget", Gadget("main"));
  // The extension is matched without regard to case, so ".GADGET" makes an item called "Top".
  folder_.WriteFile("Resources/Top.GADGET", Gadget("top"));
  folder_.WriteFile("Resources/Gadgets/Note.txt", "not a gadget");
  // A folder whose name starts with "-" is left out of the scan, so Skip is missing from the list
  // below.
  folder_.WriteFile("Resources/-Hidden/Skip.gadget", Gadget("skip"));
  EXPECT_EQ(V({"Gadgets/Main", "Top"}), Names(library));
  EXPECT_FALSE(library.IsRescanPending());
  EXPECT_TRUE(library.IsSorted());
  EXPECT_STREQ("Resources", library.GetFolderName());

  // Written after the scan, so the count stays at 2 until the next SetSource.
  folder_.WriteFile("Resources/Gadgets/Late.gadget", Gadget("late"));
  EXPECT_EQ(2, library.GetCount()) << "names stay until the next SetSource";
  library.SetSource(nullptr, "Resources", 0);
  EXPECT_EQ(V({"Gadgets/Late", "Gadgets/Main", "Top"}), Names(library));
  // Found in spite of the lower case. Its index is 0 because Late sorts before Main, which also
  // moves Main from 0 to 1.
  EXPECT_EQ(0, library.FindNameText("gadgets/late", -1));
  EXPECT_EQ(1, library.FindNameText("Main", -1)) << "found by its file-name part";
}

TEST_F(CollectionTest, APipeSourceScansBelowItAndNamesFromTheFolder) {
  folder_.WriteFile("Resources/Gadgets/Main.gadget", Gadget("main"));
  folder_.WriteFile("Resources/Gadgets/Deep/Inner.gadget", Gadget("inner"));
  folder_.WriteFile("Resources/Other/Elsewhere.gadget", Gadget("elsewhere"));
  CGadgetLibrary library(kGadgetKind);
  // The part before "|" is the folder that names are counted from, and the part after it is the
  // subfolder that gets scanned. Names therefore begin with "Gadgets/", and Other/Elsewhere is not
  // met at all.
  library.SetSource(nullptr, "Resources|Gadgets", 0);
  EXPECT_EQ(V({"Gadgets/Deep/Inner", "Gadgets/Main"}), Names(library));
  EXPECT_STREQ("Resources", library.GetFolder().GetText());
  EXPECT_STREQ("Resources/Gadgets", library.GetScanPath().GetText());
  CTextString path;
  // The path is put together from the folder, the item name and the extension: "Resources",
  // "Gadgets/Main" and ".gadget".
  library.GetItemPath(1, &path);
  EXPECT_STREQ("Resources/Gadgets/Main.gadget", path.GetText());
  CTestGadget* inner = library.GetItem(0);
  ASSERT_NE(nullptr, inner);
  EXPECT_STREQ("inner", inner->m_Label.GetText());
  EXPECT_EQ(5, inner->m_Size) << "a property missing from the file keeps its default";
}

// Records where each object is made from.
class RecordingLibrary : public CGadgetLibrary {
 public:
  RecordingLibrary() : CGadgetLibrary(kGadgetKind) {}
  // Notes the request and then lets the normal creation run, so recording does not change the
  // result. Failed attempts are recorded as well.
  ql::CObject* CreateItemFromFile(const char* folder, const char* name, ql::CObject** out) override {
    calls.emplace_back(folder, name);
    return CGadgetLibrary::CreateItemFromFile(folder, name, out);
  }
  std::vector<std::pair<std::string, std::string>> calls;
};

TEST_F(CollectionTest, WithoutFirstPassFilesTheNamesComeFromTheCache) {
  // There is no "Resources" folder yet, so the first pass finds nothing and the names are taken
  // from the ".property" files below "Cache". The ".gadget" file there has the wrong extension for
  // that pass and is ignored.
  folder_.WriteFile("Cache/Resources/Gadgets/Old.property", "compiled");
  folder_.WriteFile("Cache/Resources/Gadgets/Sub/Older.PROPERTY", "compiled");
  folder_.WriteFile("Cache/Resources/Gadgets/Other.gadget", Gadget("not this pass"));
  RecordingLibrary library;
  library.SetSource(nullptr, "Resources|Gadgets", 0);
  EXPECT_EQ(V({"Gadgets/Old", "Gadgets/Sub/Older"}), Names(library));
  // Objects are still made from the collection's folder.
  EXPECT_EQ(nullptr, library.GetItem(0));
  // The item "Gadgets/Old" is split at its last slash into the folder "Resources/Gadgets" and the
  // name "Old". "Cache" is no part of the folder, so the load finds no file and gives null.
  ASSERT_EQ(1u, library.calls.size());
  EXPECT_EQ("Resources/Gadgets", library.calls[0].first);
  EXPECT_EQ("Old", library.calls[0].second);
  EXPECT_EQ(nullptr, library.GetItem(0)) << "tried again";
  // A failed load is not remembered as final: the second GetItem asks for the file again, which
  // makes two calls.
  EXPECT_EQ(2u, library.calls.size());

  // One first-pass file is enough to ignore the cache.
  folder_.WriteFile("Resources/Gadgets/New.gadget", Gadget("new"));
  // The two sources are not mixed. As soon as the folder has a matching file, Old and Sub/Older
  // disappear from the list.
  library.SetSource(nullptr, "Resources|Gadgets", 0);
  EXPECT_EQ(V({"Gadgets/New"}), Names(library));
}

// The framework's frame and sequence kinds fall back to their source files below "Cache".
TEST_F(CollectionTest, FrameAndSequenceKindsFallBackToTheirSourceFiles) {
  struct Case {
    const char* what;
    const CLibraryKind* kind;
    const char* cacheFile;
    const char* otherFile;  // a file of another kind below "Cache": not listed
    const char* item;
  } cases[] = {
      {"frames", &kFrameLibraryKind, "Cache/Resources/Art/Logo.FRAME", "Cache/Resources/Art/Skip.SEQUENCE", "Art/Logo"},
      {"sequences", &kSequenceLibraryKind, "Cache/Resources/Art/Sub/Pointer.SEQUENCE", "Cache/Resources/Art/Skip.FRAME",
       "Art/Sub/Pointer"},
  };
  // Every case gets a folder of its own, so files of one case cannot show up in the next. The
  // current folder is switched back before the case's folder goes out of scope.
  for (const Case& c : cases) {
    qltest::TempFolder folder;
    ASSERT_TRUE(qlp::SetCurrentFolder(folder.Path().c_str()));
    folder.WriteFile(c.cacheFile, "compiled");
    folder.WriteFile(c.otherFile, "compiled");
    // The source folder exists but holds no file of the kind, and that is enough to bring in the
    // fallback.
    folder.WriteFile("Resources/Art/Readme.txt", "no item");
    // The gadget class merely stands in as the item type. Only names are read here and no object
    // is loaded, so the kind alone decides the result.
    CGadgetLibrary library(*c.kind);
    library.SetSource(nullptr, "Resources|Art", 0);
    EXPECT_EQ(V({c.item}), Names(library)) << c.what;
    ASSERT_TRUE(qlp::SetCurrentFolder(folder_.Path().c_str()));
  }
}

// The disk has Main and the archive has main and Extra. The two spellings of Main are merged,
// which leaves two items instead of three.
TEST_F(CollectionTest, NamesDifferingInCaseAcrossDiskAndArchiveAreOneItem) {
  folder_.WriteFile("Program.exe", "MZ not an archive");
  ql::SetModulePathOverride(folder_.Join("Program.exe").c_str());
  folder_.WriteFile("Ludora/Resources/Gadgets/Main.gadget", Gadget("disk"));
  // Entries of Gadgets.zip appear below "Gadgets", so "main.gadget" becomes "Gadgets/main" and
  // collides with the file on disk.
  folder_.WriteFile("Ludora/Resources/Gadgets.zip",
                    qltest::ZipFixture().Add("main.gadget", Gadget("archive")).Add("Extra.gadget", Gadget("extra")).Build());
  // Mounting has to come before the collection's first access, as the archive's names are picked
  // up by the scan.
  ql::MountArchives("Ludora", 0, false);
  CGadgetLibrary library(kGadgetKind);
  library.SetSource(nullptr, "Resources", 0);
  EXPECT_EQ(V({"Gadgets/Extra", "Gadgets/Main"}), Names(library)) << "the disk's spelling is met first";
  // Extra exists only in the archive, so its label shows that objects are loaded from there as
  // well as listed.
  CTestGadget* extra = library.GetItem(0);
  ASSERT_NE(nullptr, extra);
  EXPECT_STREQ("extra", extra->m_Label.GetText());
}

// The items sort as Buttons/Main/Cancel 0, Buttons/Main/OK 1 and Lone 2, and the tree uses these
// indexes for its item nodes. The root has two children, the item Lone and the folder Buttons, and
// the item comes first although "Buttons" sorts before it.
TEST_F(CollectionTest, FolderTreeShowsTheItems) {
  folder_.WriteFile("Resources/Buttons/Main/OK.gadget", Gadget("ok"));
  folder_.WriteFile("Resources/Buttons/Main/Cancel.gadget", Gadget("cancel"));
  folder_.WriteFile("Resources/Lone.gadget", Gadget("lone"));
  CGadgetLibrary library(kGadgetKind);
  // The list name given here becomes the name of the tree's root.
  library.SetSource("Gadgets", "Resources", 0);
  ql::CVirtualArray* tree = library.GetVirtualArray();
  ASSERT_NE(nullptr, tree);
  EXPECT_STREQ("Gadgets", tree->GetName(tree->GetRoot()).GetText());
  ASSERT_EQ(2, tree->GetChildCount(tree->GetRoot()));
  EXPECT_EQ(2, tree->GetChild(tree->GetRoot(), 0)) << "Lone";
  EXPECT_STREQ("Buttons/Main/OK", tree->GetFullPath(1).GetText());
}

// ------------------------------------------------------------ loading

TEST_F(CollectionTest, ObjectsAreMadeOnDemandAndStampTheirUsage) {
  // Sorted, the items are A 0, B 1 and Broken 2; the index checks below depend on this.
  folder_.WriteFile("Resources/A.gadget", Gadget("a"));
  folder_.WriteFile("Resources/B.gadget", Gadget("b"));
  folder_.WriteFile("Resources/Broken.gadget", "CTestGadget\r\nLabel=no braces\r\n");
  CGadgetLibrary library(kGadgetKind);
  library.SetSource(nullptr, "Resources", 0);
  ASSERT_EQ(3, library.GetCount());
  EXPECT_FALSE(library.IsObjectLoaded(0));

  // A fixed clock makes the recorded tick predictable. The first use is at 5000, the next two are
  // at 6000, and the record keeps the last.
  qlp::SetTestClock(5000);
  CTestGadget* a = library.GetItem(0);
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ("a", a->m_Label.GetText());
  EXPECT_TRUE(library.IsObjectLoaded(0));
  EXPECT_FALSE(library.IsObjectLoaded(1));
  qlp::SetTestClock(6000);
  EXPECT_EQ(a, library.GetItem(0));
  // FetchObject counts as a use just like GetItem, so one load and three uses are expected.
  EXPECT_EQ(a, library.FetchObject(0));
  qlp::ClearTestClock();
  // The pointer is kept and read again after the unload further down, so the record has to stay in
  // place while the object comes and goes.
  const ql::CResourceUsage* usage = library.GetItemUsage(0);
  EXPECT_EQ(1u, usage->loads);
  EXPECT_EQ(3u, usage->totalUses);
  EXPECT_EQ(3u, usage->usesSinceLoad);
  EXPECT_EQ(6000u, usage->lastUseTick);
  EXPECT_EQ(CTestGadget::GetStaticClassInfo(), library.GetObjectClassInfo(0));

  // Indexes at or past the count (as unsigned numbers) reach item 0.
  EXPECT_EQ(a, library.GetItem(3));
  EXPECT_EQ(a, library.GetItem(-1));

  // An item whose file does not read stays without an object and is tried again.
  const int broken = library.FindNameText("Broken", -1);
  EXPECT_EQ(nullptr, library.GetItem(broken));
  EXPECT_EQ(nullptr, library.GetItem(broken));
  // Both attempts are counted as loads although neither produced an object.
  EXPECT_EQ(2u, library.GetItemUsage(broken)->loads);

  // Unloading frees the object; the next access makes a new one.
  DestroyedLabels().clear();
  library.UnloadItem(0);
  EXPECT_FALSE(library.IsObjectLoaded(0));
  EXPECT_EQ(V({"a"}), DestroyedLabels());
  EXPECT_EQ(1u, usage->unloads);
  CTestGadget* again = library.GetItem(0);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(2u, usage->loads);
  // The count since the load starts again at 1 with the new object, while the number of loads goes
  // on to 2.
  EXPECT_EQ(1u, usage->usesSinceLoad);
}

// The rule that an index past the end reaches item 0 needs an item 0. Here there is none, so
// GetItem gives null and no file is asked for. The other calls must accept index 0 without an item
// behind it.
TEST_F(CollectionTest, AnEmptyCollectionAnswersNullWithoutLoading) {
  RecordingLibrary library;
  library.SetSource(nullptr, "Nothing/Here", 0);
  EXPECT_EQ(0, library.GetCount());
  EXPECT_EQ(nullptr, library.GetItem(0));
  EXPECT_EQ(nullptr, library.GetItem(5));
  EXPECT_TRUE(library.calls.empty());
  library.NoteItemUsed(0);
  library.UnloadItem(0);
  EXPECT_EQ(-1, library.IndexOfObject(nullptr));
}

TEST_F(CollectionTest, AnItemThatLoadsItselfStopsTheProcess) {
  // Loop uses itself, and Ping and Pong use each other. Uses points to Pong2, which uses nothing,
  // as the case that must still work.
  folder_.WriteFile("Resources/Gadgets/Loop.gadget", Gadget("loop", "Gadgets/Loop"));
  folder_.WriteFile("Resources/Gadgets/Ping.gadget", Gadget("ping", "Gadgets/Pong"));
  folder_.WriteFile("Resources/Gadgets/Pong.gadget", Gadget("pong", "Gadgets/Ping"));
  folder_.WriteFile("Resources/Gadgets/Uses.gadget", Gadget("uses", "Gadgets/Pong2"));
  folder_.WriteFile("Resources/Gadgets/Pong2.gadget", Gadget("pong2"));
  CGadgetLibrary library(kGadgetKind);
  library.SetSource(nullptr, "Resources", 0);
  // AfterLoad follows "Uses" only when this is set, so it must be done before the first item is
  // loaded.
  CurrentLibrary() = &library;

  // The wording, spelling included, has to match the report, so a change to that message must be
  // made here too.
  const char* text =
      "Got stuck in an infinite loop while trying to load \"Gadgets/Loop\".  This is usually caused by that file "
      "refering to itself.  The actions in this file need to be re-scripted to go through a canned object or relay "
      "or some other indirect method";
  const int loop = library.FindNameText("Gadgets/Loop", -1);
  // GetItem starts to load Loop, its AfterLoad asks for Loop again, and the collection finds the
  // item still marked as loading and reports it.
  EXPECT_FATAL(library.GetItem(loop), "Fatal Error", text);
  EXPECT_FALSE(library.IsObjectLoading(loop)) << "the loading flag does not outlive the report";
  EXPECT_FALSE(library.IsObjectLoaded(loop));

  // Through another item: the item asked for again is the one named.
  EXPECT_FATAL(Item(library, "Gadgets/Ping"), "Fatal Error", "trying to load \"Gadgets/Ping\".  ");

  // Using a different item while loading is fine.
  CTestGadget* uses = Item(library, "Gadgets/Uses");
  ASSERT_NE(nullptr, uses);
  // Nobody asked for Pong2 directly; it was loaded through AfterLoad while Uses was being loaded.
  EXPECT_TRUE(library.IsObjectLoaded(library.FindNameText("Gadgets/Pong2", -1)));
}

TEST_F(CollectionTest, NotingUseVisitsOwnedObjectsOnceUntilTheFlagsAreCleared) {
  folder_.WriteFile("Resources/A.gadget", Gadget("a"));
  folder_.WriteFile("Resources/B.gadget", Gadget("b"));
  CGadgetLibrary library(kGadgetKind);
  library.SetSource(nullptr, "Resources", 0);
  // Noting a use loads the item if needed, sets its used flag and visits its owned objects. The
  // flag then blocks further visits, which keeps the second call below from raising the count.
  library.NoteItemUsed(1);
  EXPECT_TRUE(library.IsObjectLoaded(1));
  EXPECT_TRUE(library.WasItemUsed(1));
  EXPECT_FALSE(library.WasItemUsed(0));
  CTestGadget* b = library.GetItem(1);
  library.NoteItemUsed(1);
  // One visit after two notes and a GetItem, so GetItem does not visit either.
  EXPECT_EQ(1, b->m_Visits);
  // With the flags cleared the next note visits again, which takes the count from 1 to 2.
  library.ClearUsageFlags();
  EXPECT_FALSE(library.WasItemUsed(1));
  library.NoteItemUsed(1);
  EXPECT_EQ(2, b->m_Visits);
  // Unlike GetItem, this does not turn -1 into item 0: the item stays unloaded.
  library.NoteItemUsed(-1);
  EXPECT_FALSE(library.IsObjectLoaded(0));

  library.SetItemTag(0, true);
  EXPECT_TRUE(library.GetItemTag(0));
  EXPECT_FALSE(library.GetItemTag(1));
  // The item flag is the same first flag byte; an index without an item is ignored.
  library.SetItemFlag(1, 1);
  EXPECT_TRUE(library.GetItemTag(1));
  EXPECT_EQ(1, library.GetItemUsage(1)->tag);
  library.SetItemFlag(0, 0);
  EXPECT_FALSE(library.GetItemTag(0));
  // There are two items, so -1 and 2 both lie outside. GetItemUsage gives null for such an index
  // instead of falling back to item 0.
  library.SetItemFlag(-1, 1);
  library.SetItemFlag(2, 1);
  EXPECT_EQ(nullptr, library.GetItemUsage(2));
  // An alias is a second name for an existing index and is matched without regard to case. An
  // unknown name gives the fallback passed as second argument, here -1.
  library.AddAlias("Nickname", 1);
  EXPECT_EQ(1, library.FindNameText("nickname", -1));
  EXPECT_EQ(-1, library.FindNameText("Stranger", -1));
}

// ------------------------------------------------------------ the registry

TEST_F(CollectionTest, SetUpAllPointsEveryCollectionAtItsFolder) {
  folder_.WriteFile("First/One.gadget", Gadget("one"));
  folder_.WriteFile("Second/Two.gadget", Gadget("two"));
  CGadgetLibrary first(kGadgetKind), second(kGadgetKind);
  ql::CResourceCollectionRegistry& registry = ql::GetResourceCollectionRegistry();
  // RegisterAs just records the name and the folder. No scan is pending until SetUpAll points the
  // collection at that folder.
  const int index = first.RegisterAs("TestFirst", "First");
  second.RegisterAs("TestSecond", "Second");
  EXPECT_STREQ("TestFirst", registry.GetName(index));
  EXPECT_EQ(index, registry.FindNameText("testfirst", -1));
  EXPECT_FALSE(first.IsRescanPending());
  registry.SetUpAll();
  EXPECT_TRUE(first.IsRescanPending()) << "scanned at the first access only";
  EXPECT_EQ(V({"One"}), Names(first));
  EXPECT_EQ(V({"Two"}), Names(second));
  // The name used for registering has also become the collection's list name.
  EXPECT_STREQ("TestSecond", second.GetListName().GetText());
}

// Collections are unloaded in reverse order, but the items inside one go from first to last. That
// gives b1 from the second collection, then a1 and a2 from the first.
TEST_F(CollectionTest, UnloadAllGoesFromTheLastRegisteredToTheFirst) {
  folder_.WriteFile("First/A1.gadget", Gadget("a1"));
  folder_.WriteFile("First/A2.gadget", Gadget("a2"));
  folder_.WriteFile("Second/B1.gadget", Gadget("b1"));
  folder_.WriteFile("Third/C1.gadget", Gadget("c1"));
  CGadgetLibrary first(kGadgetKind), second(kGadgetKind), pending(kGadgetKind);
  first.SetSource("TestFirst", "First", 0);
  second.SetSource("TestSecond", "Second", 0);
  pending.SetSource("TestPending", "Third", 0);
  // Everything has to be loaded first, or there would be no destructor calls to compare.
  for (CGadgetLibrary* library : {&first, &second, &pending})
    for (int i = 0; i < library->GetCount(); ++i) ASSERT_NE(nullptr, library->GetItem(i));
  // Setting the source again leaves this collection with a pending scan, so UnloadAll passes it
  // over and c1 is missing from the labels.
  pending.SetSource(nullptr, "Third", 0);  // a collection waiting for its scan cannot unload
  DestroyedLabels().clear();

  ql::GetResourceCollectionRegistry().UnloadAll();
  EXPECT_EQ(V({"b1", "a1", "a2"}), DestroyedLabels());
  EXPECT_FALSE(first.IsObjectLoaded(0));
  // The names stay and the objects come back on demand.
  EXPECT_EQ(V({"A1", "A2"}), Names(first));
  ASSERT_NE(nullptr, first.GetItem(1));
  EXPECT_STREQ("a2", first.GetItem(1)->m_Label.GetText());
}

// The three were queued by the static registrations near the top of the file. Their neighbouring
// indexes show that they were sorted first and then registered one after the other.
TEST_F(CollectionTest, CollectionsQueuedAtLoadRegisterByOrderThenName) {
  ql::CResourceCollectionRegistry& registry = ql::GetResourceCollectionRegistry();
  const int alpha = registry.FindNameText("QueuedAlpha", -1);
  const int zeta = registry.FindNameText("QueuedZeta", -1);
  const int late = registry.FindNameText("QueuedLate", -1);
  ASSERT_GE(alpha, 0);
  EXPECT_EQ(alpha + 1, zeta);
  EXPECT_EQ(zeta + 1, late);
  // The registry must hold the same library that the function returns, not a second one.
  EXPECT_EQ(QueuedAlpha(), registry.GetEntry(alpha).collection);
}

TEST_F(CollectionTest, ObjectsAreTracedToTheirFilesAndSavedThere) {
  folder_.WriteFile("Data/Gadgets/Main.gadget", Gadget("main"));
  CGadgetLibrary library(kGadgetKind);
  library.RegisterAs("TestData", "Data");
  // Registering alone does not give the collection its source; this call does, and the lookup
  // below needs it.
  ql::GetResourceCollectionRegistry().SetUpAll();
  CTestGadget* main = Item(library, "Gadgets/Main");
  ASSERT_NE(nullptr, main);
  CTextString path;
  // Goes from the object's pointer back to the file it was loaded from, which works only for an
  // object that a registered collection holds.
  EXPECT_TRUE(ql::FindObjectSourceFile(main, &path));
  EXPECT_STREQ("Data/Gadgets/Main.gadget", path.GetText());
  EXPECT_EQ(0, library.IndexOfObject(main));

  main->m_Label = "changed";
  // Writes the object's present values to that file, so the new label replaces the one it was
  // loaded with.
  EXPECT_TRUE(ql::SaveObjectToSourceFile(main));
  EXPECT_NE(std::string::npos, folder_.ReadFile("Data/Gadgets/Main.gadget").find("Label=changed\r\n"));

  // This gadget belongs to no collection. Tracing and saving must answer false and the index is
  // -1, and the test keeps ownership of it.
  std::unique_ptr<CTestGadget> stranger(new CTestGadget);
  EXPECT_FALSE(ql::FindObjectSourceFile(stranger.get(), &path));
  EXPECT_FALSE(ql::SaveObjectToSourceFile(stranger.get()));
  EXPECT_EQ(-1, library.IndexOfObject(stranger.get()));
}

TEST_F(CollectionTest, NewItemsStartAtTheirDefaultsAndAreSaved) {
  folder_.WriteFile("Data/Zed.gadget", Gadget("zed"));
  CGadgetLibrary library(kGadgetKind);
  library.RegisterAs("TestData", "Data");
  library.SetSource(nullptr, "Data", 0);
  // The extension is dropped whatever its case, so the item is called "New" and its file is
  // "New.gadget".
  const int index = library.AddNewItem(CTextString("New.GADGET"));
  EXPECT_EQ(1, index) << "appended after Zed";
  // Zed is item 0 and New is appended as item 1 instead of being sorted in before it. Existing
  // indexes stay valid, but the list no longer counts as sorted, and lookup by name still has to
  // find the item.
  EXPECT_FALSE(library.IsSorted());
  EXPECT_STREQ("New", library.GetName(index));
  CTestGadget* added = library.GetItem(index);
  ASSERT_NE(nullptr, added);
  EXPECT_STREQ("none", added->m_Label.GetText());
  EXPECT_EQ(5, added->m_Size);
  // The file is there without any explicit save, and it starts with the class name and writes the
  // default label out.
  const std::string saved = folder_.ReadFile("Data/New.gadget");
  EXPECT_EQ(0u, saved.find("CTestGadget\r\n{\r\n")) << saved;
  EXPECT_NE(std::string::npos, saved.find("Label=none\r\n"));
  EXPECT_EQ(index, library.FindNameText("New", -1));
  ql::CVirtualArray* tree = library.GetVirtualArray();
  ASSERT_EQ(2, tree->GetChildCount(tree->GetRoot())) << "the tree is rebuilt with the new item";
  EXPECT_STREQ("New", tree->GetFullPath(index).GetText());
}

}  // namespace

namespace {

// Names that would leave the collection's folder never become items, whether
// they come from the disk or from an archive.
TEST_F(CollectionTest, ScansRefuseNamesThatLeaveTheFolder) {
  // The program path is set so that the "Ludora" folder beside it can be mounted, as in the test
  // with disk and archive together.
  folder_.WriteFile("Program.exe", "MZ not an archive");
  ql::SetModulePathOverride(folder_.Join("Program.exe").c_str());
  folder_.WriteFile("Ludora/Resources/Gadgets/Fine.gadget", Gadget("fine"));
  // A name with ";" or ":" in it must not be listed even though it lies inside the folder.
  folder_.WriteFile("Ludora/Resources/Gadgets/Semi;colon.gadget", Gadget("semicolon"));
  folder_.WriteFile("Ludora/Resources/Gadgets/Co:lon.gadget", Gadget("colon"));
  // Three entries try different ways out: climbing with "..", a folder made of dots and a space,
  // and a drive letter. Packed is an ordinary name and shows that the archive was read, so the
  // others are missing because they were refused.
  folder_.WriteFile("Ludora/Resources/Gadgets.zip", qltest::ZipFixture()
                                                        .Add("../../Escape.gadget", Gadget("climb"))
                                                        .Add("... /Dots.gadget", Gadget("dots"))
                                                        .Add("C:/Drive.gadget", Gadget("drive"))
                                                        .Add("Packed.gadget", Gadget("packed"))
                                                        .Build());
  ql::MountArchives("Ludora", 0, false);
  CGadgetLibrary library(kGadgetKind);
  library.SetSource(nullptr, "Resources", 0);
  // One good name from the disk and one from the archive remain out of seven.
  EXPECT_EQ(V({"Gadgets/Fine", "Gadgets/Packed"}), Names(library));
}

}  // namespace
