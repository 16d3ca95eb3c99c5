// The photo and preview operations on the works store's own folders. A work
// id that is not a single name has no folder ("" from the folder functions),
// so nothing is created or read for it.
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {

std::string Workshelf::registImage(const std::string& workId, const std::string& imageId,
                                   const std::string& sourcePath, const std::string& originalUri) {
  return registImageInto(getWorkPicturesDirectory(workId), imageId, sourcePath, originalUri);
}

std::string Workshelf::registImages(const std::string& workId, const std::vector<std::string>& selectedImages,
                                    const std::vector<std::string>& originalImages) {
  return registImagesInto(getWorkPicturesDirectory(workId), selectedImages, originalImages);
}

std::string Workshelf::getTemplateImages(const std::string& workId, std::vector<JsonNode>& printImgList) {
  // Only read: an unknown work's entries come back as they were, and no folder is made.
  const std::string work = getWorkPath(workId);
  return templateImagesIn(work.empty() ? "" : FileUtil::joinPath(work, "templates"), printImgList);
}

}  // namespace orvane::workshelf
