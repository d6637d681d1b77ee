// Name/value lists ("nameval.txt" property files below "Resources"): the pairs
// CNameValuePair, the list CNameValuePairList and their collection. The value
// store (menu/ValueStore.h) merges the lists "Application", "Channel", "Ludora".
#pragma once

#include "catalog/CatalogLibrary.h"
#include "core/TextString.h"
#include "object/ReflectMacros.h"

namespace ql {

class CNameValuePair : public CObject {
  QL_CLASS(CNameValuePair, CObject)

 public:
  CTextString m_Name;  // looked up ignoring ASCII case
  CTextString m_Value;
};

class CNameValuePairList : public CObject {
  QL_CLASS(CNameValuePairList, CObject)

 public:
  TObjectArray<CNameValuePair> m_List;  // file order; items may be null
};

constexpr CLibraryKind kNameValuePairListLibraryKind = {"nameval.txt", "property", "nameval.txt"};

// GetRecord gives null for a file that cannot be read as a name/value list.
using CNameValuePairListLibrary = TCatalogLibrary<CNameValuePairList>;

// The process-wide collection, registered at load as "Name Value Pair List
// Files" with the folder "Resources".
CNameValuePairListLibrary& GetNameValuePairListLibrary();

}  // namespace ql
