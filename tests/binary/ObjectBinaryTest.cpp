// The binary form of reflective objects: round trips over every property type,
// the 27.0 tag, class versions that moved by one property, string lengths past
// the end of the data; and the XML export with its escaping.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "object/ClassRegistry.h"
#include "files/MemoryStream.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ObjectXml.h"
#include "object/ReflectMacros.h"
#include "object/ScalarProperties.h"
#include "core/StaticNameList.h"
#include "tests/support/TestSupport.h"

namespace {

using ql::CTextString;

// Checks that reflective objects survive the way into bytes and back, and that mismatched or
// damaged bytes fail the read. The classes in bintest declare their properties in a fixed order,
// which is also their order in the data, so tests can patch a field at a known offset or build the
// bytes by hand. MakeDefault makes an object with its default values, WriteToBytes turns one into
// a string, and MemoryObjectStream puts such a string under a reader. The last tests compare the
// XML export as text.
const ql::EnumNameRecord kShadeRecords[] = {
    {0, "Red", nullptr}, {1, "Green", nullptr}, {2, "Blue", nullptr}, {0, nullptr, nullptr}};
// The table is built on the first call and then shared, so the pointer handed to the property
// definitions stays valid. The record with a null name closes the list.
ql::CNamedList* Shades() {
  static ql::CEnumNameTable table(kShadeRecords);
  return &table;
}

struct IntPair {
  int32_t first, second;
};

}  // namespace

