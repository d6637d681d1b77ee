// The network message bit stream: bit packing, mixed round trips, list indexes
// with their names sent once, and bad messages dropped with a result.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "object/BitStream.h"
#include "core/StringPairList.h"
#include "tests/support/TestSupport.h"

namespace {

using ql::CBitStreamReader;
using ql::CBitStreamWriter;
using ql::EBitStreamResult;

// A list with the given names, in order.
class NameList : public ql::CStringPairList {
 public:
  NameList(std::initializer_list<const char*> names) {
    for (const char* name : names) AddNameText(name);
  }
};

// The length is in whole bytes: ten bits written give two bytes, so the reader also has the six
// unused bits of the last one within reach.
CBitStreamReader ReaderOver(const CBitStreamWriter& writer) {
  return CBitStreamReader(writer.GetData(), writer.GetLength());
}

// Bits fill a byte from the low end. 5 (101) takes bits 0 to 2 of the first byte; the low five
// bits of 0x41 (00001) take the rest, which gives 00001101 = 0x0D. The two bits left over, 0x41 >>
// 5 = 2, open the second byte and leave six free.
TEST(BitStream, BitsFillTheFreeHighBitsFirst) {
  CBitStreamWriter writer;
  writer.WriteBits(5, 3);
  writer.WriteBits(0x41, 7);
  ASSERT_EQ(2u, writer.GetLength());
  EXPECT_EQ(0x0D, writer.GetData()[0]);
  EXPECT_EQ(0x02, writer.GetData()[1]);
  EXPECT_EQ(6u, writer.GetFreeBits());

  CBitStreamReader reader = ReaderOver(writer);
  EXPECT_EQ(5u, reader.ReadBits(3));
  EXPECT_EQ(0x41u, reader.ReadBits(7));
  EXPECT_TRUE(reader.IsOk());
}

// The bool uses one bit, and WriteByte skips the other seven, so it answers offset 1 and the
// integer after it offset 2, low byte first. The two bits of value 3 sit alone in byte 6 because
// the string also starts on a whole byte. A null string is sent as an empty one, a single zero.
TEST(BitStream, WholeByteWritesStartANewByte) {
  CBitStreamWriter writer;
  writer.WriteBool(true);
  EXPECT_EQ(1u, writer.WriteByte(0xAB));
  EXPECT_EQ(2u, writer.WriteInt(0x11223344));
  writer.WriteBits(3, 2);
  writer.WriteString("hi");
  writer.WriteString(nullptr);
  const std::vector<uint8_t> expected = {0x01, 0xAB, 0x44, 0x33, 0x22, 0x11, 0x03, 'h', 'i', 0, 0};
  EXPECT_EQ(expected, std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetLength()));
  EXPECT_EQ(0u, writer.GetFreeBits());
}

