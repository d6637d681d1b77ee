// Network deltas of reflective objects: round trips over a class family with
// one property of every kind, with and without a previous object; the one bit
// an unchanged property costs; hostile messages (cuts, bad classes, counts and
// texts past the end); clamped array counts; and one message whose bytes are
// fixed for both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/StaticNameList.h"
#include "core/StringPairList.h"
#include "object/BitStream.h"
#include "object/ClassRegistry.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"
#include "object/ScalarProperties.h"
#include "tests/support/TestSupport.h"

// ------------------------------------------------------------ the fixture family
namespace nettest {

using namespace ql;

enum class EShade : int32_t { Red, Green, Blue, Cyan, Magenta };
// Five items, with values equal to their positions; the row with a null name ends the list.
const EnumNameRecord kShadeRecords[] = {{0, "Red", nullptr},  {1, "Green", nullptr},   {2, "Blue", nullptr},
                                        {3, "Cyan", nullptr}, {4, "Magenta", nullptr}, {0, nullptr, nullptr}};
// The table is built on first use, so class registration can ask for it at any time. Each property
// that uses it gets the same list object, and the encoding remembers by list which names have
// already been sent.
CNamedList* Shades() {
  static CEnumNameTable table(kShadeRecords);
  return &table;
}

struct IntPair {
  int32_t first, second;
};

// The expected class of the record's object properties; parts nest.
class CNetPart : public CObject {
  QL_CLASS(CNetPart, CObject)
 public:
  CTextString m_Name;
  int32_t m_Weight;
  TOwnedObject<CNetPart> m_Inner;
};
QL_DEFINE_CLASS(CNetPart, 1.0f) {
  r.String("Name", &CNetPart::m_Name);
  r.Int("Weight", &CNetPart::m_Weight, 3, -10, 10);
  r.Object("Inner", &CNetPart::m_Inner);
}

// With "Dynamic Properties" and the three properties inherited from CNetPart, a gear has five
// properties in all. The forged message for a valid derived class depends on that number.
class CNetGear : public CNetPart {
  QL_CLASS(CNetGear, CNetPart)
 public:
  uint32_t m_Teeth;
};
QL_DEFINE_CLASS(CNetGear, 1.0f) { r.Unsigned("Teeth", &CNetGear::m_Teeth, 12, 1, 500); }

// Exists so that a message can name a class which is of the right family but cannot be created.
class CNetAbstractPart : public CNetPart {
  QL_CLASS(CNetAbstractPart, CNetPart)
};
QL_DEFINE_ABSTRACT_CLASS(CNetAbstractPart, 1.0f) {}

// Shares nothing with the parts but CObject. It serves as the wrong class in a message and as a
// previous object of another class.
class CNetStranger : public CObject {
  QL_CLASS(CNetStranger, CObject)
 public:
  int32_t m_Value;
};
QL_DEFINE_CLASS(CNetStranger, 1.0f) { r.Int("Value", &CNetStranger::m_Value); }

// Items of the embedded array.
class CNetSlot : public CObject {
  QL_CLASS(CNetSlot, CObject)
 public:
  CTextString m_Label;
  float m_Level;
};
QL_DEFINE_CLASS(CNetSlot, 1.0f) {
  r.String("Label", &CNetSlot::m_Label);
  r.Float("Level", &CNetSlot::m_Level, 0.5f);
}

// One property of every kind.
class CNetRecord : public CObject {
  QL_CLASS(CNetRecord, CObject)
 public:
  CTextString m_Text;
  CLocalizedText m_Caption;
  CHeapText m_Note;
  int32_t m_Count;
  int32_t m_Offset;
  int32_t m_Side;
  uint32_t m_Port;
  uint32_t m_Mask;
  bool m_On;
  uint32_t m_Bits;
  EShade m_Shade;
  float m_Scale;
  IntPair m_Pair;
  TOwnedObject<CNetPart> m_Part;
  TOwnedObject<CNetPart> m_Spare;
  TObjectArray<CNetPart> m_Parts;
  TValueArray<uint32_t> m_Ids;
  TValueArray<CTextString> m_Words;
  TEmbeddedArray<CNetSlot> m_Slots;
};
// The order of these calls is the order of the properties in a message. The forged messages and
// the expected count of 21 depend on this list, so adding or removing a property means changing
// those numbers.
QL_DEFINE_CLASS(CNetRecord, 1.0f) {
  r.String("Text", &CNetRecord::m_Text, "plain");
  r.LocalizedString("Caption", &CNetRecord::m_Caption, "Hello");
  r.CharString("Note", &CNetRecord::m_Note);
  r.Int("Count", &CNetRecord::m_Count, 64, 0, 99999);
  r.Int("Offset", &CNetRecord::m_Offset);
  r.Long("Side", &CNetRecord::m_Side, -1, -50, 50);
  // The named value lies outside the range 0..65535 and is also the default, so clamping or range
  // checks must let it through as a special case.
  r.Unsigned("Port Number", &CNetRecord::m_Port, 0xFFFFFFFFu, 0, 65535).NamedValue(0xFFFFFFFFu, "Default Port");
  r.Unsigned("Mask", &CNetRecord::m_Mask);
  r.Bool("On", &CNetRecord::m_On, true);
  // The two flags share one member with masks 1 and 2. With the first off and the second on by
  // default, a reset record holds 2 in m_Bits.
  r.BitFlag("First Flag", &CNetRecord::m_Bits, 1, false);
  r.BitFlag("Second Flag", &CNetRecord::m_Bits, 2, true);
  r.Enum("Shade", &CNetRecord::m_Shade, Shades(), "Green");
  r.Float("Scale", &CNetRecord::m_Scale, 1.5f, 0.0f, 10.0f);
  r.IntPair("Pair", &CNetRecord::m_Pair, 4, 5);
  r.Object("Part", &CNetRecord::m_Part);
  r.Object("Spare", &CNetRecord::m_Spare).DefaultClass<CNetPart>();
  r.ObjectArray("Parts", &CNetRecord::m_Parts, "Part Item");
  r.ValueArray("Ids", &CNetRecord::m_Ids, "Id");
  r.ValueArray("Words", &CNetRecord::m_Words, "Word");
  r.EmbeddedArray("Slots", &CNetRecord::m_Slots);
}

// An extra property of the record's tree, beside the "Comment" every object has.
CFloatPropertyDescriptor* LimitProperty() {
  // Created once, so each call returns the same pointer, by which a dynamic value is later found
  // again. It is not deleted, as descriptors must outlive the objects that hold their values. The
  // offset is 0 because the value has its own storage and is not a member of the record.
  static CFloatPropertyDescriptor* limit =
      new CFloatPropertyDescriptor("Weight Limit", CMemberLocation{0, uint32_t(sizeof(float))}, 1, 2.0f, nullptr, 0, 0);
  return limit;
}
const CAttachedPropertyRegistration s_Limit(&CNetRecord::GetStaticClassInfo, "CNetRecord", LimitProperty());

// "Comment" is registered on CObject itself, so it is looked up there and not on the record's
// class. The cast relies on it being a string property.
CStringPropertyDescriptor* CommentProperty() {
  auto* comment = CObject::GetStaticClassInfo()->GetExtraProperties()->Find(CTextString("Comment"));
  return static_cast<CStringPropertyDescriptor*>(comment);
}

// A descriptor type without a network form.
class CSilentProperty : public CPropertyDescriptor {
 public:
  CSilentProperty(const char* name, CMemberLocation member)
      : CPropertyDescriptor(name, nullptr, member.offset, member.size, 1) {}
  CPropertyDescriptor* Clone() const override { return new CSilentProperty(*this); }
  // The two objects may keep the member at different offsets. The destination is addressed through
  // this descriptor and the source through the one passed in.
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* from) const override {
    MemberOf<int32_t>(destination) = MemberAt<int32_t>(source, from);
  }
  void SetDefault(void* object) const override { MemberOf<int32_t>(object) = 0; }
  void GetText(const void* object, CTextString* text) const override { text->Format("%d", MemberOf<int32_t>(object)); }
  void SetFromText(void* object, const CTextString& value, CObjectStream*) const override {
    MemberOf<int32_t>(object) = ParseLeadingInt32(value.GetText());
  }
  bool WriteBinary(const void*, CObjectStream*) const override { return true; }
  bool ReadBinary(void*, CObjectStream*) const override { return true; }
};

