// Loading product data held in writable data zips: frame caches and compiled
// sequences in an archive are read when fresh and otherwise shadowed by disk
// copies below "Cache/", and a font file its loader would re-save stays as the
// archive has it. No load changes an archive's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/MountList.h"
#include "files/PathQueries.h"
#include "image/Frame.h"
#include "image/ImageLoadFilter.h"
#include "image/Sequence.h"
#include "object/Object.h"
#include "text/Font.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/MountedFolderTest.h"
#include "tests/zip/ZipFixture.h"

namespace {

using qltest::ZipFixture;
using qltest::ZipFixtureMember;

// A 32-bit frame of width x height in one colour (the shade tells frames apart).
std::unique_ptr<ql::CFrame> Solid(int width, int height, uint8_t shade) {
  auto frame = std::make_unique<ql::CFrame>();
  frame->Create(width, height, 32);
  for (int i = 0; i < width * height; ++i) {
    uint8_t* p = frame->Pixels() + size_t(i) * 4;
    p[0] = shade, p[1] = uint8_t(shade / 2), p[2] = uint8_t(255 - shade), p[3] = 255;
  }
  return frame;
}

template <typename Write>
std::string Bytes(Write write) {
  ql::CFileHandle file;
  file.Attach(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite);
  write(&file);
  const auto* memory = static_cast<const ql::CMemoryStream*>(file.GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), file.GetLength());
}

// A ".Frame" source: hot spot (0, 0), the lossless container.
std::string FrameSource(ql::CFrame& image) {
  return Bytes([&](ql::CFileHandle* f) {
    f->WriteU32(0);
    f->WriteU32(0);
    image.WriteFrameContainer(f, 65, true);
  });
}

ZipFixtureMember Member(const std::string& name, const std::string& data, uint16_t dosTime) {
  ZipFixtureMember m;
  m.name = name;
  m.data = data;
  m.dosTime = dosTime;
  return m;
}

class ArchivedDataLoad : public qltest::MountedFolderTest {
 protected:
  void SetUp() override {
    MountedFolderTest::SetUp();
    savedDepth_ = ql::GetFrameBitDepth();
    ql::SetFrameBitDepth(16);
  }
  void TearDown() override {
    ql::SetFrameBitDepth(savedDepth_);
    MountedFolderTest::TearDown();
  }
  int savedDepth_ = 0;
};

}  // namespace

