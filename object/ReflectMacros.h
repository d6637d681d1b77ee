// Declaring reflective classes and their properties: QL_CLASS in the class body,
// QL_DEFINE_CLASS in the .cpp with the property list, typed over member pointers.
//
//   // header
//   class CNameValuePair : public CObject {
//     QL_CLASS(CNameValuePair, CObject)
//    public:
//     CTextString m_Name;
//     uint32_t m_Flags;                   // zero until ResetProperties
//     TOwnedObject<CFont> m_Font;         // owned, deleted with the pair
//     TValueArray<uint32_t> m_Ids;        // scalar items
//   };
//
//   // .cpp, inside namespace ql
//   QL_DEFINE_CLASS(CNameValuePair, 1.0f) {
//     r.String("Name", &CNameValuePair::m_Name).Help("The pair's name");
//     r.Unsigned("Flags", &CNameValuePair::m_Flags, 0).NamedValue(1, "Bold");
//     r.Object("Font", &CNameValuePair::m_Font);
//     r.ValueArray("ApplicationID List", &CNameValuePair::m_Ids, "ApplicationID");
//   }
//
// The property list is the file's order. Member types are checked at compile
// time: each property kind takes only its member type.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "object/ClassInfo.h"
#include "object/ClassRegistry.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/ScalarProperties.h"

namespace ql {

class CNamedList;

// ------------------------------------------------------------ members from member pointers
// Both builds use the Itanium C++ ABI (gcc and MinGW gcc), in which a pointer to
// a data member is the member's byte offset from the start of the class.
template <class C, class M>
uint32_t MemberOffsetOf(M C::*member) {
  static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "data member pointers must be plain offsets");
  return uint32_t(std::bit_cast<std::ptrdiff_t>(member));
}
template <class C, class M>
CMemberLocation MemberLocationOf(M C::*member) {
  return CMemberLocation{MemberOffsetOf(member), uint32_t(sizeof(M))};
}

enum EClassOptions : uint32_t {
  ClassConcrete = 0,
  ClassAbstract = 1,       // cannot be created by name
  ClassNotRegistered = 2,  // built when first asked for, never entered in the registry
};

namespace reflect_detail {

template <class F>
struct SetterTraits;
template <class R, class C, class A>
struct SetterTraits<R (C::*)(A)> {
  using Class = C;
  using Arg = A;
};
template <class R, class C, class A>
struct SetterTraits<R (C::*)(A) noexcept> : SetterTraits<R (C::*)(A)> {};

// The descriptor's value (a V) converted to the setter's argument; the result is discarded.
template <auto F, class V>
void SetterThunk(void* object, const void* value) {
  using Traits = SetterTraits<decltype(F)>;
  auto* owner = static_cast<typename Traits::Class*>(static_cast<CObject*>(object));
  (owner->*F)(static_cast<typename Traits::Arg>(*static_cast<const V*>(value)));
}

constexpr bool IsPlainClassName(const char* name) {
  if (!name || !*name) return false;
  for (; *name; ++name)
    if (!((*name >= 'A' && *name <= 'Z') || (*name >= 'a' && *name <= 'z') || (*name >= '0' && *name <= '9') ||
          *name == '_'))
      return false;
  return true;
}

}  // namespace reflect_detail

// ------------------------------------------------------------ tuning the property just added
template <class D, class T>
class TPropertyBuilder {
 public:
  explicit TPropertyBuilder(D* descriptor) : m_Descriptor(descriptor) {}

  TPropertyBuilder& Help(const char* text) { return m_Descriptor->SetHelpText(text), *this; }
  TPropertyBuilder& Alias(const char* text) { return m_Descriptor->SetAlias(text), *this; }
  TPropertyBuilder& Units(const char* text) { return m_Descriptor->SetUnits(text), *this; }
  TPropertyBuilder& Flags(uint32_t flags) { return m_Descriptor->SetFlags(flags), *this; }
  // The name editing tools show (array members: "m_Controls").
  TPropertyBuilder& MemberName(const char* text) { return m_Descriptor->SetDisplayName(text), *this; }

  // A member function of T (or a base of T) called with the new value instead of
  // the member being written, where the type's rules say so.
  template <auto F>
  TPropertyBuilder& Setter() {
    using Traits = reflect_detail::SetterTraits<decltype(F)>;
    static_assert(std::is_base_of_v<typename Traits::Class, T>, "the setter must be a member of the class");
    m_Descriptor->SetSetter(&reflect_detail::SetterThunk<F, typename D::SetterValue>);
    return *this;
  }

