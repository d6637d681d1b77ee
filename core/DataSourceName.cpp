// The process-wide data-source name and its save/restore scope; used by the
// property, sequence and font loaders and by the named lists' fatal reports.
#include "core/DataSourceName.h"

namespace ql {

CTextString& CurrentDataSourceName() {
  static CTextString name("Program.EXE");
  return name;
}

CDataSourceNameScope::CDataSourceNameScope() : m_Saved(CurrentDataSourceName()) {}

CDataSourceNameScope::CDataSourceNameScope(const char* name) : m_Saved(CurrentDataSourceName()) {
  CurrentDataSourceName() = name;
}

CDataSourceNameScope::CDataSourceNameScope(const CTextString& name) : m_Saved(CurrentDataSourceName()) { Set(name); }

CDataSourceNameScope::~CDataSourceNameScope() { CurrentDataSourceName() = m_Saved; }

void CDataSourceNameScope::Set(const CTextString& name) { CurrentDataSourceName() = name; }

void CDataSourceNameScope::AppendPart(const char* part) {
  CTextString& current = CurrentDataSourceName();
  current += ":";
  if (part) current += part;
}

}  // namespace ql
