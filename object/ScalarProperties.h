// The scalar property types: strings (plain, localisable, heap text), integers,
// unsigned values, booleans, bit flags, enumerations, floats and integer pairs.
#pragma once

#include <cstdint>

#include "object/PropertyDescriptor.h"
#include "core/TextString.h"

namespace ql {

// Lets generic code default, compare, print, parse, copy and stream a member of an object through
// one interface, without knowing the object's class. A descriptor keeps the rules for a member
// (default, setter, limits or value names), while the value stays in the object and is reached
// through MemberOf, so the type named there must match the member's real type. A member's life
// starts with ConstructValue, which gives it a first value, and SetDefault then applies the
// configured default. Clone copies the descriptor, not a value, and keeps its concrete class.
class CNamedList;
class CStringPairList;

// ------------------------------------------------------------ member types
// The value of a localisable string member: the text as written in files and
// its translation (the source text looked up in the localisation table).
struct CLocalizedText {
  // Must stay the first member. TextOf reads a localisable member through MemberOf<CTextString>,
  // so the text at the member's own address has to be the source text; with the two fields
  // swapped, TextOf would hand out the translation instead.
  CTextString source;
  CTextString translated;

  // Has to run again after source is changed. GetText returns translated alone and does not look
  // at source, so until then readers keep seeing the text that belongs to the old source.
  void Translate();
  const CTextString& GetText() const { return translated; }
};

// A member holding a heap character string (std::malloc'd), null for none.
class CHeapText {
 public:
  CHeapText() = default;
  // Copying is forbidden because the object owns a raw pointer: a member-by-member copy would
  // leave two owners of one block, and both destructors would release it. Code that wants a second
  // holder has to go through Set with the text of the first.
  CHeapText(const CHeapText&) = delete;
  CHeapText& operator=(const CHeapText&) = delete;
  ~CHeapText();

  const char* Get() const { return m_Text; }
  // For callers that cannot take null. It hides the difference between no string and an empty one,
  // so code that must keep the two apart has to use Get.
  const char* GetOrEmpty() const { return m_Text ? m_Text : ""; }
  void Set(const char* text);  // a heap copy; null stays null

 private:
  char* m_Text = nullptr;
};

// ------------------------------------------------------------ strings
// A CTextString member (a CLocalizedText member when localisable). A text with a
// line feed is written as a "multi-line" block; a text that neither one line nor
// a block gives back exactly, in the stored form "UNICODE-HEX<...>".
class CStringPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = CTextString;

  // The localizable argument must agree with the real type of the member. Passing true for a plain
  // CTextString makes the descriptor treat the memory behind it as the translated half of a
  // CLocalizedText, which belongs to some other member.
  CStringPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, const char* defaultText,
                            PropertySetter setter, bool localizable = false);
  // Supplies the last constructor argument, so a caller that needs a plain function with the
  // shorter argument list can still get a localisable descriptor. The result comes from new and is
  // the caller's to keep or delete.
  static CStringPropertyDescriptor* ConstructLocalizable(const char* name, CMemberLocation member, uint32_t flags,
                                                         const char* defaultText, PropertySetter setter) {
    return new CStringPropertyDescriptor(name, member, flags, defaultText, setter, true);
  }

  // Uses the implicit copy constructor, so the clone gets its own default text, the same setter
  // and the same localisable mark. Later changes to the default or the setter of one descriptor do
  // not reach the other.
  CPropertyDescriptor* Clone() const override { return new CStringPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  // A string member is an object with a constructor, so on raw memory this has to come before any
  // other call that reads or assigns the member, SetDefault included. DestroyValue is its
  // counterpart at the end of the member's life.
  void ConstructValue(void* object) const override;
  void DestroyValue(void* object) const override;
  void SetDefault(void* object) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override;
  void WriteValue(const void* object, CObjectStream* stream) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  // True for the two string types, whose members hold resources of their own. The number types in
  // these declarations do not override it, since their members are plain values that need no
  // destruction.
  bool ManagesMemberLifetime() const override { return true; }

  // Changes the descriptor only. Objects that have already taken the earlier default keep that
  // text until SetDefault is called on them again.
  virtual void SetDefaultString(const CTextString& text) { m_Default = text; }
  virtual void SetDefaultText(const char* text) { m_Default = text; }

  bool IsLocalizable() const { return m_Localizable != 0; }
  const CTextString& GetDefault() const { return m_Default; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }
  // The text a member holds (the source text of a localisable member).
  const CTextString& TextOf(const void* object) const { return MemberOf<CTextString>(object); }

 private:
  // Stores text as the member's (source) text, translating a localisable member.
  void Store(void* object, const CTextString& text, bool throughSetter) const;

  // Tells how the member's memory is to be viewed: zero for a CTextString, anything else for a
  // CLocalizedText. Changing it while objects exist would make their members be read as the wrong
  // type.
  uint8_t m_Localizable;
  CTextString m_Default;
  PropertySetter m_Setter;
};

