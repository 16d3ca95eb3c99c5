/*
 * Builds an error answer by quoting both parts through the JSON writer, where invalid UTF-8 is
 * replaced by U+FFFD instead of raising an exception.
 */
#include "workshelf/base/ErrorText.h"

#include <nlohmann/json.hpp>

namespace orvane::workshelf {

std::string makeErrorText(const std::string& code, const std::string& message) {
  const auto quoted = [](const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  return "{ \"errorCode\" : " + quoted(code) + ", \"errorMessage\" : " + quoted(message) + " }";
}

}  // namespace orvane::workshelf
