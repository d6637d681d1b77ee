// Tests of the load-filter chain: ordering by id, the request table and its
// refusals, removal, copies, locking, the run-length hook's modes, the chain's
// application (starting rectangle, AND of the answers) and the default chains.
#include <gtest/gtest.h>

#include <vector>

#include "image/DepthConversion.h"
#include "image/ImageLoadFilter.h"
#include "image/LoadFilters.h"
#include "tests/image/ImageTestFrames.h"

namespace ql {
namespace {

using test::FrameDepthScope;

// Stands in for the encoder's node: id 8, its mode kept.
class FakeRunLengthNode : public CImageLoadFilter {
 public:
  explicit FakeRunLengthNode(int32_t mode) : CImageLoadFilter(LoadFilterRunLengthEncode), mode_(mode) {}
  CImageLoadFilter* Clone() const override { return new FakeRunLengthNode(mode_); }
  bool Apply(CFrame*, const CRect&) override { return true; }
  int32_t mode_;
};

// A plain function is needed because the hook is held as a RunLengthEncodeFilterMaker value; the
// chain that requested the node then owns it.
CImageLoadFilter* MakeFakeRunLengthNode(int32_t mode) { return new FakeRunLengthNode(mode); }

// Installs the fake encoder node while alive.
class RunLengthMakerScope {
 public:
  // The initializer list reads the current maker before the body replaces it, so previous_ holds
  // what was installed on entry, even when that is null.
  explicit RunLengthMakerScope(RunLengthEncodeFilterMaker maker) : previous_(GetRunLengthEncodeFilterMaker()) {
    SetRunLengthEncodeFilterMaker(maker);
  }
  // Restoring the earlier maker lets scopes nest and keeps one test's hook from reaching the next.
  ~RunLengthMakerScope() { SetRunLengthEncodeFilterMaker(previous_); }

 private:
  RunLengthEncodeFilterMaker previous_;
};

// Starts at the head's successor, so the head's own id 0 is left out and a chain without filters
// gives an empty vector.
std::vector<int32_t> Ids(const CImageLoadFilter& chain) {
  std::vector<int32_t> ids;
  for (const CImageLoadFilter* n = chain.GetNext(); n; n = n->GetNext()) ids.push_back(n->GetId());
  return ids;
}

// Records what it was given and answers a fixed result; counts destructions.
int g_Destroyed = 0;
// Clones share the seen_ vector, so it must outlive every chain holding such a node; null means
// record nothing. Clones add to g_Destroyed as well, which is why a test that counts sets it to
// zero first.
class RecordingNode : public CImageLoadFilter {
 public:
  RecordingNode(int32_t id, bool answer, std::vector<CRect>* seen)
      : CImageLoadFilter(id), answer_(answer), seen_(seen) {}
  ~RecordingNode() override { ++g_Destroyed; }
  CImageLoadFilter* Clone() const override { return new RecordingNode(GetId(), answer_, seen_); }
  bool Apply(CFrame*, const CRect& rect) override {
    if (seen_) seen_->push_back(rect);
    return answer_;
  }

