#pragma once
// What the description tags of an ICC profile say about its colour space. Every
// offset and count is checked against the profile's size before it is read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvane::sdk::rendering::images {

enum class ProfileAnswer {
  Srgb,         // a description contains "sRGB"
  AdobeRgb,     // ... "Adobe RGB"
  DisplayP3,    // ... "Display P3"
  None,         // no description decides
  LengthError,  // the profile is too short for what its tag table says
};

// Scans the tag table in order; each description found is handed to
// `onDescription` before it is judged, and the first that decides ends the scan.
ProfileAnswer scanProfileDescriptions(const uint8_t* profile, size_t size,
                                      const std::function<void(const std::string&)>& onDescription = {});

}  // namespace orvane::sdk::rendering::images
