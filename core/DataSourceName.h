// The process-wide name of the data source being read ("Program.EXE" at start),
// set by every loader and named by the fatal data-error reports.
#pragma once

#include "core/TextString.h"

namespace ql {

// Built on first use, so loaders running from any initialiser see it ready.
CTextString& CurrentDataSourceName();

// Saves the current name at construction and restores it at destruction, also
// when a fatal report unwinds through a test handler.
class CDataSourceNameScope {
 public:
  CDataSourceNameScope();                          // saves only
  explicit CDataSourceNameScope(const char* name);  // saves, then sets
  explicit CDataSourceNameScope(const CTextString& name);
  CDataSourceNameScope(const CDataSourceNameScope&) = delete;
  CDataSourceNameScope& operator=(const CDataSourceNameScope&) = delete;
  ~CDataSourceNameScope();

  void Set(const CTextString& name);
  // Appends ":" and the part (a property name), as readers of nested objects do.
  void AppendPart(const char* part);

 private:
  CTextString m_Saved;
};

}  // namespace ql
