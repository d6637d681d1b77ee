// CClassInfo: the run-time record of one reflective class (name, version, parent,
// property table, extra properties); CPropertyDescriptorList and the global list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/NamedList.h"
#include "core/PtrArray.h"
#include "core/TextString.h"

namespace ql {

class CObject;
class CPropertyDescriptor;

// A named list of {descriptor, data word} entries; item i's name is entry i's
// descriptor's name. The global list owns its descriptors, the per-class lists do not.
class CPropertyDescriptorList : public CNamedListBase {
 public:
  struct Entry {
    CPropertyDescriptor* descriptor;
    intptr_t data;
  };

  explicit CPropertyDescriptorList(bool ownsEntries);
  ~CPropertyDescriptorList() override;

  // Appends an entry. A list that does not own its entries also hands the
  // descriptor to the global list unless it is there already.
  void Add(CPropertyDescriptor* descriptor, intptr_t data);
  // The descriptor named name (case-insensitive), else the first whose alias equals it.
  CPropertyDescriptor* Find(const CTextString& name);
  int IndexOf(const CPropertyDescriptor* descriptor) const;  // by identity, -1 when absent

  uint32_t GetEntryCount() const { return m_Count; }
  CPropertyDescriptor* GetDescriptor(uint32_t index) const { return m_Entries[index].descriptor; }
  intptr_t GetData(uint32_t index) const { return m_Entries[index].data; }

  const char* GetName(int index) override;
  CTextString GetNameString(int index) override;
  int GetCount() override { return int(m_Count); }

 private:
  Entry* m_Entries = nullptr;  // pool storage
  uint32_t m_Count = 0;
  uint32_t m_Capacity = 0;
  bool m_OwnsEntries;
};

// The list that owns every extra descriptor; built on first use, never destroyed
// (objects released by other exit-time destructors may still reach descriptors).
CPropertyDescriptorList& GetGlobalPropertyDescriptorList();

class CClassInfo : public CNamedListBase {
 public:
  using CreateFunction = CObject* (*)();
  using CreateArrayFunction = CObject* (*)(uint32_t count);
  using DestroyArrayFunction = void (*)(CObject* array);
  using RegisterFunction = void (*)(CClassInfo* info);

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Builds the record: appends it to the parent's derived classes and inherits
  // the parent's extra properties, stores it through recordOut (so the class's
  // getter answers it while registration runs), clones the parent's table, runs
  // the registration function and adjusts the version. A null parent means
  // CObject; only the root passes noParent.
  CClassInfo(CClassInfo** recordOut, const char* name, float declaredVersion, CClassInfo* parent, uint32_t instanceSize,
             bool isAbstract, CreateFunction create, CreateArrayFunction createArray, DestroyArrayFunction destroyArray,
             RegisterFunction registerProperties, bool noParent = false);
  ~CClassInfo() override;

  // Takes ownership; returns the new property count.
  uint32_t AddProperty(CPropertyDescriptor* descriptor);
  CPropertyDescriptor* GetLastProperty() const;
  void SetDescription(const char* text) { m_Description = text; }

  const char* GetTypeName() const { return m_Name; }
  float GetVersion() const { return m_Version; }
  CClassInfo* GetParent() const { return m_Parent; }
  const CTextString& GetDescription() const { return m_Description; }
  uint32_t GetPropertyCount() const { return uint32_t(m_Properties.size()); }
  uint32_t GetInheritedCount() const { return m_InheritedCount; }
  CPropertyDescriptor* GetProperty(uint32_t index) const {
    return index < m_Properties.size() ? m_Properties[index] : nullptr;
  }
  CPropertyDescriptorList* GetExtraProperties();
  bool IsAbstract() const { return m_Abstract != 0; }
  uint32_t GetInstanceSize() const { return m_InstanceSize; }
  uint32_t GetDerivedCount() const { return m_Derived.GetCount(); }
  CClassInfo* GetDerived(uint32_t index) const { return static_cast<CClassInfo*>(m_Derived.GetAt(index)); }
  intptr_t GetModuleId() const { return m_ModuleId; }
  void SetModuleId(intptr_t id) { m_ModuleId = id; }
  // How many parents lie between this class and the root (CObject: 0).
  uint32_t GetDepth() const;

  // True when other is this class or an ancestor; true for null.
  bool IsDerivedFrom(const CClassInfo* other) const;
  // By name (ASCII case-insensitive) through the process-wide cursor, else by
  // alias; null and index -1 when neither matches.
  CPropertyDescriptor* FindPropertyByName(const CTextString& name, int* indexOut = nullptr) const;
  // The first descriptor whose AcceptsItemName accepts name.
  CPropertyDescriptor* FindPropertyAcceptingName(const CTextString& name) const;
  // Flags the descriptor as extra and adds it here and to every derived class,
  // depth first in creation order.
  void AttachExtraProperty(CPropertyDescriptor* descriptor, intptr_t data);

  virtual CObject* CreateInstance();
  virtual CObject* CreateArray(uint32_t count);
  // Releases an array made by CreateArray.
  void DestroyArray(CObject* array);
  bool CanCreateInstance() const { return m_Create != nullptr; }

  const char* GetName(int index) override;  // property i's name; null out of range
  CTextString GetNameString(int index) override;
  int GetCount() override { return int(m_Properties.size()); }

 private:
  void AdjustVersion();

  std::vector<CPropertyDescriptor*> m_Properties;
  const char* m_Name;
  float m_Version;
  CTextString m_Description;
  intptr_t m_ModuleId = 0;  // the supplying module (0 for every class of this library)
  CClassInfo* m_Parent;
  CPtrArray m_Derived;
  CPropertyDescriptorList* m_ExtraProperties = nullptr;
  uint32_t m_InheritedCount = 0;
  uint8_t m_Abstract;
  uint32_t m_InstanceSize;
  CreateFunction m_Create;
  CreateArrayFunction m_CreateArray;
  DestroyArrayFunction m_DestroyArray;
};

// Attaches a shared descriptor (owned by the global list from then on) to a
// class and every class derived from it, now and later; sets its help text when
// one is given. Returns the descriptor.
CPropertyDescriptor* AttachPropertyToClassTree(CPropertyDescriptor* descriptor, CClassInfo* info, intptr_t data,
                                               const char* helpText);

}  // namespace ql
