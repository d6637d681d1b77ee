// Tests of colours, colour tables, the nearest-colour searches, the inverse and
// lightness tables, the palette holder and the colour property's text and binary forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "blit/NormalBlitType.h"
#include "object/ClassRegistry.h"
#include "files/MemoryStream.h"
#include "blit/Color.h"

namespace ql {
namespace {

// ------------------------------------------------------------ channel indices

TEST(ColorIndex, RoundsAndSaturates) {
  // Inputs are unsigned, so a small negative number arrives as a huge one and the rounding
  // addition can wrap it back to 0.
  struct Case {
    uint32_t r, g, b, i565, i555;
  };
  // Red 4 gives (4 + 4) >> 3 = 1, while 3 gives 0. Green rounds differently in the two formats: 2
  // is (2 + 2) >> 2 = 1 in 565 but (2 + 4) >> 3 = 0 in 555. For red, -5 + 4 stays huge and
  // saturates to 31, but -4 + 4 wraps to 0. Green -3 saturates in 565, where 2 is added, and
  // becomes 0 in 555, where 4 is added.
  const Case cases[] = {
      {255, 255, 255, 0xFFFF, 0x7FFF}, {251, 253, 251, 0xFFFF, 0x7FFF}, {3, 1, 3, 0x0000, 0x0000},
      {4, 2, 4, 0x0821, 0x0401},       {0, 0, 0, 0, 0},                 {252, 0, 0, 0xF800, 0x7C00},
      {0, 6, 0, 0x0040, 0x0020},       {300, 0, 0, 0xF800, 0x7C00},     {uint32_t(-5), 0, 0, 0xF800, 0x7C00},
      {uint32_t(-4), 0, 0, 0, 0},      {0, uint32_t(-3), 0, 0x07E0, 0x0000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.i565, Index565(c.r, c.g, c.b)) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(c.i555, Index555(c.r, c.g, c.b)) << c.r << "," << c.g << "," << c.b;
  }
}

// ------------------------------------------------------------ CColor

TEST(Color, SetStoresBytesAndTheUnreduced565) {
  CColor c;
  c.Set(300, 0, 0, 255);
  EXPECT_EQ(44, c.Red());  // 300 mod 256
  // The stored byte 44 would give (44 + 4) >> 3 = 6. A field of 31 shows that the 565 value is
  // computed from 300, before the cut to a byte.
  EXPECT_EQ(31u, uint32_t(c.Value565()) >> 11);
  EXPECT_EQ(44, c.Bgr()[2]);
  EXPECT_EQ(CColor::kUseConversion, c.Flags());

  // This form clears the conversion flag, so a later index lookup searches the main palette itself
  // instead of going through the conversion table.
  c.SetPaletteRelative(10, 20, 30, 40);
  EXPECT_EQ(0u, c.Flags());
  const uint8_t bgr[3] = {30, 20, 10};
  EXPECT_EQ(0, std::memcmp(bgr, c.Bgr(), 3));
  EXPECT_EQ(Index565(10, 20, 30), c.Value565());
  EXPECT_EQ(40, c.Alpha());
}

TEST(Color, CachedIndexSurvivesSet) {
  // The main palette is empty: every colour resolves through the (empty)
  // conversion table to 0, then keeps that index.
  CColor c(200, 100, 50, 255);
  EXPECT_FALSE(c.HasCachedIndex());
  EXPECT_EQ(0, c.GetPaletteIndex());
  EXPECT_TRUE(c.HasCachedIndex());
  // Set replaces the channels but does not drop the index found earlier. A colour changed after
  // its first lookup therefore keeps answering with the old index.
  c.Set(1, 2, 3, 4);
  EXPECT_TRUE(c.HasCachedIndex());
  EXPECT_EQ(0, c.CachedIndex());

  // SetFromPalette caches the index it was given, black from the empty palette.
  CColor p;
  p.SetFromPalette(77);
  // The given index comes back although the palette has no data: no search takes place that could
  // turn 77 into something else.
  EXPECT_EQ(77, p.GetPaletteIndex());
  EXPECT_EQ(0, p.Red());
  EXPECT_EQ(255, p.Alpha());
}

TEST(Color, PaletteIndexThroughTheMainPalette) {
  // The main palette is global, and CachedIndexSurvivesSet needs it empty, so this test fills it
  // here and empties it again at the end.
  g_MainPalette.SetType(ColorTablePalette);
  for (int i = 0; i < 256; ++i) g_MainPalette.SetPaletteEntry(i, 255, 255, 255);
  g_MainPalette.SetPaletteEntry(0, 0, 0, 0);
  // Black is at distance 0 from entry 0 and at (30 + 59 + 11) x 4^2 = 1600 from entry 200. The
  // search still answers 200 because it starts after entry 0.
  g_MainPalette.SetPaletteEntry(200, 4, 4, 4);
  CColor relative;
  relative.SetPaletteRelative(0, 0, 0, 255);
  EXPECT_EQ(200, relative.GetPaletteIndex());  // entry 0, the transparent index, is never chosen
  CColor flagged(0, 0, 0, 255);                 // Set: resolved through the conversion table
  EXPECT_EQ(0, flagged.GetPaletteIndex());
  CColor fromPalette;
  fromPalette.SetFromPalette(200);
  EXPECT_EQ(4, fromPalette.Red());
  g_MainPalette.SetType(ColorTableEmpty);
}

// ------------------------------------------------------------ tables

TEST(ColorTable, SetTypeFillsIdentityAndKeepsBytesOfTheSameType) {
  CColorTable t;
  t.SetType(ColorTableRemap);
  ASSERT_TRUE(t.HasData());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i, t.GetData()[i]);
  // A marker byte: if it survives the next SetType, the block was kept; if the identity value 5 is
  // back, the block was filled anew.
  t.GetData()[5] = 99;
  t.SetType(ColorTableRemap);
  EXPECT_EQ(99, t.GetData()[5]);
  t.SetType(ColorTableInverse555);  // another type: a fresh block
  EXPECT_EQ(5, t.GetData()[5]);
  EXPECT_EQ(0x34, t.GetData()[0x1234]);  // larger tables repeat 0..255
  t.SetType(ColorTableEmpty);
  EXPECT_FALSE(t.HasData());

