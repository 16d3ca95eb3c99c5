// The print image request: its argument read, the print image made, and the
// answer with the image's identifier and preview.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/images/ImageManager.h"
#include "printkit/images/PrintImage.h"

namespace orvane::sdk::rendering::images {

namespace {

constexpr const char* kLogSource = "images/ImageManagerCreation.cpp";

using Json = nlohmann::json;

}  // namespace

std::string ImageManager::CreateImage(const std::string& argument, const RegisterImage& registerImage) {
  json::CJsonObject request;
  request.parse(argument);
  auto url = request.getString("url");
  if (url == nullptr) {
    KREL_LOG(kError, "CreateImage : url error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  const int32_t shortValue = request.int32At("shortSize").value_or(-1);
  if (shortValue < 0) {
    KREL_LOG(kError, "CreateImage : shortSize error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  std::string sizeLimit = "0";
  if (request.hasKey("imageSizeUpperLimit")) {
    // A limit that is not a whole number of 64 bits is handed on as a text
    // that does not convert: 1.5 is no integer, and is not the 1 of "no limit".
    const std::optional<int64_t> value = request.wholeNumberAt("imageSizeUpperLimit");
    sizeLimit = value ? std::to_string(*value) : "not a number";
  }
  std::optional<Json> exif;
  if (request.hasKey("exifData")) {
    if (auto value = request.getObject("exifData"))
      exif = value->getJson();
    else
      KREL_LOG(kInfo, "CreateImage : exifDataRead failed");
  }
  PrintImage image;
  std::string imageData;
  uint32_t width = 0, height = 0;
  const int32_t code = image.CreateImage(url->getJson().get<std::string>(), imageFolder, previewFolder, sizeLimit,
                                         static_cast<int32_t>(shortValue), imageData, width, height,
                                         exif ? &*exif : nullptr, registerImage);
  if (code != 0) return util::MakeErrorResult(code);
  json::CJsonObject answer;
  answer.setString("id", image.identifier());
  answer.setString("imageData", imageData);
  answer.setUInt("width", width);
  answer.setUInt("height", height);
  return answer.toString();
}

}  // namespace orvane::sdk::rendering::images
