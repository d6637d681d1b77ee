// Stand-alone frames and the frame and sequence collections over our sample
// data: options and their load chain, property files, caches written on first
// load and reused, item references, and the sequence property hook.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "ImageTestFrames.h"
#include "blit/BlitType.h"
#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "image/DepthConversion.h"
#include "image/FrameLibrary.h"
#include "image/ImageLoadFilter.h"
#include "image/RunLengthEncode.h"
#include "image/SequenceLibrary.h"
#include "image/StandAloneFrame.h"

namespace ql {
namespace {

using test::FrameDepthScope;

// Copy reads below this folder and writes the same relative path into the test's temporary folder,
// so one path string serves both sides.
const std::string kSampleData = std::string(QL_TEST_SOURCE_DIR) + "/data/Ludora";

// The walk starts at the head's successor, so the head node is left out of the id lists the tests
// compare.
std::vector<int32_t> Ids(const CImageLoadFilter& chain) {
  std::vector<int32_t> ids;
  for (const CImageLoadFilter* n = chain.GetNext(); n; n = n->GetNext()) ids.push_back(n->GetId());
  return ids;
}

// False has two meanings here: the chain has no conversion node, or it has one that does not
// dither.
bool Dithered(const CImageLoadFilter& chain) {
  auto* convert = dynamic_cast<CConvertDepthFilter*>(chain.FindFilter(LoadFilterConvertDepth));
  return convert && convert->IsDithered();
}

TEST(StandAloneFrame, DefaultsAndTheChainTheyCompose) {
  FrameDepthScope depth(16);
  CStandAloneFrame frame;
  frame.ResetProperties();
  EXPECT_EQ(uint32_t(StandAloneRunLengthEncode | StandAloneCropColor0 | StandAloneDoDither), frame.GetLoadFlags());
  EXPECT_EQ(65u, frame.GetQuality());
  EXPECT_EQ(&g_NormalBlitType, frame.GetBlitType());
  std::unique_ptr<CImageLoadFilter> chain(frame.ComposeLoadFilters(nullptr));
  // With no caller's chain, the options alone decide the nodes. The comparison covers their order
  // as well as their presence.
  EXPECT_EQ((std::vector<int32_t>{3, 6, 7, 8, 11}), Ids(*chain));
  EXPECT_TRUE(Dithered(*chain));

  // A caller's chain keeps its other nodes; its conversion and encoder are the options'.
  CImageLoadFilter caller;
  // Three nodes go in, but the first composition below gives back two: centring is dropped because
  // its option is off.
  ASSERT_TRUE(caller.AddFilter(LoadFilterConvertDepth));
  ASSERT_TRUE(caller.AddFilter(LoadFilterAlphaThreshold));
  ASSERT_TRUE(caller.AddFilter(LoadFilterCenterHotSpot));
  CPropertyDescriptor* dither = CStandAloneFrame::GetStaticClassInfo()->FindPropertyByName(CTextString("Do Dither"));
  CPropertyDescriptor* rle =
      CStandAloneFrame::GetStaticClassInfo()->FindPropertyByName(CTextString("Run Length Encode"));
  ASSERT_TRUE(dither && rle);
  dither->SetFromText(&frame, CTextString("0"), nullptr);
  rle->SetFromText(&frame, CTextString("0"), nullptr);
  chain.reset(frame.ComposeLoadFilters(&caller));
  EXPECT_EQ((std::vector<int32_t>{3, 11}), Ids(*chain)) << "no centring unless asked, no encoder";
  EXPECT_FALSE(Dithered(*chain));
  CPropertyDescriptor* centre =
      CStandAloneFrame::GetStaticClassInfo()->FindPropertyByName(CTextString("Center Hot Spot"));
  centre->SetFromText(&frame, CTextString("1"), nullptr);
  // The same caller's chain is composed a second time. Turning the centring option on adds node 2
  // in front, while 3 and 11 stay as they were.
  chain.reset(frame.ComposeLoadFilters(&caller));
  EXPECT_EQ((std::vector<int32_t>{2, 3, 11}), Ids(*chain));
}

TEST(StandAloneFrame, BlitTypeAndBlackBiasFollowEachOther) {
  CStandAloneFrame frame;
  frame.ResetProperties();
  CPropertyDescriptor* type = CStandAloneFrame::GetStaticClassInfo()->FindPropertyByName(CTextString("Blit Type"));
  ASSERT_NE(nullptr, type);
  // The blit type is chosen by its display name. Setting it must change the pointer that
  // GetBlitType returns, and the same name must read back through GetText.
  type->SetFromText(&frame, CTextString("Transparent Mask"), nullptr);
  EXPECT_EQ(&g_TransparentMaskBlitType, frame.GetBlitType());
  EXPECT_FALSE(frame.HasFlag(StandAloneLoadBlackBiased));
  CTextString text;
  type->GetText(&frame, &text);
  EXPECT_STREQ("Transparent Mask", text.GetText());
}

// ------------------------------------------------------------ the collections over the sample data

class SampleLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base folder is saved as a string before SetBaseFolder replaces it, since TearDown needs
    // the old path to put it back.
    savedBase_ = GetBaseFolder().GetText();
    // Each frame gets its .TGA and its .Frame file, but no .frm16 cache, so the first load in a
    // test has to build one.
    for (const char* name : {"Referral_Background", "Purchase_Background"}) {
      Copy(std::string("Resources/Frames/") + name + ".TGA");
      Copy(std::string("Cache/Resources/Frames/") + name + ".Frame");
    }
    Copy("Cache/Resources/Sequences/MousePointer.Sequence");
    SetBaseFolder(folder_.Path().c_str());
  }
  // The base folder outlives the fixture. Without this, later tests would resolve their relative
  // paths in this test's folder.
  void TearDown() override { SetBaseFolder(savedBase_.c_str()); }
  void Copy(const std::string& path) {
    const std::string bytes = qltest::ReadWholeFile(kSampleData + "/" + path);
    ASSERT_FALSE(bytes.empty()) << path;
    folder_.WriteFile(path, bytes);
  }
  uint64_t Time(const std::string& path) { return GetFileTimeByPath(path.c_str(), 0, 0); }