class CNetQuiet : public CObject {
  QL_CLASS(CNetQuiet, CObject)
 public:
  int32_t m_Hidden;
  int32_t m_Shown;
};
QL_DEFINE_CLASS(CNetQuiet, 1.0f) {
  // Registered by hand, as the registrar's typed calls would make a descriptor that does have a
  // network form. It comes before "Shown", so a bit wrongly spent on it would shift everything
  // after it.
  r.Add(new CSilentProperty("Hidden", MemberLocationOf(&CNetQuiet::m_Hidden)));
  r.Int("Shown", &CNetQuiet::m_Shown);
}

// One rule each, for the messages worked out by hand.
class CNetLevel : public CObject {
  QL_CLASS(CNetLevel, CObject)
 public:
  int32_t m_Level;
};
// The span is 4 - (-3) = 7, which fills 3 bits exactly. A value travels as its distance from -3,
// so -3 is sent as 0 and 4 as 7.
QL_DEFINE_CLASS(CNetLevel, 1.0f) { r.Int("Level", &CNetLevel::m_Level, 0, -3, 4); }

class CNetOffset : public CObject {
  QL_CLASS(CNetOffset, CObject)
 public:
  int32_t m_Offset;
};
// No bounds are given, so the value has no span to shorten it and takes the full 32 bits.
QL_DEFINE_CLASS(CNetOffset, 1.0f) { r.Int("Offset", &CNetOffset::m_Offset); }

class CNetLabel : public CObject {
  QL_CLASS(CNetLabel, CObject)
 public:
  CTextString m_Label;
};
QL_DEFINE_CLASS(CNetLabel, 1.0f) { r.String("Label", &CNetLabel::m_Label); }

class CNetTint : public CObject {
  QL_CLASS(CNetTint, CObject)
 public:
  EShade m_Shade;
};
QL_DEFINE_CLASS(CNetTint, 1.0f) { r.Enum("Shade", &CNetTint::m_Shade, Shades(), "Red"); }

class CNetScale : public CObject {
  QL_CLASS(CNetScale, CObject)
 public:
  float m_Scale;
};
QL_DEFINE_CLASS(CNetScale, 1.0f) { r.Float("Scale", &CNetScale::m_Scale); }

class CNetLamp : public CObject {
  QL_CLASS(CNetLamp, CObject)
 public:
  bool m_On;
  uint32_t m_Bits;
};
QL_DEFINE_CLASS(CNetLamp, 1.0f) {
  r.Bool("On", &CNetLamp::m_On, true);
  // The mask is 4, yet the flag travels as a single bit; the mask only says where it lies in the
  // member.
  r.BitFlag("Lit", &CNetLamp::m_Bits, 4, false);
}

class CNetTiny : public CObject {
  QL_CLASS(CNetTiny, CObject)
 public:
  int32_t m_Weight;
};
// The range 0..7 also needs 3 bits, but with a minimum of 0 the weight is sent as it is.
QL_DEFINE_CLASS(CNetTiny, 1.0f) { r.Int("Weight", &CNetTiny::m_Weight, 0, 0, 7); }

class CNetHolder : public CObject {
  QL_CLASS(CNetHolder, CObject)
 public:
  TOwnedObject<CNetTiny> m_Tiny;
};
QL_DEFINE_CLASS(CNetHolder, 1.0f) { r.Object("Tiny", &CNetHolder::m_Tiny); }

class CNetIds : public CObject {
  QL_CLASS(CNetIds, CObject)
 public:
  TValueArray<uint32_t> m_Ids;
};
QL_DEFINE_CLASS(CNetIds, 1.0f) { r.ValueArray("Ids", &CNetIds::m_Ids, "Id"); }

// The caller owns the result. Resetting matters because these classes have plain members without
// initialisers: a property the test does not mention must be equal in both objects, or it would be
// sent and change the expected bytes.
template <class T>
T* Fresh() {
  T* object = new T;
  object->ResetProperties();
  return object;
}

}  // namespace nettest

