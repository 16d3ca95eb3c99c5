#pragma once
// The saved-layout store in <base>/svgs: one folder per layout, saved, listed
// page by page, loaded and deleted. The caller serialises the operations
// (the controller's svgMutex, which the clean-up also takes).
#include <cstdint>
#include <string>

namespace orvane::sdk::rendering::svg {

class SvgManager {
 public:
  static constexpr const char* kFolderName = "svgs";
  static constexpr const char* kDeleted = "1";
  static constexpr const char* kNoSuchSvg = "svg doesn't exist";
  // The answers of the save request.
  static constexpr const char* kSaved = "1";
  static constexpr const char* kNotSaved = "0";

  SvgManager();

  // False when the argument is not a layout or the layout cannot be written.
  bool SaveSvg(const std::string& argument);
  // {"result","offset","count","totalCount","items"}: up to "count" layouts
  // after the first "offset" loadable ones, in the order the folder lists them.
  std::string GetSavedSVGList(const std::string& argument);
  // The layout's five keys, or kNoSuchSvg.
  std::string LoadSvg(const std::string& argument);
  // kDeleted, or kNoSuchSvg.
  std::string DeleteSavedSvg(const std::string& argument);
  // The three throw CKrelException for an argument that is not JSON.

  // What each request answers when it fails before or around its operation.
  static std::string SaveFailure(int32_t code);
  static std::string ListFailure(int32_t code);
  static std::string NoSuchSvg(int32_t code);

 private:
  // The list failure body with "offset" as read so far.
  static std::string listFailure(int32_t code, int32_t offset);
  std::string folder;
};

}  // namespace orvane::sdk::rendering::svg
