// Property descriptors: how every scalar type reads and writes its text, setters,
// shared bit flags, enumeration errors, copying, comparing and the binary form.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "core/DataSourceName.h"
#include "core/Localization.h"
#include "files/MemoryStream.h"
#include "tests/object/TestClasses.h"
#include "tests/support/TestSupport.h"

namespace qlobj {
namespace {

// The lookup goes through the object's runtime class. A name the class lacks is recorded as a
// failure but null is still returned, so a caller that goes on to use the result would crash;
// tests must name properties the class registers.
CPropertyDescriptor* Property(CObject* object, const char* name) {
  CPropertyDescriptor* descriptor = object->GetClassInfo()->FindPropertyByName(CTextString(name));
  EXPECT_NE(nullptr, descriptor) << name;
  return descriptor;
}

// Returns a std::string copy, made before the local text is destroyed. It also makes comparisons
// with the tables' C strings compare characters, not pointers.
std::string TextOf(CObject* object, const char* name) {
  CTextString text;
  Property(object, name)->GetText(object, &text);
  return text.GetText();
}

struct TextCase {
  const char* property;
  const char* input;
  const char* written;
};

// Every scalar type: the text read, and the text the property then writes.
const TextCase kTextCases[] = {
    {"Width", "123", "123"},
    {"Width", "-5", "0"},  // clamped to 0..99999
    {"Width", "999999", "99999"},
    {"Width", "  42abc", "42"},  // the decimal prefix
    {"Width", "abc", "0"},
    {"Offset", "-5", "-5"},  // a range of 0..0 does not clamp
    {"Offset", "99999999999", "2147483647"},
    {"Left", "-17", "-17"},
    {"Port Number", "8080", "8080"},
    {"Port Number", "70000", "65535"},
    {"Port Number", "Default Port", "Default Port"},
    {"Port Number", "default port", "Default Port"},
    {"Port Number", "-1", "Default Port"},  // 0xFFFFFFFF is the named value
    {"Visible", "7", "1"},
    {"Visible", "0", "0"},
    {"Visible", "", "0"},
    {"Visible", "word", "0"},
    {"Justify", "Justify Right", "Justify Right"},
    {"Justify", "justify center", "Justify Center"},
    {"Justify", " \t ", "Justify Left"},  // blank: index 0 without a lookup
    {"Scale", "2.5", "2.5"},
    {"Scale", "20", "10"},
    {"Scale", "-1", "0"},
    {"Scale", "0.000123456789", "0.000123457"},
    {"Scale", "x", "0"},
    {"Pair", "5,6", "5,6"},
    {"Pair", "-7,8", "-7,8"},
    {"Pair", "7", "7,0"},
    {"Pair", "8 ,9", "8,0"},
    {"Pair", "a,b", "0,0"},
    {"Title", "  kept as written ", "  kept as written "},
    {"Note", "a note", "a note"},
    {"Bold", "3", "1"},
    {"Italic", "0", "0"},
};

TEST(ScalarProperties, TextIsReadAndWrittenByTheTypesRules) {
  CTestWidget widget;
  widget.ResetProperties();
  // One widget serves all the rows, so each row starts from the value left by the one before. That
  // makes failed parses visible: "abc" must turn the 42 left in Width into 0, and "7" must clear
  // the second number that "-7,8" left in Pair.
  for (const TextCase& c : kTextCases) {
    Property(&widget, c.property)->SetFromText(&widget, CTextString(c.input), nullptr);
    EXPECT_EQ(c.written, TextOf(&widget, c.property)) << c.property << " <- \"" << c.input << "\"";
  }
}

// A NaN passes every comparison of a range check and an infinity means no size
// or speed: both are read as no number (0), then ranged, from text and from
// binary streams alike.
TEST(ScalarProperties, FloatsRefuseNanAndInfinities) {
  // Both descriptors describe a member at offset 0 that is 4 bytes long, so the address of a bare
  // float can be passed as the object. The first clamps to 3..72; the second has the range 0..0,
  // which does not clamp.
  CFloatPropertyDescriptor ranged("Point Size", CMemberLocation{0, 4}, 1, 12.0f, nullptr, 3.0f, 72.0f);
  CFloatPropertyDescriptor open("Frames Per Second", CMemberLocation{0, 4}, 1, 15.0f, nullptr, 0.0f, 0.0f);
  // The bad number becomes 0 first and is ranged afterwards, so the two columns differ. "1e39" is
  // too large for a float and becomes infinity, then 0, which the range raises to 3. "3.4e38"
  // still fits a float, so it is an ordinary value: 72 with the range, unchanged without.
  const struct {
    const char* text;
    float ranged, open;
  } cases[] = {
      {"nan", 3, 0},  {"NaN", 3, 0},       {"-nan", 3, 0},  {"nan(1)", 3, 0}, {"inf", 3, 0},
      {"-inf", 3, 0}, {"Infinity", 3, 0},  {"1e39", 3, 0},  {"-1e39", 3, 0},  {" inf", 3, 0},
      {"5.5", 5.5f, 5.5f}, {"100", 72, 100}, {"-2", 3, -2}, {"3.4e38", 72, 3.4e38f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -1, so a ranged descriptor that left the member alone would be noticed.
    float member = -1;
    ranged.SetFromText(&member, CTextString(c.text), nullptr);
    EXPECT_EQ(c.ranged, member);
    open.SetFromText(&member, CTextString(c.text), nullptr);
    EXPECT_EQ(c.open, member);
  }
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    CObjectStream stream;
    ASSERT_TRUE(stream.OpenOnStream(new CMemoryStream, FileOpenRead | FileOpenWrite));
    uint32_t bits;
    // The bit pattern is copied rather than the value converted, because the stream must receive
    // exactly the bits of the NaN or infinity.
    std::memcpy(&bits, &bad, 4);
    stream.WriteU32(bits);
    stream.Seek(0);
    float member = -1;
    // The unranged descriptor is used here so that the 0 can be seen; with the range it would come
    // out as 3. The read itself succeeds: a bad float is replaced and does not make the stream
    // invalid.
    ASSERT_TRUE(open.ReadBinary(&member, &stream));
    EXPECT_EQ(0.0f, member) << bad;
  }
}

TEST(ScalarProperties, BitFlagsSharingAMemberKeepTheOtherBits) {
  CTestWidget widget;
  // None of the bits in 0xF0 belongs to either flag. Setting Bold, whose mask is 1, gives 0xF1,
  // and clearing Italic must leave that as it is; writing the whole member for one flag would lose
  // the upper bits.
  widget.m_Style = 0xF0;
  Property(&widget, "Bold")->SetFromText(&widget, CTextString("1"), nullptr);
  Property(&widget, "Italic")->SetFromText(&widget, CTextString("0"), nullptr);
  EXPECT_EQ(0xF1u, widget.m_Style);
  EXPECT_EQ(1u, Property(&widget, "Bold")->GetBitMask());
  // A property that is not a flag reports a mask of 0.
  EXPECT_EQ(0u, Property(&widget, "Width")->GetBitMask());
}

TEST(ScalarProperties, SettersReceiveReadValuesAndDefaultsGoToTheMember) {
  CTestWidget widget;
  widget.ResetProperties();
  EXPECT_EQ(0, widget.m_OffsetSetterCalls);
  Property(&widget, "Offset")->SetFromText(&widget, CTextString("12"), nullptr);
  EXPECT_EQ(1, widget.m_OffsetSetterCalls);
  EXPECT_EQ(12, widget.m_Offset);
  // The copy goes into a second widget because its own counter still stands at 0; on the first
  // widget the text read has already raised it to 1.
  CTestWidget other;
  other.ResetProperties();
  Property(&other, "Offset")->CopyValue(&other, &widget, Property(&widget, "Offset"));
  EXPECT_EQ(12, other.m_Offset);
  EXPECT_EQ(0, other.m_OffsetSetterCalls);  // integers copy into the member
}

// The route to a member depends on both the type and the operation. Reset calls the setter of the
// object property but not the string's, reading text into the string bypasses its setter, and
// cloning goes through it. Making these routes uniform would add or drop the side effects a setter
// has, and the counters would show it.
TEST(ScalarProperties, EachTypeUsesItsSetterWhereItsRulesSay) {
  CTestWidget widget;
  widget.ResetProperties();  // an object's default goes through its setter, a string's not
  EXPECT_EQ(1, widget.m_FixedSetterCalls);
  EXPECT_EQ(0, widget.m_TitleSetterCalls);
  Property(&widget, "Title")->SetFromText(&widget, CTextString("read"), nullptr);
  EXPECT_EQ(0, widget.m_TitleSetterCalls);
  CObject* copy = widget.Clone();  // strings copy through the setter
  EXPECT_EQ(1, static_cast<CTestWidget*>(copy)->m_TitleSetterCalls);
  EXPECT_EQ(CTextString("read"), static_cast<CTestWidget*>(copy)->m_Title);
  delete copy;
}

TEST(ScalarProperties, UnknownEnumerationNamesAreFatalAndNameTheFileAndProperty) {
  CTestWidget widget;
  // The scope supplies the file part of the reported name, and the failing property adds its own
  // name after a colon. The report leaves SetFromText by an exception, so the name has to be put
  // back during unwinding; the check after it relies on that.
  CDataSourceNameScope source("Resources/panel.txt");
  EXPECT_FATAL(Property(&widget, "Justify")->SetFromText(&widget, CTextString("Justify Sideways"), nullptr),
               "Fatal Not Found Error", "referenced by \"Resources/panel.txt:Justify\"");
  EXPECT_EQ(CTextString("Resources/panel.txt"), CurrentDataSourceName());  // restored when the report unwinds

  // A built-in default missing from the list is reported against the program.
  int32_t member = 5;
  // The constructor accepts a default name that the list lacks. The lookup happens in SetDefault,
  // so the mistake is reported only when the default is first applied.
  CEnumPropertyDescriptor broken("Mode", CMemberLocation{0, 4}, &JustifyNames(), 1, "Justify Nowhere", nullptr);
  EXPECT_FATAL(broken.SetDefault(&member), "Fatal Not Found Error",
               "referenced by \"Program's built-in default value:Mode\"");
  // A null default name means index 0 with no lookup, hence no report. The member still holds 5
  // from its initialisation, so the 0 must come from SetDefault.
  CEnumPropertyDescriptor none("Mode", CMemberLocation{0, 4}, &JustifyNames(), 1, nullptr, nullptr);
  none.SetDefault(&member);
  EXPECT_EQ(0, member);
}

TEST(ScalarProperties, LocalisableStringsKeepTheSourceAndTranslateIt) {
  GetLocalizationTable().SetEntry(CTextString("Hello"), CTextString("Bonjour"));
  CTestWidget widget;
  Property(&widget, "Caption")->SetFromText(&widget, CTextString("Hello"), nullptr);
  EXPECT_EQ(CTextString("Hello"), widget.m_Caption.source);
  EXPECT_EQ(CTextString("Bonjour"), widget.m_Caption.GetText());
  EXPECT_EQ("Hello", TextOf(&widget, "Caption"));  // files keep the source text
  // The table is shared by the whole process, so the entry is removed before other tests can meet
  // it. With the table empty, a source text also serves as its own translation, which the next
  // lines check.
  GetLocalizationTable().RemoveAll();
  Property(&widget, "Caption")->SetFromText(&widget, CTextString("Other"), nullptr);
  EXPECT_EQ(CTextString("Other"), widget.m_Caption.GetText());
}

TEST(ScalarProperties, DefaultsAndTheirTests) {
  CTestWidget widget;
  widget.ResetProperties();
  const char* names[] = {"Title", "Width", "Port Number", "Visible", "Bold", "Italic", "Justify", "Scale", "Pair"};
  for (const char* name : names) EXPECT_TRUE(Property(&widget, name)->IsDefault(&widget)) << name;
  widget.m_Width = 65;
  // Changing just the second number shows that the default test looks at both halves of the pair.
  widget.m_Size[1] = 0;
  widget.m_Justify = EJustify::Right;
  EXPECT_FALSE(Property(&widget, "Width")->IsDefault(&widget));
  EXPECT_FALSE(Property(&widget, "Pair")->IsDefault(&widget));
  EXPECT_FALSE(Property(&widget, "Justify")->IsDefault(&widget));
  // Heap text: null and empty are both "no text".
  CCharStringPropertyDescriptor note("Note", CMemberLocation{0, sizeof(CHeapText)}, 1, "", nullptr);
  CHeapText text;
  EXPECT_TRUE(note.IsDefault(&text));
  text.Set("x");
  EXPECT_FALSE(note.IsDefault(&text));
}

// ------------------------------------------------------------ whole objects

// A widget with something in every property, and dynamic values.
void Fill(CTestWidget* widget) {
  // Reset comes first because it would overwrite whatever was set before it. It also leaves any
  // member not named below at its default.
  widget->ResetProperties();
  widget->m_Title = "Main";
  widget->m_Caption.source = "Caption";
  // Assigning the source directly bypasses the property's own reading, so the translated text must
  // be brought up to date by hand.
  widget->m_Caption.Translate();
  widget->m_Note.Set("note");
  widget->m_Width = 320;
  widget->m_Offset = -3;
  widget->m_Left = 11;
  widget->m_Port = 8080;
  widget->m_Visible = false;
  widget->m_Style = 1;
  widget->m_Justify = EJustify::Right;
  widget->m_Scale = 2.25f;
  widget->m_Size[0] = 640;
  widget->m_Size[1] = 480;
  // The child is of a class derived from the one the property expects, so copies and files must
  // carry the runtime class and not the declared one.
  auto* child = new CTestDerivedLeaf;
  child->ResetProperties();
  child->m_Name = "derived child";
  widget->m_Child.Set(child);
  auto* leaf = new CTestLeaf;
  leaf->ResetProperties();
  leaf->m_Name = "first";
  widget->m_Leaves.Add(leaf);
  widget->m_Leaves.Add(new CTestLeaf);
  widget->m_Leaves[1]->ResetProperties();
  widget->m_Ids.Add(5);
  widget->m_Ids.Add(7);
  widget->m_Tags.Add(CTextString("two\nlines"));
  CPropertyDescriptor* items = Property(widget, "Items");
  // The embedded items exist only once the count is set, so this has to come before the write to
  // item 1. With a count of 2 the valid indexes are 0 and 1.
  static_cast<CEmbeddedObjectArrayPropertyDescriptor*>(items)->SetCount(widget, 2, -1);
  widget->m_Items[1].m_Label = "second";
  CPropertyDescriptor* comment = widget->GetExtraProperties()->Find(CTextString("Comment"));
  // A dynamic value lives outside the widget's members. Its storage is found or created first, and
  // the descriptor then writes into that storage, not into the widget.
  comment->SetFromText(widget->GetOrAddDynamicValue(comment), CTextString("a comment"), nullptr);
  ZoomProperty()->SetDynamicValue(widget, 3.0f);
}

TEST(ObjectOperations, CloneCopiesEveryPropertyAndCompareFindsChanges) {
  CTestWidget widget;
  Fill(&widget);
  CObject* copy = widget.Clone();
  ASSERT_NE(nullptr, copy);
  auto* clone = static_cast<CTestWidget*>(copy);
  EXPECT_TRUE(widget.IsEqual(clone));
  // The written text is a second check that does not depend on IsEqual, so a difference the
  // comparison passes over would still appear here.
  EXPECT_EQ(WriteToText(&widget), WriteToText(clone));
  EXPECT_NE(widget.m_Child.Get(), clone->m_Child.Get());  // owned objects are cloned, not shared
  EXPECT_EQ(CTestDerivedLeaf::GetStaticClassInfo(), clone->m_Child->GetClassInfo());
  EXPECT_EQ(3.0f, ZoomProperty()->GetDynamicValue(clone));
  // Changing a leaf inside the clone tests two things at once. If the leaves were shared, both
  // widgets would change and still be equal; if the comparison stopped at the array, the
  // difference would be missed.
  clone->m_Leaves[0]->m_Name = "changed";
  EXPECT_FALSE(widget.IsEqual(clone));
  delete copy;
}

TEST(ObjectOperations, CopyFromCopiesTheMembersBothClassesShare) {
  CTestDerivedLeaf derived;
  derived.ResetProperties();
  derived.m_Name = "shared";
  derived.m_Depth = 4;
  CTestLeaf leaf;
  leaf.CopyFrom(&derived);
  EXPECT_EQ(CTextString("shared"), leaf.m_Name);
  EXPECT_EQ(4, leaf.m_Depth);
  CTestDerivedLeaf back;
  // 77 differs from the default of 9, so the check below can tell a member that was reset from one
  // that was merely left alone.
  back.m_Extra = 77;
  back.CopyFrom(&leaf);  // the derived member it lacks gets its default
  EXPECT_EQ(4, back.m_Depth);
  EXPECT_EQ(9u, back.m_Extra);
  CTestUnrelated unrelated;
  unrelated.m_Value = 3;
  leaf.CopyFrom(&unrelated);  // only CObject's table in common: the rest gets its defaults
  EXPECT_TRUE(leaf.m_Name.IsEmpty());
  EXPECT_EQ(1, leaf.m_Depth);
}

TEST(ObjectOperations, DynamicValuesComeAndGo) {
  CTestWidget widget;
  EXPECT_EQ(1.5f, ZoomProperty()->GetDynamicValue(&widget));  // the default without a value
  EXPECT_FALSE(ZoomProperty()->HasDynamicValue(&widget));
  ZoomProperty()->SetDynamicValue(&widget, 2.0f);
  EXPECT_TRUE(ZoomProperty()->HasDynamicValue(&widget));
  EXPECT_EQ(2.0f, ZoomProperty()->GetDynamicValue(&widget));
  EXPECT_TRUE(ZoomProperty()->RemoveDynamicValue(&widget));
  EXPECT_FALSE(ZoomProperty()->RemoveDynamicValue(&widget));
  // Removing the last value also removes the list, so a widget without dynamic values has a null
  // list again.
  EXPECT_EQ(nullptr, widget.GetDynamicValues());

  // An object held as a dynamic value is owned there: replaced, removed or
  // destroyed with the widget, it is deleted (the sanitizer build sees leaks).
  // (Descriptors outlive the objects holding their values.)
  CObjectPropertyDescriptor scaled("Scaled", CMemberLocation{0, uint32_t(sizeof(CObject*))},
                                   CTestLeaf::GetStaticClassInfo(), 1, nullptr, nullptr);
  // Locals are destroyed in reverse order, so declaring the holder after the descriptor makes the
  // holder go first, while the descriptor its value depends on still exists.
  CTestWidget holder;
  auto* first = new CTestLeaf;
  scaled.SetDynamicObject(&holder, first);
  EXPECT_EQ(first, scaled.GetDynamicObject(&holder));
  // Replacing the value deletes the first leaf, so its pointer is not used again. The next check
  // asks just for a non-null object, since the new leaf may get the old address.
  scaled.SetDynamicObject(&holder, new CTestLeaf);
  EXPECT_NE(nullptr, scaled.GetDynamicObject(&holder));
  EXPECT_TRUE(scaled.RemoveDynamicValue(&holder));
  EXPECT_EQ(nullptr, scaled.GetDynamicObject(&holder));
  scaled.SetDynamicObject(&holder, new CTestLeaf);  // left for the holder's destructor
}

TEST(ObjectOperations, DescribeNamesTheClassAndTwoFlaggedProperties) {
  CTestTriple triple;
  triple.ResetProperties();
  triple.m_A = 5;
  CTextString text;
  // Each described value is followed by a space. The name and its space, an empty value and its
  // space, then "5" and its space give the two spaces before the 5 and the one at the end.
  triple.Describe(&text, nullptr);
  EXPECT_EQ(CTextString("TestTriple  5 "), text);  // "Dynamic Properties" (empty), then "A"
  // The second argument is cut from the class name, leaving "Test". The same text object is passed
  // again, so Describe must replace its content and not append to it.
  triple.Describe(&text, "Triple");
  EXPECT_EQ(CTextString("Test  5 "), text);
}

TEST(ObjectOperations, VisitorsSeeEveryOwnedObject) {
  // Counts calls rather than distinct objects, so an object visited twice would fail the test just
  // as a missed one would.
  struct Counter : CObjectVisitor {
    int objects = 0;
    void VisitObject(CObject*) override { ++objects; }
  } counter;
  CTestWidget widget;
  Fill(&widget);
  widget.AcceptVisitor(&counter);
  // The widget, its child, its fixed leaf and two leaves (embedded items are visited too).
  EXPECT_EQ(1 + 1 + 1 + 2 + 2, counter.objects);
}

// ------------------------------------------------------------ binary form

std::string WriteBinaryOf(const CObject* object) {
  // The cast below is valid because the stream was opened over a CMemoryStream here. The bytes are
  // copied with an explicit length, as they contain zeros, and before the stream goes out of
  // scope.
  CObjectStream stream;
  stream.OpenOnStream(new CMemoryStream(), FileOpenRead | FileOpenWrite);
  EXPECT_TRUE(object->WriteBinary(&stream));
  const auto* memory = static_cast<const CMemoryStream*>(stream.GetStream());
  return std::string(reinterpret_cast<const char*>(memory->GetData()), stream.GetLength());
}

bool ReadBinaryInto(CObject* object, const std::string& bytes) {
  CObjectStream stream;
  // The stream borrows the string's bytes, so the string must outlive the read; even a temporary
  // argument does, as it lives until the calling expression ends. The const_cast only satisfies
  // the parameter type, since the stream is opened for reading.
  stream.OpenOnStream(
      CMemoryStream::ConstructOverBorrowedBuffer(const_cast<char*>(bytes.data()), uint32_t(bytes.size())),
      FileOpenRead);
  return object->ReadBinary(&stream);
}

TEST(ObjectBinary, EveryPropertyTypeRoundTrips) {
  CTestWidget widget;
  Fill(&widget);
  const std::string bytes = WriteBinaryOf(&widget);
  ASSERT_GE(bytes.size(), 8u);
  // 27.0 as a float is 0x41D80000, stored low byte first. The length of 4 is given because the
  // first byte is 0 and would otherwise end the string at once.
  EXPECT_EQ(std::string("\x00\x00\xD8\x41", 4), bytes.substr(0, 4));  // the 27.0 tag
  CTestWidget copy;
  copy.ResetProperties();
  ASSERT_TRUE(ReadBinaryInto(&copy, bytes));
  EXPECT_TRUE(widget.IsEqual(&copy));
  EXPECT_EQ(WriteToText(&widget), WriteToText(&copy));
}

TEST(ObjectBinary, DamagedDataFailsTheRead) {
  CTestWidget widget;
  Fill(&widget);
  std::string bytes = WriteBinaryOf(&widget);
  CTestWidget copy;
  std::string wrongTag = bytes;
  // Byte 3 is the tag's highest byte. Changing 0x41 to 0x42 turns 27.0 into 108.0, still a valid
  // float but not the expected tag.
  wrongTag[3] = 0x42;
  EXPECT_FALSE(ReadBinaryInto(&copy, wrongTag));
  std::string wrongVersion = bytes;
  wrongVersion[4] ^= 1;
  EXPECT_FALSE(ReadBinaryInto(&copy, wrongVersion));
  EXPECT_FALSE(ReadBinaryInto(&copy, bytes.substr(0, bytes.size() / 2)));
  // A widget without dynamic values: the title's length follows tag, version
  // and the empty dynamic-value count; here it claims more than is left.
  CTestWidget plain;
  plain.ResetProperties();
  std::string longTitle = WriteBinaryOf(&plain);
  // Tag, version and dynamic count take 4 bytes each, so the title's length is at bytes 12 to 15
  // and its text starts at 16. The layout is checked before the edit, so that a format change
  // cannot make the edit damage something else.
  ASSERT_EQ(std::string("\x08\0\0\0Untitled", 12), longTitle.substr(12, 12));
  // Byte 15 is the high byte of the length, which goes from 8 to 0x7F000008, about two thousand
  // million.
  longTitle[15] = '\x7F';
  // A successful call need not clear errno, so it is set to 0 here to be sure that ERANGE comes
  // from this read.
  errno = 0;
  EXPECT_FALSE(ReadBinaryInto(&copy, longTitle));
  EXPECT_EQ(ERANGE, errno);
}

}  // namespace
}  // namespace qlobj
