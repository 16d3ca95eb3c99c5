#include "workshelf/works/svg/SvgUrlRules.h"

#include <array>
#include <string>

#include "workshelf/works/svg/CssAddresses.h"

namespace orvane::workshelf::svg {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view skipWhite(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSvgWhite(text[i])) ++i;
  return text.substr(i);
}

std::string_view trimWhiteEnd(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && isSvgWhite(text[n - 1])) --n;
  return text.substr(0, n);
}

// Matches `word` (small letters) at the start of text without case, passing
// over tabs and line breaks; answers what follows, or npos.
size_t matchLooseWord(std::string_view text, std::string_view word) {
  size_t i = 0;
  for (char w : word) {
    while (i < text.size() && (text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size() || lower(text[i]) != w) return std::string_view::npos;
    ++i;
  }
  return i;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// "data", white space, ":", white space, then a raster image type ended by
// ";" or ",". Anything else that a data URL can carry (HTML, SVG with its own
// scripts) is refused.
bool isRasterImageDataUrl(std::string_view ref) {
  std::string_view rest = ref.substr(4);
  rest = skipWhite(rest);
  if (rest.empty() || rest[0] != ':') return false;
  rest = skipWhite(rest.substr(1));
  static constexpr std::array<std::string_view, 4> kTypes = {"image/png", "image/jpeg", "image/jpg",
                                                             "image/gif"};
  for (std::string_view type : kTypes) {
    if (startsWithNoCase(rest, type) && rest.size() > type.size() &&
        (rest[type.size()] == ';' || rest[type.size()] == ',')) {
      return true;
    }
  }
  return false;
}

int checkWrittenTarget(std::string_view reference) {
  reference = skipWhite(reference);
  if (reference.empty() || reference[0] == '#') return kSvgPass;
  if (hasUriScheme(reference)) {
    const bool data = startsWithNoCase(reference, "data");
    return data && isRasterImageDataUrl(reference) ? kSvgPass : kSvgForeignScheme;
  }
  // "//host/x.png" (or with backslashes, which browsers read as slashes) is
  // another site's address without a scheme.
  if (reference.size() >= 2 && (reference[0] == '/' || reference[0] == '\\') &&
      (reference[1] == '/' || reference[1] == '\\')) {
    return kSvgForeignScheme;
  }
  reference = trimWhiteEnd(reference);
  for (std::string_view suffix : {".gif", ".jpeg", ".jpg", ".vqk", ".png"}) {
    if (endsWithNoCase(reference, suffix)) return kSvgPass;
  }
  return kSvgNotAnImage;
}

// The reference as a URL parser reads it: tabs and line breaks dropped
// everywhere, control characters and spaces cut from both ends. An escape in
// CSS can write any of them into a scheme ("ht\9 tp:").
std::string parsedForm(std::string_view reference) {
  std::string out;
  out.reserve(reference.size());
  for (char c : reference) {
    if (c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  }
  const auto isCut = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  size_t end = out.size();
  while (end > 0 && isCut(out[end - 1])) --end;
  size_t start = 0;
  while (start < end && isCut(out[start])) ++start;
  return out.substr(start, end - start);
}

// The url( scanner. Answers the first failure, else 0.
int checkUrlFunctions(std::string_view text) {
  enum class State { Boundary, InWord, U, UR, URL };
  State state = State::Boundary;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (state) {
      case State::Boundary:
        if (c == 'u') state = State::U;
        else if (isWordChar(c)) state = State::InWord;
        ++i;
        continue;
      case State::InWord:
        if (!isWordChar(c)) state = State::Boundary;
        ++i;
        continue;
      case State::U:
        state = isSvgWhite(c) ? State::Boundary : (c == 'r' ? State::UR : State::InWord);
        ++i;
        continue;
      case State::UR:
        state = isSvgWhite(c) ? State::Boundary : (c == 'l' ? State::URL : State::InWord);
        ++i;
        continue;
      case State::URL:
        if (isSvgWhite(c)) {
          ++i;
          continue;
        }
        if (c != '(') {
          state = State::InWord;
          ++i;
          continue;
        }
        break;
    }
    // A reference starts after "(".
    ++i;
    while (i < text.size() && isSvgWhite(text[i])) ++i;
    if (i < text.size() && text[i] == ')') {
      ++i;
      state = State::Boundary;
      continue;
    }
    char quote = 0;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) quote = text[i++];
    const size_t start = i;
    bool escaped = false;
    while (i < text.size()) {
      const char r = text[i];
      if (quote != 0 && r == quote && !escaped) break;
      if (quote == 0 && r == ')') break;
      if (r == '\\') escaped = !escaped;
      else if (!(quote != 0 && r == quote)) escaped = false;
      ++i;
    }
    if (int code = checkAddress(text.substr(start, i - start))) return code;
    if (i < text.size()) ++i;
    state = State::Boundary;
  }
  return kSvgPass;
}

// @import "address" reaches out like url( does, without the word url.
int checkImports(std::string_view text) {
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (!startsWithNoCase(text.substr(at + 1), "import")) continue;
    size_t i = at + 7;
    while (i < text.size() && isSvgWhite(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
    const char quote = text[i++];
    const size_t start = i;
    bool escaped = false;
    while (i < text.size() && !(text[i] == quote && !escaped)) {
      escaped = text[i] == '\\' ? !escaped : false;
      ++i;
    }
    if (int code = checkAddress(text.substr(start, i - start))) return code;
    // On after the address: a rescan of it from every "@" inside it would
    // make the time grow with the square of the text.
    at = i;
  }
  return kSvgPass;
}

}  // namespace

bool isSvgWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool hasUriScheme(std::string_view text) {
  text = skipWhite(text);
  if (text.empty() || !isAsciiLetter(text[0])) return false;
  size_t i = 1;
  while (i < text.size() && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  while (i < text.size() && isSvgWhite(text[i])) ++i;
  return i < text.size() && text[i] == ':';
}

bool anyTokenHasUriScheme(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (hasUriScheme(text.substr(i))) return true;
    while (i < text.size() && isSvgWhite(text[i])) ++i;
    while (i < text.size() && !isSvgWhite(text[i])) ++i;
  }
  return false;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

bool isEventAttributeName(std::string_view localName) { return startsWithNoCase(localName, "on"); }

int checkNotScriptUrl(std::string_view text) {
  // URL parsers also drop leading control characters, not only white space.
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  text = text.substr(i);
  const size_t end = matchLooseWord(text, "javascript");
  if (end == std::string_view::npos) return kSvgPass;
  return skipWhite(text.substr(end)).starts_with(':') ? kSvgScriptUrl : kSvgPass;
}

int checkUrlTarget(std::string_view reference) {
  if (int code = checkWrittenTarget(reference)) return code;
  return checkWrittenTarget(parsedForm(reference));
}

int checkAddress(std::string_view reference) {
  if (int code = checkNotScriptUrl(reference)) return code;
  return checkUrlTarget(reference);
}

int checkUrlReferences(std::string_view text) {
  if (int code = checkUrlFunctions(text)) return code;
  if (int code = checkImports(text)) return code;
  return checkCssAddresses(text);
}

}  // namespace orvane::workshelf::svg
