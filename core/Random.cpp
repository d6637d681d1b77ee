// R250 generators and their bit-length table; two instances are built at load.
#include "core/Random.h"

#include "core/MathTables.h"
#include "core/PlatformHelpers.h"

namespace ql {
namespace {
// Fills a 250-word generator state from a linear congruential sequence started with the tick
// count; the length table is shared by both generators, and each construction writes the same
// values into it again.
uint8_t g_BitLengths[256];
}  // namespace

CR250Random::CR250Random() {
  Seed(GetTicks());
  for (uint32_t v = 0; v < 256; ++v) g_BitLengths[v] = static_cast<uint8_t>(BitLength(v));
}

void CR250Random::Seed(uint32_t value) {
  m_Seed = value;
  m_LcgState = value;
  m_Index1 = 0;
  m_Index2 = 103;
  for (int k = kStateWords - 1; k >= 0; --k) {
    const uint64_t product = static_cast<uint64_t>(m_LcgState) * 1103515245u + 12345u;
    m_LcgState = static_cast<uint32_t>(product);
    m_State[k] = static_cast<uint32_t>(product >> 16);  // bits 16 to 47
  }
  for (int j = 0; j < 32; ++j) {
    // Word 3 gets bit 31 on top, word 10 bit 30, and so on to word 220, which is left as 1; the
    // higher bits are cleared.
    uint32_t& word = m_State[3 + 7 * j];
    word = (word & (0xffffffffu >> j)) | (0x80000000u >> j);
  }
}

const uint8_t* GetBitLengthTable() { return g_BitLengths; }

CR250Random& GetPrimaryRandom() {
  static CR250Random random;
  return random;
}

CR250Random& GetSecondaryRandom() {
  static CR250Random random;
  return random;
}

namespace {
[[maybe_unused]] const bool g_randomsBuilt = (GetPrimaryRandom(), GetSecondaryRandom(), true);
}  // namespace

}  // namespace ql
