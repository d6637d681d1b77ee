// The property text reader and writer: one table of fixtures read both as product
// data (fatal errors) and as outside input (bounded, errors as results), the
// golden name/value file, round trips, nesting limits and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/DataSourceName.h"
#include "files/PathQueries.h"
#include "platform/Platform.h"
#include "tests/object/TestClasses.h"
#include "tests/support/TestSupport.h"

namespace qlobj {
namespace {

// Ends each line with CR LF, the last one included. An empty string in the list gives an empty
// line, so fixtures can place blank lines exactly where they want them.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A widget file: the class line, "{", the given lines, "}".
std::string Widget(std::initializer_list<std::string> lines) {
  // Indentation is not added here: callers write the tabs of nested lines themselves. Both braces
  // are supplied, so a fixture that needs a broken or unusual frame has to use Lines() instead.
  std::string text = "CTestWidget\r\n{\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text + "}\r\n";
}

// Comment is not a field of the object but an extra property, so it is looked up by name and its
// value fetched as an untyped block, which is cast to the text it holds. "(none)" stands for a
// missing block and keeps it apart from a comment that is present but empty.
CTextString Comment(CObject* object) {
  CPropertyDescriptor* comment = object->GetExtraProperties()->Find(CTextString("Comment"));
  const void* block = object->GetDynamicValue(comment);
  return block ? *static_cast<const CTextString*>(block) : CTextString("(none)");
}

// How reading the text as product data ends: Loads gives an object, Fails gives a null pointer
// without a fatal error, Fatal raises a fatal error with the fixture's caption and text.
enum class Product { Loads, Fails, Fatal };

// One text with its expected outcome in both reading modes. The two outcomes are independent:
// DerivedClassInObjectProperty loads as product data but is refused as outside input. The caption
// and part are used for Product::Fatal and are null otherwise.
struct Fixture {
  const char* name;
  std::string text;
  Product product;
  const char* caption;  // Product::Fatal: the box
  // A piece of the message, not all of it. The expected text of StrayBrace, for example, stops
  // right before the file name, which lies in a temporary folder.
  const char* part;
  EReadResult untrusted;                    // Ok: loads as outside input too
  // May be empty, as it is for fixtures that give no object in either mode; both tests look before
  // calling it. A fixture that loads in both modes runs the same check twice, on two separately
  // read objects.
  std::function<void(CTestWidget*)> check;  // run on every object that loads
};

const char* kCorrupted = "The executable or data file appears to have become corrupted.";

// Builds the whole table. Each name becomes part of a test name, so it has to be unique and made
// of letters, digits or underscores, as GoogleTest requires. To add a case, push one more entry;
// both parameterized tests pick it up.
std::vector<Fixture> Fixtures() {
  using R = EReadResult;
  std::vector<Fixture> f;
  f.push_back({"OutOfOrderAndMissing", Widget({"\tScale=2", "\tTitle=Reordered", "\tW=10"}), Product::Loads, nullptr,
               nullptr, R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTextString("Reordered"), w->m_Title);
                 EXPECT_EQ(10, w->m_Width);  // through the alias
                 EXPECT_EQ(2.0f, w->m_Scale);
                 EXPECT_EQ(0xFFFFFFFFu, w->m_Port);  // missing: defaults kept
                 EXPECT_EQ(EJustify::Center, w->m_Justify);
                 // Fixed holds an object by default, without a line in the text.
                 // EmptyObjectValueClearsTheMember relies on this: its null pointer can then only
                 // come from the empty value.
                 EXPECT_NE(nullptr, w->m_Fixed.Get());
               }});
  // Lines that hold no property are passed over: empty or tab-only ones, dashes, and words without
  // "=". This goes for the stretch between the class line and "{" as well as for the inside of the
  // block.
  f.push_back({"BlankDashedAndBareLines",
               Lines({"CTestWidget", "", "{", "\t\t", "----------", "---------- note", "words without equals",
                      "\tWidth=11", "", "}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) { EXPECT_EQ(11, w->m_Width); }});
  // The closing brace may be indented but nothing may follow it. "} " does not end the block, so
  // the text runs out first and the outcome is the same as for a stream that ends inside the
  // block.
  f.push_back({"ClosingLineWithTrailingBlank", Lines({"CTestWidget", "{", "\tWidth=1", "} "}), Product::Fails, nullptr,
               nullptr, R::BadBlock, nullptr});
  f.push_back({"StreamEndsInsideTheBlock", Lines({"CTestWidget", "{", "\tWidth=1"}), Product::Fails, nullptr, nullptr,
               R::BadBlock, nullptr});
  // Width is a plain number, so no block belongs to it and the "{" after it is an error. A block
  // after an unknown property is different: UnknownPropertiesAreSkippedWithTheirBlocks shows it
  // being skipped.
  f.push_back({"StrayBrace", Widget({"\tWidth=1", "\t{", "\t}"}), Product::Fatal, "Fatal Error",
               "Found unexpected '{' while parsing class \"CTestWidget\" in file \"", R::UnexpectedBrace, nullptr});
  // The class name before "::" is accepted on reading and dropped on writing: the value comes back
  // as a plain "Comment" line inside the "Dynamic Properties" block, whose header carries the
  // number of values, here 1.
  f.push_back({"QualifiedCommentIsADynamicValue", Widget({"\tCTestWidget::Comment=Hello there", "\tWidth=2"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTextString("Hello there"), Comment(w));
                 EXPECT_EQ(2, w->m_Width);
                 EXPECT_NE(std::string::npos,
                           WriteToText(w).find("\tDynamic Properties=1\r\n\t{\r\n\t\tComment=Hello there\r\n\t}\r\n"));
               }});
  // Skipping has to follow nested braces. Mystery's block goes to depth 1, 2, back to 1 and then
  // 0, after which Width=12 is read. If skipping stopped at the first "}", the next one would
  // close the widget and Width would keep its default of 64.
  f.push_back({"UnknownPropertiesAreSkippedWithTheirBlocks",
               Widget({"\tUnknown=5", "\tTitle=after unknown", "\tMystery=CSomething", "\t{", "\t\tInner=1", "\t\t{",
                       "\t\t\tDeeper=2", "\t\t}", "\t}", "\tWidth=12"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTextString("after unknown"), w->m_Title);
                 EXPECT_EQ(12, w->m_Width);
               }});
  // The block's lines are joined with "\n". The empty line between the two words and the four
  // blanks before "last" belong to the text, so a reader must not trim the lines of such a block.
  f.push_back({"MultiLineBlock",
               Widget({"\tTitle=multi-line", "\t{", "", "first", "", "    last", "\t}", "\tWidth=14"}), Product::Loads,
               nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTextString("first\n\n    last"), w->m_Title);  // the leading empty line is dropped
                 EXPECT_EQ(14, w->m_Width);
               }});
  // Loading does not decode the stored form: the title holds these very characters and saving
  // writes them back unchanged. Whoever needs the real characters has to decode them, as
  // DecodedCodesOf() does.
  f.push_back({"UnicodeHexValueIsKeptAsWritten", Widget({"\tTitle=UNICODE-HEX<A9034100>"}), Product::Loads, nullptr,
               nullptr, R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTextString("UNICODE-HEX<A9034100>"), w->m_Title);
                 EXPECT_NE(std::string::npos, WriteToText(w).find("\tTitle=UNICODE-HEX<A9034100>\r\n"));
               }});
  // The class is also found by its name without the leading "C", and the object has the same class
  // info as with the full name.
  f.push_back({"ClassNameWithoutTheC", Lines({"TestWidget", "{", "\tWidth=3", "}"}), Product::Loads, nullptr, nullptr,
               R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTestWidget::GetStaticClassInfo(), w->GetClassInfo());
                 EXPECT_EQ(3, w->m_Width);
               }});
  f.push_back({"UnknownClass", Lines({"CNoSuchClass", "{", "}"}), Product::Fatal, "FATAL ERROR!", kCorrupted,
               R::UnknownClass, nullptr});
  // A name of 600 characters has to end like any other unknown class, with the same box for
  // product data and the same result for outside input.
  f.push_back({"OverLongClassName", Lines({std::string(600, 'Q'), "{", "}"}), Product::Fatal, "FATAL ERROR!",
               kCorrupted, R::UnknownClass, nullptr});
  // The second "Object ID" line comes after a property. It is no error in either mode and does not
  // disturb the Width read before it.
  f.push_back({"ObjectIdOnlyOnTheFirstLine", Widget({"\tObject ID=0x0000ABCD", "\tWidth=15", "\tObject ID=0x1"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) { EXPECT_EQ(15, w->m_Width); }});
  f.push_back({"ReferenceListLocationIsIgnored",
               Widget({"\tReferenced Object List Location=0x00420042", "\tObject ID=0x00000001", "\tWidth=16"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) { EXPECT_EQ(16, w->m_Width); }});
  // One more class line may stand before the brace if it names the same class, here in the form
  // without "C". The next fixture names a different class there, which fails without a box.
  f.push_back({"ClassLineBeforeTheBrace", Lines({"CTestWidget", "TestWidget", "{", "\tWidth=19", "}"}), Product::Loads,
               nullptr, nullptr, R::Ok, [](CTestWidget* w) { EXPECT_EQ(19, w->m_Width); }});
  f.push_back({"ClassLineOfAnotherClass", Lines({"CTestWidget", "CTestLeaf", "{", "}"}), Product::Fails, nullptr,
               nullptr, R::BadBlock, nullptr});
  // Object properties: the expected class, derived, abstract, unrelated and unknown ones.
  f.push_back({"ExpectedClassInObjectProperty",
               Widget({"\tChild=TestLeaf", "\t{", "\t\tName=kid", "\t\tLeaf Child=CTestLeaf", "\t\t{", "\t\t}", "\t}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_NE(nullptr, w->m_Child.Get());
                 EXPECT_EQ(CTextString("kid"), w->m_Child->m_Name);
                 EXPECT_EQ(1, w->m_Child->m_Depth);
                 EXPECT_NE(nullptr, w->m_Child->m_Child.Get());
               }});
  // The two modes differ on purpose here: product data may name a derived class, while the default
  // CReadLimits refuse it. The check therefore runs in the product test alone, where the cast to
  // CTestDerivedLeaf matches the class named in the text.
  f.push_back({"DerivedClassInObjectProperty", Widget({"\tChild=CTestDerivedLeaf", "\t{", "\t\tExtra=3", "\t}"}),
               Product::Loads, nullptr, nullptr, R::UnexpectedClass, [](CTestWidget* w) {
                 ASSERT_NE(nullptr, w->m_Child.Get());
                 EXPECT_EQ(3u, static_cast<CTestDerivedLeaf*>(w->m_Child.Get())->m_Extra);
               }});
  f.push_back({"UnrelatedClassInObjectProperty", Widget({"\tChild=CTestUnrelated", "\t{", "\t}"}), Product::Fatal,
               "Invalid class type",
               "Tried to use a CTestUnrelated for a Child when a CTestLeaf is expected. Last file opened = \"",
               R::UnexpectedClass, nullptr});
  f.push_back({"AbstractClassInObjectProperty", Widget({"\tChild=CTestAbstractLeaf", "\t{", "\t}"}), Product::Fatal,
               "Invalid class type",
               "Tried to use the abstract class \"CTestAbstractLeaf\" for a \"Child\" (CTestLeaf)", R::AbstractClass,
               nullptr});
  f.push_back({"UnknownClassInObjectProperty", Widget({"\tChild=CNowhere", "\t{", "\t}"}), Product::Fatal,
               "Invalid class type", "Tried to use an unknown class \"CNowhere\" for a \"Child\" (CTestLeaf)",
               R::UnknownClass, nullptr});
  // An empty value is not the same as a missing line: it removes the object that Fixed holds by
  // default.
  f.push_back({"EmptyObjectValueClearsTheMember", Widget({"\tFixed=", "\tWidth=4"}), Product::Loads, nullptr, nullptr,
               R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(nullptr, w->m_Fixed.Get());
                 EXPECT_EQ(4, w->m_Width);
               }});
  // There is no "Inline=" line and no block. The first property carrying the prefix creates the
  // object, and the second has to land in that same object rather than in a fresh one. Without
  // such lines the member is null and is saved as "Inline=".
  f.push_back({"InlineObjectFromItsFirstProperty", Widget({"\tInline Key=abc", "\tInline Count=3", "\tWidth=18"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_NE(nullptr, w->m_Inline.Get());
                 EXPECT_EQ(CTextString("abc"), w->m_Inline->m_Key);
                 EXPECT_EQ(3, w->m_Inline->m_Count);
                 EXPECT_EQ(18, w->m_Width);
               }});
  f.push_back({"UnknownEnumerationName", Widget({"\tJustify=Justify Up"}), Product::Fatal, "Fatal Not Found Error",
               "The item we are looking for is \"Justify Up\"", R::UnknownEnumName, nullptr});
  // Arrays.
  // An array holds the items that are there, whatever its count line declares.
  f.push_back({"ItemCountAboveTheItemsRead",
               Widget({"\tLeaves=Array", "\t{", "\t\tItem Count=3", "\t\tLeaf=CTestLeaf", "\t\t{", "\t\t\tName=one",
                       "\t\t}", "\t\tLeaf=CTestLeaf", "\t\t{", "\t\t\tName=two", "\t\t}", "\t}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_EQ(2u, w->m_Leaves.GetCount());
                 EXPECT_EQ(CTextString("one"), w->m_Leaves[0]->m_Name);
                 EXPECT_EQ(CTextString("two"), w->m_Leaves[1]->m_Name);
               }});
  // The declared count alone decides for outside input: 100000 is refused although one item
  // follows, while the count of 3 in the fixture before passes. Product data ignores the excess
  // and keeps the one item read. Leaves declares its size with "Item Count", Items with "Array
  // Count".
  f.push_back({"ItemCountFarAboveTheItemsRead",
               Widget({"\tLeaves=Array", "\t{", "\t\tItem Count=100000", "\t\tLeaf=CTestLeaf", "\t\t{",
                       "\t\t\tName=one", "\t\t}", "\t}", "\tItems=Array", "\t{", "\t\tArray Count=100000",
                       "\t\tArray Item=CTestItem", "\t\t{", "\t\t\tLabel=a", "\t\t}", "\t}"}),
               Product::Loads, nullptr, nullptr, R::ArrayTooLarge, [](CTestWidget* w) {
                 ASSERT_EQ(1u, w->m_Leaves.GetCount());
                 EXPECT_EQ(CTextString("one"), w->m_Leaves[0]->m_Name);
                 ASSERT_EQ(1u, w->m_Items.GetCount());
                 EXPECT_EQ(CTextString("a"), w->m_Items[0].m_Label);
               }});
  // Items may also stand in the owner's block without the array around them. Each line appends to
  // its array in the order read, even with other properties in between: the leaves become a, b and
  // the IDs 8, 9.
  f.push_back({"ItemsDirectlyInTheOwnersBlock",
               Widget({"\tLeaf=CTestLeaf", "\t{", "\t\tName=a", "\t}", "\tWidth=5", "\tLeaf=CTestLeaf", "\t{",
                       "\t\tName=b", "\t}", "\tID=8", "\tID=9"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_EQ(2u, w->m_Leaves.GetCount());
                 EXPECT_EQ(CTextString("b"), w->m_Leaves[1]->m_Name);
                 ASSERT_EQ(2u, w->m_Ids.GetCount());
                 EXPECT_EQ(9u, w->m_Ids[1]);
               }});
  // The count is no upper bound either: a count of 1 followed by 5, 6 and 7 gives three IDs. The
  // first of the two items has no Value line and keeps its default of -1, so nothing leaks over
  // from its neighbour.
  f.push_back({"MoreItemLinesThanTheCount",
               Widget({"\tID List=Array",
                       "\t{",
                       "\t\tItem Count=1",
                       "\t\tID=5",
                       "\t\tID=6",
                       "\t\tID=7",
                       "\t}",
                       "\tItems=Array",
                       "\t{",
                       "\t\tArray Count=1",
                       "\t\tArray Item=CTestItem",
                       "\t\t{",
                       "\t\t\tLabel=a",
                       "\t\t}",
                       "\t\tArray Item=CTestItem",
                       "\t\t{",
                       "\t\t\tLabel=b",
                       "\t\t\tValue=4",
                       "\t\t}",
                       "\t}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_EQ(3u, w->m_Ids.GetCount());
                 EXPECT_EQ(7u, w->m_Ids[2]);
                 ASSERT_EQ(2u, w->m_Items.GetCount());
                 EXPECT_EQ(CTextString("a"), w->m_Items[0].m_Label);
                 EXPECT_EQ(-1, w->m_Items[0].m_Value);
                 EXPECT_EQ(CTextString("b"), w->m_Items[1].m_Label);
                 EXPECT_EQ(4, w->m_Items[1].m_Value);
               }});
  // A count of -4 must not turn into a huge unsigned number. It is taken as zero, also for outside
  // input, and the one item line is then appended as usual.
  f.push_back({"NegativeCountReadsAsZero", Widget({"\tID List=Array", "\t{", "\t\tItem Count=-4", "\t\tID=1", "\t}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_EQ(1u, w->m_Ids.GetCount());
                 EXPECT_EQ(1u, w->m_Ids[0]);
               }});
  // 99999999999 does not fit into 32 bits. Product data ends up with an empty array, as no item
  // lines follow; outside input is refused because of the count.
  f.push_back({"HugeCountMakesNoItems", Widget({"\tID List=Array", "\t{", "\t\tItem Count=99999999999", "\t}"}),
               Product::Loads, nullptr, nullptr, R::ArrayTooLarge,
               [](CTestWidget* w) { EXPECT_EQ(0u, w->m_Ids.GetCount()); }});
  f.push_back({"EmptyLineEndsAnArrayEarly",
               Widget({"\tLeaves=Array", "\t{", "\t\tItem Count=1", "", "\t\tLeaf=CTestLeaf", "\t\t{",
                       "\t\t\tName=late", "\t\t}", "\t}", "\tWidth=17"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 // The rest is read by the widget's block as a direct item; the
                 // array's own "}" then closes the widget.
                 ASSERT_EQ(1u, w->m_Leaves.GetCount());
                 EXPECT_EQ(CTextString("late"), w->m_Leaves[0]->m_Name);
                 // Width=17 comes after the brace that now closes the widget, so it is not read
                 // and the default of 64 stays. In an object's own block an empty line has no such
                 // effect, as BlankDashedAndBareLines shows.
                 EXPECT_EQ(64, w->m_Width);
               }});
  // The lines "a" and "b" carry no tabs because leading blanks in a multi-line block belong to the
  // text. The block's "}" closes the item alone, and the array goes on with the next tag.
  f.push_back({"StringItemsInMultiLineForm",
               Widget({"\tTag List=Array", "\t{", "\t\tItem Count=2", "\t\tTag=multi-line", "\t\t{", "a", "b", "\t\t}",
                       "\t\tTag=plain", "\t}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 ASSERT_EQ(2u, w->m_Tags.GetCount());
                 EXPECT_EQ(CTextString("a\nb"), w->m_Tags[0]);
                 EXPECT_EQ(CTextString("plain"), w->m_Tags[1]);
               }});
  f.push_back({"DynamicPropertiesBlock",
               Widget({"\tDynamic Properties=2", "\t{", "\t\tComment=from the block", "\t\tZoom=2.5", "\t}"}),
               Product::Loads, nullptr, nullptr, R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(CTextString("from the block"), Comment(w));
                 EXPECT_EQ(2.5f, ZoomProperty()->GetDynamicValue(w));
               }});
  // Comment=first has already created a dynamic value when the zero count arrives. The count then
  // drops what was set, and since no block follows it, Width=6 is read as a normal property.
  f.push_back({"DynamicPropertiesZeroDiscardsValues",
               Widget({"\tComment=first", "\tDynamic Properties=0", "\tWidth=6"}), Product::Loads, nullptr, nullptr,
               R::Ok, [](CTestWidget* w) {
                 EXPECT_EQ(nullptr, w->GetDynamicValues());
                 EXPECT_EQ(6, w->m_Width);
               }});
  return f;
}

// Runs the one table through two tests, so each text is judged both as product data and as outside
// input.
class PropertyTextFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(PropertyTextFixtures, AsProductData) {
  const Fixture& fixture = GetParam();
  qltest::TempFolder folder;
  folder.WriteFile("fixture.txt", fixture.text);
  const std::string path = folder.Join("fixture.txt");
  // Handled first, as a fatal error leaves no object, out pointer or data source name to look at.
  if (fixture.product == Product::Fatal) {
    EXPECT_FATAL(LoadObjectFromFile(path.c_str(), 0, false), fixture.caption, fixture.part);
    return;
  }
  // The pointer starts out as a non-null value that is no object. If a failing load left it
  // untouched, the comparison with the returned null pointer would show it.
  CObject* out = reinterpret_cast<CObject*>(1);
  CObject* object = LoadObjectFromFile(path.c_str(), 0, false, &out);
  // While a file is read, the current data source may be that file; afterwards it has to be the
  // program's name again. This is checked for loads that fail as well as for those that succeed.
  EXPECT_EQ(CTextString("Program.EXE"), CurrentDataSourceName());
  EXPECT_EQ(object, out);
  if (fixture.product == Product::Fails) {
    EXPECT_EQ(nullptr, object);
    return;
  }
  ASSERT_NE(nullptr, object);
  // Guards the static_cast below, which checks nothing itself. The caller owns the loaded object
  // and deletes it after the check.
  ASSERT_TRUE(object->IsKindOf(CTestWidget::GetStaticClassInfo()));
  if (fixture.check) fixture.check(static_cast<CTestWidget*>(object));
  delete object;
}

TEST_P(PropertyTextFixtures, AsOutsideInput) {
  const Fixture& fixture = GetParam();
  // Boxes captured by earlier tests may still be in the list, so the count is compared before and
  // after instead of with zero.
  const size_t boxes = qltest::CapturedBoxes().size();
  qltest::FatalCapture noFatalErrors;  // a fatal error would throw and fail the test
  // Starts with a result that no fixture expects, so a read that forgets to report its outcome
  // fails the comparison.
  EReadResult result = EReadResult::OpenFailed;
  CObject* object = ReadUntrustedObjectFromMemory(fixture.text.data(), uint32_t(fixture.text.size()),
                                                  CTestWidget::GetStaticClassInfo(), CReadLimits(), &result);
  EXPECT_EQ(fixture.untrusted, result) << GetReadResultText(result);
  EXPECT_EQ(boxes, qltest::CapturedBoxes().size());
  // Any result but Ok has to come without an object, even if part of the text was already read.
  if (fixture.untrusted != EReadResult::Ok) {
    EXPECT_EQ(nullptr, object);
    return;
  }
  ASSERT_NE(nullptr, object);
  if (fixture.check) fixture.check(static_cast<CTestWidget*>(object));
  delete object;
}

// The fixture's name replaces the running number in the test name, so a failure reads like
// Table/PropertyTextFixtures.AsProductData/StrayBrace and points straight at its entry.
INSTANTIATE_TEST_SUITE_P(Table, PropertyTextFixtures, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ limits of outside input

TEST(UntrustedReading, LimitsOnSizeObjectsAndDerivedClasses) {
  // Four objects in all: the widget, two leaves in its array and one derived leaf as its child.
  // The object limits below are chosen around this number.
  const std::string text = Widget(
      {"\tLeaf=CTestLeaf", "\t{", "\t}", "\tLeaf=CTestLeaf", "\t{", "\t}", "\tChild=CTestDerivedLeaf", "\t{", "\t}"});
  const CClassInfo* widget = CTestWidget::GetStaticClassInfo();
  EReadResult result;
  CReadLimits limits;
  // One byte less than the text has, so the size limit is hit by the smallest possible margin.
  limits.maxBytes = uint32_t(text.size()) - 1;
  EXPECT_EQ(nullptr, ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()), widget, limits, &result));
  EXPECT_EQ(EReadResult::TooLarge, result);

  limits = CReadLimits();
  // Needed for the child, which is a CTestDerivedLeaf: with the default it would be refused as
  // UnexpectedClass and the read with four objects could not succeed.
  limits.allowDerivedClasses = true;
  limits.maxObjects = 3;  // the widget, then the two leaves: the child is one too many
  EXPECT_EQ(nullptr, ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()), widget, limits, &result));
  EXPECT_EQ(EReadResult::TooManyObjects, result);

  // The limit is inclusive: exactly four objects pass. The other limits stay as set above, derived
  // classes included.
  limits.maxObjects = 4;
  CObject* object = ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()), widget, limits, &result);
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(EReadResult::Ok, result);
  EXPECT_EQ(CTestDerivedLeaf::GetStaticClassInfo(), static_cast<CTestWidget*>(object)->m_Child->GetClassInfo());
  delete object;

  // The expected class must be the file's class exactly.
  EXPECT_EQ(nullptr, ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()), CTestLeaf::GetStaticClassInfo(),
                                                   CReadLimits(), &result));
  EXPECT_EQ(EReadResult::UnexpectedClass, result);
}

