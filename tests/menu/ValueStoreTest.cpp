// The value queries through the exported functions, on the sample product
// data's three name/value lists: precedence, case, conversions, duplicates, and
// the defaults before start-up and after shut-down.
#include "catalog/NameValueList.h"
#include "menu/ValueStore.h"
#include "tests/menu/MenuTestSupport.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace qlmenu {
namespace {

using ValueStoreTest = StartupTest;

TEST_F(ValueStoreTest, QueriesReadTheMergedListsOfTheSampleData) {
  UseSampleData();
  ASSERT_EQ(0, Initialize());
  struct Case {
    const char* name;
    const char* text;  // the string query's answer with the default "dflt"
    int32_t integer;   // with the default -7
    float real;        // with the default -7.5
  } cases[] = {
      {"Price", "12.50", 12, 12.5f},                       // "Application" wins over "Channel" and "Ludora"
      {"PRICE", "12.50", 12, 12.5f},                       // ASCII case ignored
      {"LevelCount", "42abc", 42, 42.0f},                  // digits up to the first other character
      {"TrialMinutes", "none", 0, 0.0f},                   // found without digits: 0, not the default
      {"ChannelName", "Sample Channel", 0, 0.0f},          // "Channel" wins over "Ludora"
      {"SaveSlots", "3", 3, 3.0f},                         // the first of two pairs in one list
      {"Speed", "1.5", 1, 1.5f},                           // stored in lower case
      {"Missing", "dflt", -7, -7.5f},
      {"", "dflt", -7, -7.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.text, qldll_GetValueAsString(c.name, "dflt"));
    EXPECT_EQ(c.integer, qldll_GetValueAsInt(c.name, -7));
    EXPECT_FLOAT_EQ(c.real, qldll_GetValueAsFloat(c.name, -7.5f));
  }
  EXPECT_EQ(10u, ql::GetValueStore().GetCount());  // every name once
  EXPECT_TRUE(qltest::CapturedBoxes().empty());
}

// Ten thousand pairs, every name also given again in other letter cases:
// the first of each name is kept, every lookup finds it whatever its case,
// and names are compared about once per pair, not once per pair kept.
TEST(ValueStoreSize, TenThousandPairsCostNamesComparedOnce) {
  constexpr int kNames = 10000;
  std::vector<std::unique_ptr<ql::CNameValuePair>> pairs;
  auto pair = [&](const char* name, int value) {
    pairs.push_back(std::make_unique<ql::CNameValuePair>());
    pairs.back()->m_Name = name;
    pairs.back()->m_Value.SetInt(value);
    return pairs.back().get();
  };
  ql::CValueStore store;
  char name[32];
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < kNames; ++i) {
      std::snprintf(name, sizeof name, round == 1 ? "VALUE.%d" : round == 2 ? "vAlUe.%d" : "Value.%d", i);
      store.AddPairIfNew(pair(name, round * kNames + i));
    }
  EXPECT_EQ(uint32_t(kNames), store.GetCount());
  for (int i = 0; i < kNames; ++i) {
    std::snprintf(name, sizeof name, i % 2 ? "value.%d" : "VALUE.%d", i);
    ql::CTextString value;
    ASSERT_TRUE(store.LookupValue(name, &value)) << name;
    ASSERT_EQ(i, value.ToInt()) << "the first pair of a name wins";
  }
  ql::CTextString value("kept");
  EXPECT_FALSE(store.LookupValue("Value.10000", &value));
  EXPECT_FALSE(store.LookupValue("", &value));
  EXPECT_STREQ("kept", value.GetText());
  EXPECT_LE(store.GetNameComparisons(), uint64_t(8 * kNames));
}

TEST_F(ValueStoreTest, AfterShutDownAndBeforeStartUpQueriesAnswerTheirDefaults) {
  UseSampleData();
  EXPECT_STREQ("before", qldll_GetValueAsString("Price", "before"));  // not started: nothing read yet
  ASSERT_EQ(0, Initialize());
  EXPECT_STREQ("12.50", qldll_GetValueAsString("Price", "x"));
  qldll_ShutDown();
  EXPECT_EQ(0u, ql::GetValueStore().GetCount());
  EXPECT_STREQ("after", qldll_GetValueAsString("Price", "after"));
  EXPECT_EQ(5, qldll_GetValueAsInt("SaveSlots", 5));
  EXPECT_FLOAT_EQ(2.5f, qldll_GetValueAsFloat("Speed", 2.5f));
}

TEST_F(ValueStoreTest, AListThatFailsToLoadIsSkipped) {
  const std::string pair = "CNameValuePairList\r\n{\r\n\tName Value Pair List=Array\r\n\t{\r\n\t\tItem Count=1\r\n"
                           "\t\tName Value Pair=CNameValuePair\r\n\t\t{\r\n\t\t\tName=Price\r\n\t\t\tValue=";
  Product().AddArchive("Application.dat",
                       {{"Resources/Application.nameval.txt", "CAssetVersionInfo\r\n{\r\n\tVersion Number=1\r\n}\r\n"}});
  Product().AddArchive("Channel.dat", {{"Resources/Channel.nameval.txt", pair + "9.99\r\n\t\t}\r\n\t}\r\n}\r\n"}});
  Product().AddArchive("Ludora.dat", {{"Resources/Ludora.nameval.txt", pair + "4.99"}});  // truncated
  ASSERT_EQ(0, Initialize());
  EXPECT_STREQ("9.99", qldll_GetValueAsString("Price", "x"));
  EXPECT_EQ(1u, ql::GetValueStore().GetCount());
}

TEST_F(ValueStoreTest, WithoutListsEveryQueryAnswersItsDefault) {
  ASSERT_EQ(0, Initialize());
  EXPECT_STREQ("d", qldll_GetValueAsString("Price", "d"));
  EXPECT_EQ(9, qldll_GetValueAsInt("Price", 9));
  EXPECT_FLOAT_EQ(0.25f, qldll_GetValueAsFloat("Price", 0.25f));
}

}  // namespace
}  // namespace qlmenu