namespace {

using namespace nettest;
using ql::CBitStreamReader;
using ql::CBitStreamWriter;
using ql::CTextString;
using ql::EBitStreamResult;

// A list with the given names, in order (to forge list indexes).
class NameList : public ql::CStringPairList {
 public:
  // Entries keep the order given, so index 0 is the first name. A message can then carry a name
  // the receiver's own list does not have.
  NameList(std::initializer_list<const char*> names) {
    for (const char* name : names) AddNameText(name);
  }
};

CTextString Wide(std::u16string_view text) { return CTextString(text.data(), int(text.size())); }

std::unique_ptr<CNetRecord> FreshRecord() {
  auto record = std::make_unique<CNetRecord>();
  record->ResetProperties();
  return record;
}

// The clone has its own nested objects, so changing it leaves the original alone. The cast is
// valid because Clone keeps the runtime class, which is CNetRecord here.
std::unique_ptr<CNetRecord> CloneOf(const CNetRecord& record) {
  return std::unique_ptr<CNetRecord>(static_cast<CNetRecord*>(record.Clone()));
}

// Returns a bare pointer that is meant to go straight into an owning member or array, which then
// deletes it.
CNetPart* MakePart(const char* name, int32_t weight) {
  auto* part = new CNetPart;
  part->ResetProperties();
  part->m_Name = name;
  part->m_Weight = weight;
  return part;
}

CNetGear* MakeGear(const char* name, uint32_t teeth) {
  auto* gear = new CNetGear;
  gear->ResetProperties();
  gear->m_Name = name;
  gear->m_Teeth = teeth;
  return gear;
}

// Every property away from its default; derivedClasses puts objects of a
// derived class where a part is expected (sent by their registry position).
std::unique_ptr<CNetRecord> PopulatedRecord(bool derivedClasses = true) {
  auto record = FreshRecord();
  // The text mixes one-byte and wider characters. Counting from 0, the character at index 6 is
  // U+4E16, which a later test reads back to show that nothing was narrowed on the way.
  record->m_Text = Wide(u"Grüße \u4e16\u754c");
  record->m_Caption.source = "Caption text";
  record->m_Caption.Translate();
  record->m_Note.Set("a note");
  record->m_Count = 12345;
  record->m_Offset = -70000;
  record->m_Side = -50;
  record->m_Port = 8080;
  record->m_Mask = 0xDEADBEEF;
  record->m_On = false;
  // The opposite of the default of 2, so both flags differ from a reset record and both must
  // travel.
  record->m_Bits = 1;  // first on, second off
  record->m_Shade = EShade::Magenta;
  record->m_Scale = 2.25f;
  record->m_Pair = {-7, 1 << 30};
  CNetPart* part = derivedClasses ? MakeGear("outer", 40) : MakePart("outer", -4);
  // The nested part is set through the base pointer, so it works the same for a gear and a plain
  // part.
  part->m_Inner.Set(MakePart("inner", 9));
  record->m_Part.Set(part);
  record->m_Spare.Set(derivedClasses ? MakeGear("spare", 300) : MakePart("spare", 0));
  record->m_Parts.Add(MakePart("first", 1));
  // A null entry is allowed in an object array and has to keep its place between its neighbours.
  record->m_Parts.Add(nullptr);
  record->m_Parts.Add(derivedClasses ? MakeGear("third", 7) : MakePart("third", 7));
  for (uint32_t id : {0u, 1u, 0xFFFFFFFFu}) record->m_Ids.Add(id);
  record->m_Words.Add(CTextString("alpha"));
  record->m_Words.Add(CTextString(""));
  record->m_Words.Add(Wide(u"\u03a9mega"));
  auto* slots = static_cast<ql::CEmbeddedObjectArrayPropertyDescriptor*>(
      CNetRecord::GetStaticClassInfo()->FindPropertyByName(CTextString("Slots")));
  // The count must be set before the items are touched: slots 0 and 1 do not exist until then.
  slots->SetCount(record.get(), 2, -1);
  record->m_Slots[0].m_Label = "left";
  record->m_Slots[0].m_Level = 0.25f;
  record->m_Slots[1].m_Label = "right";
  record->m_Slots[1].m_Level = -3.0f;
  CommentProperty()->SetFromText(record->GetOrAddDynamicValue(CommentProperty()), CTextString("remark"), nullptr);
  LimitProperty()->SetDynamicValue(record.get(), 7.5f);
  return record;
}

struct Message {
  std::vector<uint8_t> bytes;
  // The exact number of bits written. The byte count is rounded up, so it could not show that an
  // unchanged property costs one bit, nor where a message may be cut inside its last byte.
  uint64_t bits = 0;
};

// A null previous object asks for everything. The writer is new each time, so the message does not
// depend on names sent earlier, and its bytes are copied out before it is destroyed.
Message Encode(const ql::CObject& object, const ql::CObject* previous) {
  CBitStreamWriter writer;
  object.WriteNetworkDelta(&writer, previous);
  return {std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetLength()), writer.GetBitCount()};
}

// Failure is reported twice, by the return value and by the reader's state, and the two must
// agree. The result says why the read stopped; the target may be partly changed by then.
EBitStreamResult Decode(const std::vector<uint8_t>& bytes, ql::CObject* target) {
  CBitStreamReader reader(bytes.data(), uint32_t(bytes.size()));
  const bool ok = target->ReadNetworkDelta(&reader);
  EXPECT_EQ(ok, reader.IsOk());
  return reader.GetResult();
}

// IsEqual, and what it leaves out: the pair and the embedded items.
void ExpectSameRecord(const CNetRecord& expected, const CNetRecord& actual, const std::string& what) {
  EXPECT_TRUE(actual.IsEqual(&expected)) << what;
  EXPECT_EQ(expected.m_Pair.first, actual.m_Pair.first) << what;
  EXPECT_EQ(expected.m_Pair.second, actual.m_Pair.second) << what;
  // The loop indexes both arrays with the same i, so unequal counts must stop here. ASSERT only
  // leaves this helper; the calling test goes on.
  ASSERT_EQ(expected.m_Slots.GetCount(), actual.m_Slots.GetCount()) << what;
  for (uint32_t i = 0; i < expected.m_Slots.GetCount(); ++i) {
    EXPECT_EQ(expected.m_Slots[i].m_Label, actual.m_Slots[i].m_Label) << what << ": slot " << i;
    EXPECT_EQ(expected.m_Slots[i].m_Level, actual.m_Slots[i].m_Level) << what << ": slot " << i;
  }
}