// Leaves nested depth deep below a widget's "Child".
std::string NestedLeaves(int depth) {
  // The first leaf is the widget's Child, so the loop for the inner ones starts at 1. With a depth
  // of 2 there is one Child line, one Leaf Child line, two closing braces for the leaves and one
  // for the widget. No tabs are written, as the reader does not need them.
  std::string text = "CTestWidget\r\n{\r\nChild=CTestLeaf\r\n{\r\n";
  for (int i = 1; i < depth; ++i) text += "Leaf Child=CTestLeaf\r\n{\r\n";
  for (int i = 0; i < depth; ++i) text += "}\r\n";
  return text + "}\r\n";
}

TEST(UntrustedReading, NestingIsBoundedInBothModes) {
  const CClassInfo* widget = CTestWidget::GetStaticClassInfo();
  EReadResult result;
  // Forty levels lie between the two bounds: too deep for the default limits of outside input, yet
  // allowed for product data.
  std::string text = NestedLeaves(40);
  EXPECT_EQ(nullptr, ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()), widget, CReadLimits(), &result));
  EXPECT_EQ(EReadResult::TooDeep, result);

  qltest::TempFolder folder;
  folder.WriteFile("deep.txt", text);
  CObject* object = LoadObjectFromFile(folder.Join("deep.txt").c_str(), 0, false);
  ASSERT_NE(nullptr, object);  // product data may nest that deep
  int depth = 0;
  // Walks the chain from the widget's child down to the last leaf, which has no child. The count
  // shows that no level was dropped on the way.
  for (CTestLeaf* leaf = static_cast<CTestWidget*>(object)->m_Child; leaf; leaf = leaf->m_Child) ++depth;
  EXPECT_EQ(40, depth);
  delete object;

  // Product data has a bound too, kMaxProductNesting, and going past it is a fatal error. The
  // message names CTestLeaf, the class being read at that depth, and not the widget at the top.
  folder.WriteFile("deeper.txt", NestedLeaves(int(kMaxProductNesting) + 5));
  EXPECT_FATAL(LoadObjectFromFile(folder.Join("deeper.txt").c_str(), 0, false), "Fatal Error",
               "Found objects nested too deeply while parsing class \"CTestLeaf\"");
}

