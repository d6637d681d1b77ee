// Bitmap fonts over glyph sequences with their TrueType fallback, glyph-sequence
// files, text overlays and their old property names, and a sample image of
// ours with a line of DejaVu text for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#ifdef QL_HAVE_PNG
#include <png.h>
#endif

#include "../image/ImageTestFrames.h"
#include "../support/TestSupport.h"
#include "blit/NormalBlitType.h"
#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "image/FrameLibrary.h"
#include "image/SequenceLibrary.h"
#include "image/TgaFile.h"
#include "object/Object.h"
#include "text/FontBitmap.h"
#include "text/FontLibrary.h"
#include "text/FrameOverlayOptions.h"
#include "tests/text/SamplePng.h"

namespace ql {
namespace {

using test::FrameDepthScope;

// Exercises bitmap fonts, their glyph files and text overlays against files in temporary folders.
// Tests that need fonts or frames first create a Resources object, which makes a scratch folder
// the base folder, so that relative paths such as Resources/Fonts lead there, and puts the old
// base back at the end. Glyphs come from Glyphs as plain frames or from a sequence file saved by
// one font and loaded by another. Whether a code was served by a bitmap is told by comparing frame
// pointers, not pixels. The last test draws a whole picture and leaves it on disk.
const std::string kData = std::string(QL_TEST_SOURCE_DIR) + "/data/Ludora";

// Our sample resources as the base folder with the TrueType list scanned.
class Resources {
 public:
  // The old base folder is saved in the initialiser, before the body replaces it. The font must be
  // copied before the scan, or the scan has no file to find.
  Resources() : savedBase_(GetBaseFolder().GetText()) {
    Copy("Resources/!default.ttf");
    SetBaseFolder(folder_.Path().c_str());
    ResetTrueTypeFileListForTests();
    ScanTrueTypeFontFiles();
  }
  // The body runs before the members are destroyed, so the base folder is switched back while the
  // scratch folder still exists.
  ~Resources() {
    ResetTrueTypeFileListForTests();
    SetBaseFolder(savedBase_.c_str());
  }
  // The same relative path is used on both sides. A missing sample reads as empty and is written
  // as an empty file, so the mistake shows only when a test uses it.
  void Copy(const std::string& path) const { folder_.WriteFile(path, qltest::ReadWholeFile(kData + "/" + path)); }
  const qltest::TempFolder& Folder() const { return folder_; }

