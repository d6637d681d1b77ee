// The 555 output blit types and their objects (unnamed: used through the
// objects, never through the registry).
#include "blit/OutputBlitTypes.h"

#include "blit/ExpandTables.h"
#include "core/CpuFeatures.h"

namespace ql {

namespace {

// Convert8To16Row only looks each source byte up and stores the low 16 bits of the entry, so the
// table passed here is what makes the output 555.
void Output8To555(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                  const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  BlitRows(source, sourceRect, destination, destinationRect, Convert8To16Row, Palette8To555Table.data(), true);
}

// Serves 16-bit and 24-bit sources alike; the row routines used with it ignore their table
// argument, hence the null.
template <PixelRowFunc kRow>
void Output16To555(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                   const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  BlitRows(source, sourceRect, destination, destinationRect, kRow, nullptr, true);
}

template <PixelRowFunc kRow>
void Adjust16To555(const CBlitSurface& source, const CBlitRect& sourceRect, const CBlitSurface& destination,
                   const CBlitRect& destinationRect, CBlitType& blitType) {
  blitType.BeginAlpha();
  // The cast is unchecked, so this routine may only be registered on a CAdjust555BlitType. Tables
  // are fetched on each blit, so a new amount needs no new registration.
  const auto& tables = static_cast<CAdjust555BlitType&>(blitType).GetTables();
  BlitRows(source, sourceRect, destination, destinationRect, kRow, &tables, true);
}

// Registrations 8 -> 16, 16 -> 16, 24 -> 16 with the chosen 16-bit routine.
void RegisterOutputRoutines(CBlitType& blitType, BlitCallback routine16) {
  // The 8-bit and 24-bit routines don't read the adjustment tables, so an amount changes 16-bit
  // sources only.
  blitType.Register(8, 0, 16, 0, Output8To555);
  blitType.Register(16, 0, 16, 0, routine16);
  blitType.Register(24, 0, 16, 0, Output16To555<Convert24To555Row>);
}

}  // namespace

CConvert565To555BlitType::CConvert565To555BlitType() {
  RegisterOutputRoutines(
      *this, GetCpuFeatures().HasSSE2() ? Output16To555<Convert565To555RowSSE2> : Output16To555<Convert565To555Row>);
}
CConvert565To555BlitType::~CConvert565To555BlitType() = default;

// Amount 0 builds identity tables, so a blit before the first SetAmount is a plain conversion.
CAdjust555BlitType::CAdjust555BlitType(bool brighten) : m_Brighten(brighten) { SetAmount(0); }
CAdjust555BlitType::~CAdjust555BlitType() = default;

// Out-of-range amounts are clamped to 0..32. Darkening by 5 gives offset 27: channel 20 reads
// entry 47, which holds 15, and channel 3 reads entry 30, which holds 0.
void CAdjust555BlitType::SetAmount(int32_t amount) {
  if (m_Brighten)
    BuildBrightenTables(m_Tables, amount);
  else
    BuildDarkenTables(m_Tables, amount);
}

CBrighten555BlitType::CBrighten555BlitType() : CAdjust555BlitType(true) {
  RegisterOutputRoutines(
      *this, GetCpuFeatures().HasSSE2() ? Adjust16To555<Brighten565To555RowSSE2> : Adjust16To555<Brighten565To555Row>);
}
CBrighten555BlitType::~CBrighten555BlitType() = default;

CDarken555BlitType::CDarken555BlitType() : CAdjust555BlitType(false) {
  // The plain row indexes the tables while the SSE2 row uses only their amount, so both must be
  // set together.
  RegisterOutputRoutines(
      *this, GetCpuFeatures().HasSSE2() ? Adjust16To555<Darken565To555RowSSE2> : Adjust16To555<Darken565To555Row>);
}
CDarken555BlitType::~CDarken555BlitType() = default;

CConvert565To555BlitType g_Convert565To555BlitType;
CBrighten555BlitType g_Brighten555BlitType;
CDarken555BlitType g_Darken555BlitType;

}  // namespace ql