// ------------------------------------------------------------ test classes
namespace bintest {

using namespace ql;

// The class that the typed slots of the other test classes ask for. m_Weight has no initialiser;
// its default of 3 comes from the property definition when the object is reset.
class CBinPart : public CObject {
  QL_CLASS(CBinPart, CObject)
 public:
  CTextString m_Name;
  int32_t m_Weight;
};
// 1.0 is only the declared part of the version. The version written to the data is 3 x the
// parent's + the declared number + 7 for each own property, here 3 x 7 + 1 + 14 = 36.
QL_DEFINE_CLASS(CBinPart, 1.0f) {
  r.String("Name", &CBinPart::m_Name);
  r.Int("Weight", &CBinPart::m_Weight, 3);
}

// A derived class that fits wherever a CBinPart is asked for. Tests use it to see that a nested
// object comes back as its own class and with its own value, Teeth, intact.
class CBinGear : public CBinPart {
  QL_CLASS(CBinGear, CBinPart)
 public:
  uint32_t m_Teeth;
};
QL_DEFINE_CLASS(CBinGear, 1.0f) { r.Unsigned("Teeth", &CBinGear::m_Teeth, 12); }

// One property of every kind.
class CBinAll : public CObject {
  QL_CLASS(CBinAll, CObject)
 public:
  CTextString m_Text;
  CLocalizedText m_Caption;
  CHeapText m_Note;
  int32_t m_Count;
  int32_t m_Side;
  uint32_t m_Port;
  bool m_On;
  // Shared by the two flag properties, with masks 1 and 2. Other bits belong to no property, so
  // the tests do not expect them to survive a round trip.
  uint32_t m_Bits;
  // Holds the number of the shade, while the binary form holds its name as text.
  int32_t m_Shade;
  float m_Scale;
  IntPair m_Pair;
  TOwnedObject<CBinPart> m_Part;
  TObjectArray<CBinPart> m_Parts;
  TValueArray<uint32_t> m_Ids;
  TValueArray<CTextString> m_Words;
  // The items are whole CBinPart values inside the array, so none can be null; m_Parts holds
  // pointers and can have empty places.
  TEmbeddedArray<CBinPart> m_Slots;
};
QL_DEFINE_CLASS(CBinAll, 2.0f) {
  r.String("Text", &CBinAll::m_Text, "plain");
  r.LocalizedString("Caption", &CBinAll::m_Caption, "Hello");
  r.CharString("Note", &CBinAll::m_Note);
  r.Int("Count", &CBinAll::m_Count, 64, 0, 99999);
  r.Long("Side", &CBinAll::m_Side, -1);
  // The default 0xFFFFFFFF lies outside the range 0 to 65535: it is a special value with its own
  // name and not a port.
  r.Unsigned("Port Number", &CBinAll::m_Port, 0xFFFFFFFFu, 0, 65535).NamedValue(0xFFFFFFFFu, "Default Port");
  r.Bool("On", &CBinAll::m_On, true);
  r.BitFlag("First Flag", &CBinAll::m_Bits, 1, false);
  // With the first flag off and this one on by default, a reset object has bit 2 set and bit 1
  // clear, so mixing up the two masks would show.
  r.BitFlag("Second Flag", &CBinAll::m_Bits, 2, true);
  // The default is given by name; "Green" is the number 1 in the table.
  r.Enum("Shade", &CBinAll::m_Shade, Shades(), "Green");
  r.Float("Scale", &CBinAll::m_Scale, 1.5f, 0.0f, 10.0f);
  r.IntPair("Pair", &CBinAll::m_Pair, 4, 5);
  r.Object("Part", &CBinAll::m_Part);
  r.ObjectArray("Parts", &CBinAll::m_Parts, "Part Item");
  r.ValueArray("Ids", &CBinAll::m_Ids, "Id");
  r.ValueArray("Words", &CBinAll::m_Words, "Word");
  r.EmbeddedArray("Slots", &CBinAll::m_Slots);
}

// Two definitions of one class, the second with one property more.
class CBinShape : public CObject {
  QL_CLASS(CBinShape, CObject)
 public:
  int32_t m_X, m_Y;
};
QL_DEFINE_CLASS(CBinShape, 1.0f) {
  r.Int("X", &CBinShape::m_X);
  r.Int("Y", &CBinShape::m_Y);
}
class CBinShapeGrown : public CObject {
  QL_CLASS(CBinShapeGrown, CObject)
 public:
  int32_t m_X, m_Y, m_Z;
};
// Three own properties give 3 x 7 + 1 + 21 = 43, against 36 for CBinShape, so the bytes of one
// class do not pass as those of the other.
QL_DEFINE_CLASS(CBinShapeGrown, 1.0f) {
  r.Int("X", &CBinShapeGrown::m_X);
  r.Int("Y", &CBinShapeGrown::m_Y);
  r.Int("Z", &CBinShapeGrown::m_Z);
}

// The same leaf over a parent that gained one property.
class CBinBase : public CObject {
  QL_CLASS(CBinBase, CObject)
 public:
  int32_t m_P;
};
QL_DEFINE_CLASS(CBinBase, 1.0f) { r.Int("P", &CBinBase::m_P); }
class CBinLeaf : public CBinBase {
  QL_CLASS(CBinLeaf, CBinBase)
 public:
  int32_t m_Q;
};
QL_DEFINE_CLASS(CBinLeaf, 1.0f) { r.Int("Q", &CBinLeaf::m_Q); }
class CBinBaseGrown : public CObject {
  QL_CLASS(CBinBaseGrown, CObject)
 public:
  int32_t m_P, m_P2;
};
QL_DEFINE_CLASS(CBinBaseGrown, 1.0f) {
  r.Int("P", &CBinBaseGrown::m_P);
  r.Int("P2", &CBinBaseGrown::m_P2);
}
class CBinLeafOfGrown : public CBinBaseGrown {
  QL_CLASS(CBinLeafOfGrown, CBinBaseGrown)
 public:
  int32_t m_Q;
};
// The leaf's own part is the same as CBinLeaf's, but the parent's version counts three times: 3 x
// 29 + 1 + 7 = 95 there and 3 x 36 + 1 + 7 = 116 here.
QL_DEFINE_CLASS(CBinLeafOfGrown, 1.0f) { r.Int("Q", &CBinLeafOfGrown::m_Q); }

// Texts at known offsets: after the tag, the version and the empty dynamic values.
class CBinTexts : public CObject {
  QL_CLASS(CBinTexts, CObject)
 public:
  CTextString m_Text;
  CHeapText m_Note;
  int32_t m_Shade;
};
// The order matters to the test that patches lengths: with both texts empty, their lengths stand
// at offsets 12 and 16 and that of the shade's name at 20. Another property, or a default text,
// would move them.
QL_DEFINE_CLASS(CBinTexts, 1.0f) {
  r.String("Text", &CBinTexts::m_Text);
  r.CharString("Note", &CBinTexts::m_Note);
  r.Enum("Shade", &CBinTexts::m_Shade, Shades(), "Red");
}

// Names an XML tag cannot hold as they are.
class CBinXml : public CObject {
  QL_CLASS(CBinXml, CObject)
 public:
  CTextString m_Text;
  int32_t m_Count;
  TOwnedObject<CBinPart> m_Part;
  TValueArray<uint32_t> m_Ids;
};
QL_DEFINE_CLASS(CBinXml, 1.0f) {
  r.String("Display Text", &CBinXml::m_Text);
  r.Int("Ask Me?", &CBinXml::m_Count, 2);
  r.Object("Part", &CBinXml::m_Part);
  r.ValueArray("Ids", &CBinXml::m_Ids, "Id");
}

// Typed slots that binary data fills: one owned part and an array of parts.
class CBinHolder : public CObject {
  QL_CLASS(CBinHolder, CObject)
 public:
  TOwnedObject<CBinPart> m_Part;
  TObjectArray<CBinPart> m_Parts;
};
// HolderBytes builds this class's data by hand, first the part and then the count of parts, so a
// change here has to be made there too.
QL_DEFINE_CLASS(CBinHolder, 1.0f) {
  r.Object("Part", &CBinHolder::m_Part);
  r.ObjectArray("Parts", &CBinHolder::m_Parts, "Part Item");
}

// Derives from the slot's class but cannot be made by name.
class CBinAbstractPart : public CBinPart {
  QL_CLASS(CBinAbstractPart, CBinPart)
};
// Registered, so its name is found, but no object can be made from it. That gives the result
// AbstractClass, where a name nobody registered gives UnknownClass.
QL_DEFINE_ABSTRACT_CLASS(CBinAbstractPart, 1.0f) {}

// Nests itself: a chain of any depth.
class CBinNest : public CObject {
  QL_CLASS(CBinNest, CObject)
 public:
  TOwnedObject<CBinNest> m_Child;
};
// The child is the only property and comes last, so each level of a chain has the same bytes and a
// deeper chain is simply more of them in a row.
QL_DEFINE_CLASS(CBinNest, 1.0f) { r.Object("Child", &CBinNest::m_Child); }

}  // namespace bintest

