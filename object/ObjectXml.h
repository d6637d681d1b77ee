// The XML export of reflective objects: every saved property of an object as an
// element, nested objects and array items as blocks. Editing tools may call it.
#pragma once

#include "core/TextString.h"

namespace ql {

class CFileHandle;
class CObject;

// The class name as the element's tag, then "<" name ">" value "</" name ">"
// for every property with a name whose ShouldSave holds; an object property's
// value is the owned object's block, an array's value its items in turn.
// Values are escaped (& < > " '), so any text gives well-formed XML.
void WriteObjectXml(const CObject* object, CFileHandle* stream);

// The name with every blank, "?", "&" and "'" replaced by "_".
CTextString MakeXmlTagName(const char* name);
// The text with &, <, >, " and ' written as entities.
CTextString EscapeXmlText(const CTextString& text);

}  // namespace ql