// A record left by a failed read is whole: its objects are parts (or null) and
// it goes through another round trip (unless it holds objects nested beyond
// what a message may carry).
void ExpectValidRecord(const CNetRecord& record, const std::string& what, bool readAgain = true) {
  // Both pointers are converted to the common base so that they can share one list. Derived parts
  // pass as well, since IsKindOf accepts subclasses.
  for (const ql::CObject* part : {static_cast<const ql::CObject*>(record.m_Part.Get()),
                                  static_cast<const ql::CObject*>(record.m_Spare.Get())})
    EXPECT_TRUE(!part || part->IsKindOf(CNetPart::GetStaticClassInfo())) << what;
  for (uint32_t i = 0; i < record.m_Parts.GetCount(); ++i)
    EXPECT_TRUE(!record.m_Parts[i] || record.m_Parts[i]->IsKindOf(CNetPart::GetStaticClassInfo())) << what;
  // Writing is tried even when the result will not be read again, because an object damaged by the
  // failed read could break the writer too.
  const Message again = Encode(record, nullptr);
  if (!readAgain) return;
  auto copy = FreshRecord();
  ASSERT_EQ(EBitStreamResult::Ok, Decode(again.bytes, copy.get())) << what;
  ExpectSameRecord(record, *copy, what + " (read again)");
}

// Two digits for each byte, so a mismatch in the tests is printed as readable text instead of a
// list of numbers.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// ------------------------------------------------------------ round trips

TEST(NetworkDelta, AWholeObjectReadsBackIntoAFreshOne) {
  // An object of exactly the expected class needs only a flag in the message, while one of a
  // derived class needs an index into the class list. The two runs cover both ways.
  for (bool derived : {true, false}) {
    const std::string what = derived ? "with derived classes" : "expected classes only";
    auto record = PopulatedRecord(derived);
    const Message message = Encode(*record, nullptr);
    auto copy = FreshRecord();
    ASSERT_EQ(EBitStreamResult::Ok, Decode(message.bytes, copy.get())) << what;
    ExpectSameRecord(*record, *copy, what);
    EXPECT_EQ(record->m_Part->GetClassInfo(), copy->m_Part->GetClassInfo()) << what;
    EXPECT_EQ(nullptr, copy->m_Parts[1]) << what;
    EXPECT_TRUE(copy->m_Text.IsWide()) << what;
    EXPECT_EQ(0x4e16, copy->m_Text.GetAt(6)) << what;
    // No translation is registered for this text here, so the translated form equals the source.
    // It must still have been filled in by the read.
    EXPECT_EQ(CTextString("Caption text"), copy->m_Caption.translated) << what;
    EXPECT_FLOAT_EQ(7.5f, LimitProperty()->GetDynamicValue(copy.get())) << what;
  }
}

TEST(NetworkDelta, DefaultsAndEmptyValuesReadBackToo) {
  auto record = FreshRecord();
  record->m_Note.Set(nullptr);
  record->m_Shade = EShade(-1);  // an index without an item
  const Message message = Encode(*record, nullptr);
  // The target starts full, so each default in the message must really replace something. A whole
  // message may not depend on what the receiver held, and objects absent from it must be removed.
  auto copy = PopulatedRecord();
  ASSERT_EQ(EBitStreamResult::Ok, Decode(message.bytes, copy.get()));
  ExpectSameRecord(*record, *copy, "defaults over a populated record");
  EXPECT_EQ(nullptr, copy->m_Part.Get());
  EXPECT_EQ(nullptr, copy->GetDynamicValues()) << "no dynamic values: the list is gone";
  EXPECT_EQ(-1, int32_t(copy->m_Shade));
}

