// The 555 output blit types: 565 surfaces into a 16-bit 555 game buffer, plain
// or with a saturating brighten / darken; used by the per-frame copy (mode 1).
#pragma once

#include <cstdint>

#include "blit/BlitType.h"
#include "blit/PixelRows.h"

namespace ql {

// 8 -> 16 through Palette8To555Table, 16 (565) -> 16 (555), 24 -> 16 (Index555);
// every routine converts the same whatever the alpha.
class CConvert565To555BlitType : public CBlitType {
 public:
  CConvert565To555BlitType();
  ~CConvert565To555BlitType() override;
};

// Common part of the brightening and darkening types: the adjustment tables
// and the amount (0..32, 0 at construction) by which each 5-bit channel moves.
class CAdjust555BlitType : public CBlitType {
 public:
  void SetAmount(int32_t amount);
  int32_t GetAmount() const { return m_Tables.amount; }
  const CChannelAdjustTables& GetTables() const { return m_Tables; }

 protected:
  explicit CAdjust555BlitType(bool brighten);
  ~CAdjust555BlitType() override;

 private:
  bool m_Brighten;
  CChannelAdjustTables m_Tables;
};

class CBrighten555BlitType : public CAdjust555BlitType {
 public:
  CBrighten555BlitType();
  ~CBrighten555BlitType() override;
};

class CDarken555BlitType : public CAdjust555BlitType {
 public:
  CDarken555BlitType();
  ~CDarken555BlitType() override;
};

extern CConvert565To555BlitType g_Convert565To555BlitType;
extern CBrighten555BlitType g_Brighten555BlitType;
extern CDarken555BlitType g_Darken555BlitType;

}  // namespace ql
