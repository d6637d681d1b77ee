// Localisable texts, the list of them for translation tools, and the (empty)
// translation table that localisable string properties are looked up in.
#include "core/Localization.h"

#include <algorithm>

#include "core/PtrArray.h"

namespace ql {

// Registers each non-empty program text in a shared list as it is constructed and takes it out on
// destruction, so the list's pointers into the texts do not dangle. A separate table maps keys to
// translations, where SetEntry keeps the sorted order that Lookup's bisection relies on. The list
// and the table are function-local statics made on the first call, so a text constructed at load
// can already reach the list.
CLocalizableString::CLocalizableString(const char* english, const char* comment) : m_Value(english), m_English(english) {
  if (m_Value.IsNotEmpty()) {
    LocalizableStringList().Add(&m_Value, comment);
    m_Listed = true;
  }
}

// Only a listed string touches the list: the list was made before it, so it
// still exists when the string goes at exit.
CLocalizableString::~CLocalizableString() {
  if (m_Listed) LocalizableStringList().Remove(&m_Value);
}

void CLocalizableStringList::Add(CTextString* value, const char* comment) {
  if (m_Entries.size() == m_Entries.capacity())
    m_Entries.reserve(GrownCapacity(uint32_t(m_Entries.capacity()), uint32_t(m_Entries.size()) + 1));
  m_Entries.push_back({value, comment});
}

void CLocalizableStringList::Remove(const CTextString* value) {
  // Matches by address, since two texts may read the same, as both ":" separators do. Statics are
  // destroyed in reverse order of construction, so going backwards tends to find the entry early.
  for (size_t i = m_Entries.size(); i > 0; --i)
    if (m_Entries[i - 1].value == value) {
      m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(i - 1));
      return;
    }
}

CLocalizableStringList& LocalizableStringList() {
  static CLocalizableStringList list;
  return list;
}

void CLocalizationTable::Lookup(CTextString& text, const char* context) const {
  if (text.IsEmpty() || m_Entries.empty()) return;
  CTextString key(text);
  if (context && *context) {
    // Text "Open" with context "Menu" is looked up as "Open[END] (Menu)". When that key is missing
    // the text stays as it is; the plain key "Open" is not tried.
    key += "[END]";
    key.AppendFormat(" (%s)", context);
  }
  int lo = 0, hi = int(m_Entries.size()) - 1;
  while (hi >= lo) {
    int probe = (lo + hi) / 2;
    int order = m_Entries[size_t(probe)].key.Compare(key);
    if (order == 0) {
      text = m_Entries[size_t(probe)].text;
      return;
    }
    if (order < 0)
      lo = probe + 1;
    else
      hi = probe - 1;
  }
}

void CLocalizationTable::SetEntry(const CTextString& key, const CTextString& translation) {
  // This must order keys by the same Compare as Lookup. Inserting at the lower bound keeps the
  // order, and replacing on an equal key keeps keys unique.
  auto place = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                [](const Entry& entry, const CTextString& k) { return entry.key.Compare(k) < 0; });
  if (place != m_Entries.end() && place->key.Compare(key) == 0)
    place->text = translation;
  else
    m_Entries.insert(place, Entry{key, translation});
}

CLocalizationTable& GetLocalizationTable() {
  static CLocalizationTable table;
  return table;
}

QL_DEFINE_LOCALIZABLE_STRING(HoursMinutesSeparatorText, ":", "Hours:Minutes separator");
QL_DEFINE_LOCALIZABLE_STRING(MinutesSecondsSeparatorText, ":", "Minutes:Seconds separator");
QL_DEFINE_LOCALIZABLE_STRING(DaysSuffixText, "d", "\"d\" is short for the days");
QL_DEFINE_LOCALIZABLE_STRING(MinutesSuffixText, "m", "suffix indicating minutes");
QL_DEFINE_LOCALIZABLE_STRING(SecondsSuffixText, "s", "suffix indicating seconds");
QL_DEFINE_LOCALIZABLE_STRING(LanguageNameText, "English",
                             "In the following line, do not localize the word English. Instead, replace English "
                             "with the name of the local language.");

}  // namespace ql
