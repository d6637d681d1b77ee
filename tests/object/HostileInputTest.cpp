// Outside input that tries to make the reader create classes it does not expect
// or end the process, and the reader's fatal reports for product data in full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataSourceName.h"
#include "object/ReflectMacros.h"
#include "tests/object/TestClasses.h"
#include "tests/support/TestSupport.h"

namespace hostile {

using namespace ql;

// Every construction of these classes is counted, so a test sees which classes
// a read made.
struct Made {
  int parts = 0, derived = 0, strangers = 0;
};
// A reference is returned so that a test can clear all the counters by assigning a new Made. The
// object is shared by the tests, so each must do that just before the read it wants to measure.
Made& Counts() {
  static Made made;
  return made;
}

class CHostilePart : public CObject {
  QL_CLASS(CHostilePart, CObject)
 public:
  // This also runs when a derived part is built, so creating one CHostileDerivedPart raises both
  // parts and derived. The derived counter is therefore the one that tells whether a derived class
  // was made.
  CHostilePart() { ++Counts().parts; }
  CTextString m_Name;
};
QL_DEFINE_CLASS(CHostilePart, 1.0f) { r.String("Name", &CHostilePart::m_Name); }

class CHostileDerivedPart : public CHostilePart {
  QL_CLASS(CHostileDerivedPart, CHostilePart)
 public:
  CHostileDerivedPart() { ++Counts().derived; }
  int32_t m_Extra;
};
QL_DEFINE_CLASS(CHostileDerivedPart, 1.0f) { r.Int("Extra", &CHostileDerivedPart::m_Extra); }

class CHostileStranger : public CObject {
  QL_CLASS(CHostileStranger, CObject)
 public:
  CHostileStranger() { ++Counts().strangers; }
  int32_t m_Value;
};
QL_DEFINE_CLASS(CHostileStranger, 1.0f) { r.Int("Value", &CHostileStranger::m_Value); }

// Holds parts in three ways: a single owned object, an array of owned objects and items embedded
// in an array. For the first two a line of text can name a class to create; for embedded items the
// declaration alone decides.
class CHostileRoot : public CObject {
  QL_CLASS(CHostileRoot, CObject)
 public:
  CTextString m_Title;
  TOwnedObject<CHostilePart> m_Part;
  TObjectArray<CHostilePart> m_Parts;
  TEmbeddedArray<CHostilePart> m_Slots;
};
QL_DEFINE_CLASS(CHostileRoot, 1.0f) {
  r.String("Title", &CHostileRoot::m_Title);
  r.Object("Part", &CHostileRoot::m_Part);
  r.ObjectArray("Parts", &CHostileRoot::m_Parts, "Part Item");
  r.EmbeddedArray("Slots", &CHostileRoot::m_Slots);
}

namespace {

// Wraps the given lines as the body of one root object, so a row contains just what is peculiar to
// it. The lines carry their own nested braces, which must balance unless the row is about a stray
// one.
std::string Root(const std::vector<std::string>& lines) {
  std::string text = "CHostileRoot\r\n{\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text + "}\r\n";
}

// The name becomes part of the test's name, so it must be unique and made only of letters, digits
// and underscores.
struct Case {
  const char* name;
  std::string text;
  EReadResult result;
};

std::vector<Case> Cases() {
  using R = EReadResult;
  using namespace std::string_literals;
  // Rows with a failing result must give no object at all. Rows with Ok contain a line the reader
  // passes over or takes without its class name, and must still give a root. The last row needs
  // the s suffix: it contains zero bytes, and a string made from a plain literal would end at the
  // first of them.
  return {
      {"TopLevelStranger", "CHostileStranger\r\n{\r\n\tValue=1\r\n}\r\n", R::UnexpectedClass},
      {"TopLevelDerivedOfTheExpected", "CHostileDerivedPart\r\n{\r\n}\r\n", R::UnexpectedClass},
      {"StrangerInAnObjectProperty", Root({"Part=CHostileStranger", "{", "Value=2", "}"}), R::UnexpectedClass},
      {"DerivedClassInAnObjectProperty", Root({"Part=HostileDerivedPart", "{", "}"}), R::UnexpectedClass},
      {"QualifiedNameNamingAStranger", Root({"CHostileRoot::Part=CHostileStranger", "{", "}"}), R::UnexpectedClass},
      {"DirectItemNamingAStranger", Root({"Part Item=CHostileStranger", "{", "}"}), R::UnexpectedClass},
      {"ArrayItemNamingADerivedClass",
       Root({"Parts=Array", "{", "Item Count=1", "Part Item=CHostileDerivedPart", "{", "}", "}"}), R::UnexpectedClass},
      {"BlockClassLineNamingAStranger", Root({"Part=CHostilePart", "CHostileStranger", "{", "}"}), R::BadBlock},
      {"StrangerInsideAStrayBrace", Root({"{", "Part=CHostileStranger", "{", "}", "}"}), R::UnexpectedBrace},
      // Lines the reader skips must not create what they name either.
      {"UnknownPropertyWithAStrangersBlock", Root({"Mystery=CHostileStranger", "{", "Value=3", "}", "Title=t"}),
       R::Ok},
      {"DynamicBlockNamingAStranger",
       Root({"Dynamic Properties=1", "{", "Mystery=CHostileStranger", "{", "}", "}", "Title=t"}), R::Ok},
      {"EmbeddedItemLineNamingAStranger",
       Root({"Slots=Array", "{", "Array Count=1", "Array Item=CHostileStranger", "{", "Name=slot", "}", "}"}), R::Ok},
      {"ReferenceLinesPointingAnywhere",
       Root({"Referenced Object List Location=0x7FFFFFFF", "Object ID=0xFFFFFFFF", "Part=CHostilePart", "{",
             "Referenced Object List Location=0", "}"}),
       R::Ok},
      // Declared counts make no objects: only the items that are there count.
      {"CountsAboveTheLimitAgainAndAgain",
       Root({"Parts=Array", "{", "Item Count=9000", "Item Count=0", "Item Count=9000", "}"}), R::Ok},
      {"BytesThatAreNotText", "CHostileRoot\r\n{\r\n\0\x01\xff=\x80\r\nPart=\0CHostileStranger\r\n}\r\n"s, R::Ok},
  };
}

class HostileInput : public ::testing::TestWithParam<Case> {};

TEST_P(HostileInput, CreatesOnlyTheExpectedClassAndItsDeclaredMembers) {
  const Case& c = GetParam();
  // The boxes are counted relative to this point, because earlier tests may have left some in the
  // captured list.
  const size_t boxes = qltest::CapturedBoxes().size();
  qltest::FatalCapture noFatalErrors;  // a fatal report would throw out of the test
  CompleteStartupRegistration();
  // Cleared after registration and right before the read, so that only objects the read constructs
  // are counted.
  Counts() = Made();
  EReadResult result = EReadResult::Ok;
  CObject* object = ReadUntrustedObjectFromMemory(c.text.data(), uint32_t(c.text.size()),
                                                  CHostileRoot::GetStaticClassInfo(), CReadLimits(), &result);
  EXPECT_EQ(c.result, result) << GetReadResultText(result);
  // Success and a returned object go together: a failed read must not hand back a partly filled
  // root.
  EXPECT_EQ(c.result == EReadResult::Ok, object != nullptr);
  EXPECT_EQ(0, Counts().strangers);
  EXPECT_EQ(0, Counts().derived);
  EXPECT_EQ(boxes, qltest::CapturedBoxes().size());
  // The reader may change the current source name while it works, so the program's own name has to
  // be back afterwards, on failure as well.
  EXPECT_EQ(CTextString("Program.EXE"), CurrentDataSourceName());
  if (object) {
    EXPECT_EQ(CHostileRoot::GetStaticClassInfo(), object->GetClassInfo());
    delete object;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HostileInputItems, EmbeddedItemsAreOfTheDeclaredClassWhateverTheLineNames) {
  qltest::FatalCapture noFatalErrors;
  const std::string text =
      Root({"Slots=Array", "{", "Array Count=1", "Array Item=CHostileStranger", "{", "Name=slot", "}", "}"});
  EReadResult result;
  Counts() = Made();
  CObject* object = ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()),
                                                  CHostileRoot::GetStaticClassInfo(), CReadLimits(), &result);
  ASSERT_NE(nullptr, object);
  // The lower bound is deliberate: the array may construct more parts than it ends up holding, and
  // the test does not fix how many. What it does fix is the final count of 1 below.
  EXPECT_GE(Counts().parts, 1);  // the declared item class is made
  EXPECT_EQ(0, Counts().strangers);
  auto* root = static_cast<CHostileRoot*>(object);
  // This stops the test on a wrong count, because item 0 is used next.
  ASSERT_EQ(1u, root->m_Slots.GetCount());
  EXPECT_EQ(CHostilePart::GetStaticClassInfo(), root->m_Slots[0].GetClassInfo());
  EXPECT_EQ(CTextString("slot"), root->m_Slots[0].m_Name);
  delete object;
}

