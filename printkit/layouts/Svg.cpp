#include "printkit/layouts/Svg.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/fs/RegularFile.h"
#include "platform/fs/StagedFolder.h"
#include "platform/text/Names.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::svg {

namespace fs = std::filesystem;
using util::CKrelException;
using util::FileUtil;
using util::PathUtil;

namespace {

constexpr const char* kLogSource = "layouts/Svg.cpp";
constexpr const char* kContentExtension = ".svg";
constexpr const char* kMetaDataExtension = ".json";
constexpr const char* kImageIdListExtension = ".txt";
constexpr const char* kThumbnailExtension = ".jpg";

[[noreturn]] void keyError(const char* key) { throw CKrelException(util::ARGUMENT_ERROR, std::string(key) + " error"); }

bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// A file of a layout folder, read whole; false when there is no regular file
// or it is larger than a layout file may be.
bool readLayoutFile(const fs::path& path, std::string& out) {
  return isRegularFile(path) && platform::fs::readRegularFile(path, out, FileUtil::kRecordFileLimit);
}

// Only a JPEG file becomes the thumbnail: a regular file that starts with the
// JPEG start-of-image marker. It is read through the one handle that was
// checked, so what is copied is what was checked.
bool copyJpeg(const std::string& source, const fs::path& target) {
  platform::fs::RegularFile file;
  unsigned char head[3] = {};
  if (source.empty() || !file.open(source) || file.readAt(0, head, sizeof head) != 3 || head[0] != 0xFF ||
      head[1] != 0xD8 || head[2] != 0xFF)
    return false;
  bool copied = false;
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(64 * 1024);
    uint64_t offset = 0;
    long long n = 0;
    while (out && (n = file.readAt(offset, buffer.data(), buffer.size())) > 0) {
      out.write(buffer.data(), n);
      offset += static_cast<uint64_t>(n);
    }
    out.close();
    copied = n == 0 && static_cast<bool>(out);
  }
  std::error_code ec;
  if (!copied) fs::remove(target, ec);
  return copied;
}

}  // namespace

bool CSvg::IsValidName(const std::string& candidate) {
  return candidate.size() <= kMaxNameBytes && platform::text::isPlainSingleName(candidate);
}

std::string CSvg::FolderOf(const std::string& svgsFolder, const std::string& layoutName) {
  std::string store;
  std::string folder;
  if (svgsFolder.empty() || !IsValidName(layoutName) || !PathUtil::Combine(svgsFolder, "", store) ||
      !PathUtil::Combine(store, layoutName, folder))
    return {};
  // A single name cannot leave the store; the joined path says so once more.
  const fs::path joined(folder);
  if (joined.filename() != layoutName || joined.parent_path().generic_string() != store) return {};
  return folder;
}

std::string CSvg::ExistingFolderOf(const std::string& svgsFolder, const std::string& layoutName) {
  const std::string folder = FolderOf(svgsFolder, layoutName);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec))) return {};
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return {};
  const fs::path store = fs::canonical(svgsFolder, ec);
  return !ec && real.parent_path() == store ? folder : std::string();
}

CSvg::CSvg() : object(std::make_shared<json::CJsonObject>()) {}

CSvg::CSvg(const std::string& text) : source(text), object(std::make_shared<json::CJsonObject>()) {
  object->parse(text);
  parseJson();
}

std::string CSvg::toJsonString() { return object->toString(); }

std::shared_ptr<json::CJsonObject> CSvg::toJsonObject() { return object; }

void CSvg::parseJson() {
  if (source.empty()) source = object->toString();
  const auto text = [this](const char* key) {
    auto value = object->getString(key);
    if (!value) keyError(key);
    return value->getJson().get<std::string>();
  };
  name = text("name");
  if (!IsValidName(name)) keyError("name");
  content = text("content");
  auto meta = object->getObject("metaData");
  if (!meta) keyError("metaData");
  metaData = meta->toJsonObject()->toString();
  auto ids = object->getArray("imageIdList");
  if (!ids) keyError("imageIdList");
  imageIdList.clear();
  for (const auto& id : ids->getJson()) {
    // The list file joins the ids with ","; an id holding one, or a line end,
    // would come back as other ids and would not keep its images.
    if (!id.is_string() || id.get_ref<const std::string&>().find_first_of(",\r\n") != std::string::npos)
      keyError("imageIdList");
    imageIdList.push_back(id.get<std::string>());
  }
  thumbnailPath = text("thumbnailPath");
}

