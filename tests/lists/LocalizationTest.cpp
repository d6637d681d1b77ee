// Localisable texts joining the translators' list, and translation lookups on
// the empty program table and on a filled table.
#include <gtest/gtest.h>

#include <string>

#include "core/Localization.h"

namespace {

// Checks that a localizable string with text sits in a process-wide list while it is alive, and
// that a translation table rewrites a string in place only when it holds the matching key.
// FindEntry searches that list by the address of a text's value, not by its characters, so the two
// separators that both read ":" are still told apart. The list is shared by the whole process, so
// the first test counts from a size it reads beforehand. The table tests pass a string to Lookup
// and then read the same string back.
int FindEntry(const ql::CTextString* value) {
  ql::CLocalizableStringList& list = ql::LocalizableStringList();
  for (uint32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetEntry(i).value == value) return int(i);
  return -1;
}

TEST(LocalizableStringTest, NonEmptyTextsJoinTheListEmptyOnesDoNot) {
  ql::CLocalizableStringList& list = ql::LocalizableStringList();
  const uint32_t before = list.GetCount();
  {
    ql::CLocalizableString close("Close", "button caption");
    ql::CLocalizableString empty("", "never listed");
    EXPECT_STREQ("Close", close.GetText());
    EXPECT_STREQ("Close", close.GetEnglishText());
    ASSERT_EQ(before + 1, list.GetCount());
    int index = FindEntry(&close.GetValue());
    // A new entry goes to the end: with n texts listed before, "Close" is found at index n, and
    // the count is n + 1 although two objects were built.
    ASSERT_EQ(int(before), index);
    EXPECT_STREQ("button caption", list.GetEntry(uint32_t(index)).comment);
    EXPECT_EQ(-1, FindEntry(&empty.GetValue()));
  }
  EXPECT_EQ(before, list.GetCount()) << "a destroyed text leaves the list";
}

TEST(LocalizableStringTest, FrameworkTextsAreListedFromLoad) {
  struct Case {
    const ql::CLocalizableString& text;
    const char* english;
    const char* comment;
  } cases[] = {
      {ql::HoursMinutesSeparatorText(), ":", "Hours:Minutes separator"},
      {ql::MinutesSecondsSeparatorText(), ":", "Minutes:Seconds separator"},
      {ql::DaysSuffixText(), "d", "\"d\" is short for the days"},
      {ql::MinutesSuffixText(), "m", "suffix indicating minutes"},
      {ql::SecondsSuffixText(), "s", "suffix indicating seconds"},
      {ql::LanguageNameText(), "English",
       "In the following line, do not localize the word English. Instead, replace English with the name of the "
       "local language."},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.english, c.text.GetText());
    int index = FindEntry(&c.text.GetValue());
    ASSERT_GE(index, 0) << c.comment;
    EXPECT_STREQ(c.comment, ql::LocalizableStringList().GetEntry(uint32_t(index)).comment);
  }
}

TEST(LocalizationTableTest, ProgramTableIsEmptyAndChangesNothing) {
  ql::CLocalizationTable& table = ql::GetLocalizationTable();
  EXPECT_EQ(0u, table.GetCount());
  for (const char* context : {static_cast<const char*>(nullptr), "", "Button"}) {
    for (const char* text : {"OK", "", "Close"}) {
      ql::CTextString s(text);
      ql::CTextString before(s);
      table.Lookup(s, context);
      EXPECT_STREQ(text, s.GetText());
      // Comparing characters alone would also pass if Lookup had assigned an equal copy. Sharing
      // the representation shows that a miss does not touch the string.
      EXPECT_TRUE(s.SharesRepWith(before)) << "left as it was";
    }
  }
}

TEST(LocalizationTableTest, LookupKeysWithAndWithoutContext) {
  ql::CLocalizationTable table;
  table.SetEntry("Close", "Schliessen");
  // This is the key form for a text with a context: the text, then "[END] (", the context and ")".
  // "OK" with "Button" finds it and becomes "Gut". "OK" with "Menu" stays "OK", because a context
  // that misses does not fall back on the plain "OK" entry.
  table.SetEntry("OK[END] (Button)", "Gut");
  table.SetEntry("OK", "Okay");
  table.SetEntry("Zebra", "Zebra!");
  table.SetEntry("Apple", "Apfel");
  // Differs from "OK" only by case, so the lookup has to tell the two apart, unlike the named-list
  // searches.
  table.SetEntry("ok", "klein");
  struct Case {
    const char* text;
    const char* context;
    const char* expected;
  } cases[] = {
      {"OK", nullptr, "Okay"},    {"OK", "", "Okay"},          {"OK", "Button", "Gut"}, {"OK", "Menu", "OK"},
      {"ok", nullptr, "klein"},   {"Close", nullptr, "Schliessen"}, {"Apple", nullptr, "Apfel"},
      {"Zebra", nullptr, "Zebra!"}, {"Missing", nullptr, "Missing"}, {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    ql::CTextString s(c.text);
    table.Lookup(s, c.context);
    EXPECT_STREQ(c.expected, s.GetText()) << c.text << " / " << (c.context ? c.context : "(null)");
  }
}

}  // namespace