namespace {

using namespace bintest;

// A plain object stream over a growing memory block.
class MemoryObjectStream {
 public:
  // The new memory stream is handed over; nothing in this class keeps or deletes it. It is opened
  // for both directions, so one constructor serves tests that write and tests that read.
  MemoryObjectStream() { EXPECT_TRUE(stream_.OpenOnStream(new ql::CMemoryStream, ql::FileOpenRead | ql::FileOpenWrite)); }
  // Over a copy of bytes.
  explicit MemoryObjectStream(const std::string& bytes) {
    // malloc(0) may return null, so empty data still asks for one byte. The block is passed on to
    // the memory stream and is not freed here.
    void* block = std::malloc(bytes.size() ? bytes.size() : 1);
    std::memcpy(block, bytes.data(), bytes.size());
    EXPECT_TRUE(stream_.OpenOnStream(ql::CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())),
                                     ql::FileOpenRead | ql::FileOpenWrite));
  }
  ql::CObjectStream* operator->() { return &stream_; }
  ql::CObjectStream* get() { return &stream_; }
  std::string Bytes() {
    // The cast holds because both constructors open on a CMemoryStream. The bytes are taken from
    // the start of the block up to its length, so no seek is needed after writing.
    auto* memory = static_cast<ql::CMemoryStream*>(stream_.GetStream());
    return std::string(reinterpret_cast<const char*>(memory->GetData()), memory->GetLength());
  }

 private:
  ql::CObjectStream stream_;
};

// T must be a class that can be made by name, which rules out CBinAbstractPart. The caller owns
// the result: tests keep it in a unique_ptr or give it to a slot of another object. The reset puts
// in the defaults from the property definitions.
template <class T>
T* MakeDefault() {
  T* object = static_cast<T*>(ql::GetClassRegistry().CreateObject(T::GetStaticClassInfo()->GetTypeName()));
  object->ResetProperties();
  return object;
}

template <class T>
std::string WriteToBytes(const T& object) {
  MemoryObjectStream stream;
  // EXPECT and not ASSERT, because a fatal assertion cannot leave a function that returns a value.
  EXPECT_TRUE(object.WriteBinary(stream.get()));
  return stream.Bytes();
}

// Reads four bytes, low byte first, starting from the highest one: 00 00 D8 41 gives 0x41D80000.
// The cast to uint8_t keeps a byte such as 0xD8 from being widened as a negative number and
// filling the upper bits. All four bytes must lie inside the string.
uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}
// The counterpart of U32At. It overwrites four bytes that are already there and does not lengthen
// the string, so callers first make room with zeros.
void PutU32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = char(value >> (8 * i));
}
// The copy keeps the exact bit pattern where a cast would convert the number: 27.0f gives
// 0x41D80000.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

ql::CPropertyDescriptor* Property(ql::CObject* object, const char* name) {
  ql::CClassInfo* info = object->GetClassInfo();
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i)
    if (info->GetProperty(i)->GetName() == name) return info->GetProperty(i);
  // Records a test failure, so a mistyped property name is reported with its text.
  ADD_FAILURE() << "no property " << name;
  return nullptr;
}

// Sets the value through the property and not the member, as a text editor of properties would.
// That suits the caption, whose member is a localized text and not a plain string.
void SetText(ql::CObject* object, const char* name, const char* value) {
  Property(object, name)->SetFromText(object, CTextString(value), nullptr);
}

