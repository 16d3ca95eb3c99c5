#pragma once
// Images handed to the script interface inline: the data URL prefix of the
// image type followed by Base64 without line breaks.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::workshelf {

// imageType as getDataUrlPrefix takes it ("jpg", "jpeg", "png", ...).
std::string makeDataUrl(const std::string& imageType, const uint8_t* bytes, size_t size);

}  // namespace orvane::workshelf