 private:
  qltest::TempFolder folder_;
  std::string savedBase_;
};

// Glyph data of count frames, frame i a (i + 1) x 3 plain frame.
CFontBitmapData* Glyphs(uint32_t count, uint32_t height) {
  auto* data = new CFontBitmapData;
  data->ResetProperties();
  // The round-trip test expects this value back as the ascent: 9 given here is 9 from GetAscent.
  data->m_HeightWithoutDecenders = height;
  for (uint32_t i = 0; i < count; ++i) {
    auto* frame = new CFrame;
    // Widths run from 1 to 7 and then repeat: frame 6 is 7 wide and frame 7 is 1 wide again.
    frame->Create(int(i % 7) + 1, 3, 32);
    frame->FillAllBytes(0xff);
    data->AddFrame(frame, false, false);
  }
  return data;
}

TEST(FontBitmap, CodesInTheRangeComeFromTheGlyphsOthersFromTrueType) {
  Resources resources;
  // The expected results fit a rule on the offset, code minus first: it must be below the frame
  // count and not above last. Code 104 with first 65 has offset 39 of 40 frames and is a bitmap
  // although 104 is past 90; code 105 has offset 40 and is not. With 0..2 and 10 frames, offset 3
  // has a frame but exceeds last 2.
  const struct {
    uint32_t first, last, frames;
    int code;
    bool bitmap;
  } cases[] = {
      {32, 125, 94, 32, true}, {32, 125, 94, 125, true}, {32, 125, 94, 126, false}, {32, 125, 94, 31, false},
      {65, 90, 40, 104, true}, {65, 90, 40, 105, false}, {65, 90, 40, 64, false},   {65, 90, 40, 65, true},
      {0, 255, 10, 9, true},   {0, 2, 10, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " with " << c.frames << " frames, code " << c.code);
    CFontBitmap font;
    font.ResetProperties();
    font.m_FirstAscii = c.first;
    font.m_LastAscii = c.last;
    font.SetGlyphData(Glyphs(c.frames, 11));
    CFrame* glyph = font.GetGlyph(c.code);
    ASSERT_NE(nullptr, glyph);
    // For a code below first the unsigned subtraction wraps, 31 - 32 giving 4294967295. Such a
    // case only needs GetFrame to return something other than the glyph, which is known to be
    // non-null here.
    const CFrame* expected = font.GetGlyphData()->GetFrame(uint32_t(c.code) - c.first);
    EXPECT_EQ(c.bitmap, glyph == expected);
  }
}

TEST(FontBitmap, DefaultsAndSettingsThatKeepTheFace) {
  Resources resources;
  // The empty property block leaves every setting at its default, which the checks below read.
  resources.Folder().WriteFile("Resources/Fonts/Plain.FONT.TXT", "CFontBitmap\r\n{\r\n}\r\n");
  std::unique_ptr<CObject> object(LoadObjectFromFile("Resources/Fonts/Plain.FONT.TXT", 0, false));
  ASSERT_NE(nullptr, object);
  ASSERT_TRUE(object->IsKindOf(CFontBitmap::GetStaticClassInfo()));
  auto* font = static_cast<CFontBitmap*>(object.get());
  EXPECT_EQ(32u, font->m_FirstAscii);
  EXPECT_EQ(125u, font->m_LastAscii);
  EXPECT_EQ(0, font->m_BlendedWithBlack);
  EXPECT_EQ(0, font->m_FixedWidth);
  // No glyph sequence: every code is TrueType, and the ascent is the face's.
  CFrame* tilde = font->GetGlyph('~');
  ASSERT_NE(nullptr, tilde);
  EXPECT_GT(font->GetAscent(), 0);
  font->SetPointSize(40.0f);
  // The pointer from before the size change must come back, so a new point size alone does not
  // redraw a glyph already made.
  EXPECT_EQ(tilde, font->GetGlyph('~')) << "settings changes keep the glyphs";
}

TEST(FontBitmap, WithoutGlyphsOrFaceTheAscentIsZero) {
  CFontBitmap font;
  font.ResetProperties();
  // 'A' is code 65, offset 33 of the 94 frames, so asking for the ascent has no need of a TrueType
  // face; HasFace confirms that none was opened.
  font.SetGlyphData(Glyphs(94, 0));
  EXPECT_EQ(0, font.GetAscent()) << "glyph 'A' is a bitmap; the face was never opened";
  EXPECT_FALSE(font.HasFace());
}

// A glyph-sequence file written, read back (which writes the compiled file),
// and the compiled file found from the font's own file at the first glyph.
TEST(FontBitmap, GlyphSequenceFilesAndTheCompiledGlyphsOfAFontFile) {
  Resources resources;
  FrameDepthScope depth(16);
  {
    // The inner block destroys this font before the reading starts, so the reader can get its
    // codes and glyphs only from the file.
    CFontBitmap source;
    source.ResetProperties();
    source.m_FirstAscii = 48;
    source.m_LastAscii = 57;
    source.SetGlyphData(Glyphs(10, 9));
    ASSERT_TRUE(source.SaveGlyphSequence("Resources/Fonts", "Digits", 65, true, false));
  }
  CFontBitmap reader;
  reader.ResetProperties();
  // The reader starts from the defaults 32 and 125, so 48 and 57 below must have come from the
  // file.
  ASSERT_TRUE(reader.LoadGlyphSequence("Resources/Fonts", "Digits"));
  EXPECT_EQ(48u, reader.m_FirstAscii);
  EXPECT_EQ(57u, reader.m_LastAscii);
  EXPECT_EQ(10u, reader.GetGlyphData()->GetFrameCount());
  EXPECT_EQ(9, reader.GetAscent());
  // The library font further down depends on this file, so the test stops here if it is absent.
  ASSERT_TRUE(FileExists("Cache/Resources/Fonts/-Digits.seq16", 0));

  resources.Folder().WriteFile("Resources/Fonts/Digits.FONT.TXT",
                               "CFontBitmap\r\n{\r\n\tFirst ASCII=48\r\n\tLast ASCII=57\r\n}\r\n");
  CFontLibrary library;
  library.SetSource("Test Bitmap Fonts", "Resources", 0);
  CFont* font = library.GetFont(library.FindNameText("Digits", -1));
  ASSERT_NE(nullptr, font);
  ASSERT_TRUE(font->IsKindOf(CFontBitmap::GetStaticClassInfo()));
  auto* bitmap = static_cast<CFontBitmap*>(font);
  // Asked for before GetGlyphData is checked, because the first glyph request is what loads the
  // glyphs. '7' is code 55, and 55 - 48 gives frame 7.
  CFrame* seven = bitmap->GetGlyph('7');
  ASSERT_NE(nullptr, bitmap->GetGlyphData());
  ASSERT_EQ(10u, bitmap->GetGlyphData()->GetFrameCount());
  EXPECT_EQ(bitmap->GetGlyphData()->GetFrame(7), seven);
  EXPECT_EQ(9, bitmap->GetAscent());
}

TEST(FontBitmap, DamagedGlyphSequenceFilesFail) {
  Resources resources;
  // A header is three little-endian 32-bit numbers: first code, last code and frame count. The
  // second case holds 256, 125 and 10, with one byte of body so that only the first code is wrong.
  // The explicit lengths keep the zero bytes in the strings.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"too short", std::string("\x20\0\0\0", 4)},
      {"first code past 255", std::string("\x00\x01\0\0\x7d\0\0\0\x0a\0\0\0", 12) + "x"},
      {"no body", std::string("\x20\0\0\0\x7d\0\0\0\x0a\0\0\0", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resources.Folder().WriteFile("Cache/Resources/Fonts/Bad.Sequence", c.bytes);
    CFontBitmap font;
    font.ResetProperties();
    EXPECT_FALSE(font.LoadGlyphSequence("Resources/Fonts", "Bad"));
    // Still the default: in the second case this shows that a refused 256 is not stored in the
    // font.
    EXPECT_EQ(32u, font.m_FirstAscii);
  }
}

// ------------------------------------------------------------ overlays

TEST(FrameOverlay, OldPropertyNamesReadAndAreWrittenUnderTheirNewNames) {
  const std::string text =
      "CFrameOverlayOptions\r\n{\r\n\tText Overlays=Array\r\n\t{\r\n\t\tItem Count=1\r\n"
      "\t\tArray Item=CFrameOverlayTextOverlay\r\n\t\t{\r\n\t\t\tText String=Hello\r\n"
      "\t\t\tText HotSpot Coordinates=5,6\r\n\t\t\tText Wrapping Width=200\r\n"
      "\t\t\tJustification=Justify Right\r\n\t\t}\r\n\t}\r\n}\r\n";
  qltest::TempFolder folder;
  folder.WriteFile("Slide.FOO", text);
  std::unique_ptr<CObject> object(LoadObjectFromFile(folder.Join("Slide.FOO").c_str(), FileOpenAsGiven, false));
  ASSERT_NE(nullptr, object);
  auto* options = static_cast<CFrameOverlayOptions*>(object.get());
  ASSERT_EQ(1u, options->m_ListOfTextOverlays.GetCount());
  const CFrameOverlayTextOverlay* overlay = options->m_ListOfTextOverlays[0];
  EXPECT_EQ(5, overlay->m_Position[0]);
  EXPECT_EQ(6, overlay->m_Position[1]);
  EXPECT_EQ(200u, overlay->m_Width);
  // The text above does not mention the line gap, so this is the default.
  EXPECT_EQ(2u, overlay->m_LineGap);
  EXPECT_EQ(JustifyRight, overlay->m_Justification);
  CObjectStream out;
  ASSERT_TRUE(out.OpenOnStream(new CMemoryStream, FileOpenRead | FileOpenWrite, true));
  options->WriteText(&out, true);
  const auto* memory = static_cast<const CMemoryStream*>(out.GetStream());
  // Built with an explicit length, so the stream's data needs no terminating zero.
  const std::string written(reinterpret_cast<const char*>(memory->GetData()), out.GetLength());
  EXPECT_NE(std::string::npos, written.find("Text Bounds Left=5,6")) << written;
  EXPECT_NE(std::string::npos, written.find("Text Bounds Width=200")) << written;
  EXPECT_EQ(std::string::npos, written.find("HotSpot")) << written;
  // If Text String were missing, find would give npos, the largest value, and the comparison would
  // fail too.
  EXPECT_LT(written.find("Text String"), written.find("Text Bounds Left")) << "registration order";
}

TEST(FrameOverlay, JustificationNames) {
  CNamedList& names = GetJustificationNames();
  ASSERT_EQ(3, names.GetCount());
  // Names are looked up by enum value, so the list's order must match the enum's.
  EXPECT_STREQ("Justify Left", names.GetName(JustifyLeft));
  EXPECT_STREQ("Justify Center", names.GetName(JustifyCenter));
  EXPECT_STREQ("Justify Right", names.GetName(JustifyRight));
}

// ------------------------------------------------------------ a sample for the eye


// The referral background loaded through the frame collection at the working
// depth, a line of DejaVu text and the pointer drawn over it, converted to 24
// bits and written under the build folder.
TEST(FrameSample, DrawsOurBackgroundTextAndPointerForAPersonToLookAt) {
  Resources resources;
  resources.Copy("Resources/Frames/Referral_Background.TGA");
  resources.Copy("Cache/Resources/Frames/Referral_Background.Frame");
  resources.Copy("Cache/Resources/Sequences/MousePointer.Sequence");
  FrameDepthScope depth(16);
  CFrameLibrary frames;
  frames.SetSource(nullptr, "Resources", 0);
  CFrame* background = frames.FindFrame("Referral_Background");
  ASSERT_NE(nullptr, background);
  CFrame surface;
  surface.Create(1024, 768, 16);
  CFrameReference(&frames, 0).Draw(&surface, 0, 0);

  CFont font;
  font.ResetProperties();
  font.SetFontFamily(GetTrueTypeFileList().FindNameText(kDefaultFontFamily, -1));
  font.SetPointSize(28.0f);
  font.SetGeneratedColor(CColor(255, 240, 200, 255));
  font.DrawText(&surface, 80, 30, "Quillmoss Ludora: more games to discover", JustifyLeft, 0);

  CSequenceLibrary sequences;
  sequences.SetSource(nullptr, "Resources", 0);
  CSequence* pointer = sequences.FindSequence("MousePointer");
  ASSERT_NE(nullptr, pointer);
  ASSERT_NE(nullptr, pointer->GetFrameAtTicks(500));
  // Uses the same tick, 500, as the null check above, so the frame drawn is the one checked.
  surface.BlitFrameAt(pointer->GetFrameAtTicks(500), 600, 400, *pointer->GetBlitType());

  CFrame image;
  // The surface has 16 bits a pixel; the 24-bit copy gives the pixel test below whole bytes to
  // compare.
  image.Create(1024, 768, 24);
  CRect from{0, 0, 1024, 768}, to = from;
  image.Blit(&surface, &from, &to, g_NormalBlitType);
  int textPixels = 0;
  // Covers 620 x 45 pixels from the text's starting point; the pointer at y 400 lies outside and
  // cannot add to the count. Each comparison adds 1 or 0.
  for (int y = 30; y < 75; ++y)
    for (int x = 80; x < 700; ++x) textPixels += (image.GetPixelValue(x, y) & 0xff) > 200;
  EXPECT_GT(textPixels, 500) << "bright text over the dark header";
  // Not the Resources folder, which is deleted when the test ends, before anyone could look at the
  // picture.
  const std::string folder = std::getenv("QL_TEST_TMP") ? std::getenv("QL_TEST_TMP") : ".";
  EXPECT_TRUE(SaveCompressedTGA(&image, (folder + "/frame-sample.tga").c_str(), FileOpenAsGiven));
#ifdef QL_HAVE_PNG
  EXPECT_TRUE(WritePng((folder + "/frame-sample.png").c_str(), image));
#endif
}

}  // namespace
}  // namespace ql