// Every property away from its default, nested objects of a derived class,
// a null array item, two embedded items and a comment.
CBinAll* MakeFilledObject() {
  CBinAll* all = MakeDefault<CBinAll>();
  all->m_Text = "two\nlines";
  SetText(all, "Caption", "Welcome");
  all->m_Note.Set("a note");
  all->m_Count = 123;
  all->m_Side = -77;
  all->m_Port = 8080;
  all->m_On = false;
  all->m_Bits = 1 | 0x40;  // bit 0x40 belongs to no property
  all->m_Shade = 2;
  all->m_Scale = 0.25f;
  all->m_Pair = {-3, 9};
  CBinGear* gear = MakeDefault<CBinGear>();
  gear->m_Name = "drive";
  gear->m_Teeth = 40;
  // The slot takes over the object, so nothing here deletes it; the same goes for the parts added
  // to the array below.
  all->m_Part.Set(gear);
  CBinPart* part = MakeDefault<CBinPart>();
  part->m_Name = "first";
  all->m_Parts.Add(part);
  all->m_Parts.Add(nullptr);
  all->m_Parts.Add(MakeDefault<CBinGear>());
  all->m_Ids.Add(7);
  all->m_Ids.Add(0xFFFFFFFFu);
  all->m_Words.Add(CTextString("alpha"));
  all->m_Words.Add(CTextString(""));
  // Embedded items are not made and added one by one. The property is asked for two of them, and
  // only the second is renamed, so the first stays at its defaults for the round trip to check.
  auto* slots = static_cast<ql::CEmbeddedObjectArrayPropertyDescriptor*>(Property(all, "Slots"));
  slots->SetCount(all, 2, -1);
  static_cast<CBinPart*>(slots->GetItem(all, 1))->m_Name = "slot one";
  // The comment is not a property of the class. It is found among the object's extra properties,
  // and its value is a dynamic one that gets its storage on request; in the data the dynamic
  // values come right after the version.
  ql::CPropertyDescriptor* comment = all->GetExtraProperties()->Find(CTextString("Comment"));
  EXPECT_NE(nullptr, comment);
  if (comment) comment->SetFromText(all->GetOrAddDynamicValue(comment), CTextString("made here"), nullptr);
  return all;
}

// ------------------------------------------------------------ round trips

TEST(BinaryObjectStream, RoundTripKeepsEveryPropertyType) {
  std::unique_ptr<CBinAll> original(MakeFilledObject());
  const std::string bytes = WriteToBytes(*original);

  MemoryObjectStream in(bytes);
  // Created by name and not reset: reading overwrites every property.
  std::unique_ptr<CBinAll> copy(static_cast<CBinAll*>(ql::GetClassRegistry().CreateObject("CBinAll")));
  ASSERT_TRUE(copy->ReadBinary(in.get()));
  // Equality with the position shows that the read used up all the bytes written and no more.
  EXPECT_EQ(int64_t(bytes.size()), in->Tell());
  EXPECT_TRUE(copy->IsEqual(original.get()));

  // What IsEqual does not compare (pairs, embedded items, unnamed bits).
  EXPECT_EQ(-3, copy->m_Pair.first);
  EXPECT_EQ(9, copy->m_Pair.second);
  // The value written was 0x41, and 0x41 & 3 = 1: the first flag is on, and the second, on by
  // default, has really been switched off.
  EXPECT_EQ(1u, copy->m_Bits & 3u);
  ASSERT_EQ(2u, copy->m_Slots.GetCount());
  EXPECT_EQ(CTextString("slot one"), copy->m_Slots[1].m_Name);
  EXPECT_EQ(3, copy->m_Slots[0].m_Weight);
  // Nested objects come back as their own classes.
  ASSERT_NE(nullptr, copy->m_Part.Get());
  EXPECT_TRUE(copy->m_Part->IsKindOf(CBinGear::GetStaticClassInfo()));
  EXPECT_EQ(40u, static_cast<CBinGear*>(copy->m_Part.Get())->m_Teeth);
  ASSERT_EQ(3u, copy->m_Parts.GetCount());
  EXPECT_EQ(nullptr, copy->m_Parts[1]);
  EXPECT_TRUE(copy->m_Parts[2]->IsKindOf(CBinGear::GetStaticClassInfo()));
  EXPECT_STREQ("a note", copy->m_Note.Get());
  EXPECT_EQ(CTextString("Welcome"), copy->m_Caption.source);
  EXPECT_EQ(CTextString("two\nlines"), copy->m_Text);
  ASSERT_EQ(2u, copy->m_Words.GetCount());
  EXPECT_EQ(CTextString("alpha"), copy->m_Words[0]);

  // Writing the copy gives the same bytes.
  EXPECT_EQ(bytes, WriteToBytes(*copy));
}

// The target starts with parts, slots and a comment that the data lacks. A count of 0 must
// therefore empty an array and not leave it alone, and the old dynamic values must go as well, or
// they would mix with the object that was read.
TEST(BinaryObjectStream, ReadingOverAFilledObjectReplacesItsValues) {
  std::unique_ptr<CBinAll> defaults(MakeDefault<CBinAll>());
  const std::string bytes = WriteToBytes(*defaults);
  std::unique_ptr<CBinAll> target(MakeFilledObject());
  MemoryObjectStream in(bytes);
  ASSERT_TRUE(target->ReadBinary(in.get()));
  EXPECT_TRUE(target->IsEqual(defaults.get()));
  EXPECT_EQ(0u, target->m_Parts.GetCount());
  EXPECT_EQ(0u, target->m_Slots.GetCount());
  EXPECT_EQ(nullptr, target->GetDynamicValues());
}