// Seeded mixes of every kind of write, read back in the same order.
TEST(BitStream, MixedWritesReadBackInOrder) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    struct Op {
      int kind;
      uint32_t value;
      int bits;
      std::string text;
    };
    std::vector<Op> ops;
    CBitStreamWriter writer;
    for (int i = 0; i < 200; ++i) {
      // Braced initialisers run from left to right, so the three draws keep their order and a seed
      // named in a failure message gives the same operations again.
      Op op{int(random() % 5), uint32_t(random()), int(random() % 33), {}};
      switch (op.kind) {
        case 0:
          // The reader gives back only the bits sent, so the expected value is cut to the same
          // width: 3 bits give the mask 7, 0 bits give 0. Width 32 is handled apart because
          // shifting a 32-bit value by 32 is undefined.
          op.value &= op.bits >= 32 ? 0xFFFFFFFFu : (1u << op.bits) - 1u;
          writer.WriteBits(op.value, op.bits);
          break;
        case 1:
          op.value &= 1;
          writer.WriteBool(op.value != 0);
          break;
        case 2:
          op.value &= 0xFF;
          writer.WriteByte(op.value);
          break;
        case 3:
          writer.WriteInt(op.value);
          break;
        default:
          // Zero to five copies of one letter, so empty strings occur too: 27 gives 27 % 6 = 3
          // copies of 'a' + 1, "bbb".
          op.text = std::string(op.value % 6, char('a' + op.value % 26));
          writer.WriteString(op.text.c_str());
          break;
      }
      ops.push_back(op);
    }
    CBitStreamReader reader = ReaderOver(writer);
    for (size_t i = 0; i < ops.size(); ++i) {
      const Op& op = ops[i];
      switch (op.kind) {
        case 0:
          ASSERT_EQ(op.value, reader.ReadBits(op.bits)) << "seed " << seed << " op " << i;
          break;
        case 1:
          ASSERT_EQ(op.value != 0, reader.ReadBool()) << "seed " << seed << " op " << i;
          break;
        case 2:
          ASSERT_EQ(op.value, reader.ReadByte()) << "seed " << seed << " op " << i;
          break;
        case 3:
          ASSERT_EQ(op.value, reader.ReadInt()) << "seed " << seed << " op " << i;
          break;
        default:
          ASSERT_EQ(ql::CTextString(op.text.c_str()), reader.ReadString()) << "seed " << seed << " op " << i;
          break;
      }
    }
    EXPECT_TRUE(reader.IsOk());
    // Unused bits of the last byte may remain here; they do not count as a byte.
    EXPECT_FALSE(reader.HasBytes(1));
  }
}

// A byte or string read that cannot be completed takes nothing: the position stays at 0 and the
// result tells of the failure. The three bytes contain no zero, so ReadString finds no end.
TEST(BitStream, ShortReadsFailSoftly) {
  const uint8_t bytes[] = {'a', 'b', 'c'};
  CBitStreamReader reader(bytes, sizeof bytes);
  uint8_t buffer[4] = {};
  EXPECT_FALSE(reader.ReadBytes(buffer, 4));
  EXPECT_EQ(0u, reader.GetPosition());
  EXPECT_EQ(ql::CTextString(""), reader.ReadString()) << "no terminator before the end";
  EXPECT_EQ(0u, reader.GetPosition());
  EXPECT_EQ(EBitStreamResult::ReadPastEnd, reader.GetResult());

  CBitStreamReader bits(bytes, 1);
  // Only eight of the twelve bits exist. They arrive in the low end as 0x61 and the upper four are
  // 0, so a bit read gives a partial value where the string read gives an empty one.
  EXPECT_EQ(uint32_t('a'), bits.ReadBits(12)) << "missing bits read as 0";
  EXPECT_EQ(EBitStreamResult::ReadPastEnd, bits.GetResult());
}

// The sum is the capacity plus the request. The eleventh byte needs max(10 + 1, 2 x 10) = 20;
// Reserve(50) then gives max(20 + 50, 2 x 20) = 70, although only 11 bytes are in use.
TEST(BitStream, ReserveGrowsToTheLargerOfSumAndDouble) {
  CBitStreamWriter writer;
  writer.Reserve(10);
  EXPECT_EQ(10u, writer.GetCapacity());
  for (int i = 0; i < 10; ++i) writer.WriteByte(uint32_t(i));
  EXPECT_EQ(10u, writer.GetCapacity());
  writer.WriteByte(10);
  EXPECT_EQ(20u, writer.GetCapacity());
  writer.Reserve(50);
  EXPECT_EQ(70u, writer.GetCapacity());
}

// ------------------------------------------------------------ list indexes

// The index's own bits on a second write (the count and the name went with the first).
void IndexBits(uint32_t count, int32_t index, uint32_t* value, int* bits) {
  ql::CStringPairList list;
  for (uint32_t i = 0; i < count; ++i) list.AddNameText(("item" + std::to_string(i)).c_str());
  CBitStreamWriter writer;
  writer.WriteListIndex(index, &list);
  const uint32_t before = writer.GetLength();
  writer.WriteListIndex(index, &list);
  // The first write ends with the name's zero byte, so the second index opens a byte of its own.
  // On a mismatch this assertion leaves only the helper; the caller goes on with the zeros it put
  // in value and bits.
  ASSERT_EQ(before + 1, writer.GetLength());
  *value = writer.GetData()[before];
  *bits = 8 - int(writer.GetFreeBits());
}

