// The XML export of reflective objects through their property descriptors; the
// text form stays the system's own format, this one is for outside tools.
#include "object/ObjectXml.h"

#include "object/ClassInfo.h"
#include "files/FileHandle.h"
#include "object/Object.h"
#include "object/ObjectProperties.h"
#include "object/PropertyDescriptor.h"

namespace ql {

namespace {

// Turns a reflective object into nested XML elements by walking its class's property descriptors.
// WriteObjectXml writes the class element and passes each property it keeps to WritePropertyXml,
// which sets the value between two tags. Owned and embedded objects lead back into WriteObjectXml,
// and array items back into WritePropertyXml, so the output nests as the data does. The
// declaration here closes that second cycle.
void WritePropertyXml(const CPropertyDescriptor* descriptor, const void* object, CFileHandle* stream);

void WriteElementOpen(const CTextString& name, CFileHandle* stream) {
  stream->WriteText("<");
  stream->WriteText(MakeXmlTagName(name.GetText()).GetText());
  stream->WriteText(">");
}

// Ends the line, which the opening tag does not, so a plain value and both its tags share one
// line.
void WriteElementClose(const CTextString& name, CFileHandle* stream) {
  CTextString line("</");
  line += MakeXmlTagName(name.GetText());
  line += ">";
  stream->WriteLine(line.GetText());
}

// The value of one property: an owned object's block, each array item's XML,
// or the escaped value text.
void WritePropertyValueXml(const CPropertyDescriptor* descriptor, const void* object, CFileHandle* stream) {
  if (auto* owned = dynamic_cast<const CObjectPropertyDescriptor*>(descriptor)) {
    // A null owned object leaves the property's element empty.
    if (const CObject* value = owned->GetObject(object)) WriteObjectXml(value, stream);
    return;
  }
  if (auto* array = dynamic_cast<const CObjectArrayPropertyDescriptor*>(descriptor)) {
    void* owner = const_cast<void*>(object);  // item slots are only read
    // The slot address stands in for the object, since the item descriptor adds its own offset to
    // it. Each item gets an element of its own under the item descriptor's name.
    for (uint32_t i = 0; i < array->GetItemCount(object); ++i)
      WritePropertyXml(array->GetItemDescriptor(), array->GetItemSlot(owner, i), stream);
    return;
  }
  if (auto* embedded = dynamic_cast<const CEmbeddedObjectArrayPropertyDescriptor*>(descriptor)) {
    void* owner = const_cast<void*>(object);
    // Embedded items have no item element; their class blocks follow one another directly.
    for (uint32_t i = 0; i < embedded->GetItemCount(object); ++i) WriteObjectXml(embedded->GetItem(owner, i), stream);
    return;
  }
  CTextString text;
  descriptor->GetText(object, &text);
  stream->WriteText(EscapeXmlText(text).GetText());
}

void WritePropertyXml(const CPropertyDescriptor* descriptor, const void* object, CFileHandle* stream) {
  WriteElementOpen(descriptor->GetName(), stream);
  WritePropertyValueXml(descriptor, object, stream);
  WriteElementClose(descriptor->GetName(), stream);
}

}  // namespace

CTextString MakeXmlTagName(const char* name) {
  CTextString tag(name);
  // The result depends on the name alone, so opening and closing tags built by separate calls
  // still match. "Blit Type?" becomes "Blit_Type_".
  for (int i = 0; i < tag.GetLength(); ++i) {
    const int c = tag.GetAt(i);
    if (c == ' ' || c == '?' || c == '&' || c == '\'') tag.SetAt(i, '_');
  }
  return tag;
}

CTextString EscapeXmlText(const CTextString& text) {
  struct Entity {
    char c;
    const char* text;
  };
  static const Entity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
  CTextString narrow(text);
  // The scan below compares single bytes, so wide text is converted first.
  if (narrow.IsWide()) narrow = narrow.ToStorageText();
  CTextString out;
  const char* bytes = narrow.GetText();
  const int length = narrow.GetLength();
  // Start of the bytes not yet copied. For "a<b" the match at 1 appends "a" and the entity and
  // moves this to 2; the append after the loop adds "b".
  int runStart = 0;
  for (int i = 0; i < length; ++i) {
    for (const Entity& entity : kEntities) {
      if (bytes[i] != entity.c) continue;
      out.AppendBytes(bytes + runStart, i - runStart);
      out.AppendText(entity.text);
      runStart = i + 1;
      break;
    }
  }
  out.AppendBytes(bytes + runStart, length - runStart);
  return out;
}

void WriteObjectXml(const CObject* object, CFileHandle* stream) {
  if (!object) return;
  CClassInfo* info = object->GetClassInfo();
  const CTextString tag = MakeXmlTagName(info->GetTypeName());
  stream->WriteLine((CTextString("<") + tag + ">").GetText());
  stream->Indent();
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i) {
    const CPropertyDescriptor* descriptor = info->GetProperty(i);
    // A property without a name would give an empty tag.
    if (descriptor->GetName().IsEmpty() || !descriptor->ShouldSave(object)) continue;
    WritePropertyXml(descriptor, object, stream);
  }
  stream->Outdent();
  stream->WriteLine((CTextString("</") + tag + ">").GetText());
}

}  // namespace ql