  CColorTable copy;
  copy.CopyFrom(t);  // no data: nothing happens
  EXPECT_EQ(0u, copy.GetType());
  t.SetType(ColorTablePalette);
  t.SetPaletteEntry(3, 1, 2, 3);
  copy.CopyFrom(t);
  int r, g, b;
  copy.GetPaletteEntry(3, &r, &g, &b);
  EXPECT_EQ(1, r);
  EXPECT_EQ(2, g);
  EXPECT_EQ(3, b);
  // The copy has its own block, so it does not depend on the lifetime of the source's data.
  EXPECT_NE(t.GetData(), copy.GetData());

  // Free gives up the bytes but not the type. A palette in this state still counts as a palette
  // and reads as black, which blackPalette in the next test relies on.
  t.Free();
  EXPECT_EQ(ColorTablePalette, t.GetType());
  t.GetPaletteEntry(3, &r, &g, &b);  // no data reads as black
  EXPECT_EQ(0, r + g + b);
}

// A palette with a few known entries; the rest far away (white).
void MakePalette(CColorTable& t) {
  t.SetType(ColorTablePalette);
  // All 256 entries are written because SetType keeps the old bytes of a table that is already a
  // palette, as happens when a test passes the same table in twice.
  for (int i = 0; i < 256; ++i) t.SetPaletteEntry(i, 255, 255, 255);
}

// The range is half open: first may be returned, end may not. Squared channel differences are
// weighted 30 for red, 59 for green and 11 for blue.
TEST(ColorTableFindNearest, SearchesWithWeightsAndTies) {
  CColorTable t;
  MakePalette(t);
  t.SetPaletteEntry(0, 0, 0, 0);
  t.SetPaletteEntry(10, 0, 0, 0);
  t.SetPaletteEntry(20, 100, 0, 0);  // red 100: 30 x 100^2
  t.SetPaletteEntry(21, 0, 0, 100);  // blue 100: 11 x 100^2, nearer to (0, 0, 0)... after black
  t.SetPaletteEntry(30, 50, 60, 70);
  t.SetPaletteEntry(31, 50, 60, 70);
  EXPECT_EQ(0, t.FindNearest(0, 0, 0, 0, 256));
  EXPECT_EQ(10, t.FindNearest(0, 0, 0, 1, 256));  // first 1 never answers 0
  EXPECT_EQ(10, t.FindNearest(1, 1, 1, 1, 256));  // equal distances keep the lower index
  // Entries 30 and 31 both match exactly, and the lower index wins.
  EXPECT_EQ(30, t.FindNearest(50, 60, 70, 0, 256));
  // Entry 21 is at 30 x 40^2 + 11 x 40^2 = 65600, entry 20 at 30 x 60^2 + 11 x 60^2 = 147600. The
  // range 11 to 29 leaves out black entry 10 and entry 30.
  EXPECT_EQ(21, t.FindNearest(40, 0, 60, 11, 30));  // the blue entry is nearer by weight
  EXPECT_EQ(20, t.FindNearest(90, 0, 0, 11, 30));
  EXPECT_EQ(40, t.FindNearest(0, 0, 0, 40, 40));  // empty range: first
  EXPECT_EQ(0, t.FindNearest(0, 0, 0, 0, 1000));  // end beyond 256 is cut

  CColorTable empty;
  EXPECT_EQ(0, empty.FindNearest(9, 9, 9, 0, 256));
  CColorTable blackPalette;  // type 1 without data searches as all black
  blackPalette.SetType(ColorTablePalette);
  blackPalette.Free();
  // With every entry read as black all distances are equal, so the first index of the range is
  // returned.
  EXPECT_EQ(7, blackPalette.FindNearest(200, 10, 10, 7, 256));
}

TEST(ColorTableFindNearest, LookupTablesAndTheLazyTable) {
  CColorTable inverse555;
  inverse555.SetType(ColorTableInverse555);
  // One cell is marked by hand. Index555 gives 25, 13 and 6 for the channels, cell 0x65A6, whose
  // identity byte would be 0xA6; getting 42 proves a plain lookup with no distance search.
  inverse555.GetData()[Index555(200, 100, 50)] = 42;
  EXPECT_EQ(42, inverse555.FindNearest(200, 100, 50, 0, 256));
  CColorTable inverse565;
  inverse565.SetType(ColorTableInverse565);
  inverse565.GetData()[Index565(200, 100, 50)] = 43;
  EXPECT_EQ(43, inverse565.FindNearest(200, 100, 50, 0, 256));
  inverse565.Free();
  // An inverse table without data answers 0 for a colour whose cell held 43 before.
  EXPECT_EQ(0, inverse565.FindNearest(200, 100, 50, 0, 256));

  CColorTable palette;
  MakePalette(palette);
  palette.SetPaletteEntry(0, 10, 10, 10);  // index 0 is never a lazy result
  palette.SetPaletteEntry(9, 12, 12, 12);
  CColorTable lazy;
  lazy.SetType(ColorTableLazy555);
  // Zero marks a cell that has not been searched yet, so the table has to start cleared: a
  // non-zero byte would be returned as an answer already found. This is also why index 0 cannot be
  // a lazy result, even though entry 0 matches the first query exactly.
  std::memset(lazy.GetData(), 0, 32768);
  // The lazy table refers to the palette and does not copy it, since later edits show up in new
  // searches. The palette must outlive those lookups.
  lazy.SetFallback(&palette);
  EXPECT_EQ(9, lazy.FindNearest(10, 10, 10, 0, 256));
  EXPECT_EQ(9, lazy.GetData()[Index555(10, 10, 10)]);
  // Searched once: the stored entry answers although the palette changed.
  palette.SetPaletteEntry(9, 255, 255, 255);
  palette.SetPaletteEntry(8, 10, 10, 10);
  EXPECT_EQ(9, lazy.FindNearest(10, 10, 10, 0, 256));
  // (10 + 4) >> 3 and (11 + 4) >> 3 are both 1, so the two greys share a cell; 20 gives 3 and
  // starts a new search.
  EXPECT_EQ(9, lazy.FindNearest(11, 11, 11, 0, 256));  // the same 555 cell
  EXPECT_EQ(8, lazy.FindNearest(20, 20, 20, 0, 256));  // a new cell searches the palette as it is now
}

// Brute-force model: first minimum of the weighted distance over all entries.
uint8_t NearestModel(const uint8_t* bgr, int r, int g, int b) {
  // A negative best means that nothing has been measured yet, so entry 0 is accepted whatever its
  // distance.
  long best = -1;
  int found = 0;
  for (int i = 0; i < 256; ++i) {
    // Palette bytes are stored blue, green, red, hence the offsets 0, 1 and 2.
    long d = 59L * (g - bgr[3 * i + 1]) * (g - bgr[3 * i + 1]) + 30L * (r - bgr[3 * i + 2]) * (r - bgr[3 * i + 2]) +
             11L * (b - bgr[3 * i]) * (b - bgr[3 * i]);
    // The strict comparison keeps the lower index on equal distances, which the table builder has
    // to match.
    if (best < 0 || d < best) best = d, found = i;
  }
  return uint8_t(found);
}

TEST(BuildInverse565Table, MatchesTheSearchForEveryValue) {
  CColorTable palette;
  palette.SetType(ColorTablePalette);
  // The fixed seed gives the same palette on each run of a build, so a failing 565 value can be
  // reproduced.
  std::mt19937 random(5);
  for (int i = 0; i < 256; ++i) palette.SetPaletteEntry(i, int(random() % 256), int(random() % 256), int(random() % 256));
  // (8, 4, 8) is the probe colour of 565 value 0x0821, one step in each channel. Two entries hold
  // it, and the lower one, 17, must win.
  palette.SetPaletteEntry(17, 8, 4, 8);  // exact probe colours stop the search
  palette.SetPaletteEntry(18, 8, 4, 8);
  CColorTable table;
  BuildInverse565Table(table, palette);
  ASSERT_EQ(ColorTableInverse565, table.GetType());
  EXPECT_EQ(nullptr, table.GetFallback());  // no pointer to the caller's table is kept
  for (uint32_t v = 0; v < 65536; ++v) {
    // Each value is probed at its channel steps times 8, 4 and 8, without filling the low bits:
    // 0xFFFF stands for (248, 252, 248), not for pure white.
    const int r = int(v >> 11) * 8, g = int(v >> 5 & 63) * 4, b = int(v & 31) * 8;
    ASSERT_EQ(NearestModel(palette.GetData(), r, g, b), table.GetData()[v]) << "565 value " << v;
  }
  EXPECT_EQ(17, table.GetData()[0x0821]);
}

TEST(BuildInverse565Table, EdgeCasesAndTheGamePaletteTable) {
  CColorTable palette;
  palette.SetType(ColorTablePalette);
  for (int i = 0; i < 256; ++i) palette.SetPaletteEntry(i, 40, 50, 60);
  CColorTable table;
  BuildInverse565Table(table, palette);
  // With equal entries the first one wins, and here that is 0: unlike the searches that start at
  // 1, this builder may answer with index 0.
  for (uint32_t v = 0; v < 65536; v += 97) ASSERT_EQ(0, table.GetData()[v]);

  MakePalette(palette);
  palette.SetPaletteEntry(3, 8, 4, 8);
  palette.SetPaletteEntry(7, 8, 4, 8);
  BuildInverse565Table(table, palette);
  EXPECT_EQ(3, table.GetData()[0x0821]);

  // The game's table is what the 16 -> 8 blits read; a repeated build reuses the block.
  BuildInverse565Table(g_GamePaletteInverse, palette);
  const uint8_t* block = g_GamePaletteInverse.GetData();
  // The blit tables hold the bare address of the block, so it has to be published by the build and
  // withdrawn once the block is gone, as the last two lines check.
  EXPECT_EQ(block, g_NormalBlitTables.gamePaletteInverse);
  BuildInverse565Table(g_GamePaletteInverse, palette);
  EXPECT_EQ(block, g_GamePaletteInverse.GetData());
  g_GamePaletteInverse.SetType(ColorTableEmpty);
  EXPECT_EQ(nullptr, g_NormalBlitTables.gamePaletteInverse);
}

// ------------------------------------------------------------ lightness remap

TEST(LightnessRemap, IdentityAtFactor128AndScaledGreys) {
  CColorTable greys;
  greys.SetType(ColorTablePalette);
  for (int i = 0; i < 256; ++i) greys.SetPaletteEntry(i, i, i, i);
  CColorTable remap;
  CColorLightnessRemapParams params;
  // No search palette is given, so the scaled colours are looked up in the source palette itself.
  params.sourcePalette = &greys;
  // Factor 128 is neutral, lightness x 128 / 128, so each grey finds itself again.
  params.factor = 128;
  // Both ranges are half open and cover 1 to 254: the first pair selects the entries to remap, the
  // second the entries that may be chosen.
  params.first = 1, params.end = 255, params.searchFirst = 1, params.searchEnd = 255;
  remap.BuildLightnessRemap(params);
  ASSERT_EQ(ColorTableRemap, remap.GetType());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, remap.GetData()[i]);