TEST(UntrustedReading, ExistingObjectsReadOutsideInputWithoutFatalErrors) {
  // With the capture in place a fatal error would throw, so the unknown enumeration name has to
  // come back as a result. The same name in product data raises a box.
  qltest::FatalCapture noFatalErrors;
  const std::string text = Widget({"\tWidth=21", "\tJustify=Justify Nowhere"});
  // The stream reads straight from the buffer of text without a copy. text is declared first and
  // so outlives the stream; the const_cast goes with opening it for reading.
  CObjectStream stream;
  ASSERT_TRUE(stream.OpenOnStream(
      CMemoryStream::ConstructOverBorrowedBuffer(const_cast<char*>(text.data()), uint32_t(text.size())), FileOpenRead));
  CTestWidget widget;
  EReadResult result;
  EXPECT_FALSE(widget.ReadUntrustedProperties(&stream, CReadLimits(), &result));
  EXPECT_EQ(EReadResult::UnknownEnumName, result);
}

// ------------------------------------------------------------ files

std::string GoldenPath() { return std::string(QL_TEST_SOURCE_DIR) + "/tests/object/data/NameValuePairList.txt"; }

TEST(PropertyTextFiles, GoldenNameValueListLoadsAndSavesBackByteForByte) {
  const std::string golden = qltest::ReadWholeFile(GoldenPath());
  ASSERT_EQ(12, std::count(golden.begin(), golden.end(), '\n'));
  qltest::TempFolder folder;
  // Works on a copy, because loading with the last argument set to true saves the file again and
  // must not touch the golden file in the source tree.
  folder.WriteFile("Values.nameval.txt", golden);
  const std::string path = folder.Join("Values.nameval.txt");
  // File times count steps of 100 nanoseconds from the year 1601. The first number is the start of
  // 1970 and 10000000 steps make a second, so 3600 of them add one hour. With a time this old, any
  // write to the file would show.
  const uint64_t oldTime = 116444736000000000ull + 10000000ull * 3600;  // 1970-01-01 01:00
  ASSERT_TRUE(qlp::SetFileTimes(path.c_str(), nullptr, nullptr, &oldTime));

  CObject* object = LoadObjectFromFile(path.c_str(), 0, true);
  ASSERT_NE(nullptr, object);
  auto* list = static_cast<CNameValuePairList*>(object);
  ASSERT_EQ(1u, list->m_List.GetCount());
  EXPECT_EQ(CTextString("Greeting"), list->m_List[0]->m_Name);
  EXPECT_EQ(CTextString("Hello there"), list->m_List[0]->m_Value);
  EXPECT_EQ(golden, WriteToText(object));

  // The re-save found nothing to change: bytes and time as they were.
  EXPECT_EQ(golden, folder.ReadFile("Values.nameval.txt"));
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
  EXPECT_EQ(oldTime, attributes.writeTime);
  // Saving text that the file already holds counts as success, yet the write time has to stay as
  // it was.
  EXPECT_TRUE(object->SaveToFile(path.c_str(), 0));
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
  EXPECT_EQ(oldTime, attributes.writeTime);
  delete object;
}

