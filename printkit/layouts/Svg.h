#pragma once
// One saved layout: its name, SVG text, metadata, the ids of the print images
// it uses and a thumbnail. Read from a request's JSON or from its folder
// <base>/svgs/<name>, which holds content.svg, metadata.json,
// image_id_list.txt (the ids joined by ",") and thumbnail.jpg.
#include <memory>
#include <string>
#include <vector>

#include "printkit/base/JsonSerializable.h"

namespace orvane::sdk::rendering::svg {

class CSvg : public json::IJsonSerializable {
 public:
  // Longest name in bytes: well inside the 255 bytes of a folder name.
  static constexpr size_t kMaxNameBytes = 200;
  // A name that can be a layout folder: one UTF-8 folder name of at most
  // kMaxNameBytes, not "." or "..", without "/", "\", ":", a control
  // character or a bidirectional override.
  static bool IsValidName(const std::string& name);
  // The folder of the layout `name` in `svgsFolder`; "" for a name that is
  // not valid or a path too long to build.
  static std::string FolderOf(const std::string& svgsFolder, const std::string& name);
  // As FolderOf, but only when that is a real folder (not a link) lying
  // directly in `svgsFolder`.
  static std::string ExistingFolderOf(const std::string& svgsFolder, const std::string& name);

  CSvg();
  // Parses `text` and reads the five keys; throws CKrelException.
  explicit CSvg(const std::string& text);

  std::string toJsonString() override;
  std::shared_ptr<json::CJsonObject> toJsonObject() override;
  // Reads "name", "content", "metaData", "imageIdList", "thumbnailPath" from the
  // held object; the first that is missing or mistyped throws CKrelException
  // 2002 "<key> error".
  void parseJson() override;

  // Writes the layout into `svgsFolder` whole: a kill leaves the old layout of
  // that name or the new one. False when it cannot.
  bool SaveFiles(const std::string& svgsFolder);
  // Reads the layout `name` of `svgsFolder` without writing anything. False
  // when there is no such layout (a bad name, no folder, metadata that is
  // missing or not JSON).
  bool LoadFiles(const std::string& svgsFolder, const std::string& name);

  const std::string& getName() const { return name; }
  const std::string& getMetaData() const { return metaData; }
  const std::string& getThumbnailPath() const { return thumbnailPath; }

 private:
  std::string name;
  std::string content;
  std::string metaData;  // the text of a JSON object
  std::vector<std::string> imageIdList;
  std::string thumbnailPath;

  std::string source;
  std::shared_ptr<json::CJsonObject> object;

  std::string contentFileName = "content";
  std::string metaDataFileName = "metadata";
  std::string imageIdListFileName = "image_id_list";
  std::string thumbnailFileName = "thumbnail";
};

}  // namespace orvane::sdk::rendering::svg
