// The form-field encoder (see the header).
#include "core/FormFieldEncoding.h"

#include <cstring>

namespace ql {
namespace {

// Percent-encodes bytes for form bodies. The public functions filter out null input and reserve
// the worst case of three characters per byte, then hand over to AppendEscapedBytes, which writes
// straight into the target string. A body is built by calling AppendFormField repeatedly on one
// string, whose emptiness decides whether a separator is due.
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsKept(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void AppendEscapedBytes(CTextString* out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (IsKept(c)) {
      *out += static_cast<char>(c);
    } else if (c == ' ') {
      *out += '+';
    } else {
      // The high four bits come first, and the final zero ends the text for the append: byte 0x2F
      // gives "%2F".
      const char escaped[4] = {'%', kHexDigits[c >> 4], kHexDigits[c & 15], 0};
      *out += escaped;
    }
  }
}

}  // namespace

CTextString EscapeBuffer(const uint8_t* bytes, int count) {
  CTextString out;
  if (!bytes || count <= 0) return out;
  out.Reserve(count * 3);
  AppendEscapedBytes(&out, bytes, size_t(count));
  return out;
}

CTextString EscapeText(const char* text) {
  CTextString out;
  AppendEscapedText(&out, text);
  return out;
}

void AppendEscapedText(CTextString* out, const char* text) {
  if (!out || !text) return;
  const size_t n = std::strlen(text);
  out->Reserve(int(size_t(out->GetLength()) + n * 3));
  AppendEscapedBytes(out, reinterpret_cast<const uint8_t*>(text), n);
}

void AppendFormField(CTextString* form, const char* name, const char* value) {
  if (!form) return;
  if (form->IsNotEmpty()) *form += '&';
  AppendEscapedText(form, name ? name : "");
  *form += '=';
  AppendEscapedText(form, value ? value : "");
}

}  // namespace ql