TEST(HostileInputItems, FilesReadAsOutsideInputAreBoundedToo) {
  qltest::FatalCapture noFatalErrors;
  qltest::TempFolder folder;
  const std::string good = Root({"Title=from disk"});
  folder.WriteFile("reply.txt", good);
  folder.WriteFile("stranger.txt", "CHostileStranger\r\n{\r\n}\r\n");
  const CClassInfo* root = CHostileRoot::GetStaticClassInfo();
  // The result starts at a failure value, so the Ok expected below must have been written by the
  // call.
  EReadResult result = EReadResult::BadBlock;
  CObject* object = LoadUntrustedObjectFromFile(folder.Join("reply.txt").c_str(), 0, root, CReadLimits(), &result);
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(EReadResult::Ok, result);
  EXPECT_EQ(CTextString("from disk"), static_cast<CHostileRoot*>(object)->m_Title);
  delete object;
  EXPECT_EQ(CTextString("Program.EXE"), CurrentDataSourceName());

  CReadLimits small;
  // One byte less than the file's size is the tightest limit that must refuse it. The same file
  // was read successfully above, so its content cannot be the reason for the refusal.
  small.maxBytes = uint32_t(good.size()) - 1;
  EXPECT_EQ(nullptr, LoadUntrustedObjectFromFile(folder.Join("reply.txt").c_str(), 0, root, small, &result));
  EXPECT_EQ(EReadResult::TooLarge, result);
  EXPECT_EQ(nullptr, LoadUntrustedObjectFromFile(folder.Join("absent.txt").c_str(), 0, root, CReadLimits(), &result));
  EXPECT_EQ(EReadResult::OpenFailed, result);
  // The earlier loads in this test share the counters, so they are cleared before the file that
  // names a stranger is read.
  Counts() = Made();
  EXPECT_EQ(nullptr, LoadUntrustedObjectFromFile(folder.Join("stranger.txt").c_str(), 0, root, CReadLimits(), &result));
  EXPECT_EQ(EReadResult::UnexpectedClass, result);
  EXPECT_EQ(0, Counts().strangers);
}

