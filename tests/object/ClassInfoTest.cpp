// Class-info records and the class registry: versions, lookups, registration
// rules and order, extra properties, and how members start out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/SmallBlockAllocator.h"
#include "tests/object/TestClasses.h"
#include "tests/support/TestSupport.h"

namespace qlobj {
namespace {

// A version is the declared number plus 7 for each own property plus three times the parent's
// version. CObject has one property and declares 0, which gives 7, so a direct child inherits 21.
// CTestTriple gets 1 + 21 + 21 = 43 with its three properties, and its child with one more gets
// 129 + 7 = 136.
TEST(ClassInfo, AdjustedVersionsAddSevenPerOwnPropertyAndThreeTimesTheParent) {
  EXPECT_FLOAT_EQ(7.0f, CObject::GetStaticClassInfo()->GetVersion());
  EXPECT_FLOAT_EQ(2.0f + 21.0f, CTestEmpty::GetStaticClassInfo()->GetVersion());
  EXPECT_FLOAT_EQ(1.0f + 21.0f + 21.0f, CTestTriple::GetStaticClassInfo()->GetVersion());
  EXPECT_FLOAT_EQ(3.0f * 43.0f + 7.0f, CTestTripleChild::GetStaticClassInfo()->GetVersion());
  // The class nothing derives from: declared 0, nothing of its own.
  EXPECT_FLOAT_EQ(21.0f, GetClassThatCanNotBeConstructedOrDerivedFromInfo()->GetVersion());
}

TEST(ClassInfo, TablesBeginWithTheParentsEntriesInOrder) {
  CClassInfo* child = CTestTripleChild::GetStaticClassInfo();
  ASSERT_EQ(5u, child->GetPropertyCount());
  // CObject's one property and the three of CTestTriple come first; only "D" is the child's own.
  EXPECT_EQ(4u, child->GetInheritedCount());
  const char* expected[] = {"Dynamic Properties", "A", "B", "C", "D"};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(expected[i], child->GetName(int(i))) << i;
  // Clones, not shared descriptors.
  EXPECT_NE(child->GetProperty(1), CTestTriple::GetStaticClassInfo()->GetProperty(1));
  // An index just past the end gives null, so callers can use it to detect the end of the table.
  EXPECT_EQ(nullptr, child->GetName(5));
  EXPECT_EQ(child->GetProperty(4), child->GetLastProperty());
}

// Only the first slash separates, so a property name may contain slashes itself. Without a slash
// the category stays empty.
TEST(ClassInfo, CategoriesAreSplitAtTheFirstSlash) {
  CIntPropertyDescriptor width("Render/Blit Type", CMemberLocation{0, 4}, 1, 0, nullptr, 0, 0);
  EXPECT_EQ(CTextString("Render"), width.GetCategory());
  EXPECT_EQ(CTextString("Blit Type"), width.GetName());
  CIntPropertyDescriptor nested("A/B/C", CMemberLocation{0, 4}, 1, 0, nullptr, 0, 0);
  EXPECT_EQ(CTextString("A"), nested.GetCategory());
  EXPECT_EQ(CTextString("B/C"), nested.GetName());
  CIntPropertyDescriptor plain("Width", CMemberLocation{0, 4}, 1, 0, nullptr, 0, 0);
  EXPECT_TRUE(plain.GetCategory().IsEmpty());
}

TEST(ClassInfo, FindPropertyByNameUsesNamesBeforeAliases) {
  CClassInfo* info = CTestWidget::GetStaticClassInfo();
  // Neither a hit nor a miss gives -2, so a lookup that left the index untouched would be noticed.
  int index = -2;
  CPropertyDescriptor* byAlias = info->FindPropertyByName(CTextString("w"), &index);
  ASSERT_NE(nullptr, byAlias);
  EXPECT_EQ(CTextString("Width"), byAlias->GetName());
  EXPECT_EQ(info->GetProperty(uint32_t(index)), byAlias);
  // Out of table order and in another letter case.
  EXPECT_EQ(info->GetProperty(1), info->FindPropertyByName(CTextString("TITLE")));
  EXPECT_EQ(nullptr, info->FindPropertyByName(CTextString("Nothing"), &index));
  EXPECT_EQ(-1, index);

  // A name that is one property's name and another's alias finds the named one.
  CClassInfo* triple = CTestTriple::GetStaticClassInfo();
  // Property 1 is "A" and stands before "C" in the table. A search that tried name and alias
  // together, entry by entry, would stop at "A"; names therefore have to be tried over the whole
  // table first.
  triple->GetProperty(1)->SetAlias("C");
  EXPECT_EQ(triple->GetProperty(3), triple->FindPropertyByName(CTextString("C")));
  EXPECT_EQ(triple->GetProperty(1), triple->FindPropertyByName(CTextString("A")));
  // The class info is shared by the whole process, so the alias is taken away again for the tests
  // that follow.
  triple->GetProperty(1)->SetAlias("");
}

TEST(ClassInfo, DerivationAndKinds) {
  CClassInfo* leaf = CTestLeaf::GetStaticClassInfo();
  CClassInfo* derived = CTestDerivedLeaf::GetStaticClassInfo();
  EXPECT_TRUE(derived->IsDerivedFrom(leaf));
  EXPECT_TRUE(derived->IsDerivedFrom(CObject::GetStaticClassInfo()));
  EXPECT_FALSE(leaf->IsDerivedFrom(derived));
  // A null base is accepted as an ancestor, as though it stood above CObject, whose own parent is
  // null.
  EXPECT_TRUE(leaf->IsDerivedFrom(nullptr));
  EXPECT_EQ(leaf, derived->GetParent());
  EXPECT_EQ(nullptr, CObject::GetStaticClassInfo()->GetParent());
  CTestDerivedLeaf object;
  EXPECT_TRUE(object.IsKindOf(leaf));
  EXPECT_FALSE(object.IsKindOf(CTestUnrelated::GetStaticClassInfo()));
}

TEST(ClassInfo, ExtraPropertiesReachClassesBuiltBeforeAndAfterTheAttachment) {
  // "Comment" is attached to CObject at load; every class has it.
  EXPECT_NE(nullptr, CTestTripleChild::GetStaticClassInfo()->GetExtraProperties()->Find(CTextString("comment")));
  // "Zoom" is attached to CTestWidget's tree only.
  EXPECT_EQ(ZoomProperty(), CTestWidget::GetStaticClassInfo()->GetExtraProperties()->Find(CTextString("Zoom")));
  // CTestLeaf is outside the widget's tree, so the attachment must not reach it.
  EXPECT_EQ(nullptr, CTestLeaf::GetStaticClassInfo()->GetExtraProperties()->Find(CTextString("Zoom")));
  EXPECT_TRUE(ZoomProperty()->IsExtra());
  EXPECT_GE(GetGlobalPropertyDescriptorList().IndexOf(ZoomProperty()), 0);

  // Attached to a parent later, a descriptor reaches the classes derived from it.
  auto* later = new CIntPropertyDescriptor("Later", CMemberLocation{0, 4}, 1, 0, nullptr, 0, 0);
  // Both class infos already exist at this point, and only the parent is named, so the descriptor
  // has to be passed down to the derived class. It stays attached after the test and is therefore
  // not deleted here.
  AttachPropertyToClassTree(later, CTestLeaf::GetStaticClassInfo(), 0, "Help for later");
  EXPECT_EQ(later, CTestDerivedLeaf::GetStaticClassInfo()->GetExtraProperties()->Find(CTextString("Later")));
  EXPECT_EQ(CTextString("Help for later"), later->GetHelpText());
}

// ------------------------------------------------------------ the registry

CClassInfo* MakeRecord(const char* name, float version) {
  // The record has no properties of its own, and its version still includes CObject's share:
  // declared 1 gives 1 + 3 * 7 = 22. The caller owns it until a registry accepts it.
  return new CClassInfo(nullptr, name, version, nullptr, uint32_t(sizeof(CObject)), false, nullptr, nullptr, nullptr,
                        nullptr);
}

TEST(ClassRegistry, HigherVersionsReplaceAndOthersAreRefused) {
  // A registry of its own keeps these records out of the process-wide one, whose order and
  // contents other tests check.
  CClassRegistry registry;
  CClassInfo* first = MakeRecord("CVersioned", 1.0f);   // 1 + 21 = 22
  CClassInfo* second = MakeRecord("cversioned", 2.0f);  // 23, the same name in another case
  CClassInfo* lower = MakeRecord("CVersioned", 1.5f);   // 22.5
  CClassInfo* equal = MakeRecord("CVersioned", 2.0f);   // 23
  EXPECT_TRUE(registry.Register(first, 0));
  EXPECT_TRUE(registry.Register(second, 0));
  // The higher version takes over the slot of the lower one: the count stays 1 and the index stays
  // 0. Names are matched without regard to case, so "cversioned" is no second class.
  EXPECT_EQ(1, registry.GetCount());
  EXPECT_EQ(second, registry.FindClass("CVERSIONED"));
  EXPECT_FALSE(registry.Register(lower, 0));
  // An equal version is refused too, so among equals the first one registered stays.
  EXPECT_FALSE(registry.Register(equal, 0));
  EXPECT_EQ(second, registry.FindClass("Versioned"));
  EXPECT_EQ(0, registry.IndexOf(second));
  EXPECT_EQ(-1, registry.IndexOf(first));
  // The registry destroys what it holds; displaced and refused records are the caller's.
  delete first;
  delete lower;
  delete equal;
}

TEST(ClassRegistry, FindClassRetriesWithALeadingC) {
  CClassRegistry& registry = GetClassRegistry();
  EXPECT_EQ(CTestWidget::GetStaticClassInfo(), registry.FindClass("TestWidget"));
  EXPECT_EQ(CTestWidget::GetStaticClassInfo(), registry.FindClass("testwidget"));
  EXPECT_EQ(CTestWidget::GetStaticClassInfo(), registry.FindClass("ctestwidget"));
  // Starts at 0, a valid index, so the -1 below must have been written by the failed lookup.
  int index = 0;
  EXPECT_EQ(nullptr, registry.FindClass("CNoSuchClass", &index));
  EXPECT_EQ(-1, index);
  // Names of any length, with or without the "C".
  const std::string longName(5000, 'x');
  // The retry looks for a name one letter longer than the one given, so a long name shows that its
  // length is not tied to a fixed buffer.
  EXPECT_EQ(nullptr, registry.FindClass(longName.c_str()));
  EXPECT_EQ(nullptr, registry.FindClass(("C" + longName).c_str()));
  // The retry for an empty name looks for "C" alone, which no class is called.
  EXPECT_EQ(nullptr, registry.FindClass(""));
}

TEST(ClassRegistry, CreatingUnknownOrAbstractClassesIsFatal) {
  const char* text =
      "The executable or data file appears to have become corrupted. Please reinstall the product, or contact the "
      "vendor for assistance.";
  // An unknown name and a class that cannot be constructed end in the same message, so the caller
  // gets no null to check for. CObject itself counts as abstract here.
  EXPECT_FATAL(GetClassRegistry().CreateObject("CNoSuchClass"), "FATAL ERROR!", text);
  EXPECT_FATAL(GetClassRegistry().CreateObject("CTestAbstractLeaf"), "FATAL ERROR!", text);
  EXPECT_FATAL(GetClassRegistry().CreateObject("CObject"), "FATAL ERROR!", text);
  EXPECT_FATAL(GetClassRegistry().CreateObject("CClassThatCanNotBeConstructedOrDerivedFrom"), "FATAL ERROR!", text);
  // The counterpart: a concrete class is created, even with its "C" left out. The new object
  // belongs to the caller.
  CObject* object = GetClassRegistry().CreateObject("TestDerivedLeaf");
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(CTestDerivedLeaf::GetStaticClassInfo(), object->GetClassInfo());
  delete object;
}

TEST(ClassRegistry, LoadTimeOrderIsParentsFirstThenByName) {
  CClassRegistry& registry = GetClassRegistry();
  // The loop below would prove nothing on an almost empty registry.
  ASSERT_GT(registry.GetCount(), 10);
  EXPECT_EQ(CObject::GetStaticClassInfo(), registry.GetAt(0));
  // The load-time entries come sorted by (depth, name); test classes are among them.
  for (int i = 1; i < registry.GetCount(); ++i) {
    CClassInfo* a = registry.GetAt(i - 1);
    CClassInfo* b = registry.GetAt(i);
    ASSERT_LE(a->GetDepth(), b->GetDepth()) << a->GetTypeName() << " before " << b->GetTypeName();
    // Comparing neighbours is enough to prove the whole order. Within one depth the names must
    // strictly increase, which also rules out two entries of the same name.
    if (a->GetDepth() == b->GetDepth()) {
      EXPECT_LT(CompareNameText(a->GetTypeName(), b->GetTypeName()), 0) << a->GetTypeName() << " " << b->GetTypeName();
    }
  }
  EXPECT_GE(registry.IndexOf(CTestLeaf::GetStaticClassInfo()), 0);
  EXPECT_LT(registry.IndexOf(CTestLeaf::GetStaticClassInfo()),
            registry.IndexOf(CTestDerivedLeaf::GetStaticClassInfo()));
  EXPECT_EQ(CNameValuePairList::GetStaticClassInfo(), registry.FindClass("CNameValuePairList"));
}

// ------------------------------------------------------------ how members start out

TEST(ObjectConstruction, MembersStartEmptyAndDefaultsComeFromReset) {
  // Hand the pool a dirty block of the widget's size, so that a member that
  // construction forgets shows the pattern.
  void* dirty = PoolAlloc(sizeof(CTestWidget));
  std::memset(dirty, 0xCD, sizeof(CTestWidget));
  // The block goes back to the pool for the next allocation of this size. An allocation of the
  // same size placed before the new below could take it, and the checks would then no longer see
  // the pattern.
  PoolFree(dirty, sizeof(CTestWidget));
  CTestWidget* widget = new CTestWidget;
  EXPECT_TRUE(widget->m_Title.IsEmpty());
  EXPECT_EQ(nullptr, widget->m_Note.Get());
  EXPECT_EQ(0, widget->m_Width);
  EXPECT_EQ(0, widget->m_Offset);
  EXPECT_EQ(0u, widget->m_Port);
  EXPECT_FALSE(widget->m_Visible);
  EXPECT_EQ(0u, widget->m_Style);
  EXPECT_EQ(EJustify::Left, widget->m_Justify);
  EXPECT_EQ(0.0f, widget->m_Scale);
  EXPECT_EQ(0, widget->m_Size[0]);
  EXPECT_EQ(0, widget->m_Size[1]);
  EXPECT_EQ(nullptr, widget->m_Fixed.Get());
  EXPECT_EQ(0u, widget->m_Leaves.GetCount());
  EXPECT_EQ(0u, widget->m_Items.GetCount());
  EXPECT_EQ(nullptr, widget->GetDynamicValues());

  // Construction leaves members zero or empty, and the declared defaults arrive only with this
  // call: m_Width goes from 0 to 64 and m_Style from 0 to 2. Code that creates an object directly
  // has to call it to get them.
  widget->ResetProperties();
  EXPECT_EQ(CTextString("Untitled"), widget->m_Title);
  EXPECT_EQ(64, widget->m_Width);
  EXPECT_EQ(0xFFFFFFFFu, widget->m_Port);
  EXPECT_TRUE(widget->m_Visible);
  EXPECT_EQ(2u, widget->m_Style);
  EXPECT_EQ(EJustify::Center, widget->m_Justify);
  EXPECT_EQ(1.0f, widget->m_Scale);
  EXPECT_EQ(3, widget->m_Size[0]);
  EXPECT_EQ(4, widget->m_Size[1]);
  ASSERT_NE(nullptr, widget->m_Fixed.Get());
  EXPECT_EQ(1, widget->m_Fixed->m_Depth);     // the default object is reset too
  EXPECT_EQ(0, widget->m_OffsetSetterCalls);  // defaults go into the member
  EXPECT_EQ(sizeof(CTestWidget), widget->GetInstanceSize());
  delete widget;
}

TEST(ObjectConstruction, EmbeddedArraysAndDerivedClassesBuildEveryLevel) {
  // Each element must be built through all its base classes. Nothing resets the elements here, so
  // the members still hold the zeros of construction.
  CTestDerivedLeaf* derived = new CTestDerivedLeaf[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, derived[i].m_Depth);
    EXPECT_EQ(0u, derived[i].m_Extra);
  }
  delete[] derived;
}

}  // namespace
}  // namespace qlobj
