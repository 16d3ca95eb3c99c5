#pragma once
// The data manager's error texts. Every error answer is built here, never by hand.
#include <string>

namespace orvane::workshelf {

// A name outside the command table.
inline constexpr const char* kNoSuchMethodText =
    "{ \"result\" : \"false\", \"code\" : \"10019001\", \"message\" : \"no such method\" }";
// An exception that escaped a handler.
inline constexpr const char* kUnexpectedExceptionText =
    "{\"errorCode\":\"10019999\",\"errorMessage\":\"Unexpected exception\" }";

// { "errorCode" : "<code>", "errorMessage" : "<message>" }, the message written
// as JSON string content (so a path's backslashes come out doubled).
std::string makeErrorText(const std::string& code, const std::string& message);

}  // namespace orvane::workshelf