TEST(PropertyTextFiles, EveryPropertyTypeRoundTripsThroughText) {
  CTestWidget widget;
  // Sets the defaults first, so that the properties not assigned below have known values to
  // compare after loading.
  widget.ResetProperties();
  widget.m_Title = "two\nlines";
  widget.m_Note.Set("note");
  widget.m_Port = 8080;
  widget.m_Justify = EJustify::Right;
  // 0.1 has no exact binary form, so the written digits must be enough to give the same float
  // back.
  widget.m_Scale = 0.1f;
  widget.m_Child.Set(new CTestDerivedLeaf);
  widget.m_Child->ResetProperties();
  widget.m_Leaves.Add(new CTestLeaf);
  widget.m_Leaves[0]->ResetProperties();
  widget.m_Leaves[0]->m_Name = "leaf";
  widget.m_Ids.Add(1);
  // Above 2147483647, the largest signed 32-bit number. Written as a signed value it would come
  // out as -294967296.
  widget.m_Ids.Add(4000000000u);
  widget.m_Tags.Add(CTextString("tag"));
  // Items holds its elements by value, not by pointer, so there is no object to add: the array is
  // grown through its property descriptor and the new element is then filled in place.
  static_cast<CEmbeddedObjectArrayPropertyDescriptor*>(
      CTestWidget::GetStaticClassInfo()->FindPropertyByName(CTextString("Items")))
      ->SetCount(&widget, 1, -1);
  widget.m_Items[0].m_Label = "item";
  ZoomProperty()->SetDynamicValue(&widget, 4.0f);
  const std::string text = WriteToText(&widget);

  qltest::TempFolder folder;
  folder.WriteFile("widget.txt", text);
  CObject* object = LoadObjectFromFile(folder.Join("widget.txt").c_str(), 0, false);
  ASSERT_NE(nullptr, object);
  EXPECT_TRUE(widget.IsEqual(object));
  // Writing the loaded object again must give the same text, which also catches differences in the
  // output that IsEqual() may not cover.
  EXPECT_EQ(text, WriteToText(object));
  delete object;
  // A few lines of the format itself.
  EXPECT_EQ(0u, text.find("CTestWidget\r\n{\r\n\tDynamic Properties=1\r\n\t{\r\n\t\tZoom=4\r\n\t}\r\n"));
  EXPECT_NE(std::string::npos, text.find("\tTitle=multi-line\r\n\t{\r\ntwo\nlines\r\n\t}\r\n"));
  EXPECT_NE(std::string::npos, text.find("\tWidth=64\r\n"));  // the name without its category
  EXPECT_NE(std::string::npos, text.find("\tPort Number=8080\r\n"));
  EXPECT_NE(std::string::npos, text.find("\tChild=CTestDerivedLeaf\r\n\t{\r\n\t\tName=\r\n"));
  // An object member that is null still gets its line, with an empty value.
  EXPECT_NE(std::string::npos, text.find("\tInline=\r\n"));
  EXPECT_NE(std::string::npos,
            text.find("\tID List=Array\r\n\t{\r\n\t\tItem Count=2\r\n\t\tID=1\r\n\t\tID=4000000000\r\n\t}"));
  EXPECT_NE(std::string::npos,
            text.find("\tItems=Array\r\n\t{\r\n\t\tArray Count=1\r\n\t\tArray Item=CTestItem\r\n\t\t{"));
}

