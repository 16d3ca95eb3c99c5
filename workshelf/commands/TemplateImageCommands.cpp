// The template image commands and the SVG check.
#include <algorithm>

#include "workshelf/base/ErrorText.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/TextUtil.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/images/QbjpegDecoder.h"
#include "workshelf/works/images/VqkImage.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {

std::string PovaDesktop::checkSVG(const std::string& params) {
  logArg(__LINE__, "checkSVG", params);
  JsonNode node(params);
  // The list reader stops at the first entry that is not a text: what stood
  // after it would go unchecked, so such a list is refused whole.
  if (node.has("svgs")) {
    const nlohmann::json& list = node.value()["svgs"];
    if (list.is_array() && std::any_of(list.begin(), list.end(), [](const auto& e) { return !e.is_string(); })) {
      return Workshelf::invalidSvgText();
    }
  }
  std::vector<std::string> svgs;
  node.getStringList(svgs, "svgs");
  return Workshelf::checkSVG(svgs);
}

std::string PovaDesktop::createImageId(const std::string& params) {
  logArg(__LINE__, "createImageId", params);
  return Workshelf::createImageId();
}

// Bare Base64 of the contained image, "" when the file is no container.
std::string PovaDesktop::decodeTemplateImage(const std::string& params) {
  logArg(__LINE__, "decodeTemplateImage", params);
  JsonNode node(params);
  std::string path;
  node.getString(path, "path");
  VqkImage image;
  image.load(path);
  std::string answer;
  if (image.size() > 0) toBase64(answer, image.data(), image.size());
  return answer;
}

// "{}" when every entry was written; otherwise the error text naming the
// first entry that failed (the others are still tried). A container that
// cannot be read leaves no file behind.
std::string PovaDesktop::decodeTemplateImages(const std::string& params) {
  JsonNode node(params);
  std::vector<JsonNode> printImgList;
  bool isPreview = false;
  node.getObjectArray(printImgList, "printImgList");
  node.getBool(isPreview, "isPreview");
  std::string failedPath;
  for (JsonNode& entry : printImgList) {
    std::string path, url;
    entry.getString(path, "path");
    entry.getString(url, "url");
    const std::string extension = FileUtil::getExtension(path);
    bool written = true;
    if (extension == ".vqk") {
      VqkImage image;
      image.load(path);
      written = image.size() > 0 && image.save(url);
    } else if (extension == ".qbjpeg") {
      QbjpegDecoder decoder;
      decoder.limit = isPreview ? getLongestShortEdgeLengthInScreens() : 0;
      written = decoder.decodeToFile(path, url);
    }
    if (!written) {
      WS_LOG("PovaDesktop.cpp", 5, "PovaDesktop::decodeTemplateImages : decode error  %s", path.c_str());
      if (failedPath.empty()) failedPath = path;
    }
  }
  if (failedPath.empty()) return "{}";
  return makeErrorText(ErrorCode::kDecodeTemplateImages, "decodeTemplateImages. decode error  " + failedPath);
}

}  // namespace orvane::workshelf