  // GoogleTest builds a new fixture for each test, so caches and property files written by one
  // test are not seen by the next.
  qltest::TempFolder folder_;
  std::string savedBase_;
};

TEST_F(SampleLibraryTest, FramesLoadFromSourcesThenFromTheirCaches) {
  FrameDepthScope depth(16);
  const std::string cache = "Cache/Resources/Frames/-Referral_Background.frm16";
  const std::string source = "Cache/Resources/Frames/Referral_Background.Frame";
  CFrameLibrary library;
  library.SetSource(nullptr, "Resources", 0);
  ASSERT_EQ(2, library.GetCount());
  // Index 0 is Purchase_Background, although SetUp writes Referral_Background first. Listed names
  // carry the Frames folder, while FindFrame also accepts the bare name.
  EXPECT_STREQ("Frames/Purchase_Background", library.GetName(0));
  CFrame* frame = library.FindFrame("Referral_Background");
  ASSERT_NE(nullptr, frame);
  EXPECT_TRUE(frame->IsKindOf(CStandAloneFrame::GetStaticClassInfo()));
  EXPECT_EQ(1024, frame->Width());
  EXPECT_EQ(768, frame->Height());
  EXPECT_EQ(16, frame->BitsPerPixel());
  EXPECT_EQ(FrameRunLengthAlphaPlane, frame->RunLengthKind());
  EXPECT_TRUE(ValidateRunLengthFrame(*frame));
  ASSERT_TRUE(FileExists(cache.c_str(), 0));
  // The cache takes the time of its .Frame source. The second half of this test relies on that
  // match to have the cache accepted.
  EXPECT_EQ(Time(source), Time(cache));

  // A repeated lookup returns the frame already loaded, not a second copy.
  EXPECT_EQ(frame, library.FindOrDie("Referral_Background"));
  EXPECT_FATAL(library.FindOrDie("No_Such_Background"), "Fatal Not Found Error", "No_Such_Background");

  // A second collection reads the cache: the source is not even readable now.
  const uint64_t time = Time(source);
  folder_.WriteFile(source, "damaged");
  // Writing the damaged bytes gave the source a new time. Putting the old one back keeps the cache
  // matching, so a good frame below can come just from the cache.
  ASSERT_TRUE(SetFileTimeByPath(source.c_str(), time, 0, 4));
  CFrameLibrary again;
  again.SetSource(nullptr, "Resources", 0);
  CFrame* cached = again.FindFrame("Referral_Background");
  ASSERT_NE(nullptr, cached);
  // Read in place from the cache held in memory: the same frame on borrowed storage.
  EXPECT_EQ(frame->Flags() | FrameBorrowedStorage, cached->Flags());
  EXPECT_EQ(frame->GetInstanceSize(), cached->GetInstanceSize());
  EXPECT_EQ(0, std::memcmp(frame->Pixels(), cached->Pixels(), 64));

  // The reference draws through the frame's blit type ("Normal") onto a surface.
  ItemReferenceFactory factory = library.GetItemReferenceFactory();
  ASSERT_NE(nullptr, factory);
  // The factory hands over a new object, which the unique_ptr deletes. Its second argument is the
  // item's index, looked up here by name.
  std::unique_ptr<CObject> object(factory(&library, library.FindNameText("Referral_Background", -1)));
  auto* reference = static_cast<CFrameReference*>(object.get());
  EXPECT_EQ(frame, reference->GetFrame());
  EXPECT_EQ(&g_NormalBlitType, reference->GetBlitType());
  CFrame surface;
  surface.Create(1024, 768, 16);
  reference->Draw(&surface, 0, 0);
  EXPECT_NE(0u, surface.GetPixelValue(10, 10));
  EXPECT_NE(surface.GetPixelValue(10, 10), surface.GetPixelValue(10, 700)) << "a gradient";
}

