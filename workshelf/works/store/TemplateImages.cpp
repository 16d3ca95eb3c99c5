// Photos registered into a work, and template previews as data URLs.
#include <climits>
#include <filesystem>

#include "platform/display/Monitors.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/TextUtil.h"
#include "workshelf/works/PathRules.h"
#include "workshelf/works/images/DataUrl.h"
#include "workshelf/works/images/QbjpegDecoder.h"
#include "workshelf/works/images/VqkImage.h"
#include "workshelf/works/model/WorkEntries.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {
namespace {

// The error_code overload keeps a missing file from throwing; its size then counts as 0.
int64_t fileSizeOrZero(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

}  // namespace

// Nothing is created until the source has shown a width and a height and both the folder and the
// id are usable. The "" returned otherwise is the failure sign that registImagesInto turns into an
// error text.
std::string Workshelf::registImageInto(const std::string& picturesFolder, const std::string& imageId,
                                       const std::string& sourcePath, const std::string& originalUri) {
  int width = 0, height = 0;
  getImageSize(sourcePath, width, height);
  if (width == 0 || height == 0 || picturesFolder.empty() || !isSingleName(imageId)) {
    WS_LOG("Workshelf.cpp", 5, "Workshelf registImage get w/h failed.");
    return "";
  }
  FileUtil::createDirectory(picturesFolder);
  // The copy is named after the id and keeps the source's extension: id "a1" and source "x.jpg"
  // give "a1.jpg". Registering the same id and extension again therefore aims at the same file.
  const std::string copy = FileUtil::joinPath(picturesFolder, imageId + FileUtil::getExtension(sourcePath));
  FileUtil::copyTo(sourcePath, copy);
  // Time and size are taken from the source, not from the copy. The time stays 0 if it cannot be
  // filled in.
  int64_t time = 0;
  FileUtil::getFileTime(sourcePath, time);
  return makeImageEntry(imageId, width, height, copy, time, fileSizeOrZero(sourcePath), originalUri);
}

// The answer is all or nothing: the first photo that fails replaces the whole list with an error
// text. An empty selection gives an empty data array.
std::string Workshelf::registImagesInto(const std::string& picturesFolder,
                                        const std::vector<std::string>& selectedImages,
                                        const std::vector<std::string>& originalImages) {
  std::string entries;
  for (size_t i = 0; i < selectedImages.size(); ++i) {
    // The list of originals may be the shorter one: with three selected photos and two originals,
    // the third is recorded with its own selected path.
    const std::string& uri = i < originalImages.size() ? originalImages[i] : selectedImages[i];
    const std::string entry = registImageInto(picturesFolder, createId(), selectedImages[i], uri);
    // The copies made for earlier photos stay; the script interface drops the work or retries.
    if (entry.empty()) return makeErrorText(ErrorCode::kRegistImageSize, "Workshelf regist image get w/h failed.");
    if (!entries.empty()) entries += ",";
    entries += entry;
  }
  return "{\"data\":[" + entries + "]}";
}

std::string Workshelf::createImageId() { return "{ \"imageId\": \"" + createId() + "\" }"; }

// Sets "url" in the caller's own entries and also returns them as a JSON array. An entry with an
// unsafe path, another extension or a picture that cannot be read keeps what it had, and with an
// empty folder the loop does no more than write the entries out.
std::string Workshelf::templateImagesIn(const std::string& templatesFolder, std::vector<JsonNode>& printImgList) {
  std::string answer = "[";
  for (size_t i = 0; i < printImgList.size(); ++i) {
    JsonNode& entry = printImgList[i];
    std::string viewImagePath;
    entry.getString(viewImagePath, "viewImagePath");
    // A path from the work's JSON stays inside the work's templates folder.
    if (!templatesFolder.empty() && isSafeRelativePath(viewImagePath)) {
      const std::string path = FileUtil::joinPath(templatesFolder, viewImagePath);
      const std::string extension = FileUtil::getExtension(path);
      if (extension == ".vqk") {
        VqkImage image;
        image.load(path);
        if (image.size() > 0) entry.setString("url", makeDataUrl(image.getExtension(), image.data(), image.size()));
      } else if (extension == ".qbjpeg") {
        QbjpegDecoder decoder;
        // The limit has to be set before the decode that uses it. It comes from the screens
        // attached now, so it is asked for again with each .qbjpeg entry.
        decoder.limit = getLongestShortEdgeLengthInScreens();
        std::vector<uint8_t> jpeg;
        if (decoder.decodeToMemory(path, jpeg)) {
          entry.setString("url", makeDataUrl("jpeg", jpeg.data(), jpeg.size()));
        } else {
          WS_LOG("Workshelf.cpp", 5, "Workshelf::getTemplateImages failed to extract QB Data.");
        }
      }
    }
    if (i > 0) answer += ",";
    answer += entry.toString();
  }
  return answer + "]";
}

// Takes the shorter edge of each monitor and returns the largest of these: 1920x1080 and 1200x1920
// give 1080 and 1200, so the answer is 1200. A failed enumeration gives 0.
int32_t getLongestShortEdgeLengthInScreens() {
  const auto monitors = platform::display::enumerateMonitors();
  if (!monitors) {
    WS_LOG("Workshelf.cpp", 5, "getLongestShortEdgeLengthInScreens Monitor enumeration failed.");
    return 0;
  }
  int32_t value = INT32_MIN;
  for (const platform::display::Monitor& m : *monitors) {
    if (!m.infoOk) {
      WS_LOG("Workshelf.cpp", 5, "getLongestShortEdgeLengthInScreens Acquisition of monitor information failed.");
      continue;
    }
    // The coordinates are widened before the subtraction, since the difference of two 32-bit
    // values can overflow 32 bits.
    const int64_t width = int64_t{m.right} - m.left;
    const int64_t height = int64_t{m.bottom} - m.top;
    WS_LOG("Workshelf.cpp", 2, "getLongestShortEdgeLengthInScreens Monitor: (%lld, %lld)", static_cast<long long>(width),
           static_cast<long long>(height));
    const int64_t shortEdge = std::min(width, height);
    // The clamp keeps the narrowing cast in range for an edge longer than INT32_MAX.
    if (value < shortEdge) value = static_cast<int32_t>(std::min<int64_t>(shortEdge, INT32_MAX));
  }
  WS_LOG("Workshelf.cpp", 2, "getLongestShortEdgeLengthInScreens longest: %ld", static_cast<long>(value));
  return value;
}

}  // namespace orvane::workshelf