TEST(NetworkDelta, DeltasCarryWhatChangedAgainstThePreviousObject) {
  using Mutate = std::function<void(CNetRecord&)>;
  struct Case {
    const char* what;
    Mutate mutate;
  };
  auto slots = [] {
    return static_cast<ql::CEmbeddedObjectArrayPropertyDescriptor*>(
        CNetRecord::GetStaticClassInfo()->FindPropertyByName(CTextString("Slots")));
  };
  // Each mutation starts from its own clone of the populated record, so the rows are independent
  // and their order does not matter. Values at both ends of a range are included because they give
  // the smallest and largest offsets that can be sent.
  const Case cases[] = {
      {"text", [](CNetRecord& r) { r.m_Text = "changed"; }},
      {"text made wide", [](CNetRecord& r) { r.m_Text = Wide(u"\u2603"); }},
      {"caption", [](CNetRecord& r) { r.m_Caption.source = "Other"; }},
      {"note removed", [](CNetRecord& r) { r.m_Note.Set(nullptr); }},
      {"count at the top of its range", [](CNetRecord& r) { r.m_Count = 99999; }},
      {"count at the bottom of its range", [](CNetRecord& r) { r.m_Count = 0; }},
      {"offset without a range", [](CNetRecord& r) { r.m_Offset = INT32_MIN; }},
      {"long side", [](CNetRecord& r) { r.m_Side = 50; }},
      {"port to its named value", [](CNetRecord& r) { r.m_Port = 0xFFFFFFFFu; }},
      {"port to the top of its range", [](CNetRecord& r) { r.m_Port = 65535; }},
      {"mask over the full range", [](CNetRecord& r) { r.m_Mask = 0x80000001u; }},
      {"boolean", [](CNetRecord& r) { r.m_On = true; }},
      {"first flag", [](CNetRecord& r) { r.m_Bits &= ~1u; }},
      {"second flag", [](CNetRecord& r) { r.m_Bits |= 2u; }},
      {"enumeration", [](CNetRecord& r) { r.m_Shade = EShade::Red; }},
      {"enumeration without an item", [](CNetRecord& r) { r.m_Shade = EShade(-1); }},
      {"float", [](CNetRecord& r) { r.m_Scale = 10.0f; }},
      {"float to negative zero", [](CNetRecord& r) { r.m_Scale = -0.0f; }},
      {"pair", [](CNetRecord& r) { r.m_Pair.second = -1; }},
      {"nested value of the same object", [](CNetRecord& r) { r.m_Part->m_Inner->m_Weight = -10; }},
      {"object of the expected class instead", [](CNetRecord& r) { r.m_Part.Set(MakePart("plain", 2)); }},
      {"object removed", [](CNetRecord& r) { r.m_Part.Set(nullptr); }},
      {"object with a default class replaced", [](CNetRecord& r) { r.m_Spare.Set(MakeGear("new", 1)); }},
      {"array item added", [](CNetRecord& r) { r.m_Parts.Add(MakeGear("fourth", 4)); }},
      {"array item removed", [](CNetRecord& r) { r.m_Parts.RemoveAt(0); }},
      {"array item's nested object", [](CNetRecord& r) { r.m_Parts[2]->m_Inner.Set(MakePart("deep", 5)); }},
      {"null array item filled", [](CNetRecord& r) {
         // Removing item 1 moves "third" down and the new part goes to the end. The count stays at
         // 3 but two positions change: 1 goes from null to a gear, and 2 from a gear to a plain
         // part.
         r.m_Parts.RemoveAt(1);
         r.m_Parts.Add(MakePart("filled", 0));
       }},
      {"value item", [](CNetRecord& r) { r.m_Ids[1] = 77; }},
      {"text item", [](CNetRecord& r) { r.m_Words.Add(Wide(u"\u00e9t\u00e9")); }},
      {"embedded item", [](CNetRecord& r) { r.m_Slots[1].m_Level = 9.0f; }},
      {"embedded array grown", [slots](CNetRecord& r) {
         // Item 2 exists only after the count has grown to 3, so the label is set second.
         slots()->SetCount(&r, 3, -1);
         r.m_Slots[2].m_Label = "third";
       }},
      {"embedded array emptied", [slots](CNetRecord& r) { slots()->SetCount(&r, 0, -1); }},
      {"comment changed", [](CNetRecord& r) {
         CommentProperty()->SetFromText(r.GetOrAddDynamicValue(CommentProperty()), CTextString("other"), nullptr);
       }},
      {"extra value removed", [](CNetRecord& r) { r.RemoveDynamicValue(LimitProperty()); }},
      {"all dynamic values removed", [](CNetRecord& r) {
         // With both values gone the record has no dynamic values left, and the delta must make
         // the receiver drop its own.
         r.RemoveDynamicValue(LimitProperty());
         r.RemoveDynamicValue(CommentProperty());
       }},
  };
  auto base = PopulatedRecord();
  // The full message is the yardstick: a delta for a single change must be strictly shorter.
  const Message whole = Encode(*base, nullptr);
  for (const Case& c : cases) {
    auto current = CloneOf(*base);
    c.mutate(*current);
    const Message delta = Encode(*current, base.get());
    EXPECT_LT(delta.bits, whole.bits) << c.what << ": only what changed travels";
    // An unchanged property sends no value, so the receiver can only end up right if it starts out
    // equal to the object the delta was made against.
    auto receiver = CloneOf(*base);  // the receiver holds the previous state
    const CNetPart* heldPart = receiver->m_Part.Get();
    ASSERT_EQ(EBitStreamResult::Ok, Decode(delta.bytes, receiver.get())) << c.what;
    ExpectSameRecord(*current, *receiver, c.what);
    // The address is compared only if the part exists and its class is still that of the base. A
    // delta is then applied to the object already held, so pointers to it stay valid. With another
    // class a new object has to be made, and the address says nothing.
    if (current->m_Part && current->m_Part->GetClassInfo() == base->m_Part->GetClassInfo()) {
      EXPECT_EQ(heldPart, receiver->m_Part.Get()) << c.what << ": the held object takes the delta";
    }
  }
}

TEST(NetworkDelta, AnEqualPreviousObjectCostsOneBitPerProperty) {
  auto record = PopulatedRecord();
  // The clone has equal contents at different addresses, so nested objects and arrays count as
  // unchanged only if they are compared by value.
  auto previous = CloneOf(*record);
  const Message delta = Encode(*record, previous.get());
  // "Dynamic Properties" and the record's twenty properties.
  EXPECT_EQ(21u, CNetRecord::GetStaticClassInfo()->GetPropertyCount());
  EXPECT_EQ(21u, delta.bits);
  auto receiver = CloneOf(*record);
  ASSERT_EQ(EBitStreamResult::Ok, Decode(delta.bytes, receiver.get()));
  ExpectSameRecord(*record, *receiver, "an empty delta");

  // A previous object of another class counts as none.
  CNetStranger stranger;
  stranger.ResetProperties();
  // The stranger shares no record properties to compare with, so each property is sent and the
  // size equals that of a message without a previous object.
  EXPECT_EQ(Encode(*record, nullptr).bits, Encode(*record, &stranger).bits);
}

TEST(NetworkDelta, APropertyWithoutANetworkFormTakesNoBit) {
  CNetQuiet quiet;
  quiet.ResetProperties();
  quiet.m_Hidden = 5;
  quiet.m_Shown = 6;
  CNetQuiet same;
  same.ResetProperties();
  same.m_Hidden = 1;  // differs, but is never compared nor sent
  same.m_Shown = 6;
  EXPECT_EQ(2u, Encode(quiet, &same).bits) << "dynamic values and \"Shown\"";
  const Message whole = Encode(quiet, nullptr);
  EXPECT_EQ(2u + 32u + 32u, whole.bits) << "two bits, the empty dynamic count, then \"Shown\"";
  CNetQuiet receiver;
  receiver.ResetProperties();
  // Nothing in the message mentions "Hidden", so the receiver keeps its 42. Both sides must agree
  // on which properties have no network form, or the reader would take the next property's bit for
  // the wrong one.
  receiver.m_Hidden = 42;
  ASSERT_EQ(EBitStreamResult::Ok, Decode(whole.bytes, &receiver));
  EXPECT_EQ(6, receiver.m_Shown);
  EXPECT_EQ(42, receiver.m_Hidden);
}

// ------------------------------------------------------------ hostile messages

// Index of a property of the record's table.
uint32_t PropertyIndex(const char* name) {
  int index = -1;
  EXPECT_NE(nullptr, CNetRecord::GetStaticClassInfo()->FindPropertyByName(CTextString(name), &index)) << name;
  return uint32_t(index);
}