TEST_F(ArchivedDataLoad, LoadsNeverWriteIntoTheArchivesAndDiskCachesShadowStaleOnes) {
  // Cache.zip, mounted at Cache/: sources with stale caches, and one frame
  // whose cache carries its source's time (fresh) but another image.
  auto logo = Solid(6, 4, 40), fresh = Solid(5, 5, 90), freshCache = Solid(3, 2, 200);
  ql::CFrame cacheBody;
  cacheBody.CopyFrom(freshCache.get());
  cacheBody.SetBitsPerPixel(32);
  ql::CSequence spin;
  spin.SetFramesPerSecond(10.0f);
  spin.AddFrame(Solid(4, 3, 10).release(), false, false);
  spin.AddFrame(Solid(2, 5, 70).release(), false, false);
  const std::string sequenceSource = Bytes([&](ql::CFileHandle* f) { spin.WriteSourceBody(f, 65, true, false); });
  const uint16_t noon = 0x6000, later = 0x6010;
  const std::string cacheZip = ZipFixture()
                                   .Add(Member("Art/Logo.Frame", FrameSource(*logo), noon))
                                   .Add(Member("Art/-Logo.frm16", "stale, never read", later))
                                   .Add(Member("Art/Fresh.Frame", FrameSource(*fresh), noon))
                                   .Add(Member("Art/-Fresh.frm32", Bytes([&](ql::CFileHandle* f) {
                                                 cacheBody.WriteFrameFile(f);
                                               }), noon))
                                   .Add(Member("Art/Spin.Sequence", sequenceSource, noon))
                                   .Add(Member("Art/-Spin.seq16", "stale, never read", later))
                                   .Build();
  // Data.zip, mounted at Data/: a font file short of its full property text,
  // which its loader brings up to date where it may write.
  const std::string fontText = "CFont\r\n{\r\n\tPoint Size=14\r\n}\r\n";
  const std::string dataZip = ZipFixture().Add("Fonts/Main.FONT.TXT", fontText).Build();
  folder_.WriteFile("Ludora/Cache.zip", cacheZip);
  folder_.WriteFile("Ludora/Data.zip", dataZip);
  folder_.WriteFile("Ludora/Loose.FONT.TXT", fontText);
  ql::MountArchives("Ludora", 0, false);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first loads (the archive's caches are stale)" : "second loads (the disk's are fresh)");
    ql::CFrame frame;
    ASSERT_TRUE(frame.Load("Art", "Logo", nullptr, true, 0));
    EXPECT_EQ(6, frame.Width());
    ql::CSequence sequence;
    ASSERT_TRUE(sequence.Load("Art", "Spin", nullptr));
    ASSERT_EQ(2u, sequence.GetFrameCount());
    EXPECT_EQ(5, sequence.GetFrame(1)->Height());
    std::unique_ptr<ql::CObject> font(ql::LoadObjectFromFile("Data/Fonts/Main.FONT.TXT", 0, true));
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(14, static_cast<ql::CFont*>(font.get())->GetPointSize());
    EXPECT_EQ(cacheZip, folder_.ReadFile("Ludora/Cache.zip"));
    EXPECT_EQ(dataZip, folder_.ReadFile("Ludora/Data.zip"));
    // The rebuilt caches went to the disk below Cache/, stamped with the sources' times.
    for (const char* cache : {"Cache/Art/-Logo.frm16", "Cache/Art/-Spin.seq16"}) {
      EXPECT_TRUE(std::filesystem::exists(folder_.Join(std::string("Ludora/") + cache))) << cache;
      EXPECT_EQ(ql::GetFileTimeByPath("Cache/Art/Logo.Frame", 0, 0),
                ql::GetFileTimeByPath(cache, ql::FileOpenDiskOnly, 0))
          << cache;
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.Join("Ludora/Data/Fonts/Main.FONT.TXT")));
  }
  // The disk caches are what the second loads read: one changed in place (its
  // time kept) is what a load now gives.
  const uint64_t stamp = ql::GetFileTimeByPath("Cache/Art/-Logo.frm16", ql::FileOpenDiskOnly, 0);
  ql::CFrame other;
  other.CopyFrom(Solid(9, 1, 5).get());
  folder_.WriteFile("Ludora/Cache/Art/-Logo.frm16", Bytes([&](ql::CFileHandle* f) { other.WriteFrameFile(f); }));
  ASSERT_TRUE(ql::SetFileTimeByPath("Cache/Art/-Logo.frm16", stamp, 0, 4));
  ql::CFrame shadowed;
  ASSERT_TRUE(shadowed.Load("Art", "Logo", nullptr, true, 0));
  EXPECT_EQ(9, shadowed.Width());

  // A fresh cache in the archive is read as it is (at depth 32 its name is
  // -Fresh.frm32), and no disk copy is made.
  ql::SetFrameBitDepth(32);
  ql::CFrame fromArchive;
  ASSERT_TRUE(fromArchive.Load("Art", "Fresh", nullptr, true, 0));
  EXPECT_EQ(3, fromArchive.Width());
  EXPECT_FALSE(std::filesystem::exists(folder_.Join("Ludora/Cache/Art/-Fresh.frm32")));

  // A loose font file on the disk is still brought up to date by its load.
  std::unique_ptr<ql::CObject> loose(ql::LoadObjectFromFile("Loose.FONT.TXT", 0, true));
  ASSERT_NE(nullptr, loose);
  EXPECT_NE(fontText, folder_.ReadFile("Ludora/Loose.FONT.TXT"));
  EXPECT_EQ(cacheZip, folder_.ReadFile("Ludora/Cache.zip"));
  EXPECT_EQ(dataZip, folder_.ReadFile("Ludora/Data.zip"));
}
