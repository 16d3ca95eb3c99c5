#pragma once
// A new UUID in its text form, as the SDK names print images and jobs.
#include <optional>
#include <string>

namespace orvane::sdk::rendering::util {

// nullopt when no UUID can be made (no network address to make it from); an
// empty text when one was made but could not be written out.
std::optional<std::string> NewUuidText();

}  // namespace orvane::sdk::rendering::util
