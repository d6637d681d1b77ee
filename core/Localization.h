// Localisable program texts (CLocalizableString, the list translation tools read)
// and the translation table that localisable string properties are looked up in.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TextString.h"

namespace ql {

// A program text declared with a comment for translators; its value is the
// English text, since no translation is ever loaded.
class CLocalizableString {
 public:
  CLocalizableString(const char* english, const char* comment);
  CLocalizableString(const CLocalizableString&) = delete;
  CLocalizableString& operator=(const CLocalizableString&) = delete;
  ~CLocalizableString();  // leaves the list when it joined it

  const CTextString& GetValue() const { return m_Value; }
  const char* GetText() const { return m_Value.GetText(); }
  const char* GetEnglishText() const { return m_English; }
  operator const CTextString&() const { return m_Value; }

 private:
  CTextString m_Value;
  const char* m_English;
  bool m_Listed = false;
};

struct LocalizableStringEntry {
  CTextString* value;
  const char* comment;
};

// Every non-empty CLocalizableString, in order of construction; only
// translation tools read it.
class CLocalizableStringList {
 public:
  void Add(CTextString* value, const char* comment);  // grows by the pointer-array rule
  void Remove(const CTextString* value);
  uint32_t GetCount() const { return uint32_t(m_Entries.size()); }
  const LocalizableStringEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }

 private:
  std::vector<LocalizableStringEntry> m_Entries;
};

CLocalizableStringList& LocalizableStringList();

// Key and translation pairs sorted by CTextString::Compare. The program's own
// table stays empty for the life of the process.
class CLocalizationTable {
 public:
  // Translates the string in place; empty strings, and every string while the
  // table is empty, stay unchanged. The key is the string, or with a context
  // the string + "[END]" + " (context)".
  void Lookup(CTextString& text, const char* context) const;

  // For translation tools and tests: inserts or replaces one entry, keeping the order.
  void SetEntry(const CTextString& key, const CTextString& translation);
  void RemoveAll() { m_Entries.clear(); }
  uint32_t GetCount() const { return uint32_t(m_Entries.size()); }

 private:
  struct Entry {
    CTextString key;
    CTextString text;
  };
  std::vector<Entry> m_Entries;
};

CLocalizationTable& GetLocalizationTable();

// Defines a getter for a localisable text made on first use, and has it made at
// load so that it joins LocalizableStringList as the program starts.
#define QL_DEFINE_LOCALIZABLE_STRING(getter, english, comment)                         \
  const ::ql::CLocalizableString& getter() {                                           \
    static const ::ql::CLocalizableString text(english, comment);                      \
    return text;                                                                       \
  }                                                                                    \
  [[maybe_unused]] static const bool getter##AtLoad_ = (getter(), true)

// The framework's own texts.
const CLocalizableString& HoursMinutesSeparatorText();    // ":"
const CLocalizableString& MinutesSecondsSeparatorText();  // ":"
const CLocalizableString& DaysSuffixText();               // "d"
const CLocalizableString& MinutesSuffixText();            // "m"
const CLocalizableString& SecondsSuffixText();            // "s"
const CLocalizableString& LanguageNameText();             // "English"

}  // namespace ql
