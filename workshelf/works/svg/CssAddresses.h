#pragma once
// The addresses a CSS text makes a renderer fetch, read as a CSS tokenizer
// reads them: escapes decoded, comments dropped, names compared without case.
// A scan of the raw letters misses "URL(", "u\72l(", "@import/**/'x'" and the
// other functions that take an address.
#include <string_view>

namespace orvane::workshelf::svg {

// 0, or the code of the first address that fails the address rules. An
// address is the value of a url token, a string directly inside url(),
// image-set(), image(), cross-fade(), element() or src() (also with a vendor
// prefix), or the string after @import. Inside those functions a function
// that substitutes a value from elsewhere (var(), attr(), …) or any other
// unknown function is refused, since the address it gives cannot be judged;
// so is a url that is not well-formed.
int checkCssAddresses(std::string_view css);

}  // namespace orvane::workshelf::svg