  // Unsigned properties: a value written by its name and read by name or number.
  TPropertyBuilder& NamedValue(uint32_t value,
                               const char* name) requires std::is_same_v<D, CUnsignedPropertyDescriptor> {
    return m_Descriptor->AddNamedValue(value, name), *this;
  }
  // Object properties: a fresh instance of U (reset to its defaults) is the default.
  template <class U>
  TPropertyBuilder& DefaultClass() requires std::is_same_v<D, CObjectPropertyDescriptor> {
    return m_Descriptor->SetDefaultClass(U::GetStaticClassInfo()), *this;
  }

  D* Get() const { return m_Descriptor; }

 private:
  D* m_Descriptor;
};

// ------------------------------------------------------------ the property list of class T
template <class T>
class TClassRegistrar {
 public:
  explicit TClassRegistrar(CClassInfo* info) : m_Info(info) {}
  CClassInfo* GetClassInfo() const { return m_Info; }

  // Any descriptor (types of other subsystems, such as colours).
  template <class D>
  TPropertyBuilder<D, T> Add(D* descriptor) {
    m_Info->AddProperty(descriptor);
    return TPropertyBuilder<D, T>(descriptor);
  }

  auto String(const char* name, CTextString T::*member, const char* defaultText = nullptr) {
    return Add(new CStringPropertyDescriptor(name, MemberLocationOf(member), 1, defaultText, nullptr));
  }
  auto LocalizedString(const char* name, CLocalizedText T::*member, const char* defaultText = nullptr) {
    return Add(
        CStringPropertyDescriptor::ConstructLocalizable(name, MemberLocationOf(member), 1, defaultText, nullptr));
  }
  auto CharString(const char* name, CHeapText T::*member, const char* defaultText = nullptr) {
    return Add(new CCharStringPropertyDescriptor(name, MemberLocationOf(member), 1, defaultText, nullptr));
  }
  // minimum == maximum: no clamping.
  auto Int(const char* name, int32_t T::*member, int32_t defaultValue = 0, int32_t minimum = 0, int32_t maximum = 0) {
    return Add(new CIntPropertyDescriptor(name, MemberLocationOf(member), 1, defaultValue, nullptr, minimum, maximum));
  }
  auto Long(const char* name, int32_t T::*member, int32_t defaultValue = 0, int32_t minimum = 0, int32_t maximum = 0) {
    return Add(new CLongPropertyDescriptor(name, MemberLocationOf(member), 1, defaultValue, nullptr, minimum, maximum));
  }
  // minimum == maximum: the full range.
  auto Unsigned(const char* name, uint32_t T::*member, uint32_t defaultValue = 0, uint32_t minimum = 0,
                uint32_t maximum = 0) {
    return Add(
        new CUnsignedPropertyDescriptor(name, MemberLocationOf(member), 1, defaultValue, nullptr, minimum, maximum));
  }
  auto Bool(const char* name, bool T::*member, bool defaultValue = false) {
    return Add(new CBoolPropertyDescriptor(name, MemberLocationOf(member), 1, defaultValue, nullptr));
  }
  auto Bool(const char* name, uint8_t T::*member, bool defaultValue = false) {
    return Add(new CBoolPropertyDescriptor(name, MemberLocationOf(member), 1, defaultValue, nullptr));
  }
  auto BitFlag(const char* name, uint32_t T::*member, uint32_t mask, bool defaultValue = false) {
    return Add(new CBitFlagPropertyDescriptor(name, MemberLocationOf(member), mask, 1, defaultValue, nullptr));
  }
  // E is int32_t or a 32-bit enumeration; the member holds an index into list.
  template <class E>
  auto Enum(const char* name, E T::*member, CNamedList* list, const char* defaultName = nullptr) {
    static_assert(std::is_same_v<E, int32_t> || (std::is_enum_v<E> && sizeof(E) == sizeof(int32_t)),
                  "enumeration members are int32_t or 32-bit enums");
    return Add(new CEnumPropertyDescriptor(name, MemberLocationOf(member), list, 1, defaultName, nullptr));
  }
  auto Float(const char* name, float T::*member, float defaultValue = 0.0f, float minimum = 0.0f, float maximum = 0.0f,
             float step = 1.0f) {
    return Add(
        new CFloatPropertyDescriptor(name, MemberLocationOf(member), 1, defaultValue, nullptr, minimum, maximum, step));
  }
  // P holds two int32_t (int32_t[2], or a struct of two).
  template <class P>
  auto IntPair(const char* name, P T::*member, int32_t first = 0, int32_t second = 0) {
    static_assert(sizeof(P) == 2 * sizeof(int32_t) && alignof(P) == alignof(int32_t) && std::is_trivially_copyable_v<P>,
                  "integer pairs are two int32_t");
    return Add(
        CIntPairPropertyDescriptor::ConstructWithDefaults(name, MemberLocationOf(member), 1, first, second, nullptr));
  }
  // An owned object of class U or derived; without a default class the default is null.
  template <class U>
  auto Object(const char* name, TOwnedObject<U> T::*member, CClassInfo* defaultClass = nullptr) {
    return Add(new CObjectPropertyDescriptor(name, MemberLocationOf(member), U::GetStaticClassInfo(), 1, defaultClass,
                                             nullptr));
  }
  // Owned objects of class U or derived, each written as an itemName line with
  // its block. Items added by a count are fresh U objects (null when U is abstract).
  template <class U>
  auto ObjectArray(const char* name, TObjectArray<U> T::*member, const char* itemName) {
    CClassInfo* itemClass = U::GetStaticClassInfo();
    CClassInfo* defaultClass = itemClass->IsAbstract() || !itemClass->CanCreateInstance() ? nullptr : itemClass;
    auto* item = new CObjectPropertyDescriptor(itemName, CMemberLocation{0, uint32_t(sizeof(CObject*))}, itemClass, 1,
                                               defaultClass, nullptr);
    return AddArray(name, member, item);
  }
  // Scalar items (uint32_t, int32_t, float or CTextString), each an itemName line.
  template <class V>
  auto ValueArray(const char* name, TValueArray<V> T::*member, const char* itemName) {
    const CMemberLocation slot{0, uint32_t(sizeof(V))};
    CPropertyDescriptor* item;
    if constexpr (std::is_same_v<V, uint32_t>)
      item = new CUnsignedPropertyDescriptor(itemName, slot, 1, 0, nullptr, 0, 0);
    else if constexpr (std::is_same_v<V, int32_t>)
      item = new CIntPropertyDescriptor(itemName, slot, 1, 0, nullptr, 0, 0);
    else if constexpr (std::is_same_v<V, float>)
      item = new CFloatPropertyDescriptor(itemName, slot, 1, 0.0f, nullptr, 0.0f, 0.0f);
    else if constexpr (std::is_same_v<V, CTextString>)
      item = new CStringPropertyDescriptor(itemName, slot, 1, nullptr, nullptr);
    else
      static_assert(sizeof(V) == 0, "value arrays hold uint32_t, int32_t, float or CTextString");
    return AddArray(name, member, item);
  }
  // The same with an item descriptor of one's own (at offset 0, the value's size).
  template <class V>
  auto ValueArray(const char* name, TValueArray<V> T::*member, CPropertyDescriptor* item) {
    return AddArray(name, member, item);
  }
  // Objects of class U stored one after the other ("Array Count=", "Array Item=" lines).
  template <class U>
  auto EmbeddedArray(const char* name, TEmbeddedArray<U> T::*member) {
    static_assert(sizeof(TEmbeddedArray<U>) == sizeof(CArrayStorage), "an embedded array is its storage");
    const CMemberLocation whole = MemberLocationOf(member);
    return Add(new CEmbeddedObjectArrayPropertyDescriptor(name, whole.offset + uint32_t(offsetof(CArrayStorage, count)),
                                                          whole.offset + uint32_t(offsetof(CArrayStorage, capacity)),
                                                          whole.offset + uint32_t(offsetof(CArrayStorage, items)),
                                                          whole, nullptr, U::GetStaticClassInfo(), 1, nullptr));
  }