// A CHeapText member.
class CCharStringPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = const char*;

  CCharStringPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, const char* defaultText,
                                PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CCharStringPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override;
  void DestroyValue(void* object) const override;
  void SetDefault(void* object) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  void WriteValue(const void* object, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  bool ManagesMemberLifetime() const override { return true; }

  // Keeps the pointer and makes no copy, unlike the CTextString default of
  // CStringPropertyDescriptor. The text must therefore outlive this descriptor and its clones, as
  // a string literal does; a temporary buffer would leave m_Default dangling.
  virtual void SetDefaultText(const char* text) { m_Default = text; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 private:
  void Store(void* object, const char* text) const;

  const char* m_Default;
  PropertySetter m_Setter;
};

// ------------------------------------------------------------ numbers
// An int32_t member; read values are clamped to [minimum, maximum] when they differ.
class CIntPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = int32_t;

  CIntPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, int32_t defaultValue,
                         PropertySetter setter, int32_t minimum, int32_t maximum, const char* units = nullptr);

  CPropertyDescriptor* Clone() const override { return new CIntPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  // Gives zero, not the configured default. With a default of 5 the member reads 0 here and
  // IsDefault answers false until SetDefault has stored the 5.
  void ConstructValue(void* object) const override { MemberOf<int32_t>(object) = 0; }
  // Assigns the member directly: the setter is not called and the limits are not applied. A
  // default outside the range is stored as it is, and an object that reacts to changes in its
  // setter is not told about this one.
  void SetDefault(void* object) const override { MemberOf<int32_t>(object) = m_Default; }
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override { return MemberOf<int32_t>(object) == m_Default; }
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }

  // Parsed as SetFromText, stored without the range check.
  virtual void SetFromTextFiltered(void* object, const CTextString& value) const;

  int32_t GetDefault() const { return m_Default; }
  // Equal bounds stand for no limit, so compare this with GetMaximum before using the two as a
  // range. A pair such as 0 and 0 does not mean that zero is the one value allowed.
  int32_t GetMinimum() const { return m_Minimum; }
  int32_t GetMaximum() const { return m_Maximum; }
  float GetStep() const { return m_Step; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 protected:
  // Protected rather than private so that a derived integer type with its own way of reading can
  // still store its result in the same manner as this class.
  void Store(void* object, int32_t value) const;

 private:
  int32_t m_Minimum;
  int32_t m_Maximum;
  float m_Step = 1.0f;
  int32_t m_Default;
  PropertySetter m_Setter;
};

// The same behaviour as a class of its own (rectangle sides of frame infos).
class CLongPropertyDescriptor : public CIntPropertyDescriptor {
 public:
  using CIntPropertyDescriptor::CIntPropertyDescriptor;
  // Needed although nothing else differs: the inherited Clone would build a
  // CIntPropertyDescriptor, and the copy would lose its class. A further derived type needs its
  // own override for the same reason.
  CPropertyDescriptor* Clone() const override { return new CLongPropertyDescriptor(*this); }
};

// A uint32_t member with optional named values (written by name, read by name or
// number). Equal minimum and maximum at construction mean the full range.
class CUnsignedPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = uint32_t;

  CUnsignedPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, uint32_t defaultValue,
                              PropertySetter setter, uint32_t minimum, uint32_t maximum);
  // Declared because the descriptor owns its list of named values. It belongs together with the
  // copy constructor below: a change in how the list is held has to be made in both.
  ~CUnsignedPropertyDescriptor() override;

  CPropertyDescriptor* Clone() const override { return new CUnsignedPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override { MemberOf<uint32_t>(object) = 0; }
  void SetDefault(void* object) const override { MemberOf<uint32_t>(object) = m_Default; }
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override { return MemberOf<uint32_t>(object) == m_Default; }
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }

  virtual void SetFromTextFiltered(void* object, const CTextString& value) const;

  void AddNamedValue(uint32_t value, const char* name);
  // Returns null when no name was ever added, so test the result before using it. The list stays
  // the property of the descriptor and must not be deleted by the caller.
  CStringPairList* GetNamedValues() const { return m_NamedValues; }
  uint32_t GetDefault() const { return m_Default; }
  uint32_t GetMinimum() const { return m_Minimum; }
  uint32_t GetMaximum() const { return m_Maximum; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 protected:
  // Written out because the implicit copy would share m_NamedValues between two owners. It is
  // protected, so outside code copies a descriptor through Clone, which also keeps the concrete
  // class.
  CUnsignedPropertyDescriptor(const CUnsignedPropertyDescriptor& other);

 private:
  void Store(void* object, uint32_t value) const;

  uint32_t m_Minimum;
  uint32_t m_Maximum;
  float m_Step = 1.0f;
  uint32_t m_Default;
  PropertySetter m_Setter;
  CStringPairList* m_NamedValues = nullptr;  // owned; null until the first AddNamedValue
};

