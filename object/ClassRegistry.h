// CClassRegistry: the process-wide list of registered reflective classes, found
// by name and used to create objects by class name; the load-time registration.
#pragma once

#include <cstdint>
#include <vector>

#include "object/ClassInfo.h"
#include "core/NamedList.h"

namespace ql {

using ClassInfoGetter = CClassInfo* (*)();

class CClassRegistry : public CNamedListBase {
 public:
  CClassRegistry() = default;
  // Destroys every record it holds (the process-wide registry is never destroyed).
  ~CClassRegistry() override;

  // Adds the record unless a class of the same name (ASCII case-insensitive)
  // with an equal or higher version is registered; a lower one is removed first.
  bool Register(CClassInfo* info, intptr_t moduleId);
  // The class named name (the last match wins), else, for a name that does not
  // begin with "C", the class named "C" + name; null and index -1 when none.
  CClassInfo* FindClass(const char* name, int* indexOut = nullptr);
  CClassInfo* FindClass(const CTextString& name, int* indexOut = nullptr) {
    return FindClass(name.GetText(), indexOut);
  }
  // A new object of that class, defaults not applied; an unknown or abstract
  // class ends the process with the "FATAL ERROR!" box.
  CObject* CreateObject(const char* className);
  int IndexOf(const CClassInfo* info) const;
  CClassInfo* GetAt(int index) const;

  const char* GetName(int index) override;
  CTextString GetNameString(int index) override;
  void RemoveAt(int index) override;  // the record is not destroyed
  int GetCount() override { return int(m_Entries.size()); }

 private:
  int FindExact(const char* name) const;

  std::vector<CClassInfo*> m_Entries;
};

// The process-wide registry. The first call completes the load-time registration.
CClassRegistry& GetClassRegistry();

// Load-time registration, in an order that does not depend on the order in
// which C++ runs the static initialisers of different files: the registrars only
// queue; the first use of the registry (or of a class's extra properties) builds
// the queued classes in name order (getters build parents first), registers them
// parents before children (by depth, then name), then attaches the queued extra
// properties in (class name, property name) order. After that, registrations
// and attachments take effect at once.
void RegisterClassAtStartup(ClassInfoGetter getter, const char* className = nullptr);
void AttachPropertyAtStartup(ClassInfoGetter getter, const char* className, CPropertyDescriptor* descriptor,
                             intptr_t data, const char* helpText);
void CompleteStartupRegistration();

// A static registrar: one per class, made by QL_DEFINE_CLASS.
struct CClassRegistration {
  CClassRegistration(ClassInfoGetter getter, const char* className) { RegisterClassAtStartup(getter, className); }
};

// A static attachment of an extra property to a class tree ("Comment" on CObject).
struct CAttachedPropertyRegistration {
  CAttachedPropertyRegistration(ClassInfoGetter getter, const char* className, CPropertyDescriptor* descriptor,
                                const char* helpText = nullptr, intptr_t data = 0) {
    AttachPropertyAtStartup(getter, className, descriptor, data, helpText);
  }
};

// Calls callback with object and answers object; lets a static initialiser run
// a registration step.
template <class T>
T* RunStaticRegistration(T* object, void (*callback)(T*)) {
  callback(object);
  return object;
}

}  // namespace ql
