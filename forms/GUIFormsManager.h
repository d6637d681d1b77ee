// CGUIFormsManager, the "GUI Forms" collection: "<name>.guiform.txt" files
// below "Resources", each a CForm read on first use.
#pragma once

#include "forms/Form.h"
#include "object/ResourceCollection.h"

namespace ql {

inline constexpr CLibraryKind kGUIFormsLibraryKind = {"guiform.txt", "property", "guiform.txt"};

class CGUIFormsManager : public NamedObjectLibrary<CForm> {
 public:
  CGUIFormsManager() : NamedObjectLibrary<CForm>(kGUIFormsLibraryKind) {}
  // The form at the index, read on first use; null when it cannot be read.
  CForm* GetForm(int index) { return GetItem(index); }
  // FindOrDie: a name the collection does not hold is fatal.
  int FindFormOrDie(const char* name) { return FindNameTextOrDie(name, -1); }
};

// Built on first use (registered at load as "GUI Forms" with the folder
// "Resources"), destroyed at process exit.
CGUIFormsManager& GetGUIFormsManager();

}  // namespace ql
