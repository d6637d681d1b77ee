// TCatalogLibrary: a resource collection of the catalogue's records whose items
// are checked for their class, with the fatal lookup of a required record.
// Used by the catalogue collections and the name/value lists.
#pragma once

#include "object/Object.h"
#include "object/ResourceCollection.h"

namespace ql {

// A collection of objects of class T whose items are checked for their class:
// a file that holds an object of another class counts as one that fails to load.
template <class T>
class TCatalogLibrary : public NamedObjectLibrary<T> {
 public:
  explicit TCatalogLibrary(const CLibraryKind& kind) : NamedObjectLibrary<T>(kind) {}

  // The item's record, loaded on first use; null for an empty collection or
  // when the file cannot be read as a T. The index rules are GetItem's.
  T* GetRecord(int index) {
    CObject* object = CNamedObjectLibraryBase::GetItem(index);
    return object && object->IsKindOf(T::GetStaticClassInfo()) ? static_cast<T*>(object) : nullptr;
  }
  // The record of the item named name: a missing item or one that fails to load
  // is a fatal data error naming the item, the list and the file.
  T* GetRequiredRecord(const char* name);
};

template <class T>
T* TCatalogLibrary<T>::GetRequiredRecord(const char* name) {
  const int index = this->FindNameTextOrDie(name, -1);
  T* record = GetRecord(index);
  if (!record) ReportUnreadableItem(*this, index);
  return record;
}

}  // namespace ql