  // Greys have no saturation: lightness x 64 / 128 halves each channel.
  params.factor = 64;
  remap.BuildLightnessRemap(params);
  EXPECT_EQ(0, remap.GetData()[0]);      // outside the range: identity
  EXPECT_EQ(255, remap.GetData()[255]);
  EXPECT_EQ(50, remap.GetData()[100]);
  EXPECT_EQ(1, remap.GetData()[1]);      // entry 0 is not searched
  params.factor = 256;
  remap.BuildLightnessRemap(params);
  EXPECT_EQ(200, remap.GetData()[100]);
  EXPECT_EQ(254, remap.GetData()[200]);  // clamped to white, searched within 1..254

  // A search table of another kind answers as its own lookup does.
  CColorTable inverse;
  inverse.SetType(ColorTableInverse565);
  // Clearing the identity bytes makes a cell that was not marked answer 0, so 77 can come from the
  // marked cell alone.
  std::memset(inverse.GetData(), 0, 65536);
  inverse.GetData()[Index565(50, 50, 50)] = 77;
  params.factor = 64;
  params.searchPalette = &inverse;
  remap.BuildLightnessRemap(params);
  EXPECT_EQ(77, remap.GetData()[100]);  // grey 100 at half lightness: 50
  // Grey 150 becomes 75, with red field (75 + 4) >> 3 = 9 where grey 50 has 6: another cell, still
  // zero.
  EXPECT_EQ(0, remap.GetData()[150]);
  params.searchPalette = nullptr;