// Every character code of a text.
std::u16string CodesOf(const CTextString& text) {
  // Narrow and wide texts both end up as 16-bit units here, so a value can be compared with what
  // was written whichever form it came back in.
  std::u16string codes;
  for (int i = 0; i < text.GetLength(); ++i) codes += char16_t(text.GetAt(i));
  return codes;
}

// The codes of a text as its users see it: stored-form runs decoded.
std::u16string DecodedCodesOf(const CTextString& text) {
  // Decoding changes the text in place, so it is done on a copy.
  CTextString decoded(text);
  decoded.DecodeUnicodeHex();
  return CodesOf(decoded);
}

// Read back as written, or (the texts neither a line nor a block holds) in the
// stored form that decodes to them; nothing after them is swallowed.
TEST(PropertyTextFiles, AwkwardStringValuesSurviveWriteAndRead) {
  // A text is exact if a line or a block can carry it. "}" fits on the Title line, but as a line
  // of a block, as in "a\n}\nb", it would end the block early. "\nleading" would lose its first
  // empty line, and a "\r" would be taken as part of a line end. "multi-line" alone would look
  // like the start of a block, so it is written as a block of one line.
  struct Case {
    std::string text;
    bool exact;  // read back as the very same narrow text
  } cases[] = {
      {"", true},
      {"  blanks at both ends  ", true},
      {"\tTab", true},
      {"multi-line", true},
      {"Multi-Line", true},
      {"MULTI-LINE", true},
      {"multi-line\nmore", true},
      {"{", true},
      {"}", true},
      {" } ", true},
      {"a\nb", true},
      {"trailing\n", true},
      {"two\n\nblank\n\n", true},
      {"x=y=z", true},
      {"a;b;", true},
      {"=", true},
      {"UNICODE-HEX<4100>", true},  // the stored form itself: kept as it is
      {"UNICODE-HEX<>", true},
      {"UNICODE-HEX<41", true},
      {"say UNICODE-HEX<4100> now", true},
      {"a\nUNICODE-HEX<4100>", true},
      {"a\n}\nb", false},
      {"a\n \t}\t\nb", false},
      {"}\nfirst", false},
      {"last\n}", false},
      {"a\rb", false},
      {"\r", false},
      {"a\r\nb", false},
      {"\r\n", false},
      {"\n", false},
      {"\nleading", false},
  };
  qltest::TempFolder folder;
  for (const Case& c : cases) {
    // Each text runs twice: as it is, and with a Greek capital omega added, which a narrow text
    // cannot hold.
    for (bool wide : {false, true}) {
      std::u16string units(c.text.begin(), c.text.end());
      if (wide) units += u"\u03A9";
      const CTextString value = wide ? CTextString(units.data(), int(units.size())) : CTextString(c.text.c_str());
      const bool exact = c.exact && !wide;  // wide text reads back in its stored form
      const std::string what = "\"" + c.text + "\"" + (wide ? " wide" : "");
      CTestWidget widget;
      widget.ResetProperties();
      // The same value goes into three kinds of text: a plain member, the source of the caption
      // and an array item. The character string m_Note is set for narrow texts only.
      widget.m_Title = value;
      widget.m_Caption.source = value;
      widget.m_Tags.Add(value);
      if (!wide) widget.m_Note.Set(c.text.c_str());
      widget.m_Width = 7;  // after the texts: read as a property, not swallowed
      const std::string text = WriteToText(&widget);
      folder.WriteFile("widget.txt", text);
      CObject* object = LoadObjectFromFile(folder.Join("widget.txt").c_str(), 0, false);
      ASSERT_NE(nullptr, object) << what;
      auto* read = static_cast<CTestWidget*>(object);
      ASSERT_EQ(1u, read->m_Tags.GetCount()) << what;
      for (const CTextString* got : {&read->m_Title, &read->m_Caption.source, &read->m_Tags[0]}) {
        if (exact) {
          // Compared without decoding. Decoding would turn the literal text "UNICODE-HEX<4100>"
          // into "A" and hide whether it was kept.
          EXPECT_EQ(units, CodesOf(*got)) << what;
        } else {
          EXPECT_EQ(units, DecodedCodesOf(*got)) << what;
          EXPECT_FALSE(got->IsWide()) << what << ": the stored form";
        }
      }
      // Character strings take one line only: line breaks need the stored form.
      const CTextString note(read->m_Note.GetOrEmpty());
      const bool oneLine = c.text.find_first_of("\r\n") == std::string::npos;
      if (!wide) { EXPECT_EQ(units, oneLine ? CodesOf(note) : DecodedCodesOf(note)) << what; }
      EXPECT_EQ(7, read->m_Width) << what;
      EXPECT_EQ(3, read->m_Size[0]) << what;  // the pair after the texts keeps its default
      // Left to texts of one line: "a\nb" comes back exactly in the title, but the note then holds
      // the stored form, so the two objects differ.
      if (exact && oneLine) { EXPECT_TRUE(widget.IsEqual(object)) << what; }
      // A value that came back in its stored form is written again as it stands, so repeated
      // loading and saving does not change the file.
      EXPECT_EQ(text, WriteToText(object)) << what << ": saved again the same";
      delete object;
    }
  }
}