// Two bits tell four values apart, but six items need more. Indexes 0 and 4 share the low bits 00,
// and 1 and 5 share 01, so these four send a third bit to choose between them. Indexes 2 and 3
// have no partner, since 2 + 4 = 6 is past the end, and stop after two bits.
TEST(BitStream, IndexesOfSixItemsTakeTwoBitsAndSometimesAThird) {
  struct Case {
    int32_t index;
    uint32_t value;  // low bits first: the 2-bit value, then the extra bit
    int bits;
  };
  const Case cases[] = {{0, 0b000, 3}, {1, 0b001, 3}, {2, 0b10, 2}, {3, 0b11, 2}, {4, 0b100, 3}, {5, 0b101, 3}};
  for (const Case& c : cases) {
    uint32_t value = 0;
    int bits = 0;
    IndexBits(6, c.index, &value, &bits);
    // The count has to be checked apart from the value: index 2 sent as 010 in three bits would
    // leave the same byte as 10 in two.
    EXPECT_EQ(c.bits, bits) << "index " << c.index;
    EXPECT_EQ(c.value, value) << "index " << c.index;
  }
}

// Eight is a power of two, so three bits cover the indexes exactly, none needs an extra bit, and
// the value sent is the index itself.
TEST(BitStream, IndexesOfEightItemsTakeThreeBits) {
  for (int32_t index = 0; index < 8; ++index) {
    uint32_t value = 0;
    int bits = 0;
    IndexBits(8, index, &value, &bits);
    EXPECT_EQ(3, bits) << "index " << index;
    EXPECT_EQ(uint32_t(index), value);
  }
}