  // The source may be the table being built.
  greys.BuildLightnessRemap(CColorLightnessRemapParams{&greys, 64, 64, 64, 1, 255, 1, 255, nullptr});
  EXPECT_EQ(ColorTableRemap, greys.GetType());
  // A result of 50 requires the grey entries to have been read before the remap bytes replaced
  // them.
  EXPECT_EQ(50, greys.GetData()[100]);
}

TEST(LightnessRemap, HslRoundTrip) {
  // Red, green and blue each take a turn as the largest channel, as each has its own hue formula.
  // The last colour is grey: its channels are equal, so the hue is undefined and the channel range
  // that hue and saturation divide by is zero.
  const float colours[][3] = {{1, 0, 0}, {0.2f, 0.6f, 0.4f}, {0.9f, 0.8f, 0.1f}, {0.3f, 0.3f, 0.9f}, {0.5f, 0.5f, 0.5f}};
  for (const auto& c : colours) {
    float h, s, l, r, g, b;
    RGBToHSL(c[0], c[1], c[2], &h, &s, &l);
    HSLToRGB(h, s, l, &r, &g, &b);
    EXPECT_NEAR(c[0], r, 1e-5);
    EXPECT_NEAR(c[1], g, 1e-5);
    EXPECT_NEAR(c[2], b, 1e-5);
  }
  float h, s, l;
  RGBToHSL(0, 0, 1, &h, &s, &l);
  // Hue is in degrees, with pure blue at 240. Lightness is the mean of the largest and smallest
  // channel, (1 + 0) / 2.
  EXPECT_FLOAT_EQ(240.0f, h);
  EXPECT_FLOAT_EQ(1.0f, s);
  EXPECT_FLOAT_EQ(0.5f, l);
}

