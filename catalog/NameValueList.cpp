// The name/value classes' properties and their collection's instance.
#include "catalog/NameValueList.h"

namespace ql {
namespace {

// Describes the pair and list classes to the property system and registers their collection at
// load, through a wrapper that returns the base pointer the registration takes.
CResourceCollection* NameValueCollection() { return &GetNameValuePairListLibrary(); }

// Order 60 places these lists after the catalogue collections, which use 50 to 53.
const CCollectionRegistration s_NameValueLists(60, "Name Value Pair List Files", "Resources", &NameValueCollection);

}  // namespace

QL_DEFINE_CLASS(CNameValuePair, 0.0f) {
  r.String("Name", &CNameValuePair::m_Name);
  r.String("Value", &CNameValuePair::m_Value);
}

QL_DEFINE_CLASS(CNameValuePairList, 0.0f) {
  r.ObjectArray("Name Value Pair List", &CNameValuePairList::m_List, "Name Value Pair").MemberName("m_List");
}

CNameValuePairListLibrary& GetNameValuePairListLibrary() {
  static CNameValuePairListLibrary library(kNameValuePairListLibraryKind);
  return library;
}

}  // namespace ql