// ------------------------------------------------------------ product data: the reports in full

std::string FatalTextOf(const std::string& path) {
  // The capture turns a fatal report into an exception, which is caught here and flattened to one
  // string. An object that does load is deleted, and the text returned then matches no expected
  // report, so a missing report shows as a plain mismatch.
  qltest::FatalCapture capture;
  try {
    delete LoadObjectFromFile(path.c_str(), 0, false);
  } catch (const qltest::FatalError& e) {
    return e.caption + "|" + e.text;
  }
  return "(no fatal error)";
}

TEST(ProductDataReports, TextsAreExactlyTheProgramsOwn) {
  qltest::TempFolder folder;
  struct Report {
    std::string lines;
    std::string text;  // caption|text, "@" standing for the file's path
  };
  // The stray brace sits inside the leaf, after its Name line. The report must therefore name
  // CTestLeaf and not the widget around it.
  const std::string leafBrace = "CTestWidget\r\n{\r\nChild=CTestLeaf\r\n{\r\nName=x\r\n{\r\n}\r\n}\r\n}\r\n";
  const std::vector<Report> reports = {
      {"CTestWidget\r\n{\r\n{\r\n}\r\n",
       "Fatal Error|Found unexpected '{' while parsing class \"CTestWidget\" in file \"@\".  ReadCustomProperties was "
       "likely overridden without calling through to the base class for unhandled properties."},
      // Inside a nested object the file is named with the property.
      {leafBrace,
       "Fatal Error|Found unexpected '{' while parsing class \"CTestLeaf\" in file \"@:Child\".  ReadCustomProperties "
       "was likely overridden without calling through to the base class for unhandled properties."},
      {"CTestWidget\r\n{\r\nChild=CTestUnrelated\r\n{\r\n}\r\n}\r\n",
       "Invalid class type|Tried to use a CTestUnrelated for a Child when a CTestLeaf is expected. Last file opened = "
       "\"@\""},
      {"CTestWidget\r\n{\r\nChild=CTestAbstractLeaf\r\n{\r\n}\r\n}\r\n",
       "Invalid class type|Tried to use the abstract class \"CTestAbstractLeaf\" for a \"Child\" (CTestLeaf). Last file "
       "opened = \"@\""},
      {"CTestWidget\r\n{\r\nChild=Nowhere\r\n{\r\n}\r\n}\r\n",
       "Invalid class type|Tried to use an unknown class \"Nowhere\" for a \"Child\" (CTestLeaf). Last file opened = "
       "\"@\""},
      {"CNowhere\r\n{\r\n}\r\n",
       "FATAL ERROR!|The executable or data file appears to have become corrupted. Please reinstall the product, or "
       "contact the vendor for assistance."},
  };
  int n = 0;
  // Each report gets a file of its own, since the path is part of the expected text. The last one
  // has no placeholder: an unknown class at the top level gives a general message without the
  // path.
  for (const Report& report : reports) {
    const std::string name = "report" + std::to_string(n++) + ".txt";
    folder.WriteFile(name, report.lines);
    const std::string path = folder.Join(name);
    std::string expected = report.text;
    for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, path);
    EXPECT_EQ(expected, FatalTextOf(path));
  }
  // Six loads have each ended in an exception by now, so this shows that the source name,
  // including the nested ":Child" form, is undone by unwinding.
  EXPECT_EQ(CTextString("Program.EXE"), CurrentDataSourceName());
}

}  // namespace
}  // namespace hostile
