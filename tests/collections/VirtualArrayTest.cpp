// Folder-tree and flat virtual arrays over named lists: folders from "/" in
// names, items before subfolders, full paths, rebuilds and the flat view.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/Message.h"
#include "core/StringPairList.h"
#include "object/VirtualArray.h"

namespace {

using ql::CFlatVirtualArray;
using ql::CFolderTreeVirtualArray;
using ql::CTextString;
using ql::VirtualHandle;

// Names get item handles 0, 1, 2 in the order given here, so the tests use a name's position in
// the braces as its handle.
class NameList : public ql::CStringPairList {
 public:
  NameList(std::initializer_list<const char*> names) {
    for (const char* name : names) AddNameText(name);
  }
  // The arrays have no name of their own for the root: what GetName(root) gives in the tests is
  // this text.
  CTextString GetListName() override { return CTextString("Things"); }
};

std::string Text(const CTextString& text) { return text.GetText(); }

TEST(FolderTreeVirtualArray, ItemsComeBeforeSubfoldersAndShareFolders) {
  // Item 0 is "b/x", item 1 is "a" and item 2 is "b/y". Both "b" items land in one folder although
  // "a" stands between them.
  NameList list{"b/x", "a", "b/y"};
  CFolderTreeVirtualArray tree(&list);
  const VirtualHandle root = tree.GetRoot();
  EXPECT_EQ("Things", Text(tree.GetName(root)));
  ASSERT_EQ(2, tree.GetChildCount(root));
  EXPECT_EQ(1, tree.GetChild(root, 0)) << "item a";
  // Folder "b" is met before "a", yet it comes second, since items of a folder precede its
  // subfolders.
  const VirtualHandle b = tree.GetChild(root, 1);
  EXPECT_FALSE(tree.IsItemHandle(b));
  EXPECT_EQ("b", Text(tree.GetName(b)));
  ASSERT_EQ(2, tree.GetChildCount(b));
  EXPECT_EQ(0, tree.GetChild(b, 0));
  EXPECT_EQ(2, tree.GetChild(b, 1));
  // Folder b has children 0 and 1, so index 2 is one past the end and is answered with -1 instead
  // of a handle.
  EXPECT_EQ(-1, tree.GetChild(b, 2));
  EXPECT_EQ("y", Text(tree.GetName(2)));
  EXPECT_EQ(b, tree.GetParent(2));
  EXPECT_EQ(root, tree.GetParent(b));
  EXPECT_EQ(root, tree.GetParent(1));
  EXPECT_EQ(0, tree.GetChildCount(2));

  EXPECT_EQ("b/y", Text(tree.GetFullPath(2)));
  EXPECT_EQ("b", Text(tree.GetFullPath(b)));
  EXPECT_EQ("a", Text(tree.GetFullPath(1)));
  EXPECT_EQ("", Text(tree.GetFullPath(root)));
}

TEST(FolderTreeVirtualArray, FolderPartsMatchIgnoringCaseAndNestDeeply) {
  NameList list{"B/x", "b/y", "Buttons/Main/OK", "buttons/main/Cancel", "Buttons/Mainly/Z", "top\\slash"};
  CFolderTreeVirtualArray tree(&list);
  const VirtualHandle root = tree.GetRoot();
  ASSERT_EQ(3, tree.GetChildCount(root)) << "the item with a backslash, then folders B and Buttons";
  // Only "/" parts a name into folders, so "top\slash" stays one item directly under the root.
  EXPECT_EQ(5, tree.GetChild(root, 0));
  const VirtualHandle b = tree.GetChild(root, 1);
  EXPECT_EQ("B", Text(tree.GetName(b))) << "named after the first one met";
  EXPECT_EQ(2, tree.GetChildCount(b));
  const VirtualHandle buttons = tree.GetChild(root, 2);
  ASSERT_EQ(2, tree.GetChildCount(buttons)) << "Main and Mainly";
  const VirtualHandle main = tree.GetChild(buttons, 0);
  EXPECT_EQ("Main", Text(tree.GetName(main)));
  ASSERT_EQ(2, tree.GetChildCount(main));
  EXPECT_EQ(2, tree.GetChild(main, 0));
  EXPECT_EQ(3, tree.GetChild(main, 1));
  // The list spells this name "buttons/main/Cancel". The path takes its folder parts from the
  // folder names, spelled as first met, and just the last part from the item.
  EXPECT_EQ("Buttons/Main/Cancel", Text(tree.GetFullPath(3)));
  EXPECT_EQ("Buttons/Mainly", Text(tree.GetFullPath(tree.GetChild(buttons, 1))));
}

TEST(FolderTreeVirtualArray, RebuildFollowsTheListAndAsksItForFlags) {
  NameList list{"a/one"};
  CFolderTreeVirtualArray tree(&list);
  EXPECT_EQ(1u, tree.GetItemCount());
  list.AddNameText("a/two");
  list.AddNameText("c/three");
  // Item 1 is "a/two". The flag is set in the list, not in the tree, and is read back through the
  // tree below.
  list.SetItemEnabled(1, false);
  tree.Rebuild(&list);
  EXPECT_EQ(3u, tree.GetItemCount());
  // Handles are fetched anew after Rebuild; none from the old tree is carried over.
  const VirtualHandle root = tree.GetRoot();
  ASSERT_EQ(2, tree.GetChildCount(root));
  const VirtualHandle a = tree.GetChild(root, 0);
  EXPECT_EQ(2, tree.GetChildCount(a));
  EXPECT_TRUE(tree.IsItemEnabled(0));
  EXPECT_FALSE(tree.IsItemEnabled(1));
  EXPECT_TRUE(tree.IsItemEnabled(a)) << "folders are enabled";
  EXPECT_TRUE(tree.IsItemListed(2));
  EXPECT_EQ(&list, tree.GetList());
  // Asking for the parent of an item walks its name again.
  EXPECT_EQ(a, tree.GetParent(1));
}

TEST(FlatVirtualArray, OneLevelUnderTheRoot) {
  NameList list{"x/one", "two", "three"};
  list.SetItemEnabled(2, false);
  CFlatVirtualArray flat(&list);
  // The flat root is -1, the same value GetChild gives for an index past the end, so a caller has
  // to check the index against GetChildCount to tell them apart.
  EXPECT_EQ(-1, flat.GetRoot());
  EXPECT_EQ(3, flat.GetChildCount(-1));
  EXPECT_EQ(2, flat.GetChild(-1, 2));
  EXPECT_EQ(-1, flat.GetChild(-1, 3));
  EXPECT_EQ(-1, flat.GetParent(2));
  EXPECT_EQ(0, flat.GetChildCount(1));
  EXPECT_EQ(-1, flat.GetChild(1, 0));
  EXPECT_EQ("Things", Text(flat.GetName(-1)));
  // The "/" has no meaning in the flat view: item 0 keeps its whole name and no folder "x"
  // appears.
  EXPECT_EQ("x/one", Text(flat.GetName(0)));
  EXPECT_EQ("x/one", Text(flat.GetDisplayName(0)));
  EXPECT_EQ("two", Text(flat.GetFullPath(1)));
  EXPECT_FALSE(flat.IsItemEnabled(2));
  EXPECT_TRUE(flat.IsItemEnabled(-1));
}

TEST(VirtualArrayMessage, TypeIsRegisteredAtLoad) {
  // Found without adding: the registration ran before the tests.
  const int index = ql::GetMessageNameList().FindNameText("CItemAddedToVirtualArrayMessage", -1);
  // The sign is checked first, because two failed lookups could agree on the same negative value
  // and pass the comparisons below.
  EXPECT_GE(index, 0);
  EXPECT_EQ(index, ql::GetItemAddedToVirtualArrayMessageId());
  EXPECT_EQ(index, ql::GetMessageId("CItemAddedToVirtualArrayMessage"));
}

}  // namespace
