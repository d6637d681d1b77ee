// The form-field encoder of URL-encoded bodies: EscapeText / EscapeBuffer
// (ASCII letters, digits and "_" kept, a blank "+", every other byte "%XX")
// and AppendFormField, which adds "name=value" with both sides escaped.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

CTextString EscapeBuffer(const uint8_t* bytes, int count);
CTextString EscapeText(const char* text);
// Appends the escaped bytes of text to out.
void AppendEscapedText(CTextString* out, const char* text);
// "&" first unless the form is empty, then the escaped name, "=", the escaped value.
void AppendFormField(CTextString* form, const char* name, const char* value);

}  // namespace ql
