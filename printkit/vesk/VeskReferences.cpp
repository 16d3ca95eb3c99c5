/*
 * Turns the raw bytes of a scanned value into plain text. FoundText decides whether decoding is
 * needed at all: values without an ampersand and CDATA content are used in place, and only the
 * rest are copied through VESK_DecodeText. An in-place value points into the response, so the
 * response must outlive the FoundText. Neither form is null-terminated; use the size with the
 * data.
 */
#include <cstring>

#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskText.h"

namespace {

// Decimal or hexadecimal digits up to ";" as a character XML can carry; 0 otherwise.
uint32_t referenceCode(const char* p, uint32_t n, bool hex) {
  // Reached for "&#x;", where nothing follows the x.
  if (n == 0) return 0;
  uint32_t code = 0;
  for (uint32_t i = 0; i < n; ++i) {
    char c = p[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return 0;
    code = code * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps the next step within 32 bits: at most 0x10FFFF * 16 + 15.
    // Leading zeros do no harm.
    if (code > 0x10FFFF) return 0;
  }
  // Leaves out most control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF.
  // Zero is left out too, which frees it to mean failure.
  bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                 (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
  return allowed ? code : 0;
}

// Writes one to four bytes and answers how many; 0x20AC becomes E2 82 AC. The caller provides the
// room.
uint32_t putUtf8(uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

}  // namespace

// Output is not scanned again, so "&amp;lt;" gives "&lt;" and not "<". A reference always takes
// more bytes than its character: the shortest with four UTF-8 bytes, "&#x10000;", has nine.
uint32_t VESK_DecodeText(const char* in, uint32_t length, char* out) {
  static const struct {
    const char* name;
    char c;
  } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  uint32_t n = 0;
  for (uint32_t i = 0; i < length;) {
    if (in[i] != '&') {
      out[n++] = in[i++];
      continue;
    }
    // A reference is short (leading zeros aside); look no further for its ";".
    uint32_t limit = length - i < 32 ? length - i : 32;
    const char* semi = static_cast<const char*>(memchr(in + i, ';', limit));
    uint32_t written = 0;
    if (semi) {
      const char* body = in + i + 1;
      uint32_t bodyLength = static_cast<uint32_t>(semi - body);
      if (bodyLength > 1 && body[0] == '#') {
        bool hex = body[1] == 'x';
        uint32_t code = referenceCode(body + (hex ? 2 : 1), bodyLength - (hex ? 2 : 1), hex);
        if (code) written = putUtf8(code, out + n);
      } else {
        for (const auto& e : kEntities) {
          if (bodyLength == strlen(e.name) && memcmp(body, e.name, bodyLength) == 0) {
            out[n] = e.c;
            written = 1;
          }
        }
      }
    }
    if (written) {
      n += written;
      i = static_cast<uint32_t>(semi - in) + 1;
    } else {
      // Only the ampersand is copied and the scan resumes right after it, so "&&lt;" still yields
      // "&<".
      out[n++] = in[i++];  // not a reference: kept as written
    }
  }
  return n;
}

// Looks at the nine bytes just before the value, so text must be the start of the response; the
// offset test keeps the read from going before it.
bool VESK_IsCdataText(const char* text, uint32_t offset) {
  return text && offset >= 9 && memcmp(text + offset - 9, "<![CDATA[", 9) == 0;
}


vesk::FoundText::FoundText(const char* text, uint32_t offset, uint32_t length) {
  const char* p = text + offset;
  if (!length || VESK_IsCdataText(text, offset) || !memchr(p, '&', length)) {
    data_ = p;
    size_ = length;
    return;
  }
  // The raw length is enough room, as decoding never lengthens the text.
  owned_ = static_cast<char*>(VESK_Alloc(static_cast<int32_t>(length)));
  if (!owned_) {
    failed_ = true;
    return;
  }
  data_ = owned_;
  size_ = VESK_DecodeText(p, length, owned_);
}

// owned_ is still null when the value was used in place, so VESK_Free has to accept null.
vesk::FoundText::~FoundText() { VESK_Free(owned_); }