// ------------------------------------------------------------ palette holder

TEST(PaletteHolder, CreatedByNameWithAnEmptyTable) {
  CObject* object = GetClassRegistry().CreateObject("CPaletteHolder");
  ASSERT_NE(nullptr, object);
  // The registry returns a plain CObject, so the class is checked before the static cast below
  // relies on it.
  ASSERT_TRUE(object->IsKindOf(CPaletteHolder::GetStaticClassInfo()));
  auto* holder = static_cast<CPaletteHolder*>(object);
  EXPECT_FALSE(holder->GetTable().HasData());
  // Giving the table a block makes the delete run on a holder that has data to release.
  holder->GetTable().SetType(ColorTablePalette);
  delete object;
}

// ------------------------------------------------------------ colour property

struct CColorHolder {
  // The sole member, hence at offset 0: the property tests address it with CMemberLocation{0,
  // sizeof(CColor)} instead of going through reflection.
  CColor color;
};

struct PropertyForm {
  bool hasAlpha;
  const char* text;
  int r, g, b, a;
};

TEST(ColorProperty, TextForms) {
  // Numbers that are missing, or come after a failed match, give 0 for a colour channel and 255
  // for alpha, not the property's default 1, 2, 3, 4. Values are cut to a byte: -1 becomes 255,
  // 256 becomes 0 and 300 becomes 44. Without alpha a fourth number is ignored.
  const PropertyForm cases[] = {
      {true, "255,128,0,255", 255, 128, 0, 255}, {true, "10,20,30", 10, 20, 30, 255},
      {false, "10,20,30,40", 10, 20, 30, 255},   {true, "1 ,2,3,4", 1, 0, 0, 255},  // "%d," needs the comma at once
      {false, "7", 7, 0, 0, 255},                {false, "", 0, 0, 0, 255},
      {true, "-1,256,300,0", 255, 0, 44, 0},     {false, "+5,6,7 junk", 5, 6, 7, 255},
  };
  for (const PropertyForm& c : cases) {
    CColorProperty property("Colour", CMemberLocation{0, sizeof(CColor)}, 1, 1, 2, 3, 4, nullptr);
    property.SetHasAlpha(c.hasAlpha);
    CColorHolder holder;
    // Start values that no case expects, with the conversion flag clear, show that parsing writes
    // all four channels and sets the flag.
    holder.color.SetPaletteRelative(9, 9, 9, 9);
    property.SetFromText(&holder, CTextString(c.text), nullptr);
    EXPECT_EQ(c.r, holder.color.Red()) << c.text;
    EXPECT_EQ(c.g, holder.color.Green()) << c.text;
    EXPECT_EQ(c.b, holder.color.Blue()) << c.text;
    EXPECT_EQ(c.a, holder.color.Alpha()) << c.text;
    EXPECT_TRUE(holder.color.Flags() & CColor::kUseConversion);
  }
  CColorProperty property("Colour", CMemberLocation{0, sizeof(CColor)}, 1, 1, 2, 3, 4, nullptr);
  CColorHolder holder;
  holder.color.Set(255, 128, 0, 200);
  CTextString text;
  property.GetText(&holder, &text);
  EXPECT_STREQ("255,128,0", text.GetText());
  property.SetHasAlpha(true);
  property.GetText(&holder, &text);
  EXPECT_STREQ("255,128,0,200", text.GetText());
}

