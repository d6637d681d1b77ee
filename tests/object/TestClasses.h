// Test-only reflective classes covering every property type, object properties
// with expected, derived, abstract and unrelated classes, and the three arrays.
#pragma once

#include <cstdint>
#include <string>

#include "object/ReflectMacros.h"
#include "core/StaticNameList.h"

namespace qlobj {

using namespace ql;

enum class EJustify : int32_t { Left, Center, Right };
CEnumNameTable& JustifyNames();  // "Justify Left", "Justify Center", "Justify Right"

// Expected class of the widget's object properties.
class CTestLeaf : public CObject {
  QL_CLASS(CTestLeaf, CObject)
 public:
  CTextString m_Name;               // "Name"
  int32_t m_Depth;                  // "Depth", default 1
  TOwnedObject<CTestLeaf> m_Child;  // "Leaf Child": leaves nest

  // What the after-load hook was given, last time.
  int m_AfterLoads = 0;
  const CClassInfo* m_ResolverClass = nullptr;
  void AfterLoad(CPointerResolver* resolver) override {
    ++m_AfterLoads;
    m_ResolverClass = resolver ? resolver->GetExpectedClass() : nullptr;
  }
};

class CTestDerivedLeaf : public CTestLeaf {
  QL_CLASS(CTestDerivedLeaf, CTestLeaf)
 public:
  uint32_t m_Extra;  // "Extra", default 9
};

// Flagged abstract: cannot be named in a file.
class CTestAbstractLeaf : public CTestLeaf {
  QL_CLASS(CTestAbstractLeaf, CTestLeaf)
};

class CTestUnrelated : public CObject {
  QL_CLASS(CTestUnrelated, CObject)
 public:
  int32_t m_Value;
};

// Read inline: its first property "Inline Key" may stand in the owner's block.
class CTestInline : public CObject {
  QL_CLASS(CTestInline, CObject)
 public:
  CTextString m_Key;  // "Inline Key"
  int32_t m_Count;    // "Inline Count"
};

// Items of the embedded array.
class CTestItem : public CObject {
  QL_CLASS(CTestItem, CObject)
 public:
  CTextString m_Label;  // "Label"
  int32_t m_Value;      // "Value", default -1
};

// One property of every type.
class CTestWidget : public CObject {
  QL_CLASS(CTestWidget, CObject)
 public:
  CTextString m_Title;                 // "Title", default "Untitled", setter
  CLocalizedText m_Caption;            // "Caption" (localisable)
  CHeapText m_Note;                    // "Note"
  int32_t m_Width;                     // "Size/Width", 64, 0..99999, alias "W"
  int32_t m_Offset;                    // "Offset", no range, setter
  int32_t m_Left;                      // "Left" (long)
  uint32_t m_Port;                     // "Port Number", 0xFFFFFFFF, 0..65535, "Default Port"
  bool m_Visible;                      // "Visible", true
  uint32_t m_Style;                    // "Bold" (mask 1), "Italic" (mask 2, default on)
  EJustify m_Justify;                  // "Justify", default "Justify Center"
  float m_Scale;                       // "Scale", 1, 0..10
  int32_t m_Size[2];                   // "Pair", 3,4
  TOwnedObject<CTestLeaf> m_Child;     // "Child"
  TOwnedObject<CTestLeaf> m_Fixed;     // "Fixed": default a fresh CTestLeaf, setter
  TOwnedObject<CTestInline> m_Inline;  // "Inline"
  TObjectArray<CTestLeaf> m_Leaves;    // "Leaves", items "Leaf"
  TValueArray<uint32_t> m_Ids;         // "ID List", items "ID"
  TValueArray<CTextString> m_Tags;     // "Tag List", items "Tag"
  TEmbeddedArray<CTestItem> m_Items;   // "Items"

  int m_OffsetSetterCalls = 0;
  void SetOffset(int32_t value) {
    ++m_OffsetSetterCalls;
    m_Offset = value;
  }
  int m_TitleSetterCalls = 0;
  void SetTitle(const CTextString& title) {
    ++m_TitleSetterCalls;
    m_Title = title;
  }
  int m_FixedSetterCalls = 0;
  bool SetFixed(CTestLeaf* leaf) {
    ++m_FixedSetterCalls;
    m_Fixed.Set(leaf);
    return true;  // what a setter answers is ignored
  }
};

// The classes of the name/value example. Declared with a high version so that
// they, not the product's own classes of these names, are registered here.
class CNameValuePair : public CObject {
  QL_CLASS(CNameValuePair, CObject)
 public:
  CTextString m_Name;
  CTextString m_Value;
};

class CNameValuePairList : public CObject {
  QL_CLASS(CNameValuePairList, CObject)
 public:
  TObjectArray<CNameValuePair> m_List;
};

// Versions: no own property (2.0 -> 23), three own (1.0 -> 43), one more below (0.0).
class CTestEmpty : public CObject {
  QL_CLASS(CTestEmpty, CObject)
};
class CTestTriple : public CObject {
  QL_CLASS(CTestTriple, CObject)
 public:
  int32_t m_A, m_B, m_C;
};
class CTestTripleChild : public CTestTriple {
  QL_CLASS(CTestTripleChild, CTestTriple)
 public:
  int32_t m_D;
};

// A float extra property attached to CTestWidget's tree ("Zoom", default 1.5).
CFloatPropertyDescriptor* ZoomProperty();

// Whole text of an object as written by WriteText (with header).
std::string WriteToText(const CObject* object);

}  // namespace qlobj