bool CSvg::SaveFiles(const std::string& svgsFolder) {
  // What could not be read back is not stored.
  size_t listBytes = 0;
  for (const std::string& id : imageIdList) listBytes += id.size() + 1;
  if (content.size() > FileUtil::kRecordFileLimit || metaData.size() > FileUtil::kRecordFileLimit ||
      listBytes > FileUtil::kRecordFileLimit) {
    KREL_LOG(kError, "SaveFiles : %s", "a layout file would pass its size limit");
    return false;
  }
  if (svgsFolder.empty() || FileUtil::CreateDirectory(svgsFolder) == -1) return false;
  const std::string folder = FolderOf(svgsFolder, name);
  if (folder.empty()) return false;
  // Filled beside the layout and put in its place in one step: an overwrite
  // never mixes old and new files, and a kill leaves one of the two.
  platform::fs::StagedFolder staged(folder);
  if (!staged.isOpen()) {
    KREL_LOG(kError, "SaveFiles : %s", staged.error().c_str());
    return false;
  }
  const auto file = [&staged](const std::string& base, const char* extension) {
    return (staged.path() / (base + extension)).string();
  };
  try {
    FileUtil::WriteTextFile(content, file(contentFileName, kContentExtension));
    FileUtil::WriteTextList(file(imageIdListFileName, kImageIdListExtension), imageIdList);
    // A thumbnail that is not copied is left out, as a missing one is.
    copyJpeg(thumbnailPath, file(thumbnailFileName, kThumbnailExtension));
    FileUtil::WriteTextFile(metaData, file(metaDataFileName, kMetaDataExtension));
  } catch (const CKrelException&) {
    return false;
  }
  if (!staged.commit()) {
    KREL_LOG(kError, "SaveFiles : %s", staged.error().c_str());
    return false;
  }
  return true;
}

bool CSvg::LoadFiles(const std::string& svgsFolder, const std::string& layoutName) {
  const std::string folder = ExistingFolderOf(svgsFolder, layoutName);
  if (folder.empty()) return false;
  const auto file = [&folder](const std::string& base, const char* extension) {
    return fs::path(folder) / (base + extension);
  };
  // Read as stored, line ends and all; a missing content reads as empty and
  // nothing is written here.
  std::string svgText;
  readLayoutFile(file(contentFileName, kContentExtension), svgText);
  std::string metaText;
  if (!readLayoutFile(file(metaDataFileName, kMetaDataExtension), metaText)) return false;
  json::CJsonObject meta;
  try {
    meta.parse(metaText);
  } catch (const CKrelException&) {
    return false;
  }
  std::vector<std::string> ids = FileUtil::ReadTextList(file(imageIdListFileName, kImageIdListExtension).string());
  std::string thumbnail;
  const fs::path thumbnailFile = file(thumbnailFileName, kThumbnailExtension);
  if (isRegularFile(thumbnailFile)) {
    thumbnail = thumbnailFile.generic_string();
    for (char& c : thumbnail) {
      if (c == '\\') c = '/';
    }
  }

  auto built = std::make_shared<json::CJsonObject>();
  built->setString("name", layoutName);
  built->setString("content", svgText);
  built->setObject("metaData", meta);
  built->setStringArray("imageIdList", ids);
  built->setString("thumbnailPath", thumbnail);
  name = layoutName;
  content = std::move(svgText);
  metaData = meta.toString();
  imageIdList = std::move(ids);
  thumbnailPath = std::move(thumbnail);
  object = std::move(built);
  return true;
}

}  // namespace orvane::sdk::rendering::svg