TEST(ColorProperty, DefaultCopyAndBinary) {
  CColorProperty property("Render/Colour", CMemberLocation{0, sizeof(CColor)}, 1, 1, 2, 3, 4, nullptr);
  // The part before the slash is not part of the property's name.
  EXPECT_STREQ("Colour", property.GetName().GetText());
  CColorHolder holder;
  property.SetDefault(&holder);
  // Comparing the raw bytes covers the flags too, not just the channels.
  EXPECT_EQ(0, std::memcmp(&holder.color, &property.GetDefault(), sizeof(CColor)));
  EXPECT_EQ(0u, holder.color.Flags());  // the default is palette-relative

  // The lambda switches alpha on the shared property, so after the last call it stays off for the
  // clone checks below.
  auto roundTrip = [&](bool hasAlpha, size_t expectedBytes) {
    property.SetHasAlpha(hasAlpha);
    CColorHolder in, out;
    in.color.Set(11, 22, 33, 44);
    CObjectStream writer;
    writer.OpenOnStream(new CMemoryStream(), FileOpenRead | FileOpenWrite);
    EXPECT_TRUE(property.WriteBinary(&in, &writer));
    // The cast holds because this writer was opened on a CMemoryStream just above.
    const auto* memory = static_cast<const CMemoryStream*>(writer.GetStream());
    std::string bytes(reinterpret_cast<const char*>(memory->GetData()), size_t(writer.GetLength()));
    EXPECT_EQ(expectedBytes, bytes.size());
    EXPECT_EQ(33, uint8_t(bytes[0]));  // blue first
    CObjectStream reader;
    // The stream reads straight from the string's memory, so bytes is declared before the reader
    // and left unchanged while it is in use.
    reader.OpenOnStream(CMemoryStream::ConstructOverBorrowedBuffer(bytes.data(), uint32_t(bytes.size())), FileOpenRead);
    EXPECT_TRUE(property.ReadBinary(&out, &reader));
    EXPECT_EQ(11, out.color.Red());
    EXPECT_EQ(33, out.color.Blue());
    return out.color.Alpha();
  };
  EXPECT_EQ(44, roundTrip(true, 4));
  EXPECT_EQ(255, roundTrip(false, 3));  // read back opaque

  CColorHolder a, b;
  a.color.Set(5, 6, 7, 8);
  std::unique_ptr<CPropertyDescriptor> clone(property.Clone());
  // The destination comes first, then the source: b receives the colour of a.
  clone->CopyValue(&b, &a, &property);
  EXPECT_TRUE(b.color.SameComponents(a.color));
  EXPECT_TRUE(static_cast<CColorProperty*>(clone.get())->HasAlpha() == property.HasAlpha());
}