TEST(PropertyTextFiles, OrdinaryStringValuesAreWrittenAsBefore) {
  // Pins the written form itself, which the round trips above cannot do: they would also pass if
  // writer and reader changed together. In the stored form each character takes four hex digits,
  // low byte first, so "a\rb" becomes 6100, 0D00 and 6200.
  struct Case {
    const char* value;
    const char* line;  // the Title line as written
  } cases[] = {
      {"plain", "\tTitle=plain\r\n"},
      {"  with blanks  ", "\tTitle=  with blanks  \r\n"},
      {"", "\tTitle=\r\n"},
      {"a=b;c", "\tTitle=a=b;c\r\n"},
      {"}", "\tTitle=}\r\n"},
      {"two\nlines", "\tTitle=multi-line\r\n\t{\r\ntwo\nlines\r\n\t}\r\n"},
      {"UNICODE-HEX<4100> as is", "\tTitle=UNICODE-HEX<4100> as is\r\n"},
      // "multi-line" itself is a block of one line.
      {"Multi-Line", "\tTitle=multi-line\r\n\t{\r\nMulti-Line\r\n\t}\r\n"},
      // What neither a line nor a block gives back: one whole run of codes.
      {"a\rb", "\tTitle=UNICODE-HEX<61000D006200>\r\n"},
      {"a\n}", "\tTitle=UNICODE-HEX<61000A007D00>\r\n"},
  };
  for (const Case& c : cases) {
    CTestWidget widget;
    widget.ResetProperties();
    widget.m_Title = c.value;
    EXPECT_NE(std::string::npos, WriteToText(&widget).find(c.line)) << c.value;
  }
}

