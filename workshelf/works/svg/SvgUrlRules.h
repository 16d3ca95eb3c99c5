#pragma once
// The text rules of the SVG safety check: script URLs, URI schemes, url( and
// @import references. Each rule answers 0 for a pass or the failure code.
#include <string_view>

namespace orvane::workshelf::svg {

enum SvgCheckCode : int {
  kSvgPass = 0,
  kSvgCannotOpen = -2000,
  kSvgReaderError = -1000,
  kSvgElementWithoutName = -1001,
  kSvgAttributeWithoutName = -1101,
  kSvgAttributeWithoutValue = -1102,
  kSvgScriptElement = 1001,
  kSvgEventAttribute = 1002,
  kSvgScriptUrl = 1003,
  kSvgEmbeddingElement = 1004,
  kSvgSchemaLocation = 2001,
  kSvgForeignScheme = 2002,
  kSvgNotAnImage = 2003,
};

// Space, tab, carriage return and line feed.
bool isSvgWhite(char c);
// After leading white space: a letter, then letters, digits, "+", "-" or ".",
// optional white space, then ":".
bool hasUriScheme(std::string_view text);
bool anyTokenHasUriScheme(std::string_view text);
// ASCII capitals of the text compare as small letters; the suffix is small.
bool endsWithNoCase(std::string_view text, std::string_view suffix);
// Case-insensitive "on" at the start of an attribute's local name.
bool isEventAttributeName(std::string_view localName);

// 1003 when the text is a script URL. Case is ignored, and so are tabs and
// line breaks inside the word, since URL parsers drop them before they look
// at the scheme.
int checkNotScriptUrl(std::string_view text);
// One reference: empty or "#..." pass; a scheme passes only as a data URL of a
// raster image type; "//host" names another site; any other relative reference
// must end in an image extension. The rules hold for the reference as written
// and as a URL parser reads it (tabs and line breaks dropped, control
// characters cut from the ends).
int checkUrlTarget(std::string_view reference);
// checkNotScriptUrl, then checkUrlTarget.
int checkAddress(std::string_view reference);
// Every url( reference of a style-like text and every @import of a quoted
// address, found in the letters as written, then every address the text
// fetches as CSS (checkCssAddresses); each through checkAddress.
int checkUrlReferences(std::string_view text);

}  // namespace orvane::workshelf::svg