// The lists differ in order, length and case. "Gamma" is 2 for the sender and 1 for the receiver,
// and "Epsilon" must match "epsilon", so names are compared without regard to case. The width of
// an index has to follow the sender's five names, not the receiver's six.
TEST(BitStream, NamesTravelOnceAndMapToTheReceiversIndexes) {
  NameList sent{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
  NameList received{"epsilon", "Gamma", "Alpha", "Delta", "Beta", "Zeta"};
  CBitStreamWriter writer;
  const int32_t indexes[] = {2, 0, 2, 4, 0, 1, 3, 3};
  uint32_t previous = 0;
  for (size_t i = 0; i < sizeof indexes / sizeof indexes[0]; ++i) {
    writer.WriteListIndex(indexes[i], &sent);
    writer.WriteBits(0x5, 3);  // other data between the indexes
    if (i == 2) {
      // A repeated index costs at most three bits and the data after it three more, so one new
      // byte is enough; sending "Gamma" again would take six.
      EXPECT_LE(writer.GetLength(), previous + 1) << "the second write of index 2 sends no name";
    }
    previous = writer.GetLength();
  }
  EXPECT_TRUE(writer.HasWrittenNames());

  CBitStreamReader reader = ReaderOver(writer);
  for (int32_t index : indexes) {
    const int32_t mine = reader.ReadListIndex(&received);
    EXPECT_EQ(received.FindNameText(sent.GetName(index), -1), mine) << sent.GetName(index);
    EXPECT_EQ(0x5u, reader.ReadBits(3));
  }
  EXPECT_TRUE(reader.IsOk());
}

TEST(BitStream, IndexesAreClampedAndAnEmptyListSendsNone) {
  NameList list{"a", "b", "c"};
  CBitStreamWriter writer;
  writer.WriteListIndex(9, &list);
  writer.WriteListIndex(-4, &list);
  ql::CStringPairList empty;
  writer.WriteListIndex(0, &empty);
  writer.WriteListIndex(3, &empty);
  writer.WriteByte(0x77);

  CBitStreamReader reader = ReaderOver(writer);
  EXPECT_EQ(2, reader.ReadListIndex(&list)) << "9 is sent as the last index";
  EXPECT_EQ(0, reader.ReadListIndex(&list)) << "a negative index is sent as 0";
  // With an empty list -1 is a normal answer and not an error: the reader stays ok, and the 0x77
  // that follows is still found in its place. Both sides must agree that the list is empty.
  EXPECT_EQ(-1, reader.ReadListIndex(&empty));
  EXPECT_EQ(-1, reader.ReadListIndex(&empty));
  EXPECT_EQ(0x77u, reader.ReadByte());
  EXPECT_TRUE(reader.IsOk());
}

// ------------------------------------------------------------ bad messages

TEST(BitStream, BadMessagesAreDroppedWithAResult) {
  NameList messageTypes{"CChatMessage", "CMoveMessage"};
  NameList sounds{"Bell", "Horn"};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Chooses the list to read from. The same unknown name is a missing handler in the list of
    // message types and an unknown item in another list.
    bool messageList;
    EBitStreamResult result;
    const char* caption;
    const char* textPart;
  };
  // count 2, index bit 0, then the name.
  auto named = [](const char* name) {
    std::vector<uint8_t> bytes = {2, 0, 0, 0, 0};
    // The + 1 takes the closing zero along; without it these cases would end as ReadPastEnd before
    // the name was looked at.
    bytes.insert(bytes.end(), name, name + std::char_traits<char>::length(name) + 1);
    return bytes;
  };
  // The counts are four bytes, low byte first: 51 C3 00 00 is 50001, and four times FF is -1 when
  // read as signed. The two messages that are cut short expect an empty caption, as they set a
  // result but build no report.
  const Case cases[] = {
      {"count above the limit", {0x51, 0xC3, 0, 0}, false, EBitStreamResult::BadListCount,
       "Improperly formatted network message", "Received an improperly formatted message of type \"Lobby\""},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, true, EBitStreamResult::BadListCount,
       "Improperly formatted network message", "This error could also be caused by a disruption"},
      {"unknown item name", named("Whistle"), false, EBitStreamResult::UnknownName, "Fatal Not Found Error",
       "referenced by \"Networked Computer Lobby\""},
      {"unknown message type", named("CJumpMessage"), true, EBitStreamResult::MissingMessageHandler,
       "Missing network message handler",
       "A message of type \"CJumpMessage\" was received but no handler for such a message could be found.  "},
      {"unprintable message type", named("\x01\x02"), true, EBitStreamResult::BadMessage,
       "Improperly formatted network message", "of type \"Lobby\"  This usually means there is a bug"},
      {"cut before the name", {2, 0, 0, 0, 0, 'B', 'e'}, false, EBitStreamResult::ReadPastEnd, "", ""},
      {"cut inside the count", {2, 0}, false, EBitStreamResult::ReadPastEnd, "", ""},
  };
  // Boxes captured by earlier tests may still be in the list, so the end of the test compares with
  // this count and not with zero.
  const size_t boxesBefore = qltest::CapturedBoxes().size();
  for (const Case& c : cases) {
    qltest::DebugCapture debug;
    CBitStreamReader reader(c.bytes.data(), uint32_t(c.bytes.size()));
    reader.SetMessageTypeList(&messageTypes);
    reader.SetSourceName("Lobby");
    ql::CNamedList* list = c.messageList ? static_cast<ql::CNamedList*>(&messageTypes) : &sounds;
    EXPECT_EQ(-1, reader.ReadListIndex(list)) << c.what;
    EXPECT_EQ(c.result, reader.GetResult()) << c.what;
    EXPECT_STREQ(c.caption, reader.GetErrorCaption().GetText()) << c.what;
    EXPECT_NE(std::string::npos, std::string(reader.GetErrorText().GetText()).find(c.textPart))
        << c.what << ": " << reader.GetErrorText().GetText();
    // A search for an empty caption would match any output, so the debug text is checked only
    // where a report is expected.
    if (*c.caption) {
      EXPECT_NE(std::string::npos, debug.All().find(c.caption)) << c.what;
    }
    EXPECT_EQ(-1, reader.ReadListIndex(list)) << c.what << ": a dropped message answers nothing more";
  }
  EXPECT_EQ(boxesBefore, qltest::CapturedBoxes().size()) << "no message box for a network error";
}

