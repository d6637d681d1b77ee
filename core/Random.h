// Random generators of the R250 kind, seeded at load from the tick counter, and
// the bit-length table they fill. Nothing draws numbers from them yet.
#pragma once

#include <cstdint>

namespace ql {

class CR250Random {
 public:
  static constexpr int kStateWords = 250;

  // Seeds with GetTicks, then fills the bit-length table.
  CR250Random();

  // Seed and LCG state := value; indexes 0 and 103; the 250 words from the
  // LCG, then every seventh word from word 3 on gets one leading bit set, so
  // that the words are linearly independent.
  void Seed(uint32_t value);

  uint32_t GetSeed() const { return m_Seed; }
  uint32_t GetLcgState() const { return m_LcgState; }
  int GetIndex1() const { return m_Index1; }
  int GetIndex2() const { return m_Index2; }
  uint32_t GetStateWord(int k) const { return m_State[k]; }

 private:
  uint32_t m_Seed = 0;
  uint32_t m_LcgState = 0;
  int m_Index1 = 0;
  int m_Index2 = 103;
  uint32_t m_State[kStateWords] = {};
};

// Entry v = BitLength (v), filled by every generator construction.
const uint8_t* GetBitLengthTable();

// The two process-wide generators, constructed at load.
CR250Random& GetPrimaryRandom();
CR250Random& GetSecondaryRandom();

}  // namespace ql
