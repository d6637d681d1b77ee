// The network form of colour properties: both kinds (with and without alpha)
// read back, a changed colour travels in a delta, a short message fails.
#include <gtest/gtest.h>

#include <vector>

#include "blit/Color.h"
#include "object/BitStream.h"
#include "object/ReflectMacros.h"

namespace ql {
namespace {

// Sends two reflected colour properties through a bit stream and checks what arrives on another
// instance. Delta() writes an object against an optional earlier state; the tests open a reader on
// those bytes and apply it to a freshly reset object. That reset matters because a delta leaves
// unchanged members alone, so the receiver has to start from the same registered defaults as the
// sender. The setter's counter tells a line colour assigned by the read from one that was left
// untouched.
class CNetColorOwner : public CObject {
  QL_CLASS(CNetColorOwner, CObject)
 public:
  CColor m_Fill;
  CColor m_Line;
  int m_LineSetterCalls = 0;
  void SetLine(const CColor& color) {
    m_Line = color;
    ++m_LineSetterCalls;
  }
};

QL_DEFINE_CLASS_WITH(CNetColorOwner, 1.0f, ClassNotRegistered) {
  // The fill has alpha switched on and so takes 4 bytes in a message; the line keeps the 3-byte
  // form and is read back with alpha 255.
  r.Add(new CColorProperty("Fill Color", MemberLocationOf(&CNetColorOwner::m_Fill), 1, 10, 20, 30, 255, nullptr))
      .Get()
      ->SetHasAlpha(true);
  r.Add(new CColorProperty("Line Color", MemberLocationOf(&CNetColorOwner::m_Line), 1, 0, 0, 0, 255, nullptr))
      .Setter<&CNetColorOwner::SetLine>();
}

std::vector<uint8_t> Delta(const CObject& object, const CObject* previous, uint64_t* bits = nullptr) {
  CBitStreamWriter writer;
  // With a null previous state both colours and the dynamic count go out in full.
  object.WriteNetworkDelta(&writer, previous);
  if (bits) *bits = writer.GetBitCount();
  return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetLength());
}

TEST(ColorNetwork, ColorsWithAndWithoutAlphaReadBack) {
  CNetColorOwner owner;
  owner.ResetProperties();
  owner.m_Fill.Set(200, 100, 50, 128);
  owner.m_Line.Set(1, 2, 3, 255);
  uint64_t bits = 0;
  const std::vector<uint8_t> bytes = Delta(owner, nullptr, &bits);
  EXPECT_EQ(3u + 32 + 32 + 24, bits) << "three delta bits, the empty dynamic count, 4 and 3 bytes";

  CNetColorOwner copy;
  copy.ResetProperties();
  CBitStreamReader reader(bytes.data(), uint32_t(bytes.size()));
  ASSERT_TRUE(copy.ReadNetworkDelta(&reader));
  EXPECT_EQ(200, copy.m_Fill.Red());
  EXPECT_EQ(100, copy.m_Fill.Green());
  EXPECT_EQ(50, copy.m_Fill.Blue());
  EXPECT_EQ(128, copy.m_Fill.Alpha());
  EXPECT_EQ(3, copy.m_Line.Blue());
  EXPECT_EQ(1, copy.m_Line.Red());
  EXPECT_EQ(255, copy.m_Line.Alpha());
  EXPECT_EQ(1, copy.m_LineSetterCalls) << "read as the binary form: through the setter";
}

TEST(ColorNetwork, AChangedColorTravelsInADelta) {
  CNetColorOwner previous;
  previous.ResetProperties();
  CNetColorOwner current;
  current.ResetProperties();
  uint64_t bits = 0;
  Delta(current, &previous, &bits);
  // The third bit belongs to the dynamic properties: their 32-bit count is left out when there is
  // a previous state to compare with.
  EXPECT_EQ(3u, bits) << "equal colours cost one bit each";

  current.m_Fill.Set(10, 20, 30, 7);  // only the alpha differs
  const std::vector<uint8_t> bytes = Delta(current, &previous, &bits);
  EXPECT_EQ(3u + 32, bits);
  CNetColorOwner receiver;
  receiver.ResetProperties();
  CBitStreamReader reader(bytes.data(), uint32_t(bytes.size()));
  ASSERT_TRUE(receiver.ReadNetworkDelta(&reader));
  EXPECT_EQ(7, receiver.m_Fill.Alpha());
  EXPECT_EQ(0, receiver.m_LineSetterCalls) << "the unchanged colour is not touched";

  // The message needs 35 bits, that is 5 bytes. Four bytes hold 32, so the read runs out inside
  // the fill colour.
  CBitStreamReader cut(bytes.data(), uint32_t(bytes.size() - 1));
  CNetColorOwner other;
  other.ResetProperties();
  EXPECT_FALSE(other.ReadNetworkDelta(&cut));
  EXPECT_EQ(EBitStreamResult::ReadPastEnd, cut.GetResult());
  EXPECT_EQ(255, other.m_Fill.Alpha()) << "a short message leaves the colour as it was";
}

}  // namespace
}  // namespace ql
