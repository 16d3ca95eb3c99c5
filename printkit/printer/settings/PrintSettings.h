#pragma once
// One set of print settings of a printer (for images or for documents): a
// plain value type whose 25 values keep a binding order, because a printer's
// stored record holds them as an array in exactly this order. -1 is "not set".
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "printkit/base/JsonSerializable.h"
#include "printkit/vesk/VeskTypes.h"

namespace orvane::sdk::rendering::json {
class CJsonObject;
}

namespace orvane::sdk::rendering::printer {

class CPrintSettings : public json::IJsonSerializable {
 public:
  static constexpr size_t kValueCount = 25;
  static constexpr uint32_t kUnsetDimension = 0xFFFFFFFFu;

  CPrintSettings();
  // Parses the text and reads it; throws CKrelException(1) when it is not JSON.
  explicit CPrintSettings(const std::string& text);
  // Copies share the JSON object.
  CPrintSettings(const CPrintSettings& other) = default;
  CPrintSettings& operator=(const CPrintSettings& other) = default;
  ~CPrintSettings() override = default;

  std::string toJsonString() override;
  std::shared_ptr<json::CJsonObject> toJsonObject() override;
  void parseJson() override;

  // The 25 values in their binding order; the custom sizes as their bits.
  std::array<int32_t, kValueCount> toArray() const;
  void fromArray(const std::array<int32_t, kValueCount>& values);

  int32_t size = -1;
  int32_t media = -1;
  int32_t colorMode = -1;
  int32_t duplex = -1;
  int32_t borderless = -1;
  int32_t printQuality = -1;
  int32_t inputbinid = -1;
  int32_t papergap = -1;
  int32_t loadmedia = -1;
  int32_t multiTrayType = -1;
  int32_t multiTrayObjPos = -1;
  int32_t copies = 0;
  int32_t spareValue = -1;
  std::shared_ptr<json::CJsonObject> m_JsonObject;
  int32_t customPapertype = -1;
  int32_t printPurpose = -1;
  int32_t printcolormodeIntent = -1;
  int32_t paperOrient = -1;
  int32_t rollfit = -1;
  int32_t paperSave = -1;
  int32_t grayscaleThroughMode = -1;
  int32_t rotate = -1;
  int32_t fitPage = -1;
  int32_t renderingResolution = -1;
  uint32_t papersizeCustomWidth = kUnsetDimension;
  uint32_t papersizeCustomHeight = kUnsetDimension;
};

// Copies the settings only large-format printers take into a command
// library record (its quality level left unset); the custom paper sizes are
// the caller's, since callers differ on when they apply.
void SetLargeFormatFields(const CPrintSettings& s, VESK_PRINT_SETTINGS& r);

}  // namespace orvane::sdk::rendering::printer
