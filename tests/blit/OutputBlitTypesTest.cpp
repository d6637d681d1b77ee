// The 555 output blit types against their models on random surfaces, both
// variants, at several alphas and adjustment amounts.
#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/OutputBlitTypes.h"
#include "tests/blit/BlitModels.h"

using namespace ql;
using namespace blitmodel;

// Runs the convert, brighten and darken types over random surfaces and compares each result with a
// scalar model, first for 8 and 24-bit sources, then for 16-bit ones at several amounts. The types
// are built after ForceFast because they choose their routines when constructed. The amounts stay
// set between alpha passes, so at alpha 0.5 the 8 and 24-bit checks run with amount 32 and must
// still give unadjusted colours.
TEST(OutputBlitTypes, EveryRoutineMatchesItsModel) {
  std::mt19937 random(77);
  auto from8 = [](uint32_t s, uint32_t) { return Index555Model(s, s, s); };  // the grey ramp
  auto from24 = [](uint32_t s, uint32_t) { return Index555Model(s >> 16, s >> 8 & 255, s & 255); };
  for (bool fast : {false, true}) {
    ForceFast force(fast);
    CConvert565To555BlitType convert;
    CBrighten555BlitType brighten;
    CDarken555BlitType darken;
    for (float alpha : {1.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << (fast ? "SSE2" : "plain") << " alpha " << alpha);
      for (CBlitType* type :
           {static_cast<CBlitType*>(&convert), static_cast<CBlitType*>(&brighten), static_cast<CBlitType*>(&darken)}) {
        type->SetAlpha(alpha);
        CheckBlitAgainstModel(*type, 8, 16, from8, random);
        CheckBlitAgainstModel(*type, 24, 16, from24, random);
      }
      CheckBlitAgainstModel(
          convert, 16, 16, [](uint32_t s, uint32_t) { return To555(s); }, random);
      // 31 is the full range of a 5-bit channel and 32 lies one past it, so the ends of the range
      // are covered.
      for (int amount : {0, 1, 9, 31, 32}) {
        brighten.SetAmount(amount);
        darken.SetAmount(amount);
        CheckBlitAgainstModel(
            brighten, 16, 16, [=](uint32_t s, uint32_t) { return Adjust555(s, amount, true); }, random);
        CheckBlitAgainstModel(
            darken, 16, 16, [=](uint32_t s, uint32_t) { return Adjust555(s, amount, false); }, random);
      }
      if (HasFatalFailure()) return;
    }
  }
  SelectAlphaRow(255);
}

TEST(OutputBlitTypes, ChooseTheVariantWhenConstructed) {
  std::vector<uint8_t> pixels(8);
  // One surface can stand for both sides, since the routines are looked up here and not run.
  CBlitSurface s = MakeBlitSurface(pixels.data(), 2, 2, 4, 16);
  BlitCallback plain, fast, mmxOnly;
  {
    // Each block ends its override before the next one starts.
    ForceFast force(false);
    CConvert565To555BlitType type;
    plain = type.GetBlitFunction(s, s);
  }
  {
    ForceFast force(true);
    CConvert565To555BlitType type;
    fast = type.GetBlitFunction(s, s);
  }
  {
    // The fast routines use SSE2: MMX alone keeps the plain ones.
    CCpuOverrideScope cpu(kCpuMmxOnly);
    CConvert565To555BlitType type;
    mmxOnly = type.GetBlitFunction(s, s);
  }
  EXPECT_NE(plain, fast);
  EXPECT_EQ(plain, mmxOnly);
  // No routine for 32-bit sources or for other destination depths.
  EXPECT_EQ(g_Convert565To555BlitType.GetBlitFunctionForFlags(0x100, 0x40), nullptr);
  EXPECT_EQ(g_Convert565To555BlitType.GetBlitFunctionForFlags(0x40, 0x80), nullptr);
  EXPECT_EQ(g_Brighten555BlitType.GetAmount(), 0);
  // One routine each for 8, 16 and 24-bit sources, all writing 16 bits.
  EXPECT_EQ(g_Darken555BlitType.GetRoutines().GetCount(), 3);
}
