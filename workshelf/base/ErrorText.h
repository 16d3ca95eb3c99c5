#pragma once
// The data manager's error texts. Every error answer is built here, never by hand.
#include <cstddef>
#include <string>

#include "workshelf/base/ErrorCodes.h"

namespace orvane::workshelf {
namespace detail {

// String literals joined at compile time, so that a fixed text names its code
// instead of repeating it.
template <size_t... N>
struct JoinedText {
  constexpr JoinedText(const char (&... parts)[N]) {
    size_t at = 0;
    ((append(parts, N - 1, at)), ...);
  }
  constexpr void append(const char* part, size_t size, size_t& at) {
    for (size_t i = 0; i < size; ++i) text[at++] = part[i];
  }
  char text[(N + ...) - sizeof...(N) + 1] = {};
};

inline constexpr JoinedText kNoSuchMethod{"{ \"result\" : \"false\", \"code\" : \"", ErrorCode::kNoSuchMethod,
                                          "\", \"message\" : \"no such method\" }"};
inline constexpr JoinedText kUnexpectedException{"{\"errorCode\":\"", ErrorCode::kUnexpectedException,
                                                 "\",\"errorMessage\":\"Unexpected exception\" }"};

}  // namespace detail

// A name outside the command table.
inline constexpr const char* kNoSuchMethodText = detail::kNoSuchMethod.text;
// An exception that escaped a handler.
inline constexpr const char* kUnexpectedExceptionText = detail::kUnexpectedException.text;

// { "errorCode" : "<code>", "errorMessage" : "<message>" }, the message written
// as JSON string content (so a path's backslashes come out doubled).
std::string makeErrorText(const std::string& code, const std::string& message);

}  // namespace orvane::workshelf