 private:
  template <class A>
  TPropertyBuilder<CObjectArrayPropertyDescriptor, T> AddArray(const char* name, A T::*member,
                                                               CPropertyDescriptor* item) {
    static_assert(sizeof(A) == sizeof(CArrayStorage), "an array member is its storage");
    const CMemberLocation whole = MemberLocationOf(member);
    return Add(new CObjectArrayPropertyDescriptor(name, whole.offset + uint32_t(offsetof(CArrayStorage, count)),
                                                  whole.offset + uint32_t(offsetof(CArrayStorage, capacity)),
                                                  whole.offset + uint32_t(offsetof(CArrayStorage, items)), whole,
                                                  nullptr, true, item, 1, nullptr));
  }

  CClassInfo* m_Info;
};

// ------------------------------------------------------------ building a class's record
template <class T>
struct TClassBuilder {
  static CObject* Create() {
    T* object = new T;
    return object;
  }
  static CObject* CreateArray(uint32_t count) { return new T[count]; }
  static void DestroyArray(CObject* array) { delete[] static_cast<T*>(array); }
  static void Register(CClassInfo* info) {
    TClassRegistrar<T> registrar(info);
    T::RegisterProperties(registrar);
  }

  static void Build(CClassInfo** recordOut, const char* name, float version, uint32_t options) {
    using Parent = typename T::QlParent;
    static_assert(std::is_base_of_v<CObject, T>, "reflective classes derive from CObject");
    static_assert(std::is_base_of_v<Parent, T>, "QL_CLASS names a parent the class does not derive from");
    static_assert(std::is_same_v<typename Parent::QlSelf, Parent>, "the parent must be a reflective class");
    CClassInfo::CreateFunction create = nullptr;
    CClassInfo::CreateArrayFunction createArray = nullptr;
    CClassInfo::DestroyArrayFunction destroyArray = nullptr;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      create = &Create;
      createArray = &CreateArray;
      destroyArray = &DestroyArray;
    }
    new CClassInfo(recordOut, name, version, Parent::GetStaticClassInfo(), uint32_t(sizeof(T)),
                   (options & ClassAbstract) != 0, create, createArray, destroyArray, &Register);
  }
};

}  // namespace ql