TEST(PropertyTextFiles, WideTextIsWrittenInItsStoredForm) {
  CTestWidget widget;
  widget.ResetProperties();
  // One character that needs the wide form and one that does not. The whole text is encoded, not
  // just the omega: 0x3A9 becomes A903 and 0x41 becomes 4100.
  const char16_t units[] = {0x3A9, 0x41};
  widget.m_Title = CTextString(units, 2);
  EXPECT_NE(std::string::npos, WriteToText(&widget).find("\tTitle=UNICODE-HEX<A9034100>\r\n"));
}

TEST(PropertyTextFiles, SavingRewritesOnlyChangedTextAndNeverLeavesPartialFiles) {
  qltest::TempFolder folder;
  const std::string path = folder.Join("widget.txt");
  // The file names a single property. The load below is told to save again, which writes out the
  // rest with their defaults, so the file then equals what WriteToText() gives.
  folder.WriteFile("widget.txt", Widget({"\tWidth=7"}));
  CObject* object = LoadObjectFromFile(path.c_str(), 0, true);  // brought to the full property set
  ASSERT_NE(nullptr, object);
  const std::string normal = WriteToText(object);
  EXPECT_EQ(normal, folder.ReadFile("widget.txt"));
  EXPECT_EQ("", qltest::ReadWholeFile(path + ".~save"));  // no temporary file left behind

  static_cast<CTestWidget*>(object)->m_Width = 8;
  EXPECT_TRUE(object->SaveToFile(path.c_str(), 0));
  EXPECT_NE(std::string::npos, folder.ReadFile("widget.txt").find("\tWidth=8\r\n"));

  // Read-only files and missing folders are not written.
  static_cast<CTestWidget*>(object)->m_Width = 9;
  ASSERT_TRUE(qlp::SetReadOnly(path.c_str(), true));
  EXPECT_FALSE(object->SaveToFile(path.c_str(), 0));
  // Lifted again before the temporary folder goes away, as Windows does not delete read-only
  // files.
  qlp::SetReadOnly(path.c_str(), false);
  EXPECT_NE(std::string::npos, folder.ReadFile("widget.txt").find("\tWidth=8\r\n"));
  // Saving does not create missing folders; it returns false.
  EXPECT_FALSE(object->SaveToFile(folder.Join("missing/widget.txt").c_str(), 0));
  delete object;
}