// ------------------------------------------------------------ the tag and the version

TEST(BinaryObjectStream, StartsWithTheTagAndTheAdjustedVersion) {
  std::unique_ptr<CBinShape> shape(MakeDefault<CBinShape>());
  const std::string bytes = WriteToBytes(*shape);
  ASSERT_GE(bytes.size(), 8u);
  // 27.0f with its low byte first. The length of 4 is needed because the text begins with zero
  // bytes and would otherwise be taken as empty.
  EXPECT_EQ(std::string("\x00\x00\xD8\x41", 4), bytes.substr(0, 4));
  // 3 x CObject's 7.0 + 1.0 declared + 7 x two own properties.
  EXPECT_EQ(36.0f, CBinShape::GetStaticClassInfo()->GetVersion());
  EXPECT_EQ(FloatBits(36.0f), U32At(bytes, 4));
}

TEST(BinaryObjectStream, AnyOtherTagFailsAtOnce) {
  std::unique_ptr<CBinShape> shape(MakeDefault<CBinShape>());
  shape->m_X = 5;
  const std::string good = WriteToBytes(*shape);
  // 27.000002f is the very next float above 27, so a comparison with some tolerance would let it
  // through. NaN is unequal to everything and would pass a test made only of "less than" and
  // "greater than".
  const float tags[] = {27.5f, 26.0f, 0.0f, -27.0f, 27.000002f, std::numeric_limits<float>::quiet_NaN()};
  for (float tag : tags) {
    std::string bytes = good;
    PutU32(&bytes, 0, FloatBits(tag));
    MemoryObjectStream in(bytes);
    std::unique_ptr<CBinShape> target(MakeDefault<CBinShape>());
    EXPECT_FALSE(target->ReadBinary(in.get())) << "tag " << tag;
    EXPECT_EQ(4, in->Tell()) << "only the tag is read, tag " << tag;
    // The data holds 5 for X; the target still has its default, so nothing was stored before the
    // tag was refused.
    EXPECT_EQ(0, target->m_X);
  }
  MemoryObjectStream in(good);
  std::unique_ptr<CBinShape> target(MakeDefault<CBinShape>());
  EXPECT_TRUE(target->ReadBinary(in.get()));
  EXPECT_EQ(5, target->m_X);
}

TEST(BinaryObjectStream, OnePropertyMoreMovesTheVersionBySevenAndFailsTheRead) {
  const float shape = CBinShape::GetStaticClassInfo()->GetVersion();
  const float grown = CBinShapeGrown::GetStaticClassInfo()->GetVersion();
  EXPECT_EQ(7.0f, grown - shape);

  std::unique_ptr<CBinShape> written(MakeDefault<CBinShape>());
  MemoryObjectStream in(WriteToBytes(*written));
  std::unique_ptr<CBinShapeGrown> target(MakeDefault<CBinShapeGrown>());
  EXPECT_FALSE(target->ReadBinary(in.get()));
  EXPECT_EQ(8, in->Tell()) << "the read stops at the version";
}

TEST(BinaryObjectStream, OnePropertyMoreInTheParentMovesTheVersionByTwentyOne) {
  const float leaf = CBinLeaf::GetStaticClassInfo()->GetVersion();
  const float grown = CBinLeafOfGrown::GetStaticClassInfo()->GetVersion();
  EXPECT_EQ(21.0f, grown - leaf);

  std::unique_ptr<CBinLeaf> written(MakeDefault<CBinLeaf>());
  written->m_Q = 4;
  const std::string bytes = WriteToBytes(*written);
  MemoryObjectStream in(bytes);
  std::unique_ptr<CBinLeafOfGrown> target(MakeDefault<CBinLeafOfGrown>());
  EXPECT_FALSE(target->ReadBinary(in.get()));
  EXPECT_EQ(8, in->Tell());

  // The same bytes must still be readable as CBinLeaf, which shows that the failure above comes
  // from the version and not from the bytes.
  MemoryObjectStream again(bytes);
  std::unique_ptr<CBinLeaf> same(MakeDefault<CBinLeaf>());
  EXPECT_TRUE(same->ReadBinary(again.get()));
  EXPECT_EQ(4, same->m_Q);
}

// ------------------------------------------------------------ lengths past the end

