// Property lists of the test-only reflective classes (see TestClasses.h).
#include "tests/object/TestClasses.h"

#include "files/MemoryStream.h"

namespace qlobj {

namespace {
// Lists, for each reflective test class, the properties that tie a text name to a member, with
// defaults, ranges and options where given. A derived class lists just what it adds to its base.
// The properties of CTestWidget draw on JustifyNames() for enum texts, and a separate "Zoom"
// property is attached to that class from outside its list. WriteToText turns a finished object
// into a string by way of a stream in memory.
const EnumNameRecord kJustifyTable[] = {
    {0, "Justify Left", nullptr},
    {1, "Justify Center", nullptr},
    {2, "Justify Right", nullptr},
    {0, nullptr, nullptr},
};
}  // namespace

// The table is built at the first call, so code that runs during another file's static
// initialisation still gets a finished one.
CEnumNameTable& JustifyNames() {
  static CEnumNameTable table(kJustifyTable);
  return table;
}

QL_DEFINE_CLASS(CTestLeaf, 1.0f) {
  r.String("Name", &CTestLeaf::m_Name);
  r.Int("Depth", &CTestLeaf::m_Depth, 1);
  r.Object("Leaf Child", &CTestLeaf::m_Child);
}

QL_DEFINE_CLASS(CTestDerivedLeaf, 1.0f) { r.Unsigned("Extra", &CTestDerivedLeaf::m_Extra, 9); }

QL_DEFINE_ABSTRACT_CLASS(CTestAbstractLeaf, 1.0f) {}

QL_DEFINE_CLASS(CTestUnrelated, 1.0f) { r.Int("Value", &CTestUnrelated::m_Value); }

QL_DEFINE_CLASS(CTestInline, 1.0f) {
  r.String("Inline Key", &CTestInline::m_Key);
  r.Int("Inline Count", &CTestInline::m_Count);
}

QL_DEFINE_CLASS(CTestItem, 1.0f) {
  r.String("Label", &CTestItem::m_Label);
  r.Int("Value", &CTestItem::m_Value, -1);
}

QL_DEFINE_CLASS(CTestWidget, 2.0f) {
  r.String("Title", &CTestWidget::m_Title, "Untitled").Help("The widget's title").Setter<&CTestWidget::SetTitle>();
  r.LocalizedString("Caption", &CTestWidget::m_Caption);
  r.CharString("Note", &CTestWidget::m_Note);
  r.Int("Size/Width", &CTestWidget::m_Width, 64, 0, 99999).Alias("W").Units("Pixels");
  r.Int("Offset", &CTestWidget::m_Offset).Setter<&CTestWidget::SetOffset>();
  r.Long("Left", &CTestWidget::m_Left);
  // The default lies outside the range 0 to 65535, so it cannot be confused with a port in range;
  // NamedValue gives it a text of its own.
  r.Unsigned("Port Number", &CTestWidget::m_Port, 0xFFFFFFFFu, 0, 65535).NamedValue(0xFFFFFFFFu, "Default Port");
  r.Bool("Visible", &CTestWidget::m_Visible, true);
  // Bold and Italic share m_Style under separate masks, so setting one must leave the other's bit
  // alone. Italic's default of true stands for the value 2 in it.
  r.BitFlag("Bold", &CTestWidget::m_Style, 1);
  r.BitFlag("Italic", &CTestWidget::m_Style, 2, true);
  // The default is given by its text, which must match an entry of kJustifyTable: here 1,
  // EJustify::Center.
  r.Enum("Justify", &CTestWidget::m_Justify, &JustifyNames(), "Justify Center");
  r.Float("Scale", &CTestWidget::m_Scale, 1.0f, 0.0f, 10.0f);
  r.IntPair("Pair", &CTestWidget::m_Size, 3, 4);
  r.Object("Child", &CTestWidget::m_Child);
  r.Object("Fixed", &CTestWidget::m_Fixed).DefaultClass<CTestLeaf>().Setter<&CTestWidget::SetFixed>();
  r.Object("Inline", &CTestWidget::m_Inline);
  r.ObjectArray("Leaves", &CTestWidget::m_Leaves, "Leaf").MemberName("m_Leaves");
  r.ValueArray("ID List", &CTestWidget::m_Ids, "ID");
  r.ValueArray("Tag List", &CTestWidget::m_Tags, "Tag");
  r.EmbeddedArray("Items", &CTestWidget::m_Items);
}

QL_DEFINE_CLASS(CNameValuePair, 1000.0f) {
  r.String("Name", &CNameValuePair::m_Name);
  r.String("Value", &CNameValuePair::m_Value);
}

QL_DEFINE_CLASS(CNameValuePairList, 1000.0f) {
  r.ObjectArray("Name Value Pair List", &CNameValuePairList::m_List, "Name Value Pair").MemberName("m_List");
}

QL_DEFINE_CLASS(CTestEmpty, 2.0f) {}

QL_DEFINE_CLASS(CTestTriple, 1.0f) {
  r.Int("A", &CTestTriple::m_A);
  r.Int("B", &CTestTriple::m_B);
  r.Int("C", &CTestTriple::m_C);
}

QL_DEFINE_CLASS(CTestTripleChild, 0.0f) { r.Int("D", &CTestTripleChild::m_D); }

// Every call answers the same descriptor. It is never deleted here, so the pointer stays good
// until the process ends.
CFloatPropertyDescriptor* ZoomProperty() {
  static CFloatPropertyDescriptor* zoom =
      new CFloatPropertyDescriptor("Zoom", CMemberLocation{0, uint32_t(sizeof(float))}, 1, 1.5f, nullptr, 0, 0);
  return zoom;
}

namespace {
// Runs during static initialisation; ZoomProperty() makes its descriptor on demand, so the order
// does not matter. The class is passed as a function, which this line does not call itself.
const CAttachedPropertyRegistration s_Zoom(&CTestWidget::GetStaticClassInfo, "CTestWidget", ZoomProperty(),
                                           "How far the widget is zoomed");
}  // namespace

std::string WriteToText(const CObject* object) {
  CObjectStream stream;
  stream.OpenOnStream(new CMemoryStream(), FileOpenRead | FileOpenWrite);
  object->WriteText(&stream, true);
  // static_cast checks nothing, so this type must stay the one given to OpenOnStream above.
  const auto* memory = static_cast<const CMemoryStream*>(stream.GetStream());
  // The length is passed along because the bytes need not end in a zero. The string is a copy,
  // made before the stream goes out of scope.
  return std::string(reinterpret_cast<const char*>(memory->GetData()), stream.GetLength());
}

}  // namespace qlobj
