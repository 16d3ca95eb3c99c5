// The commands on a work's photos and template previews.
#include "workshelf/base/JsonNode.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {

std::string PovaDesktop::registImages(const std::string& params) {
  logArg(__LINE__, "registImages", params);
  JsonNode node(params);
  std::string workId;
  std::vector<std::string> selectedImages, originalImages;
  node.getString(workId, "workId");
  node.getStringList(selectedImages, "selectedImages");
  // An explicit null counts as a missing key: in both cases the store gets an empty list of
  // originals.
  if (node.has("originalImages") && !node.value()["originalImages"].is_null()) {
    node.getStringList(originalImages, "originalImages");
  }
  return Workshelf::registImages(workId, selectedImages, originalImages);
}

// The entries of printImgList go to the store as nodes, so their fields are read there and not
// here. The parameter text is not logged.
std::string PovaDesktop::getTemplateImages(const std::string& params) {
  JsonNode node(params);
  std::string workId;
  std::vector<JsonNode> printImgList;
  node.getString(workId, "workId");
  node.getObjectArray(printImgList, "printImgList");
  return Workshelf::getTemplateImages(workId, printImgList);
}

}  // namespace orvane::workshelf