 private:
  bool answer_;
  std::vector<CRect>* seen_;
};

TEST(ImageLoadFilterChain, NodesAreKeptInAscendingIdOrder) {
  RunLengthMakerScope maker(MakeFakeRunLengthNode);
  FrameDepthScope depth(16);
  CImageLoadFilter chain;
  EXPECT_EQ(0, chain.GetId());
  EXPECT_EQ(-1, chain.GetOwnTargetDepth());
  // The requests arrive out of order, so the sorted result below can only come from the insertion
  // itself.
  for (int32_t request : {8, 3, 11, 6}) EXPECT_TRUE(chain.AddFilter(request)) << request;
  EXPECT_EQ((std::vector<int32_t>{3, 6, 8, 11}), Ids(chain));
  // Request 2 has to land before the first node and 10 between 8 and 11, covering the front and
  // the middle of the list.
  EXPECT_TRUE(chain.AddFilter(2));
  EXPECT_TRUE(chain.AddFilter(10));
  EXPECT_EQ((std::vector<int32_t>{2, 3, 6, 8, 10, 11}), Ids(chain));
}

TEST(ImageLoadFilterChain, RequestsThatAreRefused) {
  FrameDepthScope depth(16);
  CImageLoadFilter chain;
  ASSERT_TRUE(chain.AddFilter(11));
  EXPECT_FALSE(chain.AddFilter(12));  // both make node 11
  EXPECT_FALSE(chain.AddFilter(11));
  // These lie just outside or well outside the accepted requests, 2 to 12. A refusal must leave
  // the chain as it was, which the id check after the loop confirms.
  for (int32_t request : {-1, 0, 1, 13, 100}) EXPECT_FALSE(chain.AddFilter(request)) << request;
  EXPECT_EQ((std::vector<int32_t>{11}), Ids(chain));
  EXPECT_TRUE(chain.RemoveFilter(11));
  EXPECT_FALSE(chain.RemoveFilter(11));
  // A request number is not always a node id: 12 makes node 11 with dithering on. It succeeds only
  // now because the earlier node 11 has been removed.
  EXPECT_TRUE(chain.AddFilter(12));
  auto* convert = dynamic_cast<CConvertDepthFilter*>(chain.FindFilter(11));
  ASSERT_NE(nullptr, convert);
  EXPECT_TRUE(convert->IsDithered());
  EXPECT_EQ(16, convert->GetTargetBits());

  // Without an encoder's hook the run-length requests cannot be met.
  RunLengthMakerScope none(nullptr);
  EXPECT_FALSE(chain.AddFilter(8));
  EXPECT_FALSE(chain.AddFilter(9));
  EXPECT_EQ((std::vector<int32_t>{11}), Ids(chain));
}

// One request may insert two nodes: 4 also brings 7 unless the target depth is 8. With 7 already
// present, as in {16, {7}, {4, 7}}, the request still succeeds and 7 is not doubled.
TEST(ImageLoadFilterChain, BlendedWithBlackBringsUnpremultiplyUnlessTheTargetIs8) {
  struct Case {
    int frameDepth;
    std::vector<int32_t> before;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {16, {}, {4, 7}}, {8, {}, {4}}, {16, {7}, {4, 7}}, {16, {11}, {4, 7, 11}}, {8, {11}, {4, 11}},
  };
  for (const Case& c : cases) {
    FrameDepthScope depth(c.frameDepth);
    CImageLoadFilter chain;
    for (int32_t r : c.before) ASSERT_TRUE(chain.AddFilter(r));
    EXPECT_TRUE(chain.AddFilter(4));
    EXPECT_EQ(c.expected, Ids(chain)) << "depth " << c.frameDepth;
  }
}

TEST(ImageLoadFilterChain, RunLengthModeFollowsTheTargetDepth) {
  RunLengthMakerScope maker(MakeFakeRunLengthNode);
  struct Case {
    int convertDepth;  // frame depth when the conversion node is made; 0: none
    int frameDepth;    // frame depth when the encoder node is made
    int32_t request;
    int32_t mode;
  };
  const Case cases[] = {
      {8, 16, 8, 0}, {16, 8, 8, 1}, {0, 8, 8, 0}, {0, 16, 8, 1}, {8, 8, 9, 1}, {0, 16, 9, 1},
  };
  // The conversion node's depth wins over the frame depth. In {8, 16, 8, 0} node 11 was made at 8,
  // so request 8 gives mode 0 although the frame depth is 16 by then. With no conversion node the
  // frame depth decides: 8 gives mode 0 and 16 gives mode 1. Request 9 gives mode 1 even when both
  // depths are 8.
  for (const Case& c : cases) {
    CImageLoadFilter chain;
    if (c.convertDepth) {
      // This scope ends with the block, before the encoder's depth is set, so node 11 has to keep
      // the depth it was made with.
      FrameDepthScope depth(c.convertDepth);
      ASSERT_TRUE(chain.AddFilter(11));
    }
    FrameDepthScope depth(c.frameDepth);
    ASSERT_TRUE(chain.AddFilter(c.request));
    auto* node = dynamic_cast<FakeRunLengthNode*>(chain.FindFilter(8));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(c.mode, node->mode_) << c.convertDepth << " " << c.frameDepth << " " << c.request;
    EXPECT_FALSE(chain.AddFilter(c.request == 8 ? 9 : 8));  // one node 8 per chain
  }
}

TEST(ImageLoadFilterChain, TargetDepthComesFromTheFirstConversionAfterTheNode) {
  CImageLoadFilter chain;
  {
    FrameDepthScope depth(24);
    EXPECT_EQ(24, chain.GetTargetDepth());
    ASSERT_TRUE(chain.AddFilter(3));
  }
  {
    FrameDepthScope depth(8);
    ASSERT_TRUE(chain.AddFilter(11));
  }
  // A frame depth different from the conversion's 8 makes the two sources distinguishable in the
  // checks below.
  FrameDepthScope depth(16);
  EXPECT_EQ(8, chain.GetTargetDepth());
  EXPECT_EQ(8, chain.FindFilter(3)->GetTargetDepth());
  EXPECT_EQ(16, chain.FindFilter(11)->GetTargetDepth());  // nothing after it
}

TEST(ImageLoadFilterChain, RemovingAMiddleNodeKeepsTheRest) {
  g_Destroyed = 0;
  {
    CImageLoadFilter chain;
    // A true answer from InsertNode means the chain now owns the node and will delete it.
    for (int32_t id : {20, 21, 22, 23}) ASSERT_TRUE(chain.InsertNode(new RecordingNode(id, true, nullptr)));
    EXPECT_TRUE(chain.RemoveFilter(21));
    EXPECT_EQ(1, g_Destroyed);
    EXPECT_EQ((std::vector<int32_t>{20, 22, 23}), Ids(chain));
    EXPECT_FALSE(chain.HasFilter(21));
    EXPECT_TRUE(chain.HasFilter(23));
    EXPECT_EQ(nullptr, chain.FindFilter(99));

    // A second node of an id already present is not taken.
    auto* twin = new RecordingNode(22, true, nullptr);
    EXPECT_FALSE(chain.InsertNode(twin));
    // A refused node still belongs to the caller, so it must be deleted here. That makes two
    // destructions, node 21 and the twin; the three nodes left in the chain bring the total to
    // five when the block ends.
    delete twin;
    EXPECT_EQ(2, g_Destroyed);
  }
  // The head takes the rest of its chain with it.
  EXPECT_EQ(5, g_Destroyed);

  g_Destroyed = 0;
  CImageLoadFilter chain;
  for (int32_t id : {20, 21, 22}) ASSERT_TRUE(chain.InsertNode(new RecordingNode(id, true, nullptr)));
  // DeleteNext drops the whole tail, not just the neighbour: called on 20, it destroys both 21 and
  // 22.
  chain.FindFilter(20)->DeleteNext();
  EXPECT_EQ(2, g_Destroyed);
  EXPECT_EQ((std::vector<int32_t>{20}), Ids(chain));
}

TEST(ImageLoadFilterChain, ALockedChainRefusesChanges) {
  FrameDepthScope depth(16);
  CImageLoadFilter chain;
  ASSERT_TRUE(chain.AddFilter(3));
  chain.SetLocked(true);
  EXPECT_FALSE(chain.AddFilter(6));
  EXPECT_FALSE(chain.RemoveFilter(3));
  auto* node = new RecordingNode(20, true, nullptr);
  EXPECT_FALSE(chain.InsertNode(node));
  delete node;
  chain.SetLocked(false);
  EXPECT_TRUE(chain.RemoveFilter(3));
  EXPECT_TRUE(Ids(chain).empty());
}

TEST(ImageLoadFilterChain, CopiesCloneEveryNodeAndDropIdsAlreadyThere) {
  FrameDepthScope depth(16);
  CImageLoadFilter source;
  for (int32_t request : {3, 5, 12}) ASSERT_TRUE(source.AddFilter(request));
  CImageLoadFilter target;
  {
    FrameDepthScope eight(8);
    ASSERT_TRUE(target.AddFilter(11));  // kept: the copy's 12 is dropped
  }
  ASSERT_TRUE(target.AddFilter(2));
  // The target holds {2, 11} and the source {3, 5, 11}, so only 3 and 5 are added.
  source.CopyTo(&target);
  EXPECT_EQ((std::vector<int32_t>{2, 3, 5, 11}), Ids(target));
  // The nodes must be distinct objects, since each chain deletes its own.
  EXPECT_NE(source.FindFilter(3), target.FindFilter(3));
  EXPECT_EQ(5u, static_cast<CAlphaThresholdFilter*>(target.FindFilter(3))->GetThreshold());
  EXPECT_EQ(15u, static_cast<CCropColorThresholdFilter*>(target.FindFilter(5))->GetThreshold());
  auto* convert = static_cast<CConvertDepthFilter*>(target.FindFilter(11));
  // Depth 8 without dithering shows that the target's own node 11 survived; the source's is 16 and
  // dithered.
  EXPECT_EQ(8, convert->GetTargetBits());
  EXPECT_FALSE(convert->IsDithered());

  CImageLoadFilter fresh;
  source.CopyTo(&fresh);
  auto* copied = static_cast<CConvertDepthFilter*>(fresh.FindFilter(11));
  EXPECT_EQ(16, copied->GetTargetBits());
  EXPECT_TRUE(copied->IsDithered());
  EXPECT_EQ(Ids(source), Ids(fresh));

  // A head's clone is an empty head.
  CImageLoadFilter* head = source.Clone();
  EXPECT_EQ(0, head->GetId());
  EXPECT_EQ(nullptr, head->GetNext());
  delete head;
}

TEST(ImageLoadFilterChain, ApplyRunsEveryNodeWithTheStartingSize) {
  // Declared before the chains so that it outlives the nodes pointing to it.
  std::vector<CRect> seen;
  CImageLoadFilter chain;
  ASSERT_TRUE(chain.InsertNode(new CCropToBoundsFilter));
  // The false answer comes before a true one, so a chain that returned only the last answer would
  // fail this test.
  ASSERT_TRUE(chain.InsertNode(new RecordingNode(20, false, &seen)));
  ASSERT_TRUE(chain.InsertNode(new RecordingNode(21, true, &seen)));
  CFrame frame;
  std::vector<test::Bgra> pixels(10 * 8, test::Bgra{0, 0, 0, 0});
  // The index is row times width plus column, so the single opaque pixel sits at column 4, row 3.
  // Cropping to it leaves a width of 1, yet both recorders must still be given 10 by 8.
  pixels[3 * 10 + 4] = test::Bgra{1, 2, 3, 255};
  test::FillPlain32(&frame, 10, 8, pixels);
  // One node answers false: so does the chain, and the nodes after it still run.
  EXPECT_FALSE(chain.Apply(&frame));
  ASSERT_EQ(2u, seen.size());
  for (const CRect& r : seen) {
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(10, r.right);
    EXPECT_EQ(8, r.bottom);
  }
  EXPECT_EQ(1, frame.Width());
  EXPECT_FALSE(chain.Apply(nullptr));

  CImageLoadFilter agreeing;
  ASSERT_TRUE(agreeing.InsertNode(new RecordingNode(21, true, &seen)));
  EXPECT_TRUE(agreeing.Apply(&frame));
}

// Threshold, crop, un-premultiply and conversion in id order on one image: the
// faint pixel is cleared before the crop, so the box ignores it.
TEST(ImageLoadFilterChain, FiltersRunInIdOrder) {
  FrameDepthScope depth(16);
  CImageLoadFilter chain;
  // Requested in descending order, so the result depends on the chain sorting them before it runs.
  for (int32_t request : {11, 7, 6, 3}) ASSERT_TRUE(chain.AddFilter(request));
  std::vector<test::Bgra> pixels(6 * 4, test::Bgra{0, 0, 0, 0});
  // Alpha 4 is just under the threshold of 5 that request 3 sets. If this pixel survived, the box
  // would start at the top left corner.
  pixels[0] = test::Bgra{200, 200, 200, 4};         // faint: cleared, then outside the box
  pixels[1 * 6 + 2] = test::Bgra{0, 64, 128, 128};  // premultiplied at alpha 128
  pixels[2 * 6 + 4] = test::Bgra{255, 255, 255, 255};
  CFrame frame;
  test::FillPlain32(&frame, 6, 4, pixels);
  // The remaining pixels at (2, 1) and (4, 2) give a box of 3 by 2. The crop adds the box's left
  // and top to the offset: -3 + 2 and -2 + 1 both give -1.
  frame.SetHotSpotOffset(-3, -2);
  EXPECT_TRUE(chain.Apply(&frame));
  ASSERT_EQ(16, frame.BitsPerPixel());
  ASSERT_EQ(3, frame.Width());
  ASSERT_EQ(2, frame.Height());
  EXPECT_EQ(-1, frame.HotSpotX());
  EXPECT_EQ(-1, frame.HotSpotY());
  // (128, 64, 0) at alpha 128 becomes about (255, 127, 0): 565 (31, 32, 0).
  EXPECT_EQ(uint32_t(31 << 11 | 32 << 5), test::PlainPixel(frame, 0));
  // Index 5 in the 3 by 2 result is the bottom right corner, where the white pixel ends up.
  EXPECT_EQ(0xFFFFu, test::PlainPixel(frame, 5));
  EXPECT_EQ(0u, test::PlainPixel(frame, 1));
}

TEST(ImageLoadFilterChain, DefaultChainsAreRebuiltOnEveryCall) {
  // The default chains include node 8, which can only be made while an encoder hook is installed.
  RunLengthMakerScope maker(MakeFakeRunLengthNode);
  struct Case {
    int depth;
    bool frameDither;
    int32_t mode;
  };
  // The second pass changes the depth, so the same default chains must come back with new
  // dithering, target bits and mode rather than those of the first pass.
  for (const Case& c : {Case{16, true, 1}, Case{8, false, 0}}) {
    FrameDepthScope depth(c.depth);
    CImageLoadFilter* frames = GetDefaultFrameLoadFilters();
    EXPECT_EQ((std::vector<int32_t>{3, 6, 7, 8, 11}), Ids(*frames));
    auto* convert = static_cast<CConvertDepthFilter*>(frames->FindFilter(11));
    EXPECT_EQ(c.frameDither, convert->IsDithered());
    EXPECT_EQ(c.depth, convert->GetTargetBits());
    EXPECT_EQ(c.mode, static_cast<FakeRunLengthNode*>(frames->FindFilter(8))->mode_);
    // A change to a default chain lasts only until the next call: the head keeps its address, but
    // node 6 is back. Node pointers such as convert should be fetched again after that call.
    frames->RemoveFilter(6);
    EXPECT_EQ(frames, GetDefaultFrameLoadFilters());
    EXPECT_TRUE(frames->HasFilter(6));

    CImageLoadFilter* sequences = GetDefaultSequenceLoadFilters();
    EXPECT_NE(frames, sequences);
    EXPECT_EQ((std::vector<int32_t>{3, 6, 7, 8, 11}), Ids(*sequences));
    EXPECT_FALSE(static_cast<CConvertDepthFilter*>(sequences->FindFilter(11))->IsDithered());
  }
}

}  // namespace
}  // namespace ql