TEST(BinaryObjectStream, TextLengthsBeyondTheBytesLeftFailTheRead) {
  std::unique_ptr<CBinTexts> texts(MakeDefault<CBinTexts>());
  const std::string good = WriteToBytes(*texts);
  // tag, version, dynamic count 0, Text length 0, Note length 0, Shade "Red".
  ASSERT_EQ(8u + 4 + 4 + 4 + 4 + 3, good.size());
  ASSERT_EQ(3u, U32At(good, 20));

  struct Case {
    const char* field;
    size_t offset;
  };
  // Tag, version and dynamic count take 4 bytes each, so the first text length is at 12. The empty
  // texts add nothing after their own lengths.
  const Case fields[] = {{"Text", 12}, {"Note", 16}, {"Shade", 20}};
  for (const Case& field : fields) {
    // The bytes that follow the length field: 27 - 12 - 4 = 11 for Text, 7 for Note and 3 for
    // Shade. One more than that is the smallest length that must fail.
    const uint32_t left = uint32_t(good.size() - field.offset - 4);
    // The large lengths sit where arithmetic tends to slip: 0x80000000 turns negative as a signed
    // number, and 0xFFFFFFFF + 1 for a closing zero wraps round to 0.
    for (uint32_t length : {left + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      std::string bytes = good;
      PutU32(&bytes, field.offset, length);
      MemoryObjectStream in(bytes);
      std::unique_ptr<CBinTexts> target(MakeDefault<CBinTexts>());
      // A successful call does not clear errno, so without this a value left by the round before
      // could satisfy the check.
      errno = 0;
      EXPECT_FALSE(target->ReadBinary(in.get())) << field.field << " length " << length;
      EXPECT_EQ(ERANGE, errno) << field.field << " length " << length;
    }
  }
  // Cut short inside the last text.
  MemoryObjectStream cut(good.substr(0, good.size() - 1));
  std::unique_ptr<CBinTexts> target(MakeDefault<CBinTexts>());
  EXPECT_FALSE(target->ReadBinary(cut.get()));
  // The same target is used again after its failed read, so a failure has to leave the object in a
  // state that can be read into.
  MemoryObjectStream whole(good);
  EXPECT_TRUE(target->ReadBinary(whole.get()));
}

TEST(BinaryObjectStream, ANestedObjectThatFailsFailsItsOwner) {
  std::unique_ptr<CBinAll> original(MakeFilledObject());
  std::string bytes = WriteToBytes(*original);
  // The nested CBinGear's own tag follows its class name "CBinGear".
  const size_t name = bytes.find("CBinGear");
  ASSERT_NE(std::string::npos, name);
  // The name is 8 letters long and has no closing zero, since its length stands before it, so the
  // nested tag begins at name + 8. The first match is the object in the "Part" slot, as that
  // property comes before the array.
  PutU32(&bytes, name + 8, FloatBits(1.0f));
  MemoryObjectStream in(bytes);
  std::unique_ptr<CBinAll> target(MakeDefault<CBinAll>());
  EXPECT_FALSE(target->ReadBinary(in.get()));
}

// ------------------------------------------------------------ classes named by the data

std::string PrefixedName(const std::string& name) {
  // Four bytes of length, low byte first, then the letters without a closing zero. An empty name
  // is just four zero bytes, and in an object slot it means that there is no object.
  std::string bytes(4, '\0');
  PutU32(&bytes, 0, uint32_t(name.size()));
  return bytes + name;
}

// A holder's bytes with one object of class named (its own binary form, body)
// in the "Part" slot, or as the one item of "Parts".
std::string HolderBytes(bool asItem, const std::string& named, const std::string& body) {
  // Twelve zero bytes: the first eight receive the tag and the version, and the last four stay
  // zero as the count of dynamic values.
  std::string bytes(12, '\0');
  PutU32(&bytes, 0, FloatBits(27.0f));
  PutU32(&bytes, 4, FloatBits(CBinHolder::GetStaticClassInfo()->GetVersion()));  // then no dynamic values
  std::string count(4, '\0');
  PutU32(&count, 0, 1);
  // As an item, the object comes after an empty "Part" and the count 1. As the part, it is
  // followed by four zero bytes, the count of an empty "Parts".
  if (asItem) return bytes + PrefixedName("") + count + PrefixedName(named) + body;
  return bytes + PrefixedName(named) + body + std::string(4, '\0');
}

TEST(BinaryObjectStream, OnlyClassesThatFitTheSlotAreMade) {
  std::unique_ptr<CBinGear> gear(MakeDefault<CBinGear>());
  gear->m_Teeth = 31;
  std::unique_ptr<CBinPart> part(MakeDefault<CBinPart>());
  std::unique_ptr<CBinShape> shape(MakeDefault<CBinShape>());
  shape->m_X = 7;
  const std::string gearBytes = WriteToBytes(*gear), partBytes = WriteToBytes(*part), shapeBytes = WriteToBytes(*shape);
  struct Case {
    const char* named;
    // A reference to one of the strings above, which outlive the table. Since the body is sound in
    // itself, a refusal can be put down to the class name.
    const std::string& body;  // a whole, valid object of the class named (or of its parent)
    ql::EReadResult result;
    // Also decides what the case expects: null means that the read must fail and leave no object
    // behind.
    const ql::CClassInfo* made;
  } cases[] = {
      {"CBinPart", partBytes, ql::EReadResult::Ok, CBinPart::GetStaticClassInfo()},
      {"CBinGear", gearBytes, ql::EReadResult::Ok, CBinGear::GetStaticClassInfo()},
      {"BinGear", gearBytes, ql::EReadResult::Ok, CBinGear::GetStaticClassInfo()},  // found as the file reader finds it
      {"CBinShape", shapeBytes, ql::EReadResult::UnexpectedClass, nullptr},         // registered, unrelated
      {"CBinAll", partBytes, ql::EReadResult::UnexpectedClass, nullptr},
      {"CObject", partBytes, ql::EReadResult::UnexpectedClass, nullptr},  // the slot's base
      {"CBinAbstractPart", partBytes, ql::EReadResult::AbstractClass, nullptr},
      {"CBinNoSuchPart", partBytes, ql::EReadResult::UnknownClass, nullptr},
  };
  qltest::FatalCapture noFatalBoxes;
  for (const Case& c : cases) {
    for (bool asItem : {false, true}) {
      MemoryObjectStream in(HolderBytes(asItem, c.named, c.body));
      std::unique_ptr<CBinHolder> holder(MakeDefault<CBinHolder>());
      bool read = false;
      EXPECT_NO_THROW(read = holder->ReadBinary(in.get())) << c.named;
      EXPECT_EQ(c.made != nullptr, read) << c.named << (asItem ? " item" : " part");
      EXPECT_EQ(c.result, in->GetResult()) << c.named << (asItem ? " item" : " part");
      const CBinPart* made = holder->m_Part.Get();
      // A refused item may leave the array empty or leave a null in it; both count as nothing
      // made.
      if (asItem) made = holder->m_Parts.GetCount() ? holder->m_Parts[0] : nullptr;
      if (c.made) {
        ASSERT_NE(nullptr, made) << c.named;
        EXPECT_EQ(c.made, made->GetClassInfo()) << c.named;
      } else {
        EXPECT_EQ(nullptr, made) << c.named << (asItem ? " item" : " part");
      }
    }
  }
  // The derived object kept its own values.
  MemoryObjectStream in(HolderBytes(false, "CBinGear", gearBytes));
  std::unique_ptr<CBinHolder> holder(MakeDefault<CBinHolder>());
  ASSERT_TRUE(holder->ReadBinary(in.get()));
  EXPECT_EQ(31u, static_cast<CBinGear*>(holder->m_Part.Get())->m_Teeth);
}

// depth objects of CBinNest, each the child of the one before.
std::string NestedBytes(uint32_t depth) {
  // One level is the tag, the version and a dynamic count of 0, 12 bytes, and a link adds the
  // child's prefixed name, 12 more. Depth 3 is two links, a last level and an empty name: 24 + 24
  // + 12 + 4 = 64 bytes. Nothing has to close the levels afterwards, because the child is the last
  // thing in each object.
  std::string level(12, '\0');
  PutU32(&level, 0, FloatBits(27.0f));
  PutU32(&level, 4, FloatBits(CBinNest::GetStaticClassInfo()->GetVersion()));
  const std::string link = level + PrefixedName("CBinNest");
  std::string bytes;
  bytes.reserve(size_t(depth) * link.size() + level.size() + 4);
  for (uint32_t i = 1; i < depth; ++i) bytes += link;
  return bytes + level + PrefixedName("");
}

// The root is counted too, so an object without a child has length 1, the same way NestedBytes
// counts its depth.
uint32_t ChainLength(const CBinNest* nest) {
  uint32_t length = 0;
  for (; nest; nest = nest->m_Child.Get()) ++length;
  return length;
}

TEST(BinaryObjectStream, NestingPastTheTextReadersLimitFailsTheRead) {
  struct Case {
    uint32_t depth;
    uint32_t untrustedDepth;  // 0: product data (the text reader's limit)
    bool read;
  } cases[] = {
      {1, 0, true},          {ql::kMaxProductNesting, 0, true}, {ql::kMaxProductNesting + 1, 0, false},
      {300000, 0, false},    {5, 5, true},                     {6, 5, false},
      {300000, 32, false},
  };
  for (const Case& c : cases) {
    MemoryObjectStream in(NestedBytes(c.depth));
    if (c.untrustedDepth) {
      ql::CReadLimits limits;
      limits.maxDepth = c.untrustedDepth;
      // The deepest chain here is about 7.2 million bytes, far below this limit, so only the depth
      // can make the read fail.
      limits.maxBytes = 1u << 30;
      in->SetUntrusted(limits);
    }
    std::unique_ptr<CBinNest> root(MakeDefault<CBinNest>());
    EXPECT_EQ(c.read, root->ReadBinary(in.get())) << c.depth;
    EXPECT_EQ(c.read ? ql::EReadResult::Ok : ql::EReadResult::TooDeep, in->GetResult()) << c.depth;
    if (c.read) { EXPECT_EQ(c.depth, ChainLength(root.get())); }
    // A read that fails keeps no more than the limit's depth.
    const uint32_t limit = c.untrustedDepth ? c.untrustedDepth : ql::kMaxProductNesting;
    // The object that crosses the limit has already been made and put in its slot when its own
    // read is refused. With a limit of 5, the chain therefore holds 6 objects, and the rest of the
    // 300000 are not created.
    if (!c.read) { EXPECT_EQ(limit + 1, ChainLength(root.get())) << c.depth; }
  }
  // The depth is counted again for the next read on the stream.
  MemoryObjectStream in(NestedBytes(ql::kMaxProductNesting) + NestedBytes(ql::kMaxProductNesting));
  // Each chain alone just reaches the limit. If the first read left its depth behind, the second
  // would fail at once.
  std::unique_ptr<CBinNest> first(MakeDefault<CBinNest>()), second(MakeDefault<CBinNest>());
  EXPECT_TRUE(first->ReadBinary(in.get()));
  EXPECT_TRUE(second->ReadBinary(in.get()));
}

// ------------------------------------------------------------ XML export

// The whole export, byte for byte: nothing may follow the object's block.
TEST(ObjectXml, WritesElementsWithTagNamesAndValuesEscaped) {
  std::unique_ptr<CBinXml> populated(MakeDefault<CBinXml>());
  populated->m_Text = "a<b> & \"c\" 'd'";
  CBinPart* part = MakeDefault<CBinPart>();
  part->m_Name = "x&y";
  populated->m_Part.Set(part);
  populated->m_Ids.Add(3);
  populated->m_Ids.Add(4);
  std::unique_ptr<CBinXml> defaults(MakeDefault<CBinXml>());
  struct Case {
    const char* what;
    const CBinXml* object;
    const char* expected;
  };
  // A nested object or first item starts on the line of its opening tag, while the closing tag
  // after it has its own line; the nested object's own properties are one tab deeper. Values equal
  // to their defaults are written too, and an empty slot or array gives a pair of tags on one
  // line.
  const Case cases[] = {
      {"populated", populated.get(),
       "<CBinXml>\r\n"
       "\t<Display_Text>a&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</Display_Text>\r\n"
       "\t<Ask_Me_>2</Ask_Me_>\r\n"
       "\t<Part><CBinPart>\r\n"
       "\t\t<Name>x&amp;y</Name>\r\n"
       "\t\t<Weight>3</Weight>\r\n"
       "\t</CBinPart>\r\n"
       "\t</Part>\r\n"
       "\t<Ids><Id>3</Id>\r\n"
       "\t<Id>4</Id>\r\n"
       "\t</Ids>\r\n"
       "</CBinXml>\r\n"},
      {"defaults: no part, no ids", defaults.get(),
       "<CBinXml>\r\n"
       "\t<Display_Text></Display_Text>\r\n"
       "\t<Ask_Me_>2</Ask_Me_>\r\n"
       "\t<Part></Part>\r\n"
       "\t<Ids></Ids>\r\n"
       "</CBinXml>\r\n"},
  };
  for (const Case& c : cases) {
    MemoryObjectStream out;
    ql::WriteObjectXml(c.object, out.get());
    EXPECT_EQ(std::string(c.expected), out.Bytes()) << c.what;
  }
}

TEST(ObjectXml, TagNamesAndEscapesAsTables) {
  struct Tag {
    const char* name;
    const char* tag;
  };
  // Characters are replaced one for one and runs are not merged: the space, the ampersand and the
  // second space of "Salt & Pepper" become three underscores.
  const Tag tags[] = {{"Blit Type", "Blit_Type"}, {"Why?", "Why_"}, {"Salt & Pepper", "Salt___Pepper"},
                      {"Don't", "Don_t"}, {"Plain", "Plain"}};
  for (const Tag& t : tags) EXPECT_EQ(CTextString(t.tag), ql::MakeXmlTagName(t.name)) << t.name;
  struct Escape {
    const char* text;
    const char* escaped;
  };
  // The last pair shows that text which is already escaped gets escaped again, "&lt;" becoming
  // "&amp;lt;", so a value should pass through this only once.
  const Escape escapes[] = {{"", ""},           {"plain", "plain"},   {"&&", "&amp;&amp;"},
                            {"<>", "&lt;&gt;"}, {"'\"", "&apos;&quot;"}, {"a&lt;", "a&amp;lt;"}};
  for (const Escape& e : escapes) EXPECT_EQ(CTextString(e.escaped), ql::EscapeXmlText(CTextString(e.text))) << e.text;
}

}  // namespace
