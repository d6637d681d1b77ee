// The application list's and the filter's properties, in file order.
#include "catalog/ApplicationList.h"

namespace ql {

// Binds the property names of the catalogue's filters and of the list that groups them to their
// members. Filters are nested objects, while games appear only as ApplicationID numbers.
QL_DEFINE_CLASS(CLudoraApplicationSubset, 1.0f) {
  using C = CLudoraApplicationSubset;
  r.String("Subset Display Name", &C::m_SubsetDisplayName);
  // The first name stands for the whole array, the third argument for one element.
  r.ValueArray("ApplicationID List", &C::m_ApplicationIDList, "ApplicationID").MemberName("m_ApplicationIDList");
}

QL_DEFINE_CLASS(CLudoraApplicationList, 1.0f) {
  using C = CLudoraApplicationList;
  r.ObjectArray("Application Subset List", &C::m_List, "Application Subset").MemberName("m_List");
  r.Unsigned("Featured ApplicationID", &C::m_FeaturedApplicationID);
  r.ValueArray("Top ApplicationID List", &C::m_TopApplicationIDList, "Top ApplicationID")
      .MemberName("m_TopApplicationIDList");
  r.ValueArray("Other ApplicationID List", &C::m_OtherApplicationIDList, "Other ApplicationID")
      .MemberName("m_OtherApplicationIDList");
}

}  // namespace ql