// A load's re-save that cannot replace the file (here a folder holds the name
// of its temporary file) leaves the file as it was, the object loaded, and says so.
TEST(PropertyTextFiles, AFailedReSaveLeavesTheFileAndIsReported) {
  qltest::TempFolder folder;
  const std::string path = folder.Join("widget.txt");
  const std::string text = Widget({"\tWidth=7"});
  folder.WriteFile("widget.txt", text);
  // Writing a file below "widget.txt.~save" makes that name a folder, so the temporary file of the
  // save cannot be created.
  folder.WriteFile("widget.txt.~save/inside", "");
  // Set up before the load, because the message is given while loading. The load itself still
  // returns its object.
  qltest::DebugCapture debug;
  std::unique_ptr<CObject> object(LoadObjectFromFile(path.c_str(), 0, true));
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(7, static_cast<CTestWidget*>(object.get())->m_Width);
  EXPECT_EQ(text, folder.ReadFile("widget.txt"));
  EXPECT_NE(std::string::npos, debug.All().find("could not be brought up to date")) << debug.All();
}

TEST(PropertyTextFiles, AfterLoadRunsOnceWithTheResolverOfItsPlace) {
  qltest::TempFolder folder;
  folder.WriteFile("leaf.txt", Lines({"CTestLeaf", "{", "\tLeaf Child=CTestLeaf", "\t{", "\t}", "}"}));
  CObject* object = LoadObjectFromFile(folder.Join("leaf.txt").c_str(), 0, false);
  ASSERT_NE(nullptr, object);
  auto* leaf = static_cast<CTestLeaf*>(object);
  // Counts the calls on the outer object and, below, on its child: neither may be called twice,
  // although the child is finished as part of its parent.
  EXPECT_EQ(1, leaf->m_AfterLoads);
  EXPECT_EQ(GetClassThatCanNotBeConstructedOrDerivedFromInfo(), leaf->m_ResolverClass);  // the null resolver
  ASSERT_NE(nullptr, leaf->m_Child.Get());
  EXPECT_EQ(1, leaf->m_Child->m_AfterLoads);
  EXPECT_EQ(CTestLeaf::GetStaticClassInfo(), leaf->m_Child->m_ResolverClass);  // typed, over the member
  delete object;

  // The typed resolver refuses objects of other classes.
  CObject* slot = nullptr;
  CTypedPointerResolver resolver(&slot, CTestLeaf::GetStaticClassInfo());
  CTestUnrelated unrelated;
  CTestDerivedLeaf derived;
  // A derived object fits a slot of its base class.
  resolver.SetTarget(&derived);
  EXPECT_EQ(&derived, slot);
  // The slot still points to the derived leaf here. Refusing the unrelated object therefore means
  // setting the slot to null, not leaving the earlier target in place.
  resolver.SetTarget(&unrelated);
  EXPECT_EQ(nullptr, slot);
}

TEST(PropertyTextFiles, LoadingIntoAnExistingObject) {
  qltest::TempFolder folder;
  folder.WriteFile("leaf.txt", Lines({"CTestLeaf", "{", "\tName=from file", "}"}));
  CTestDerivedLeaf leaf;
  // Differs from the default of 9 and from anything in the file, which has no line for Extra, so
  // the check below tells a reset from a value left alone.
  leaf.m_Extra = 1;
  EXPECT_TRUE(leaf.LoadPropertiesFromFile(folder.Join("leaf.txt").c_str(), 0));  // a base class's line is accepted
  EXPECT_EQ(CTextString("from file"), leaf.m_Name);
  EXPECT_EQ(9u, leaf.m_Extra);  // reset before reading
  // A file that cannot be opened still resets the object: the name is empty afterwards, so a
  // caller must not count on keeping the old values when the load returns false.
  leaf.m_Name = "changed";
  EXPECT_FALSE(leaf.LoadPropertiesFromFile(folder.Join("absent.txt").c_str(), 0));
  EXPECT_TRUE(leaf.m_Name.IsEmpty());  // reset to its defaults
  // With no object to fill, an absent file gives a null pointer, also when saving after the load
  // is asked for.
  EXPECT_EQ(nullptr, LoadObjectFromFile(folder.Join("absent.txt").c_str(), 0, true));
}

}  // namespace
}  // namespace qlobj
