// CLudoraApplicationList and its filters (CLudoraApplicationSubset): which games
// the catalogue menu shows and how they are grouped, read from an
// "applicationlist.txt" property file. Only the list "Main" is used.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "object/ReflectMacros.h"

namespace ql {

// One filter: its label and its games in display order.
class CLudoraApplicationSubset : public CObject {
  QL_CLASS(CLudoraApplicationSubset, CObject)

 public:
  CTextString m_SubsetDisplayName;
  TValueArray<uint32_t> m_ApplicationIDList;
};

// An ApplicationID in any of the lists need not have a game record.
class CLudoraApplicationList : public CObject {
  QL_CLASS(CLudoraApplicationList, CObject)

 public:
  TObjectArray<CLudoraApplicationSubset> m_List;  // filter i is item i (items may be null)
  uint32_t m_FeaturedApplicationID;
  TValueArray<uint32_t> m_TopApplicationIDList;
  TValueArray<uint32_t> m_OtherApplicationIDList;
};

}  // namespace ql