// The properties before name unchanged (their bit 1), then name's bit 0; the
// caller writes the value.
void StartValueOf(CBitStreamWriter* writer, const char* name) {
  // For "Text" this writes 1, 0: dynamic values unchanged, text changed. The bits say "unchanged"
  // whatever the receiver holds, so one forged message can be tried on both an empty and a
  // populated record.
  for (uint32_t i = 0; i < PropertyIndex(name); ++i) writer->WriteBool(true);
  writer->WriteBool(false);
}

TEST(NetworkDelta, HostileMessagesFailCleanly) {
  using Build = std::function<void(CBitStreamWriter&)>;
  struct Case {
    const char* what;
    Build build;
    EBitStreamResult result;
    bool freshTargetOnly = false;  // a populated record holds what the message refers to
  };
  // The builders send index 0, so the first name in each list is the one under test. The name
  // itself travels with the index, which is how one unknown to the receiver can reach it.
  NameList unknownClass{"CNoSuchPart", "CNetGear"};
  NameList unrelatedClass{"CNetStranger", "CNetGear"};
  NameList abstractClass{"CNetAbstractPart", "CNetGear"};
  NameList derivedClass{"CNetGear", "CNetPart"};
  // Has five names, as many as the receiver's own list, so the count raises no objection and the
  // read fails on the unknown name alone.
  NameList unknownShade{"Purple", "Red", "Green", "Blue", "Cyan"};
  NameList unknownExtra{"Bogus"};
  // An object's header: present, not the previous one's class, not exactly the expected class.
  auto namedClass = [](CBitStreamWriter& w, NameList* names) {
    w.WriteBool(true);
    w.WriteBool(false);
    w.WriteBool(false);
    w.WriteListIndex(0, names);
  };
  // The rest of a part after its header: every property unchanged.
  auto unchangedPart = [](CBitStreamWriter& w, uint32_t properties) {
    for (uint32_t i = 0; i < properties; ++i) w.WriteBool(true);
  };
  const Case cases[] = {
      {"a valid derived class (control)",
       [&](CBitStreamWriter& w) {
         // The control proves that the forged header is well formed. Without it, the rows below
         // could fail because of a mistake in the header and not for the reason they state. After
         // the gear's five bits, the record's remaining properties are marked unchanged up to
         // index 20.
         StartValueOf(&w, "Part");
         namedClass(w, &derivedClass);
         unchangedPart(w, 5);
         for (uint32_t i = PropertyIndex("Part") + 1; i < 21; ++i) w.WriteBool(true);
       },
       EBitStreamResult::Ok},
      {"a class the receiver does not know",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Part");
         namedClass(w, &unknownClass);
       },
       EBitStreamResult::UnknownName},
      {"an unrelated class",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Part");
         namedClass(w, &unrelatedClass);
       },
       EBitStreamResult::UnexpectedClass},
      {"an abstract class",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Spare");
         namedClass(w, &abstractClass);
       },
       EBitStreamResult::UnexpectedClass},
      {"a class list longer than the limit",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Part");
         w.WriteBool(true);
         w.WriteBool(false);
         w.WriteBool(false);
         // The first use of a list starts with its count. 60000 is over the limit, so the read
         // must stop there, before it looks for a name.
         w.WriteInt(60000);
       },
       EBitStreamResult::BadListCount},
      {"a delta for an object the receiver does not hold",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Part");
         // Present, and of the same class as the previous object: what follows should be a delta
         // for an object already held. A fresh record holds none, so there is nothing to apply it
         // to. A populated one does, which is why it is left out of this row.
         w.WriteBool(true);
         w.WriteBool(true);
       },
       EBitStreamResult::BadValue, true},
      {"an integer beyond its range",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Count");
         // The range 0..99999 needs 17 bits, which can hold up to 131071. 100000 therefore fits
         // the field but not the range, and must be refused and not clamped as the text reader
         // would.
         w.WriteBits(99999 + 1, 17);
       },
       EBitStreamResult::BadValue},
      {"a text without its end",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Text");
         // This bit marks the text as not wide. The three characters have no closing 0, so the
         // reader runs off the end while looking for it.
         w.WriteBool(false);
         w.WriteBytes("abc", 3);
       },
       EBitStreamResult::ReadPastEnd},
      {"a heap text without its end",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Note");
         // A heap text has no wide bit, so its characters come directly after the changed bit.
         w.WriteBytes("abc", 3);
       },
       EBitStreamResult::ReadPastEnd},
      {"an enumeration name the receiver does not have",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Shade");
         w.WriteBool(true);
         w.WriteListIndex(0, &unknownShade);
       },
       EBitStreamResult::UnknownName},
      {"an array count past the end",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Parts");
         // The count promises over four thousand million items and only one more bit is written.
         // The read must end for lack of data, not try to make room for the whole count first.
         w.WriteBits(0xFFFFFFFFu, 32);
         w.WriteBool(false);
       },
       EBitStreamResult::ReadPastEnd},
      {"a value-array count past the end",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Ids");
         // Three items are announced and one is sent, so the read fails in the middle of the array
         // with one item already read.
         w.WriteBits(3, 32);
         w.WriteBits(1, 32);
       },
       EBitStreamResult::ReadPastEnd},
      {"an embedded-array count past the end",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Slots");
         w.WriteBits(1000, 32);
         w.WriteBits(0, 32);
       },
       EBitStreamResult::ReadPastEnd},
      {"a dynamic count past the end",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Dynamic Properties");
         w.WriteBits(0x7FFFFFFF, 32);
       },
       EBitStreamResult::ReadPastEnd},
      {"an extra property the class does not have",
       [&](CBitStreamWriter& w) {
         StartValueOf(&w, "Dynamic Properties");
         w.WriteBits(1, 32);
         w.WriteListIndex(0, &unknownExtra);
         // The value is present, so the only thing wrong with this message is the property's name.
         w.WriteString("x");
       },
       EBitStreamResult::UnknownName},
      {"objects nested beyond the limit",
       [&](CBitStreamWriter& w) {
         auto record = FreshRecord();
         CNetPart* part = MakePart("top", 0);
         record->m_Part.Set(part);
         // The chain is five levels deeper than the reader accepts. The writer is used to produce
         // it, so the message is correct in every other way and only its depth can be refused.
         for (uint32_t depth = 0; depth < CBitStreamReader::kMaxNesting + 5; ++depth) {
           part->m_Inner.Set(MakePart("nested", 1));
           part = part->m_Inner.Get();
         }
         record->WriteNetworkDelta(&w, nullptr);
       },
       EBitStreamResult::TooDeep},
      {"an empty message", [](CBitStreamWriter&) {}, EBitStreamResult::ReadPastEnd},
  };
  const size_t boxesBefore = qltest::CapturedBoxes().size();
  for (const Case& c : cases) {
    CBitStreamWriter writer;
    c.build(writer);
    std::vector<uint8_t> bytes(writer.GetData(), writer.GetData() + writer.GetLength());
    // Failures are tried on both kinds of target: an empty one, where objects would have to be
    // created, and a full one, where existing values are being replaced when the read stops.
    for (auto& target : {FreshRecord(), PopulatedRecord()}) {
      if (c.freshTargetOnly && target->m_Part) continue;
      qltest::DebugCapture debug;
      EXPECT_EQ(c.result, Decode(bytes, target.get())) << c.what;
      ExpectValidRecord(*target, c.what, c.result != EBitStreamResult::TooDeep);
    }
  }
  // The number is compared with the one taken before the loop, since other tests may have added
  // boxes of their own.
  EXPECT_EQ(boxesBefore, qltest::CapturedBoxes().size()) << "a bad message shows no box";
}

