/*
 * Walks a CSS text token by token and hands each address it meets to checkAddress, stopping at the
 * first non-zero code. CssTokenizer copies the text with its line breaks evened out, and next()
 * then gives one decoded token per call until End. checkCssAddresses keeps a stack of the open
 * functions and brackets, since only the surroundings tell whether a string is an address or plain
 * text. The scan goes forward once, so an address is judged as soon as its token is complete.
 */
#include "workshelf/works/svg/CssAddresses.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/Utf.h"
#include "workshelf/works/svg/SvgUrlRules.h"

namespace orvane::workshelf::svg {
namespace {

enum class Kind : uint8_t {
  End,
  Whitespace,
  String,
  BadString,
  Url,
  BadUrl,
  Function,
  AtKeyword,
  Ident,
  OpenParen,
  CloseParen,
  OpenSquare,
  CloseSquare,
  OpenCurly,
  CloseCurly,
  Other,
};

// Ident, AtKeyword, Function, String, BadString and Url fill the value; the other kinds leave it
// empty. Strings and urls keep their case.
struct Token {
  Kind kind = Kind::End;
  std::string value;  // decoded; names in small letters
};

// Lies outside the 0 to 255 that at() gives for real bytes, so every character test below fails on
// it and the loops stop at the end of the text.
constexpr int kEof = -1;

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isQuote(int c) { return c == '"' || c == '\''; }
// Any byte of a multi-byte UTF-8 character counts, as the character would.
bool isNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool isNameChar(int c) { return isNameStart(c) || isDigit(c) || c == '-'; }
bool isNonPrintable(int c) { return (c >= 0 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char32_t kReplacement = 0xFFFD;

// The tokenizer of the CSS syntax, as far as addresses need it: where strings,
// comments, url tokens, functions and at-rules begin and end, and the values
// they decode to. Numbers and punctuation are passed over as Other.
class CssTokenizer {
 public:
  explicit CssTokenizer(std::string_view css) {
    // Line breaks of every kind read as one line feed; NUL as U+FFFD.
    text_.reserve(css.size());
    for (size_t i = 0; i < css.size(); ++i) {
      const char c = css[i];
      if (c == '\r') {
        text_.push_back('\n');
        // Without this, a backslash before "\r\n" would continue the string over the first break
        // and the second would end it as a BadString.
        if (i + 1 < css.size() && css[i + 1] == '\n') ++i;
      } else if (c == '\f') {
        text_.push_back('\n');
      } else if (c == '\0') {
        platform::text::appendUtf8(text_, kReplacement);
      } else {
        text_.push_back(c);
      }
    }
  }

  Token next() {
    skipComments();
    const int c = at(0);
    if (c == kEof) return {Kind::End, {}};
    if (isWhite(c)) {
      while (isWhite(at(0))) ++pos_;
      return {Kind::Whitespace, {}};
    }
    if (isQuote(c)) {
      ++pos_;
      return string(static_cast<char>(c));
    }
    if (isDigit(c) || ((c == '+' || c == '.') && startsNumber())) return numeric();
    if (c == '-') {
      if (startsNumber()) return numeric();
      // Must come before startsName, which would take the "--" of "-->" for the start of a name.
      if (at(1) == '-' && at(2) == '>') return skip(3);
      if (startsName(0)) return identLike();
      return skip(1);
    }
    // The name is consumed with the "#", so "#url(" gives Other and OpenParen and not a url
    // function.
    if (c == '#' && (isNameChar(at(1)) || validEscape(1))) {
      ++pos_;
      name();
      return {Kind::Other, {}};
    }
    if (c == '@' && startsName(1)) {
      ++pos_;
      return {Kind::AtKeyword, lowered(name())};
    }
    if (c == '<' && at(1) == '!' && at(2) == '-' && at(3) == '-') return skip(4);
    if (isNameStart(c) || (c == '\\' && validEscape(0))) return identLike();
    ++pos_;
    switch (c) {
      case '(': return {Kind::OpenParen, {}};
      case ')': return {Kind::CloseParen, {}};
      case '[': return {Kind::OpenSquare, {}};
      case ']': return {Kind::CloseSquare, {}};
      case '{': return {Kind::OpenCurly, {}};
      case '}': return {Kind::CloseCurly, {}};
      default: return {Kind::Other, {}};
    }
  }

 private:
  // The unsigned cast matters: as a signed char, byte 0xFF would equal kEof and end the scan
  // early.
  int at(size_t k) const {
    return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : kEof;
  }

  Token skip(size_t n) {
    pos_ += n;
    return {Kind::Other, {}};
  }

  static std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
  }

  void skipComments() {
    while (at(0) == '/' && at(1) == '*') {
      // An unclosed comment runs to the end of the text.
      const size_t end = text_.find("*/", pos_ + 2);
      pos_ = end == std::string::npos ? text_.size() : end + 2;
    }
  }

  // A backslash at the very end counts as valid; escape() then yields U+FFFD.
  bool validEscape(size_t k) const { return at(k) == '\\' && at(k + 1) != '\n'; }

  bool startsName(size_t k) const {
    const int c = at(k);
    if (c == '-') return isNameStart(at(k + 1)) || at(k + 1) == '-' || validEscape(k + 1);
    if (c == '\\') return validEscape(k);
    return isNameStart(c);
  }

  bool startsNumber() const {
    const int c = at(0);
    if (c == '+' || c == '-') return isDigit(at(1)) || (at(1) == '.' && isDigit(at(2)));
    if (c == '.') return isDigit(at(1));
    return isDigit(c);
  }

  // After the backslash.
  void escape(std::string& out) {
    const int c = at(0);
    if (c == kEof) {
      platform::text::appendUtf8(out, kReplacement);
      return;
    }
    // Only one byte is taken; the rest of a multi-byte character follows as ordinary bytes of the
    // name, string or url.
    if (!isHex(c)) {
      out.push_back(static_cast<char>(c));
      ++pos_;
      return;
    }
    char32_t cp = 0;
    // At most six digits, so cp cannot overflow. In "u\72l(" the digits 7 and 2 give 7 * 16 + 2 =
    // 114, "r"; "l" is no hex digit and ends the escape, so the name reads "url".
    for (int n = 0; n < 6 && isHex(at(0)); ++n, ++pos_) {
      const int h = at(0);
      cp = cp * 16 + static_cast<char32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    // One white space after the digits belongs to the escape: "\72 l" also reads "rl".
    if (isWhite(at(0))) ++pos_;
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    platform::text::appendUtf8(out, cp);
  }

  std::string name() {
    std::string out;
    for (;;) {
      if (isNameChar(at(0))) {
        out.push_back(static_cast<char>(at(0)));
        ++pos_;
      } else if (validEscape(0)) {
        ++pos_;
        escape(out);
      } else {
        return out;
      }
    }
  }

  Token numeric() {
    if (at(0) == '+' || at(0) == '-') ++pos_;
    while (isDigit(at(0))) ++pos_;
    if (at(0) == '.' && isDigit(at(1))) {
      ++pos_;
      while (isDigit(at(0))) ++pos_;
    }
    if ((at(0) == 'e' || at(0) == 'E') &&
        (isDigit(at(1)) || ((at(1) == '+' || at(1) == '-') && isDigit(at(2))))) {
      pos_ += 2;
      while (isDigit(at(0))) ++pos_;
    }
    // The unit goes with the number, so "1url(" is a number and a parenthesis, not a url function.
    if (startsName(0)) {
      name();
    } else if (at(0) == '%') {
      ++pos_;
    }
    return {Kind::Other, {}};
  }

  Token string(char quote) {
    Token t{Kind::String, {}};
    for (;;) {
      const int c = at(0);
      if (c == kEof) return t;
      if (c == quote) {
        ++pos_;
        return t;
      }
      // The line break stays unread and becomes the next token. The value read so far is kept,
      // because checkCssAddresses judges a BadString like a String.
      if (c == '\n') {
        t.kind = Kind::BadString;
        return t;
      }
      ++pos_;
      if (c != '\\') {
        t.value.push_back(static_cast<char>(c));
      } else if (at(0) == '\n') {
        ++pos_;  // a line continued
      } else if (at(0) != kEof) {
        escape(t.value);
      }
    }
  }

  Token identLike() {
    std::string n = lowered(name());
    if (at(0) != '(') return {Kind::Ident, std::move(n)};
    ++pos_;
    if (n == "url") {
      while (isWhite(at(0)) && isWhite(at(1))) ++pos_;
      // The loop above leaves one white space at most, so two characters decide. With a quote
      // next, "url(" is an ordinary function and its string comes as a token of its own; otherwise
      // the whole address is read here as one Url.
      if (!isQuote(at(0)) && !(isWhite(at(0)) && isQuote(at(1)))) return url();
    }
    return {Kind::Function, std::move(n)};
  }

  Token url() {
    Token t{Kind::Url, {}};
    while (isWhite(at(0))) ++pos_;
    for (;;) {
      const int c = at(0);
      if (c == kEof) return t;
      if (c == ')') {
        ++pos_;
        return t;
      }
      if (isWhite(c)) {
        while (isWhite(at(0))) ++pos_;
        // White space may only trail the address: "url(a )" is whole, "url(a b)" is bad.
        if (at(0) == ')' || at(0) == kEof) continue;
        return badUrl();
      }
      if (isQuote(c) || c == '(' || isNonPrintable(c)) return badUrl();
      if (c == '\\') {
        if (!validEscape(0)) return badUrl();
        ++pos_;
        escape(t.value);
        continue;
      }
      t.value.push_back(static_cast<char>(c));
      ++pos_;
    }
  }

  Token badUrl() {
    for (;;) {
      const int c = at(0);
      if (c == kEof) break;
      if (c == ')') {
        ++pos_;
        break;
      }
      // Escapes are stepped over as a unit, so the parenthesis in "\)" does not end the bad url.
      if (validEscape(0)) {
        ++pos_;
        std::string ignored;
        escape(ignored);
      } else {
        ++pos_;
      }
    }
    return {Kind::BadUrl, {}};
  }

  std::string text_;
  size_t pos_ = 0;
};

// A vendor prefix ("-webkit-image-set") names the same function.
std::string_view withoutVendorPrefix(std::string_view name) {
  // "-webkit-image-set" has its second dash at index 7 and gives "image-set"; a name starting with
  // "--" is left whole.
  if (name.size() < 3 || name[0] != '-' || name[1] == '-') return name;
  const size_t dash = name.find('-', 2);
  return dash == std::string_view::npos ? name : name.substr(dash + 1);
}

bool takesAddress(std::string_view name) {
  for (std::string_view f : {"url", "image-set", "image", "cross-fade", "element", "src"}) {
    if (name == f) return true;
  }
  return false;
}

// What may stand inside a function that takes an address: functions that
// give no address of their own (a type, a gradient, a colour, a number).
bool givesNoAddress(std::string_view name) {
  // The suffix also covers forms such as "repeating-linear-gradient".
  if (name.ends_with("gradient")) return true;
  for (std::string_view f : {"type", "rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color",
                             "color-mix", "calc", "min", "max", "clamp"}) {
    if (name == f) return true;
  }
  return false;
}

// No style nests blocks this deep; the bound keeps the scan's memory small.
constexpr size_t kMaxNesting = 1000;

// One entry for each function or bracket not yet closed. A plain bracket can inherit address but
// never sets addressFunction, so closing it leaves the count of address functions alone.
struct Open {
  Kind closer;
  bool address;          // a string directly here is an address
  bool addressFunction;  // opened by a function that takes one
};

}  // namespace

int checkCssAddresses(std::string_view css) {
  CssTokenizer tokens(css);
  std::vector<Open> open;
  // Equals the number of stack entries with addressFunction set. It looks through inner functions:
  // in "image-set(calc(var(--x)))" the innermost is calc, yet var is still refused.
  int addressFunctions = 0;  // open functions that take an address
  bool afterImport = false;
  for (Token t = tokens.next(); t.kind != Kind::End; t = tokens.next()) {
    // Skipped before afterImport is cleared, so white space may stand between "@import" and its
    // string.
    if (t.kind == Kind::Whitespace) continue;
    if (open.size() >= kMaxNesting) return kSvgReaderError;
    // The flag lasts for just the next token that is not white space.
    const bool importTarget = afterImport;
    afterImport = false;
    const bool inAddress = !open.empty() && open.back().address;
    switch (t.kind) {
      case Kind::Url:
        if (int code = checkAddress(t.value)) return code;
        break;
      case Kind::BadUrl:
        return kSvgNotAnImage;
      case Kind::String:
      case Kind::BadString:
        if (inAddress || importTarget) {
          if (int code = checkAddress(t.value)) return code;
        }
        break;
      case Kind::AtKeyword:
        afterImport = t.value == "import";
        break;
      case Kind::Function: {
        const std::string_view name = withoutVendorPrefix(t.value);
        const bool address = takesAddress(name);
        // Outside address functions any name passes, so "color: var(--x)" is no error.
        if (addressFunctions > 0 && !address && !givesNoAddress(name)) return kSvgNotAnImage;
        // A function that takes no address switches address off for its own strings: in
        // "image-set('a.png' type('image/png'))" only 'a.png' is checked.
        open.push_back({Kind::CloseParen, address, address});
        if (address) ++addressFunctions;
        break;
      }
      // A block inside a function is still part of what the function reads.
      case Kind::OpenParen:
        // Inherits the flag, so the string in "image-set(('a.png'))" is still checked.
        open.push_back({Kind::CloseParen, inAddress, false});
        break;
      case Kind::OpenSquare:
        open.push_back({Kind::CloseSquare, inAddress, false});
        break;
      case Kind::OpenCurly:
        open.push_back({Kind::CloseCurly, inAddress, false});
        break;
      case Kind::CloseParen:
      case Kind::CloseSquare:
      case Kind::CloseCurly:
        // A closer that matches nothing open is an ordinary token in CSS.
        if (!open.empty() && open.back().closer == t.kind) {
          if (open.back().addressFunction) --addressFunctions;
          open.pop_back();
        }
        break;
      default:
        break;
    }
  }
  // Blocks still open at the end need no handling, since their contents were judged as they were
  // read.
  return kSvgPass;
}

}  // namespace orvane::workshelf::svg