// With a count of 1 there is nothing to choose between, so the index takes no bits and the name
// follows the count directly. No source name is set, which is why the text shows "(NULL)".
TEST(BitStream, FullReportOfAMissingHandler) {
  NameList messageTypes{"CChatMessage"};
  const uint8_t bytes[] = {1, 0, 0, 0, 'C', 'X', 0};
  CBitStreamReader reader(bytes, sizeof bytes);
  reader.SetMessageTypeList(&messageTypes);
  EXPECT_EQ(-1, reader.ReadListIndex(&messageTypes));
  EXPECT_STREQ(
      "Encountered fatal error while trying to process a message from a networked computer.  A message of type "
      "\"CX\" was received but no handler for such a message could be found.  This usually means you do not have the "
      "same version of the game as the other networked computer.  But this could also mean there is an error in the "
      "\"(NULL)\" message handler code.\r\n\r\nThis error could also be caused by a disruption in the network link."
      "\r\nOr this error could also be caused by a computer that does not respond for a long period of time which "
      "can happen when running an \"editor\" version of the game with data that has not been compiled yet. (the "
      "first time you load a level)",
      reader.GetErrorText().GetText());
}

// A name needs at least two characters. A space is accepted inside it, while a tab or 0x7F makes
// it unprintable.
TEST(BitStream, PrintableNames) {
  EXPECT_TRUE(ql::IsPrintableName("ab"));
  EXPECT_TRUE(ql::IsPrintableName("C Message"));
  EXPECT_FALSE(ql::IsPrintableName("a"));
  EXPECT_FALSE(ql::IsPrintableName(""));
  EXPECT_FALSE(ql::IsPrintableName(nullptr));
  EXPECT_FALSE(ql::IsPrintableName("a\tb"));
  EXPECT_FALSE(ql::IsPrintableName("ab\x7f"));
}

}  // namespace

TEST(BitStream, BitCountsOnBothSides) {
  CBitStreamWriter writer;
  EXPECT_EQ(0u, writer.GetBitCount());
  writer.WriteBits(5, 3);
  EXPECT_EQ(3u, writer.GetBitCount());
  writer.WriteBits(0x1FF, 9);
  EXPECT_EQ(12u, writer.GetBitCount());
  writer.WriteByte(7);  // starts a new byte: the four free bits are skipped
  EXPECT_EQ(24u, writer.GetBitCount());

  CBitStreamReader reader = ReaderOver(writer);
  EXPECT_EQ(24u, reader.GetBitsLeft());
  reader.ReadBits(3);
  EXPECT_EQ(21u, reader.GetBitsLeft());
  reader.ReadBits(9);
  // 24 - 12 = 12 bits: the four that the writer skipped and the eight of the last byte. ReadByte
  // then passes over the four as the writer did, so the count falls to 0 and not to 4.
  EXPECT_EQ(12u, reader.GetBitsLeft()) << "the high bits of the second byte are still unread";
  EXPECT_EQ(7u, reader.ReadByte());
  EXPECT_EQ(0u, reader.GetBitsLeft());
}

// The failure sticks: LeaveNested gives a level back, but the result remains TooDeep and the next
// entry is refused although there is room again.
TEST(BitStream, NestingStopsAtTheLimit) {
  const uint8_t byte = 0;
  CBitStreamReader reader(&byte, 1);
  for (uint32_t i = 0; i < CBitStreamReader::kMaxNesting; ++i) ASSERT_TRUE(reader.EnterNested()) << i;
  EXPECT_FALSE(reader.EnterNested());
  EXPECT_EQ(EBitStreamResult::TooDeep, reader.GetResult());
  reader.LeaveNested();
  EXPECT_FALSE(reader.EnterNested()) << "a failed message enters nothing more";
}