TEST(NetworkDelta, EveryCutOfAValidMessageFailsCleanly) {
  auto record = PopulatedRecord();
  const Message message = Encode(*record, nullptr);
  ASSERT_GT(message.bytes.size(), 40u);
  qltest::DebugCapture debug;
  // Starts at 0 and stops one byte short of the full message. The last byte holds at least one
  // needed bit, so even the longest cut must run out of data.
  for (size_t length = 0; length < message.bytes.size(); ++length) {
    const std::vector<uint8_t> cut(message.bytes.begin(), message.bytes.begin() + std::ptrdiff_t(length));
    auto target = FreshRecord();
    EXPECT_EQ(EBitStreamResult::ReadPastEnd, Decode(cut, target.get())) << "cut after byte " << length;
    ExpectValidRecord(*target, "cut after byte " + std::to_string(length));
  }
  // Cuts inside a byte: the bits after the cut read as 0, which may or may not
  // make a message; either way the record stays whole.
  for (uint64_t bit = 1; bit < message.bits; ++bit) {
    // Cuts at a multiple of 8 fall between bytes and were covered by the loop above.
    if (bit % 8 == 0) continue;
    // The byte count is rounded up to include the partly kept byte. For bit 11 that is 2 bytes,
    // and the mask (1 << 3) - 1 = 7 then keeps the low three bits of the second; low bits are the
    // ones written first.
    std::vector<uint8_t> cut(message.bytes.begin(), message.bytes.begin() + std::ptrdiff_t((bit + 7) / 8));
    cut.back() = uint8_t(cut.back() & ((1u << (bit % 8)) - 1));
    auto target = FreshRecord();
    // The result is ignored on purpose: zero bits after the cut may happen to complete a message,
    // so only the state of the record can be checked.
    Decode(cut, target.get());
    ExpectValidRecord(*target, "cut after bit " + std::to_string(bit));
  }
}

TEST(NetworkDelta, ArrayCountsAreClampedAsTheTextReaderClampsThem) {
  auto record = FreshRecord();
  // Three more than the limit: enough to show that the surplus is dropped, and that it is still
  // read.
  const uint32_t sent = ql::kMaxDeclaredArrayCount + 3;
  for (uint32_t i = 0; i < sent; ++i) record->m_Ids.Add(i * 7);
  // "Words" comes after "Ids" in the message. If the reader stopped at the limit without consuming
  // the three surplus items, their bits would be taken for this array.
  record->m_Words.Add(CTextString("after the array"));
  const Message message = Encode(*record, nullptr);
  auto copy = FreshRecord();
  ASSERT_EQ(EBitStreamResult::Ok, Decode(message.bytes, copy.get()));
  ASSERT_EQ(ql::kMaxDeclaredArrayCount, copy->m_Ids.GetCount());
  // Items are multiples of 7, so the last value kept identifies its position: the first items
  // survive and the end is cut off.
  EXPECT_EQ((ql::kMaxDeclaredArrayCount - 1) * 7, copy->m_Ids[ql::kMaxDeclaredArrayCount - 1]);
  ASSERT_EQ(1u, copy->m_Words.GetCount()) << "the items beyond the limit were read past";
  EXPECT_EQ(CTextString("after the array"), copy->m_Words[0]);
}

// ------------------------------------------------------------ messages worked out by hand
// Each case is one encoding rule on a class of one or two properties. Every
// class has "Dynamic Properties" first (its bit, and for a whole object its
// 32-bit count of 0). Bits go least significant first; a whole-byte write
// (a list count, a text) starts at a new byte.