TEST_F(SampleLibraryTest, PropertyFilesSetTheOptionsAndMustNameAFrameClass) {
  FrameDepthScope depth(16);
  // The property file sits beside the .TGA and has to exist before the first FindFrame, which is
  // when the options are read.
  folder_.WriteFile("Resources/Frames/Purchase_Background.txt",
                    "CStandAloneFrame\r\n{\r\n\tRun Length Encode=0\r\n\tBlit Type=Transparent Mask\r\n}\r\n");
  CFrameLibrary library;
  library.SetSource(nullptr, "Resources", 0);
  auto* frame = static_cast<CStandAloneFrame*>(library.FindFrame("Purchase_Background"));
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(0u, frame->RunLengthKind());
  EXPECT_EQ(&g_TransparentMaskBlitType, frame->GetBlitType());
  // A reference made from the library and an index takes over the frame's own blit type. Index 0
  // is Purchase_Background.
  EXPECT_EQ(&g_TransparentMaskBlitType, CFrameReference(&library, 0).GetBlitType());

  // This frame has not been requested yet, so its property file is read at the lookup below. The
  // fatal message must contain the path of that file.
  folder_.WriteFile("Resources/Frames/Referral_Background.txt", "CSequence\r\n{\r\n}\r\n");
  EXPECT_FATAL(library.FindFrame("Referral_Background"), "Fatal Error", "Resources/Frames/Referral_Background.txt");
}

// Fill runs in the main plane of a 16-bit run-length frame.
int CountFills(const CFrame& frame) {
  // Each code byte holds a kind and a count. With 0x80 set it skips up to 127 pixels and has no
  // data; with 0x40 it is followed by that many 2-byte pixels; otherwise one 2-byte value fills
  // the run. For example, 05 34 12 83 is a fill of 5 and a skip of 3: one fill, 8 columns. The row
  // ends when the counts reach the width, so the codes must cover each row completely.
  int fills = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    const uint8_t* codes = frame.Pixels() + frame.RowOffsets()[y];
    for (int x = 0; x < frame.Width();) {
      const uint8_t c = *codes++;
      const int n = c & 0x80 ? c & 0x7f : c & 0x3f;
      if (!(c & 0x80)) codes += c & 0x40 ? 2 * n : 2;
      fills += (c & 0xc0) == 0;
      x += n;
    }
  }
  return fills;
}

TEST_F(SampleLibraryTest, RleAllCopyMakesNoFillsForOneLoadOnly) {
  FrameDepthScope depth(16);
  folder_.WriteFile("Resources/Frames/Purchase_Background.txt", "CStandAloneFrame\r\n{\r\n\tRLE All Copy=1\r\n}\r\n");
  // The fill threshold is shared by all loads. It is read before loading and compared at the end,
  // to show that the RLE All Copy option did not leave it changed.
  const int32_t threshold = GetRunLengthFillThreshold();
  CFrameLibrary library;
  library.SetSource(nullptr, "Resources", 0);
  CFrame* copies = library.FindFrame("Purchase_Background");
  CFrame* usual = library.FindFrame("Referral_Background");
  ASSERT_TRUE(copies && usual);
  ASSERT_EQ(FrameRunLengthAlphaPlane, copies->RunLengthKind());
  EXPECT_EQ(0, CountFills(*copies));
  // This frame is loaded after the all-copy one from the same library, so its fills show that the
  // option ended with that one load.
  EXPECT_GT(CountFills(*usual), 1000) << "flat backgrounds are mostly fills";
  EXPECT_EQ(threshold, GetRunLengthFillThreshold());
}

