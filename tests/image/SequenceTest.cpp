// Sequences: frames by clock and fraction, bounds and offsets, the ".Sequence"
// body, compiled files by file time, damaged files, and the property hook.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "ImageTestFrames.h"
#include "core/Message.h"
#include "files/CompressedBlock.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "image/FrameFile.h"
#include "image/Sequence.h"
#include "object/Object.h"

namespace ql {
namespace {

using test::FrameDepthScope;

// Builds a test frame whose bytes depend on both shade and position, so swapped frames or shifted
// pixels show in a comparison. Sums wrap at 256: pixel 7 gets alpha 259 - 256 = 3. The caller owns
// the result and either hands it to a sequence or wraps it in a unique_ptr.
CFrame* Solid(int width, int height, uint8_t shade, int hotX = 0, int hotY = 0) {
  auto* frame = new CFrame;
  frame->Create(width, height, 32);
  for (int i = 0; i < width * height; ++i) {
    uint8_t* p = frame->Pixels() + size_t(i) * 4;
    p[0] = shade;
    p[1] = uint8_t(shade + i);
    p[2] = uint8_t(255 - shade);
    p[3] = uint8_t(i * 37);
  }
  frame->SetHotSpotOffset(hotX, hotY);
  return frame;
}

std::vector<int32_t> Edges(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Copies the raw bytes of a plain frame. The pitch counts pixels, so it is multiplied by the pixel
// size. A null frame or one without pixels gives an empty vector, so check for null separately
// where that matters.
std::vector<uint8_t> Pixels(const CFrame* frame) {
  if (!frame || !frame->Pixels()) return {};
  return std::vector<uint8_t>(frame->Pixels(), frame->Pixels() + size_t(frame->Pitch()) * size_t(frame->Height()) *
                                                                     size_t(frame->BytesPerPixel()));
}

TEST(Sequence, FrameForTheClock) {
  // The frame number is ticks * rate / 1000, rounded to nearest and then wrapped by the frame
  // count. At 15 frames per second 33 ms is 0.495 and stays on frame 0, while 34 ms is 0.51 and
  // gives frame 1. 1100 ms is 16.5, which rounds to the even 16 and wraps to 6.
  CSequence sequence;
  sequence.SetFramesPerSecond(15.0f);
  EXPECT_EQ(nullptr, sequence.GetFrameAtTicks(0)) << "no frames";
  for (int i = 0; i < 10; ++i) sequence.AddFrame(Solid(2, 2, uint8_t(i)), false, false);
  const struct {
    uint32_t ticks;
    uint32_t frame;
  } cases[] = {
      {0, 0}, {33, 0}, {34, 1}, {300, 4} /* 4.5 rounds to even */, {1000, 5}, {1100, 6}, {0xffffff, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sequence.GetFrame(c.frame), sequence.GetFrameAtTicks(c.ticks)) << c.ticks << " ms";
  sequence.SetFramesPerSecond(-15.0f);
  // Only a non-null result is required; which frame a negative rate picks is left open.
  EXPECT_NE(nullptr, sequence.GetFrameAtTicks(1000)) << "a negative rate still picks a frame";
}

TEST(Sequence, FrameForAFraction) {
  // Unlike the clock, a fraction is cut toward zero and held at the last frame instead of
  // wrapping: 0.55 of 10 frames is 5.5, so frame 5, and 1.0 gives 9. -0.05 is cut to 0, but -0.1
  // reaches -1, which selects the last frame, not the first.
  CSequence sequence;
  EXPECT_EQ(nullptr, sequence.GetFrameAtFraction(0.5f));
  for (int i = 0; i < 10; ++i) sequence.AddFrame(Solid(2, 2, uint8_t(i)), false, false);
  const struct {
    float fraction;
    uint32_t frame;
  } cases[] = {
      {0.0f, 0}, {0.55f, 5}, {0.999f, 9}, {1.0f, 9}, {-0.05f, 0}, {-0.1f, 9}, {-3.0f, 9}, {7.0f, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sequence.GetFrame(c.frame), sequence.GetFrameAtFraction(c.fraction)) << c.fraction;
}

TEST(Sequence, BoundsAndRenderOffsets) {
  CSequence sequence;
  CRect bounds;
  // Without frames the bounds are inverted, left beyond right and top beyond bottom. Code that
  // uses them must check for an empty sequence first.
  sequence.GetBounds(&bounds);
  EXPECT_EQ((std::vector<int32_t>{99999, 999999, -999999, -999999}), Edges(bounds));
  EXPECT_EQ(nullptr, sequence.GetBlitType()) << "no blit type until one is set";

  struct Counter : CMessageListener {
    int seen = 0;
    int32_t id = GetMessageId("CChangedAntiAliasingMessage");
    // Counts only the anti-aliasing message. ++seen > 0 is there to count within the expression,
    // and other messages return false.
    bool HandleMessage(CMessage& m) override { return m.GetTypeId() == id && ++seen > 0; }
  } counter;
  // Added before the frames, so the total of 4 below also shows that AddFrame sends no such
  // message.
  GetMessageListeners().AddListener(&counter);
  sequence.AddFrame(Solid(4, 3, 1, -2, -1), false, false);
  sequence.AddFrame(Solid(6, 2, 2, 1, 5), false, false);
  sequence.GetBounds(&bounds);
  // A frame spans from its hot spot offset to that offset plus its size: (-2, -1) to (2, 2) and
  // (1, 5) to (7, 7). The bounds are the union of the two.
  EXPECT_EQ((std::vector<int32_t>{-2, -1, 7, 7}), Edges(bounds));
  // An offset is subtracted from the hot spot of every frame: -2 - 5 = -7 and 1 - 5 = -4.
  sequence.SetXOffset(5);
  EXPECT_EQ(-7, sequence.GetFrame(0)->HotSpotX());
  EXPECT_EQ(-4, sequence.GetFrame(1)->HotSpotX());
  sequence.SetYOffset(2);
  EXPECT_EQ(-3, sequence.GetFrame(0)->HotSpotY());
  sequence.GetBounds(&bounds);
  EXPECT_EQ((std::vector<int32_t>{-7, -3, 2, 5}), Edges(bounds));
  // Offsets are absolute, not added up: setting 0 takes back the earlier 5 and 2, and the hot
  // spots return to their first values.
  sequence.SetXOffset(0);
  sequence.SetYOffset(0);
  EXPECT_EQ(-2, sequence.GetFrame(0)->HotSpotX());
  EXPECT_EQ(-1, sequence.GetFrame(0)->HotSpotY());
  EXPECT_EQ(4, counter.seen) << "one message per change";
  // The listener lives on this test's stack, so it must be removed before the test returns.
  GetMessageListeners().RemoveListener(&counter);
}

TEST(Sequence, LegacyBlackBiasLineWithZeroKeepsTheBlitType) {
  CSequence sequence;
  sequence.SetBlitTypeIndex(0);
  sequence.ReadCustomProperties(CTextString("LOAD BLACK BIAS"), CTextString("0"), nullptr);
  EXPECT_EQ(0, sequence.GetBlitTypeIndex());
}

// ------------------------------------------------------------ files

class SequenceFileTest : public ::testing::Test {
 protected:
  // Each test works in its own temporary base folder, so relative paths such as Cache/Anim land
  // there. The old base is kept as a string of its own and restored in TearDown, before folder_ is
  // destroyed.
  void SetUp() override {
    savedBase_ = GetBaseFolder().GetText();
    SetBaseFolder(folder_.Path().c_str());
  }
  void TearDown() override { SetBaseFolder(savedBase_.c_str()); }
  uint64_t Time(const std::string& path) { return GetFileTimeByPath(path.c_str(), 0, 0); }
  // A failed ASSERT here is reported but returns only from this helper; the test goes on.
  void SetTime(const std::string& path, uint64_t time) { ASSERT_TRUE(SetFileTimeByPath(path.c_str(), time, 0, 4)); }

  // A sequence of three frames (one null) saved losslessly as Cache/Anim/<name>.Sequence.
  void SaveThree(const char* name, uint8_t shade) {
    // The null frame in the middle checks that an empty slot keeps its index. The second shade is
    // shade + 50, so a caller passing 10 compares frame 2 with shade 60.
    CSequence sequence;
    sequence.SetFramesPerSecond(12.0f);
    sequence.AddFrame(Solid(5, 3, shade, -1, -2), false, false);
    sequence.AddFrame(nullptr, false, false);
    sequence.AddFrame(Solid(2, 6, uint8_t(shade + 50), 3, 0), false, false);
    ASSERT_TRUE(sequence.SaveSource("Anim", name, 65, true, false));
  }

  qltest::TempFolder folder_;
  std::string savedBase_;
};

TEST_F(SequenceFileTest, SourceRoundTripKeepsFramesHotSpotsAndRate) {
  // Working at 32 bits keeps the depth of the source frames, so the loaded pixels can be compared
  // byte for byte, alpha included.
  FrameDepthScope depth(32);
  SaveThree("Spin", 10);
  CSequence loaded;
  ASSERT_TRUE(loaded.LoadSource("Anim", "Spin"));
  ASSERT_EQ(3u, loaded.GetFrameCount());
  EXPECT_FLOAT_EQ(12.0f, loaded.GetFramesPerSecond());
  std::unique_ptr<CFrame> a(Solid(5, 3, 10, -1, -2)), c(Solid(2, 6, 60, 3, 0));
  ASSERT_NE(nullptr, loaded.GetFrame(0));
  EXPECT_EQ(nullptr, loaded.GetFrame(1));
  ASSERT_NE(nullptr, loaded.GetFrame(2));
  EXPECT_EQ(Pixels(a.get()), Pixels(loaded.GetFrame(0)));
  EXPECT_EQ(Pixels(c.get()), Pixels(loaded.GetFrame(2)));
  EXPECT_EQ(-1, loaded.GetFrame(0)->HotSpotX());
  EXPECT_EQ(-2, loaded.GetFrame(0)->HotSpotY());
  EXPECT_EQ(3, loaded.GetFrame(2)->HotSpotX());
}

TEST_F(SequenceFileTest, CompiledFileIsStampedReusedAndRebuiltWhenStale) {
  FrameDepthScope depth(16);
  SaveThree("Spin", 10);
  // The working depth is part of the compiled name: at 16 bits it ends in .seq16.
  const std::string source = "Cache/Anim/Spin.Sequence", compiled = "Cache/Anim/-Spin.seq16";
  // A fixed time lets a later source be given exactly the same one.
  SetTime(source, 130000000000000000ull);
  CSequence sequence;
  ASSERT_TRUE(sequence.Load("Anim", "Spin", nullptr));
  ASSERT_TRUE(FileExists(compiled.c_str(), 0));
  // The compiled file takes over the source's time. Equal times are what later marks it as
  // current.
  EXPECT_EQ(Time(source), Time(compiled));
  const std::vector<uint8_t> first = Pixels(sequence.GetFrame(0));

  // Another source with the same time: the compiled file is read.
  SaveThree("Spin", 99);
  // The source now holds shade 99 under the old time. Getting the old pixels back proves that the
  // compiled file was read and that only the time decides.
  SetTime(source, 130000000000000000ull);
  CSequence again;
  ASSERT_TRUE(again.Load("Anim", "Spin", nullptr));
  ASSERT_EQ(3u, again.GetFrameCount());
  EXPECT_EQ(first.size(), Pixels(again.GetFrame(0)).size());
  EXPECT_EQ(16, again.GetFrame(0)->BitsPerPixel());
  // Frame 0 is 5 by 3 pixels of 2 bytes each, 30 bytes in all.
  EXPECT_EQ(0, std::memcmp(first.data(), again.GetFrame(0)->Pixels(), 5 * 3 * 2));

  // Stale: the source is read and the compiled file rewritten (not only stamped).
  SetTime(source, 130000000010000000ull);
  CSequence fresh;
  ASSERT_TRUE(fresh.Load("Anim", "Spin", nullptr));
  EXPECT_NE(0, std::memcmp(first.data(), fresh.GetFrame(0)->Pixels(), 5 * 3 * 2));
  EXPECT_EQ(Time(source), Time(compiled));
  // Reads the compiled file without the source. If it had only been given the new time, the pixels
  // of shade 10 would come back here.
  CSequence reread;
  ASSERT_TRUE(reread.LoadCompiled("Anim", "Spin"));
  EXPECT_EQ(0, std::memcmp(fresh.GetFrame(0)->Pixels(), reread.GetFrame(0)->Pixels(), 5 * 3 * 2));

  // A truncated compiled file with the right time is rebuilt, never used.
  const std::string whole = folder_.ReadFile(compiled);
  folder_.WriteFile(compiled, whole.substr(0, whole.size() - 7));
  // Writing the file changed its time. Setting it back makes the file look current, so only the
  // failed read can cause the rebuild.
  SetTime(compiled, Time(source));
  CSequence repaired;
  ASSERT_TRUE(repaired.Load("Anim", "Spin", nullptr));
  EXPECT_EQ(3u, repaired.GetFrameCount());
  EXPECT_EQ(whole, folder_.ReadFile(compiled));
}

// A compiled file is read in place: its run-length frames point into the
// file's block, which the sequence keeps and frees once with its frames; they
// are the frames a copying read of the same file gives.
TEST_F(SequenceFileTest, CompiledFramesAreReadInPlaceFromTheFileBlock) {
  FrameDepthScope depth(16);
  CSequence made;
  made.SetFramesPerSecond(8.0f);
  made.AddFrame(Solid(9, 4, 30, -2, -1), false, false);
  made.AddFrame(nullptr, false, false);
  made.AddFrame(Solid(3, 7, 140, 1, 2), false, false);
  ASSERT_TRUE(made.SaveSource("Anim", "Glow", 65, true, true));  // the frames are run-length encoded
  CSequence built;
  // This first load builds the compiled file; the loads in the loop below then find it current and
  // read it.
  ASSERT_TRUE(built.Load("Anim", "Glow", nullptr));
  const std::string compiled = folder_.ReadFile("Cache/Anim/-Glow.seq16");
  ASSERT_FALSE(compiled.empty());

  // The same bytes read by copying, for comparison.
  CObjectStream copying;
  ASSERT_TRUE(copying.OpenOnStream(new CMemoryStream, FileOpenRead | FileOpenWrite, true));
  copying.Write(compiled.data(), uint32_t(compiled.size()));
  // Back to the start, since the write left the position at the end.
  copying.Seek(0);
  CSequence copied;
  ASSERT_TRUE(copied.ReadBinary(&copying));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // ClearFrames runs before this sequence is destroyed, so the block is released by clearing.
    // The sequence named kept below covers release by the destructor.
    CSequence inPlace;
    ASSERT_TRUE(inPlace.Load("Anim", "Glow", nullptr));
    ASSERT_EQ(3u, inPlace.GetFrameCount());
    EXPECT_EQ(nullptr, inPlace.GetFrame(1));
    for (uint32_t i : {0u, 2u}) {
      const CFrame* a = inPlace.GetFrame(i);
      const CFrame* b = copied.GetFrame(i);
      ASSERT_TRUE(a && b);
      EXPECT_NE(0u, a->RunLengthKind());
      EXPECT_TRUE(a->Flags() & FrameBorrowedStorage);
      EXPECT_FALSE(b->Flags() & FrameBorrowedStorage);
      // Apart from the borrowed bit, both ways of reading must give the same flags.
      EXPECT_EQ(b->Flags(), a->Flags() & ~FrameBorrowedStorage);
      EXPECT_EQ(b->HotSpotX(), a->HotSpotX());
      EXPECT_EQ(b->GetInstanceSize(), a->GetInstanceSize());
      // The first three bytes of a run-length block are the low bytes of its size, lowest first.
      // The comparison covers the main plane only.
      const uint32_t size = uint32_t(a->Pixels()[0]) | uint32_t(a->Pixels()[1]) << 8 | uint32_t(a->Pixels()[2]) << 16;
      EXPECT_EQ(0, std::memcmp(a->Pixels(), b->Pixels(), size));
    }
    // Cleared and loaded again, and destroyed loaded: the block is freed once
    // (the sanitizer build catches a double or foreign free).
    inPlace.ClearFrames();
    EXPECT_EQ(0u, inPlace.GetFrameCount());
  }
  CSequence kept;
  ASSERT_TRUE(kept.Load("Anim", "Glow", nullptr));
  EXPECT_TRUE(kept.GetFrame(0)->Flags() & FrameBorrowedStorage);
}

TEST_F(SequenceFileTest, AFailedSourceNeverStampsTheCompiledFile) {
  FrameDepthScope depth(16);
  SaveThree("Spin", 10);
  const std::string source = "Cache/Anim/Spin.Sequence", compiled = "Cache/Anim/-Spin.seq16";
  CSequence sequence;
  ASSERT_TRUE(sequence.Load("Anim", "Spin", nullptr));
  const uint64_t stamped = Time(compiled);
  folder_.WriteFile(source, "not a sequence");
  // A time other than the stamped one makes the compiled file stale, so the load has to turn to
  // the damaged source.
  SetTime(source, stamped + 10000000);
  CSequence broken;
  EXPECT_FALSE(broken.Load("Anim", "Spin", nullptr));
  EXPECT_EQ(0u, broken.GetFrameCount());
  // If the failed load had stamped the compiled file with the new time, the next load would take
  // the old frames as current.
  EXPECT_EQ(stamped, Time(compiled));
  ASSERT_EQ(0, std::remove(folder_.Join(source).c_str()));
  EXPECT_FALSE(broken.Load("Anim", "Spin", nullptr)) << "the compiled file's time differs from a missing source's";
  EXPECT_EQ(stamped, Time(compiled));
}

// A ".Sequence" body from a header text and a strip frame.
std::string Body(const std::string& header, CFrame* strip) {
  // The body is built in memory: the header text as a compressed block, then the strip's
  // container. With a null strip it ends after the header.
  CFileHandle file;
  file.Attach(new CMemoryStream, FileOpenRead | FileOpenWrite);
  CCompressor().WriteCompressedBlock(&file, header.data(), uint32_t(header.size()), 9);
  if (strip) strip->WriteFrameContainer(&file, 65, true);
  const auto* memory = static_cast<const CMemoryStream*>(file.GetStream());
  // The bytes are copied with an explicit length, because they may contain zeros and the stream's
  // memory must not be relied on after this function.
  return std::string(reinterpret_cast<const char*>(memory->GetData()), file.GetLength());
}

// Each cell is six numbers: left, top, right, bottom and the two hot spot offsets. Right and
// bottom are exclusive, and the item count is taken from the list so that it matches the entries.
std::string Header(const std::vector<std::vector<int>>& cells) {
  std::string text =
      "CSequenceFrameInfoList\r\n{\r\n\tFrame Infos=Array\r\n\t{\r\n\t\tItem Count=" + std::to_string(cells.size()) +
      "\r\n";
  for (const auto& c : cells) {
    text += "\t\tFrame Info=CFrameInfo\r\n\t\t{\r\n";
    const char* names[] = {"Left", "Top", "Right", "Bottom", "UpperLeftXOffset", "UpperLeftYOffset"};
    for (int i = 0; i < 6; ++i) text += std::string("\t\t\t") + names[i] + "=" + std::to_string(c[size_t(i)]) + "\r\n";
    text += "\t\t}\r\n";
  }
  return text + "\t}\r\n\tFPS=10\r\n}\r\n";
}

// Cells and hot spots are checked against the strip before use.
TEST_F(SequenceFileTest, HostileSourcesFailTheirRead) {
  FrameDepthScope depth(32);
  std::unique_ptr<CFrame> strip(Solid(8, 4, 3));
  // The strip is 8 by 4, so a right edge of 8 is still good while 9 is too far, and a bottom of 5
  // is one row too low. A zero-width cell and a missing strip are no errors: the read succeeds and
  // the slot counts as a null frame.
  const struct {
    const char* name;
    std::string body;
    bool reads;
    uint32_t frames;
  } cases[] = {
      {"good cells", Body(Header({{0, 0, 4, 4, 0, 0}, {4, 0, 8, 3, 1, 1}}), strip.get()), true, 2},
      {"cell past the strip's right", Body(Header({{4, 0, 9, 4, 0, 0}}), strip.get()), false, 0},
      {"cell below the strip", Body(Header({{0, 2, 4, 5, 0, 0}}), strip.get()), false, 0},
      {"negative left", Body(Header({{-1, 0, 4, 4, 0, 0}}), strip.get()), false, 0},
      {"inverted cell", Body(Header({{5, 0, 4, 4, 0, 0}}), strip.get()), false, 0},
      {"hot spot beyond a frame's range", Body(Header({{0, 0, 4, 4, 70000, 0}}), strip.get()), false, 0},
      {"empty cell is a null frame", Body(Header({{2, 0, 2, 4, 0, 0}}), strip.get()), true, 1},
      {"no strip: null frames", Body(Header({{0, 0, 4, 4, 0, 0}}), nullptr), true, 1},
      {"header of another class", Body("CFrameInfo\r\n{\r\n}\r\n", strip.get()), false, 0},
      {"header that is not text", Body("\x01\x02garbage", strip.get()), false, 0},
      {"not a block", std::string("\x02 nothing"), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile("Cache/Anim/Case.Sequence", c.body);
    CSequence sequence;
    EXPECT_EQ(c.reads, sequence.LoadSource("Anim", "Case"));
    // A failed read must leave the sequence empty, with no frames from cells accepted before the
    // bad one.
    EXPECT_EQ(c.frames, sequence.GetFrameCount());
  }
}

TEST_F(SequenceFileTest, ZeroSizedFramesComeBackNull) {
  FrameDepthScope depth(16);
  CSequence sequence;
  sequence.AddFrame(Solid(3, 3, 1), false, false);
  // Create is never called on this frame, so it has neither size nor pixels. The slot survives the
  // round trip, but as null.
  auto* empty = new CFrame;
  sequence.AddFrame(empty, false, false);
  ASSERT_TRUE(sequence.SaveCompiled("Cache/Anim/-Zero.seq16"));
  CSequence back;
  ASSERT_TRUE(back.LoadCompiled("Anim", "Zero"));
  ASSERT_EQ(2u, back.GetFrameCount());
  EXPECT_NE(nullptr, back.GetFrame(0));
  EXPECT_EQ(nullptr, back.GetFrame(1));
  EXPECT_FALSE(sequence.SaveCompiled("Anim/-Zero.seq16")) << "compiled files live below Cache/ only";
  // The path begins with Cache/ but steps out of it, so checking the prefix alone would not be
  // enough.
  EXPECT_FALSE(sequence.SaveCompiled("Cache/../Zero.seq16"));
}

// Damaged compiled files fail the read (the caller rebuilds from the source).
TEST_F(SequenceFileTest, DamagedCompiledFilesFailTheirRead) {
  FrameDepthScope depth(16);
  CSequence sequence;
  sequence.AddFrame(Solid(3, 3, 1), false, false);
  sequence.AddFrame(Solid(2, 5, 9), false, false);
  ASSERT_TRUE(sequence.SaveCompiled("Cache/Anim/-Good.seq16"));
  const std::string good = folder_.ReadFile("Cache/Anim/-Good.seq16");
  // The frame count is the first property after the tag and the version.
  std::string count = good;
  // Bytes 0 to 3 are the tag, 4 to 7 the version and 8 to 11 the count, lowest byte first. FF FF
  // FF 7F makes 2147483647 frames, far more than the file's bytes can hold, and the read must
  // refuse it.
  count[8] = '\xff';
  count[9] = '\xff';
  count[10] = '\xff';
  count[11] = '\x7f';
  std::string version = good;
  // Flipping one bit always gives a different version number, whatever the current one is.
  version[4] ^= 1;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut inside a frame", good.substr(0, good.size() - 5)},
      {"cut before the frames", good.substr(0, good.size() / 3)},
      {"frame count beyond the bytes", count},
      {"another class version", version},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile("Cache/Anim/-Bad.seq16", c.bytes);
    CSequence back;
    // LoadCompiled is called directly, as Load could fall back on a source and hide the failed
    // read.
    EXPECT_FALSE(back.LoadCompiled("Anim", "Bad"));
    EXPECT_EQ(0u, back.GetFrameCount());
  }
}

// Only sequences of the sequence library rewrite data files when a property
// changes; others just keep the value.
TEST_F(SequenceFileTest, PropertyChangesOfOtherSequencesTouchNoFile) {
  CSequence sequence;
  sequence.SetQuality(80);
  sequence.SetLoadFlag(SequenceLossLess, true);
  EXPECT_EQ(80u, sequence.GetQuality());
  EXPECT_TRUE(sequence.GetLoadFlags() & SequenceLossLess);
  // Even with the library flag set, changing the quality must only store the value as long as no
  // collection holds the sequence.
  sequence.SetOwnedByLibrary(true);
  sequence.SetQuality(70);  // no collection holds it: no source file
  EXPECT_EQ(70u, sequence.GetQuality());
  // The temporary folder starts without a Cache folder, so its absence shows that neither a source
  // nor a compiled file was written.
  EXPECT_FALSE(FolderExists("Cache", 0));
}

}  // namespace
}  // namespace ql