TEST(NetworkDelta, SmallMessagesHaveTheBytesTheRulesGive) {
  using Make = std::function<ql::CObject*()>;
  struct Step {
    // Steps hold functions rather than objects, so each object is built only when its case runs
    // and the table itself owns nothing.
    Make current;
    Make previous;  // null: no previous object
  };
  struct Case {
    const char* what;
    // All steps of a case share one writer, which is what lets the list case show that a name
    // already sent is not repeated.
    std::vector<Step> steps;  // written one after the other into one stream
    std::vector<uint8_t> expected;
  };
  auto level = [](int32_t value) -> Make {
    return [value] { auto* o = Fresh<CNetLevel>(); o->m_Level = value; return o; };
  };
  auto offset = [](int32_t value) -> Make {
    return [value] { auto* o = Fresh<CNetOffset>(); o->m_Offset = value; return o; };
  };
  auto label = [](const char* value) -> Make {
    return [value] { auto* o = Fresh<CNetLabel>(); o->m_Label = value; return o; };
  };
  auto tint = [](EShade value) -> Make {
    return [value] { auto* o = Fresh<CNetTint>(); o->m_Shade = value; return o; };
  };
  auto scale = [](float value) -> Make {
    return [value] { auto* o = Fresh<CNetScale>(); o->m_Scale = value; return o; };
  };
  auto lamp = [](bool on, bool lit) -> Make {
    return [on, lit] { auto* o = Fresh<CNetLamp>(); o->m_On = on; o->m_Bits = lit ? 4u : 0u; return o; };
  };
  auto holder = [](int32_t weight) -> Make {  // weight < 0: no object
    return [weight] {
      auto* o = Fresh<CNetHolder>();
      if (weight >= 0) {
        auto* tiny = Fresh<CNetTiny>();
        tiny->m_Weight = weight;
        o->m_Tiny.Set(tiny);
      }
      return o;
    };
  };
  auto ids = [](std::initializer_list<uint32_t> values) -> Make {
    // The values are copied because an initializer_list does not keep its elements alive beyond
    // the call, while the returned function runs later.
    std::vector<uint32_t> kept(values);
    return [kept] { auto* o = Fresh<CNetIds>(); for (uint32_t v : kept) o->m_Ids.Add(v); return o; };
  };
  // To check a row, read the bytes from the lowest bit up. The object delta 0x9d gives
  // 1,0,1,1,1,0,0,1 and the next byte gives one more 0: nine bits, hence the second byte. In the
  // array row 7 starts at bit 34, so byte 4 is 7 << 2 = 0x1c, and 9 starts at bit 66, giving 9 <<
  // 2 = 0x24.
  const Case cases[] = {
      // 1 (dynamic values equal), 1 (level equal).
      {"an unchanged property is one bit 1", {{level(0), level(0)}}, {0x03}},
      // 1, 0 (changed), then 2 - (-3) = 5 in the 3 bits of the span 7: 1 0 101.
      {"a ranged integer goes offset by its minimum in the bits of its span", {{level(2), level(0)}}, {0x15}},
      // 0, 32 bits of count 0, 0, then 4 - (-3) = 7 as 111 at bits 34-36.
      {"without a previous object every property is sent", {{level(4), nullptr}}, {0x00, 0x00, 0x00, 0x00, 0x1c}},
      // 1, 0, then 0xfffffffe from bit 2: 0xf8 | 1, 0xff, 0xff, 0xff, and its top two bits.
      {"an integer without a range takes 32 bits", {{offset(-2), offset(0)}}, {0xf9, 0xff, 0xff, 0xff, 0x03}},
      // 1, 0, 0 (not wide), then "Hi" and its 0 at a new byte.
      {"a text starts at a new byte", {{label("Hi"), label("")}}, {0x01, 'H', 'i', 0x00}},
      // Five names: m = 4, d = 3, h = 3; an index goes as v & 3 in 2 bits, and
      // one more bit (v > 3) unless 1 <= v <= 3.
      // Blue: 1, 0, 1 (an item); the count 5; index 2 as 01; its name.
      // Magenta: 1, 0, 1; index 4 as 00 and the extra bit 1; its name.
      // Blue again: 1, 0, 1; index 2 as 01; its name has travelled.
      {"a list sends its count once and each name the first time",
       {{tint(EShade::Blue), tint(EShade::Red)},
        {tint(EShade::Magenta), tint(EShade::Blue)},
        {tint(EShade::Blue), tint(EShade::Magenta)}},
       {0x05, 0x05, 0x00, 0x00, 0x00, 0x02, 'B', 'l', 'u', 'e', 0x00, 0x25, 'M', 'a', 'g', 'e', 'n', 't', 'a', 0x00,
        0x15}},
      // 1, 0, then 0x3f800000 from bit 2: its set bits 23-29 land in byte 3.
      {"a float is its 32 bits", {{scale(1.0f), scale(0.0f)}}, {0x01, 0x00, 0x00, 0xfe, 0x00}},
      // 1, 0 (on changed), 0 (off), 0 (lit changed), 1 (lit).
      {"a boolean and a bit flag are one bit each", {{lamp(false, true), lamp(true, false)}}, {0x11}},
      // 1, 0, 0 (no object).
      {"a missing object is one bit 0", {{holder(-1), holder(5)}}, {0x01}},
      // 1, 0, 1 (present), 0 (not the previous one's class), 1 (the expected
      // class), then the part whole: 0, a count of 0, 0, 5 as 101 at bits 39-41.
      {"a new object of the expected class goes whole", {{holder(5), holder(-1)}},
       {0x15, 0x00, 0x00, 0x00, 0x80, 0x02}},
      // 1, 0, 1, 1 (the previous one's class), then the part's delta: 1, 0, 2 as 010.
      {"an object of the previous one's class goes as a delta", {{holder(2), holder(5)}}, {0x9d, 0x00}},
      // 1, 0, the count 2 in 32 bits, then 7 and 9 in 32 bits each.
      {"an array is its count in 32 bits, then its items", {{ids({7, 9}), ids({})}},
       {0x09, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    // The objects are kept until the end of the case, because each is compared with the receiver
    // again after all the steps have been written.
    std::vector<std::unique_ptr<ql::CObject>> currents, previouses;
    CBitStreamWriter writer;
    for (const Step& step : c.steps) {
      currents.emplace_back(step.current());
      previouses.emplace_back(step.previous ? step.previous() : nullptr);
      currents.back()->WriteNetworkDelta(&writer, previouses.back().get());
    }
    const std::vector<uint8_t> bytes(writer.GetData(), writer.GetData() + writer.GetLength());
    EXPECT_EQ(Hex(c.expected), Hex(bytes)) << c.what;

    // Read back over what the receiver held before the first step.
    std::unique_ptr<ql::CObject> receiver(previouses.front() ? previouses.front()->Clone() : c.steps[0].current());
    if (!previouses.front()) receiver->ResetProperties();
    // One reader goes through all the steps, as one writer did. It has to remember the names
    // received earlier, because the third step of the list case sends only an index.
    CBitStreamReader reader(bytes.data(), uint32_t(bytes.size()));
    for (size_t i = 0; i < currents.size(); ++i) {
      ASSERT_TRUE(receiver->ReadNetworkDelta(&reader)) << c.what << ": step " << i;
      EXPECT_TRUE(receiver->IsNetworkEqual(currents[i].get())) << c.what << ": step " << i;
    }
    // The position counts a partly used byte as read, so this shows that the reader consumed the
    // whole message and no step left anything behind.
    EXPECT_EQ(bytes.size(), reader.GetPosition()) << c.what;
  }
}

}  // namespace