TEST_F(SampleLibraryTest, PointerSequenceLoadsPlaysAndDraws) {
  FrameDepthScope depth(16);
  // The item's folder, where its property text is kept.
  folder_.WriteFile("Resources/Sequences/-MousePointer/Properties.txt", "CSequence\r\n{\r\n}\r\n");
  CSequenceLibrary library;
  library.SetSource("Test Sequences", "Resources", 0);
  ASSERT_EQ(1, library.GetCount());
  EXPECT_STREQ("Sequences/MousePointer", library.GetName(0));
  CSequence* pointer = library.FindSequence("MousePointer");
  ASSERT_NE(nullptr, pointer);
  ASSERT_EQ(4u, pointer->GetFrameCount());
  EXPECT_FLOAT_EQ(6.0f, pointer->GetFramesPerSecond());
  EXPECT_EQ(&g_TransparentMaskBlitType, pointer->GetBlitType());
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_NE(nullptr, pointer->GetFrame(i));
    EXPECT_EQ(FrameRunLengthAlphaPlane, pointer->GetFrame(i)->RunLengthKind()) << "translucent edges";
  }
  ASSERT_TRUE(FileExists("Cache/Resources/Sequences/-MousePointer.seq16", 0));
  // A separate object reads the .seq16 file directly, without the library, so the comparison
  // checks the file's content and not the sequence in memory.
  CSequence compiled;
  ASSERT_TRUE(compiled.LoadCompiled("Resources/Sequences", "MousePointer")) << "the compiled file reads back";
  ASSERT_EQ(4u, compiled.GetFrameCount());
  EXPECT_EQ(pointer->GetFrame(3)->GetInstanceSize(), compiled.GetFrame(3)->GetInstanceSize());
  CTextString path;
  library.GetItemPath(0, &path);
  EXPECT_STREQ("Resources/Sequences/-MousePointer/Properties.txt", path.GetText());

  std::unique_ptr<CObject> object(library.GetItemReferenceFactory()(&library, 0));
  auto* reference = static_cast<CSequenceReference*>(object.get());
  ASSERT_EQ(pointer, reference->GetSequence());
  reference->Advance(1.0f);  // six frames: 6 mod 4
  EXPECT_FLOAT_EQ(2.0f, reference->GetPosition());
  // Half a second at 6 frames per second adds 3 to position 2, and 5 mod 4 is 1.
  reference->Advance(0.5f);
  EXPECT_FLOAT_EQ(1.0f, reference->GetPosition());
  CFrame surface;
  surface.Create(64, 64, 16);
  reference->Draw(&surface, 10, 10);
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) lit += surface.GetPixelValue(x, y) != 0;
  EXPECT_GT(lit, 40);
  EXPECT_EQ(0u, surface.GetPixelValue(5, 5)) << "nothing above and left of the tip";

  // A property change of a library sequence saves it beside its item and reloads it.
  pointer->SetQuality(80);
  const std::string saved = folder_.ReadFile("Resources/Sequences/-MousePointer/Properties.txt");
  EXPECT_NE(std::string::npos, saved.find("Quality=80")) << saved;
  EXPECT_EQ(4u, pointer->GetFrameCount()) << "reloaded from its files";
}

TEST_F(SampleLibraryTest, ASequenceThatDoesNotLoadStaysAnEmptyObject) {
  // The source is damaged before the library looks at it, and SetUp copies no .seq16 file, so
  // there is nothing else to load from.
  folder_.WriteFile("Cache/Resources/Sequences/MousePointer.Sequence", "damaged");
  CSequenceLibrary library;
  library.SetSource(nullptr, "Resources", 0);
  CSequence* sequence = library.GetSequence(0);
  ASSERT_NE(nullptr, sequence);
  EXPECT_EQ(0u, sequence->GetFrameCount());
  CSequenceReference reference(&library, 0);
  // With no frames there is no count to wrap the position by, so it has to stay at 0 however far
  // it is advanced.
  reference.Advance(3.0f);
  EXPECT_EQ(0.0f, reference.GetPosition());
}

}  // namespace
}  // namespace ql
