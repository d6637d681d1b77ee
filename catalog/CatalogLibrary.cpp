// The fatal report of a required catalogue record whose file cannot be read.
#include "catalog/CatalogLibrary.h"

#include "core/FatalError.h"
#include "object/ClassInfo.h"

namespace ql {

void ReportUnreadableItem(CNamedObjectLibraryBase& library, int index) {
  CTextString path;
  library.GetItemPath(index, &path);
  CTextString text("The game is looking for some data but can not read it.  The item we are looking for is \"");
  text += library.GetNameString(index);
  text += "\" which should be in the \"";
  text += library.GetListName();
  text += "\" list.  Its file \"";
  text += path;
  text += "\" is there but does not hold a readable ";
  text += library.GetItemClassInfo() ? library.GetItemClassInfo()->GetTypeName() : "object";
  text += ".";
  FatalDataError("Fatal Not Found Error", text.GetText());
}

}  // namespace ql