// A reflective class whose colour goes through a setter.
class CColorOwner : public CObject {
  QL_CLASS(CColorOwner, CObject)
 public:
  CColor m_Fill;
  CColor m_Frame;
  int m_SetterCalls = 0;
  void SetFrame(const CColor& c) {
    m_Frame = c;
    ++m_SetterCalls;
  }
};

QL_DEFINE_CLASS_WITH(CColorOwner, 1.0f, ClassNotRegistered) {
  // Get() steps from the registration helper to the property itself, where SetHasAlpha lives. The
  // fill has no setter and is written directly.
  r.Add(new CColorProperty("Fill Color", MemberLocationOf(&CColorOwner::m_Fill), 1, 10, 20, 30, 255, nullptr))
      .Get()
      ->SetHasAlpha(true);
  r.Add(new CColorProperty("Frame Color", MemberLocationOf(&CColorOwner::m_Frame), 1, 0, 0, 0, 255, nullptr))
      .Setter<&CColorOwner::SetFrame>();
}

TEST(ColorProperty, ReflectiveMembersResetAndSetThroughTheSetter) {
  CColorOwner owner;
  owner.ResetProperties();
  EXPECT_EQ(10, owner.m_Fill.Red());
  EXPECT_EQ(30, owner.m_Fill.Blue());
  CClassInfo* info = CColorOwner::GetStaticClassInfo();
  CPropertyDescriptor* frame = info->FindPropertyByName(CTextString("Frame Color"));
  ASSERT_NE(nullptr, frame);
  // The count is taken after the reset, so the check holds whether or not resetting went through
  // the setter.
  const int before = owner.m_SetterCalls;
  frame->SetFromText(&owner, CTextString("1,2,3"), nullptr);
  EXPECT_EQ(before + 1, owner.m_SetterCalls);
  EXPECT_EQ(3, owner.m_Frame.Blue());
}

}  // namespace
}  // namespace ql