// A one-byte member (bool or uint8_t) written "0" or "1".
class CBoolPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = uint8_t;

  CBoolPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, bool defaultValue,
                          PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CBoolPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override { MemberOf<uint8_t>(object) = 0; }
  void SetDefault(void* object) const override { MemberOf<uint8_t>(object) = m_Default; }
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  // Compares the whole byte, not its truth value. With m_Default at 1, a member holding 2 would
  // count as changed although both mean true, so code that writes the byte by hand should store 0
  // or 1.
  bool IsDefault(const void* object) const override { return MemberOf<uint8_t>(object) == m_Default; }
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }

  bool GetDefault() const { return m_Default != 0; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 private:
  PropertySetter m_Setter;
  uint8_t m_Default;
};

// The bits of mask in a uint32_t member that several flags may share.
class CBitFlagPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = bool;

  // The mask comes before the flags, and both are uint32_t, so swapping them compiles without an
  // error. The mask picks bits in the member's word, while flags describes the property itself.
  CBitFlagPropertyDescriptor(const char* name, CMemberLocation member, uint32_t mask, uint32_t flags, bool defaultValue,
                             PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CBitFlagPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  // Clears the whole word, not just the bits in the mask. When several flags share a word,
  // construct them all before setting any default: if mask 0x1 has already been set to on,
  // constructing the flag with mask 0x4 turns the word from 0x1 back to 0.
  void ConstructValue(void* object) const override { MemberOf<uint32_t>(object) = 0; }
  // Goes through SetBits instead of assigning the word as the integer types do, because the other
  // bits of the word belong to other flags and must survive.
  void SetDefault(void* object) const override { SetBits(object, m_Default != 0); }
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  // Compares two truth values, so neighbouring flags have no influence. With mask 0x1, a default
  // of true and a word of 0x9, the bit 0x8 is ignored and the answer is true.
  bool IsDefault(const void* object) const override { return IsSet(object) == (m_Default != 0); }
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  uint32_t GetBitMask() const override { return m_Mask; }

  // One bit of the mask is enough. With mask 0x6 and a word of 0x2 the result of the AND is 0x2,
  // which counts as set although 0x4 is missing. A mask of zero could never be set.
  bool IsSet(const void* object) const { return (MemberOf<uint32_t>(object) & m_Mask) != 0; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 private:
  void SetBits(void* object, bool on) const;

  uint8_t m_Default;
  uint32_t m_Mask;
  PropertySetter m_Setter;
};

// The editing tools' filter over an enumeration's list (SetValueList); nothing
// of this library calls its tests.
class CEnumValueFilter {
 public:
  // Keeps a plain pointer and does not take ownership: the destructor leaves the list alone, so
  // the list has to live at least as long as the filter is used.
  explicit CEnumValueFilter(CNamedList* list) : m_List(list) {}
  virtual ~CEnumValueFilter() = default;
  // Accepts every index unless a derived filter overrides it, so a plain CEnumValueFilter hides
  // nothing.
  virtual bool IsAcceptable(int index) { return true; }
  virtual bool IsAcceptableToo(int index) { return true; }
  CNamedList* GetList() const { return m_List; }

 private:
  CNamedList* m_List;
};

// An int32_t member (or a 32-bit C++ enum) holding an index into a named list,
// written as the item's name.
class CEnumPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = int32_t;

  // The default is given as a name, not as an index. It has to be an item of the list to mean
  // anything, and keeping the name lets the order of the items change without touching the
  // declarations.
  CEnumPropertyDescriptor(const char* name, CMemberLocation member, CNamedList* valueList, uint32_t flags,
                          const char* defaultName, PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CEnumPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  // Index 0 is the first item of the list, which need not be the default. The default is applied
  // by SetDefault.
  void ConstructValue(void* object) const override { MemberOf<int32_t>(object) = 0; }
  void SetDefault(void* object) const override;
  void GetText(const void* object, CTextString* text) const override;
  // Blank text gives index 0; an unknown name is a fatal data error naming the
  // file and the property (a failed read in the untrusted mode).
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  void VisitOwned(void* object) const override;

  virtual CNamedList* GetValueList() const { return m_ValueList; }
  virtual CEnumValueFilter* GetValueFilter() const { return m_Filter; }
  // Despite its name, sets the filter and leaves m_ValueList as it was, so GetValueList still
  // returns the list given at construction. The filter is not owned and must stay alive while it
  // is set here; clones share the same pointer.
  void SetValueList(CEnumValueFilter* filter) { m_Filter = filter; }
  const char* GetDefaultName() const { return m_DefaultName; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 private:
  void Store(void* object, int32_t index) const;
  // Turns the default name into an index, the form in which the member stores its value.
  int DefaultIndex() const;

  // The pointer is held without a copy of the text, so the name must outlive the descriptor and
  // its clones.
  const char* m_DefaultName;
  PropertySetter m_Setter;
  CNamedList* m_ValueList;
  CEnumValueFilter* m_Filter = nullptr;  // not owned
};

// A float member; read values are clamped to [minimum, maximum] when they differ.
class CFloatPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = float;

  CFloatPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, float defaultValue,
                           PropertySetter setter, float minimum, float maximum, float step = 1.0f,
                           const char* units = nullptr);

  CPropertyDescriptor* Clone() const override { return new CFloatPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  bool ValuesEqual(const void* object, const void* other, const CPropertyDescriptor* otherDescriptor) const override;
  void ConstructValue(void* object) const override { MemberOf<float>(object) = 0.0f; }
  void SetDefault(void* object) const override { MemberOf<float>(object) = m_Default; }
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  // An exact comparison with no tolerance: a value that differs from the default in its last bit
  // counts as changed. A NaN default would not match even straight after SetDefault, because NaN
  // is unequal to itself.
  bool IsDefault(const void* object) const override { return MemberOf<float>(object) == m_Default; }
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  // Separate from ValuesEqual, so the test used for network purposes can follow other rules than
  // the general comparison. Change the two with that in mind.
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;

  virtual void SetFromTextFiltered(void* object, const CTextString& value) const;

  // The float of the object's dynamic value for this descriptor, else the default.
  float GetDynamicValue(const CObject* object) const;
  void SetDynamicValue(CObject* object, float value) const;

  float GetDefault() const { return m_Default; }
  float GetMinimum() const { return m_Minimum; }
  float GetMaximum() const { return m_Maximum; }
  float GetStep() const { return m_Step; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 private:
  void Store(void* object, float value) const;

  float m_Minimum;
  float m_Maximum;
  float m_Step;
  float m_Default;
  PropertySetter m_Setter;
};

// Two int32_t (any 8-byte member made of two of them) written "%d,%d"; the
// setter receives a pointer to the pair.
class CIntPairPropertyDescriptor : public CPropertyDescriptor {
 public:
  using SetterValue = const int32_t*;

  // Takes the default as a pointer to two adjacent integers. The descriptor keeps them in two
  // fields of its own rather than keeping the pointer.
  CIntPairPropertyDescriptor(const char* name, CMemberLocation member, uint32_t flags, const int32_t* defaultPair,
                             PropertySetter setter);
  // For callers that have the two default numbers but no array to point at. The order matters: 640
  // and 480 stand for a default written as "640,480".
  static CIntPairPropertyDescriptor* ConstructWithDefaults(const char* name, CMemberLocation member, uint32_t flags,
                                                           int32_t first, int32_t second, PropertySetter setter);

  CPropertyDescriptor* Clone() const override { return new CIntPairPropertyDescriptor(*this); }
  void CopyValue(void* destination, const void* source, const CPropertyDescriptor* sourceDescriptor) const override;
  void ConstructValue(void* object) const override;
  void SetDefault(void* object) const override;
  void GetText(const void* object, CTextString* text) const override;
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override;
  bool IsDefault(const void* object) const override;
  bool WriteBinary(const void* object, CObjectStream* stream) const override;
  bool ReadBinary(void* object, CObjectStream* stream) const override;
  void WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const override;
  void ReadNetwork(void* object, CBitStreamReader* reader) const override;
  bool HasNetworkForm() const override { return true; }
  // ValuesEqual is not overridden in this class, so general comparisons follow the base class, and
  // a change made here affects the network comparison alone.
  bool NetworkValuesEqual(const void* object, const void* other,
                          const CPropertyDescriptor* otherDescriptor) const override;

  int32_t GetDefaultFirst() const { return m_DefaultFirst; }
  int32_t GetDefaultSecond() const { return m_DefaultSecond; }
  void SetSetter(PropertySetter setter) { m_Setter = setter; }

 private:
  // Gives the address of the first integer; the second is read as element 1, directly behind it.
  // For a member at offset 16 they lie at offsets 16 and 20, so the member must hold both with no
  // gap and in this order.
  int32_t* Pair(void* object) const { return &MemberOf<int32_t>(object); }
  const int32_t* Pair(const void* object) const { return &MemberOf<int32_t>(object); }

  int32_t m_DefaultFirst = 0;
  int32_t m_DefaultSecond = 0;
  PropertySetter m_Setter;
};

}  // namespace ql