// First thing in the body of every reflective class; leaves the access private.
// Its last member (empty, no room) builds the class's own properties once the
// virtual table is the class's and before the members declared after it.
#define QL_CLASS(ClassName, ParentName)                                             \
 public:                                                                            \
  using QlSelf = ClassName;                                                         \
  using QlParent = ParentName;                                                      \
  static ::ql::CClassInfo* GetStaticClassInfo();                                    \
  ::ql::CClassInfo* GetClassInfo() const override;                                  \
                                                                                    \
 private:                                                                           \
  friend struct ::ql::TClassBuilder<ClassName>;                                     \
  static void RegisterProperties(::ql::TClassRegistrar<ClassName>& r);              \
  [[no_unique_address]] ::ql::CPropertyConstruction m_QlPropertyConstruction{this}; \
                                                                                    \
 private:

// In the class's .cpp, inside its namespace, followed by the property list in braces.
#define QL_DEFINE_CLASS_WITH(ClassName, declaredVersion, options)                                                    \
  static_assert(::ql::reflect_detail::IsPlainClassName(#ClassName), "QL_DEFINE_CLASS takes the bare name");          \
  ::ql::CClassInfo* ClassName::GetStaticClassInfo() {                                                                \
    static ::ql::CClassInfo* s_QlClassInfo = nullptr;                                                                \
    if (!s_QlClassInfo) ::ql::TClassBuilder<ClassName>::Build(&s_QlClassInfo, #ClassName, declaredVersion, options); \
    return s_QlClassInfo;                                                                                            \
  }                                                                                                                  \
  ::ql::CClassInfo* ClassName::GetClassInfo() const { return GetStaticClassInfo(); }                                 \
  [[maybe_unused]] static const ::ql::CClassRegistration qlClassRegistration_##ClassName(                            \
      ((options) & ::ql::ClassNotRegistered) ? nullptr : &ClassName::GetStaticClassInfo, #ClassName);                \
  void ClassName::RegisterProperties([[maybe_unused]] ::ql::TClassRegistrar<ClassName>& r)

#define QL_DEFINE_CLASS(ClassName, declaredVersion) \
  QL_DEFINE_CLASS_WITH(ClassName, declaredVersion, ::ql::ClassConcrete)
#define QL_DEFINE_ABSTRACT_CLASS(ClassName, declaredVersion) \
  QL_DEFINE_CLASS_WITH(ClassName, declaredVersion, ::ql::ClassAbstract)
