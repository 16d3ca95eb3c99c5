/*
 * Turns a request for a page's photos into the list of files to draw them from, shrinking those
 * that exceed the page's pixel budget and splitting those the memory limits call for.
 * GetShrinkImages reads the request and checks its limits, CalculateShrinkSizes then settles a
 * target size per photo, and a final pass writes the copies and builds the answer. Sizes are
 * settled for the whole list before any copy is written, because each photo's share depends on the
 * others. derivedBase gives every written file its place and name. Failures end the request with
 * an error answer instead of a partial list.
 */
#include "printkit/images/ImageManager.h"

#include <algorithm>
#include <filesystem>

#include "platform/crypto/Digest.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/SettingsManager.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/images/PrintImage.h"
#include "printkit/images/SystemImage.h"

namespace orvane::sdk::rendering::images {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "images/ImageManager.cpp";

// The limits of "targetSize", with their defaults.
struct TargetSize {
  // The first three limits have no usable default: 0 fails valid(), so a request that leaves one
  // out is refused.
  int64_t maxPixelSize = 0;
  int64_t maxImageNum = 0;
  int64_t shrinkRatio = 0;
  int64_t paperPixelMinSize = 0;
  int64_t splitImagePhysicalMemorySizeThreshold = 2147483648LL;
  int64_t splitImageThresholdPixelsBelow = 2000000;
  int64_t splitImageThresholdPixelsAbove = 4000000;
  int64_t splitImageOverlapSize = 4;

  void read(json::CJsonObject& object) {
    // Ties each key to the field it fills; a new limit must be added here as well as in valid().
    const std::pair<const char*, int64_t*> keys[] = {
        {"maxPixelSize", &maxPixelSize},
        {"maxImageNum", &maxImageNum},
        {"shrinkRatio", &shrinkRatio},
        {"paperPixelMinSize", &paperPixelMinSize},
        {"splitImagePhysicalMemorySizeThreshold", &splitImagePhysicalMemorySizeThreshold},
        {"splitImageThresholdPixelsBelow", &splitImageThresholdPixelsBelow},
        {"splitImageThresholdPixelsAbove", &splitImageThresholdPixelsAbove},
        {"splitImageOverlapSize", &splitImageOverlapSize},
    };
    for (const auto& [key, out] : keys) {
      // An absent key, or one for which getInt gives nothing, keeps the field's default.
      if (object.getValue().contains(key))
        if (auto value = object.getInt(key)) *out = value->getJson().get<int64_t>();
    }
  }

  // A ratio of 100 or more never shrinks anything and a split threshold of 0
  // leaves no budget for a part, so both are refused with the other limits.
  bool valid() const {
    // The upper bound matters because these limits are later cast to uint32_t: 4294967297 would
    // silently become 1. The memory threshold is passed on as 64 bits, so it is only checked for
    // being non-negative.
    auto within = [](int64_t v, int64_t low) { return v >= low && v <= int64_t{UINT32_MAX}; };
    return within(maxPixelSize, 1) && within(maxImageNum, 1) && shrinkRatio > 0 && shrinkRatio < 100 &&
           within(paperPixelMinSize, 0) && within(splitImageThresholdPixelsBelow, 1) &&
           within(splitImageThresholdPixelsAbove, 1) && within(splitImageOverlapSize, 0) &&
           splitImagePhysicalMemorySizeThreshold >= 0;
  }
};

// Logs the reason and builds the error answer in one step, so callers can return it directly. The
// reason goes to the log only; the answer is made from the code.
std::string failure(int32_t code, const char* reason) {
  KREL_LOG(kError, "GetShrinkImages : %s", reason);
  return util::MakeErrorResult(code);
}

// True when `path` is `folder` or lies below it (both canonical).
bool isWithin(const fs::path& path, const fs::path& folder) {
  // Compares whole path components rather than text, so "/base2/a.jpg" is not taken to lie below
  // "/base".
  auto p = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part) {
    if (part->empty()) continue;  // the end of "base/"
    // The path ran out before the folder did, or a component differs: "/base" is not within
    // "/base/image".
    if (p == path.end() || *p != *part) return false;
    ++p;
  }
  return true;
}

}  // namespace

// Chooses between two places: beside the given path when its folder resolves to somewhere inside
// the base folder, otherwise the "image" work folder under a hashed name. Any failure to resolve
// the folders also leads to the work folder.
std::string ImageManager::derivedBase(const std::string& photoPath) {
  std::error_code baseError, folderError, fileError;
  // weakly_canonical resolves links and ".." yet accepts a path whose end does not exist, so both
  // sides of the isWithin comparison are in the same form.
  const fs::path base = fs::weakly_canonical(CApplicationContext::getInstance().getBasePath(), baseError);
  const fs::path given(photoPath);
  // The files are named after the given path, so they land in the folder that
  // path's folder leads to: that folder, not where the photo itself lies,
  // decides. A link outside the base folder to a photo inside it would
  // otherwise have its copies written beside the link.
  const fs::path lands =
      fs::weakly_canonical(given.has_parent_path() ? given.parent_path() : fs::path("."), folderError);
  if (!baseError && !folderError && !base.empty() && given.has_filename() && isWithin(lands, base))
    return PrintImage::baseOf(photoPath);
  const fs::path file = fs::weakly_canonical(photoPath, fileError);
  // A photo elsewhere: its files go to the work folder, named after its path,
  // so that every request for it writes the same files again.
  std::string folder;
  util::PathUtil::CombineWithBasePath("image", folder);
  util::FileUtil::CreateDirectory(folder);
  // Hashing the resolved path gives different spellings of one file the same name and keeps
  // equally named photos from different folders apart. If resolving fails, the given text is
  // hashed instead.
  const std::string name = platform::crypto::md5Hex(fileError ? photoPath : file.string());
  std::string derived;
  util::PathUtil::Combine(folder, name, derived);
  return derived;
}

// Derives a pixel limit per photo and one for the total, measures every photo, then repeatedly
// shrinks the largest until either limit is met. maxImageNum must be at least 1, since it can
// become a divisor; GetShrinkImages ensures this through valid().
int32_t ImageManager::CalculateShrinkSizes(const std::vector<Photo>& photos, uint32_t maxPixelSize,
                                           uint32_t maxImageNum, float factor, int64_t paperPixelSize,
                                           uint32_t paperPixelMinSize, std::vector<ShrinkRecord>& records) {
  const int64_t n = static_cast<int64_t>(photos.size());
  // An empty list succeeds with no records, and leaving here keeps n from being a zero divisor
  // below.
  if (n == 0) return 0;
  int64_t perImage = paperPixelSize / n;
  KREL_LOG(kTrace, "paperPixelSizeThreshold     = %10lld / %2d --> %10lld", static_cast<long long>(paperPixelSize),
           static_cast<int>(n), static_cast<long long>(perImage));
  // The floor raises only the share of one photo; the total threshold below still uses the page's
  // unraised pixel count.
  if (perImage < static_cast<int64_t>(paperPixelMinSize)) {
    perImage = paperPixelMinSize;
    KREL_LOG(kTrace, "paperPixelMinSize           = %10d", static_cast<int>(paperPixelMinSize));
  }
  // Photos beyond maxImageNum do not reduce the share further: with 12000000 pixels, 4 photos and
  // a maximum of 3, each may have 4000000.
  const int64_t shared = std::min<int64_t>(n, maxImageNum);
  const int64_t renderLimit = maxPixelSize / shared;
  KREL_LOG(kTrace, "renderingPixelSizeThreshold = %10d / %2d --> %10lld", static_cast<int>(maxPixelSize),
           static_cast<int>(shared), static_cast<long long>(renderLimit));
  // The page's own pixel count is kept whole: a large-format page may have
  // more pixels than 32 bits count.
  int64_t imageThreshold, totalThreshold;
  // The stricter share wins and brings its own total along. For 4 photos on a page of 8000000
  // pixels the page share is 2000000; against a render limit of 4000000 the page decides, giving
  // 2000000 per photo and 8000000 in total.
  if (perImage >= renderLimit) {
    imageThreshold = renderLimit;
    totalThreshold = maxPixelSize;
  } else {
    imageThreshold = perImage;
    totalThreshold = paperPixelSize;
  }
  KREL_LOG(kTrace, "imageSizeThreshold          = %10lld", static_cast<long long>(imageThreshold));
  KREL_LOG(kTrace, "totalImageSizeThreshold     = %10lld", static_cast<long long>(totalThreshold));
  // Reached when a division rounds down to 0, such as 2 pixels shared by 3 photos, or when the
  // page has no pixels and the minimum is 0.
  if (imageThreshold <= 0) {
    KREL_LOG(kError, "CalculateShrinkSizes : no pixels for a photo");
    return util::ARGUMENT_ERROR;
  }

  uint64_t total = 0, largest = 0;
  for (const Photo& photo : photos) {
    if (photo.imageId == nullptr || photo.imagePath == nullptr) return util::ARGUMENT_ERROR;
    ShrinkRecord record;
    record.imageId = *photo.imageId;
    record.imagePath = *photo.imagePath;
    PrintImage image;
    const int32_t code = image.GetImageSize(record.imagePath, record.width, record.height, record.fileSize);
    // An early return leaves the records of the preceding photos in the list, so the caller must
    // not use them after such a code.
    if (code != 0) return code;
    if (record.width == 0 || record.height == 0) return util::ARGUMENT_ERROR;
    record.shrinkImageWidth1 = record.width;
    record.shrinkImageHeight1 = record.height;
    // Widened before multiplying, as 70000 by 70000 already exceeds 32 bits.
    const uint64_t area = static_cast<uint64_t>(record.width) * record.height;
    total += area;
    largest = std::max(largest, area);
    records.push_back(std::move(record));
  }

  auto areaOf = [](const ShrinkRecord& r) { return static_cast<uint64_t>(r.shrinkImageWidth1) * r.shrinkImageHeight1; };
  // With no photo above its own limit nothing is shrunk, even if the total is too high; the check
  // at the end then reports that.
  if (largest > static_cast<uint64_t>(imageThreshold)) {
    do {
      // Every photo of the largest area shrinks in the same round.
      bool changed = false;
      for (ShrinkRecord& r : records) {
        if (areaOf(r) != largest) continue;
        // Taken from the original sides in every round, so rounding in earlier rounds does not
        // gradually distort the proportions.
        const float aspect = static_cast<float>(r.height) / static_cast<float>(r.width);
        uint32_t w, h;
        // The shorter side is scaled and the longer one derived from it. With factor 0.5, 4000 by
        // 3000 has aspect 0.75: the height becomes 1500 and the width 1500 / 0.75 = 2000.
        if (aspect > 1) {
          const float side = static_cast<float>(r.shrinkImageWidth1) * factor;
          w = static_cast<uint32_t>(side);
          h = static_cast<uint32_t>(side * aspect);
        } else {
          const float side = static_cast<float>(r.shrinkImageHeight1) * factor;
          w = static_cast<uint32_t>(side / aspect);
          h = static_cast<uint32_t>(side);
        }
        // A side may reach 0: such a copy cannot be written, and its writer
        // answers the size failure.
        changed = changed || w != r.shrinkImageWidth1 || h != r.shrinkImageHeight1;
        r.shrinkImageWidth1 = w;
        r.shrinkImageHeight1 = h;
        KREL_LOG(kTrace, "ID:%s, W(%d), H(%d)", r.imageId.c_str(), static_cast<int>(w), static_cast<int>(h));
      }
      total = 0;
      largest = 0;
      for (const ShrinkRecord& r : records) {
        total += areaOf(r);
        largest = std::max(largest, areaOf(r));
      }
      // Meeting the total ends the shrinking even if a photo is still above its own limit. Take
      // 4000 by 3000 and 2000 by 1500 with factor 0.5 and a photo limit of 2000000: after one
      // round both have 3000000 pixels. A total threshold of 8000000 stops there; one of 4000000
      // takes both to 1000 by 750.
      if (total <= static_cast<uint64_t>(totalThreshold)) {
        KREL_LOG(kTrace, "totalImageSize              = %10llu", static_cast<unsigned long long>(total));
        break;
      }
      // A round that changes no side (photos of no pixels) would repeat for good.
      if (!changed) break;
    } while (largest > static_cast<uint64_t>(imageThreshold));
  }
  // The page's pixel count may be negative while the minimum still gives each photo a share;
  // without the clamp the cast would turn it into a huge threshold that no total exceeds.
  if (total > static_cast<uint64_t>(std::max<int64_t>(totalThreshold, 0))) {
    KREL_LOG(kWarning, "over total image size threshold, threshold = %10lld, total image size = %10llu",
             static_cast<long long>(totalThreshold), static_cast<unsigned long long>(total));
    return util::MEMORY_ERROR;
  }
  return 0;
}

// Checks the request, has the sizes worked out, then handles the photos in list order, so the
// answers keep the order of the request.
std::string ImageManager::GetShrinkImages(const std::string& argument) {
  json::CJsonObject request;
  request.parse(argument);
  TargetSize limits;
  auto target = request.getObject("targetSize");
  if (!target) return failure(util::ARGUMENT_ERROR, "targetSize error");
  limits.read(*target->toJsonObject());
  if (!limits.valid()) return failure(util::ARGUMENT_ERROR, "targetSize error");
  if (!request.getArray("imageList")) return failure(util::ARGUMENT_ERROR, "no imageList");
  auto paper = request.getLong("paperPixelSize");
  if (!paper) return failure(util::ARGUMENT_ERROR, "no paperPixelSize");
  const int64_t paperPixelSize = paper->getJson().get<int64_t>();

  // Each photo's identifier and path, when they are texts.
  const std::vector<json::CJsonObject> items = request.elementsAt("imageList").value();
  // Sized once and never resized afterwards, because the Photo entries hold pointers to these
  // strings; growing the vector would leave them dangling.
  std::vector<std::pair<std::string, std::string>> texts(items.size());
  std::vector<Photo> photos;
  for (size_t i = 0; i < items.size(); ++i) {
    // A missing text stays null and is refused later by CalculateShrinkSizes, which fails the
    // whole request.
    Photo photo{nullptr, nullptr};
    if (auto id = items[i].textAt("imageId")) photo.imageId = &(texts[i].first = std::move(*id));
    if (auto path = items[i].textAt("imagePath")) photo.imagePath = &(texts[i].second = std::move(*path));
    photos.push_back(photo);
  }

  std::vector<ShrinkRecord> records;
  const int32_t sized =
      CalculateShrinkSizes(photos, static_cast<uint32_t>(limits.maxPixelSize),
                           static_cast<uint32_t>(limits.maxImageNum), static_cast<float>(limits.shrinkRatio / 100.0),
                           paperPixelSize, static_cast<uint32_t>(limits.paperPixelMinSize), records);
  // MEMORY_ERROR is let through: the records are complete by then, and the request goes on with
  // the sizes reached.
  if (sized != 0 && sized != util::MEMORY_ERROR) return failure(sized, "calculate shrink image size error");

  std::vector<json::CJsonObject> answers;
  uint64_t totalSize = 0;
  for (const ShrinkRecord& r : records) {
    // Checked once per photo, so a cancellation takes effect between photos and discards the
    // answers gathered so far.
    if (CSettingsManager::IsRenderingCancelled()) return failure(util::RENDERING_CANCELLED, "Cancelled GetShrinkImages");
    std::string use = r.imagePath;
    uint32_t useWidth = r.width, useHeight = r.height;
    // Unchanged sides mean the original file is used as it is and no copy is written.
    if (r.shrinkImageWidth1 == r.width && r.shrinkImageHeight1 == r.height) {
      totalSize += r.fileSize;
    } else {
      // An identifier starting with "asis_" gets a PNG copy through SystemImage, any other a
      // bitmap through PrintImage.
      const bool asis = r.imageId.rfind("asis_", 0) == 0;
      use = derivedBase(r.imagePath) + (asis ? "_shrink1.png" : "_shrink1.bmp");
      int32_t code;
      if (asis) {
        SystemImage photo(r.imagePath);
        code = photo.isOpen() ? photo.resizeToPNG(use, r.shrinkImageWidth1, r.shrinkImageHeight1)
                              : static_cast<int32_t>(util::OPEN_FILE_ERROR);
      } else {
        code = PrintImage().ShrinkImageSystemToBitmap(r.imagePath, use, r.shrinkImageWidth1, r.shrinkImageHeight1);
      }
      if (code != 0) return failure(code, "shrink image error");
      uint64_t fileSize = 0;
      // The written copy is measured again, so the answer and the total carry its actual sides and
      // bytes rather than the planned ones.
      code = PrintImage().GetImageSize(use, useWidth, useHeight, fileSize);
      if (code != 0) return failure(code, "get image size error");
      totalSize += fileSize;
      KREL_LOG(kDebug, "ShrinkImage (%d, %d) %lld byte --> (%d, %d) %lld byte image:%s", static_cast<int>(r.width),
               static_cast<int>(r.height), static_cast<long long>(r.fileSize), static_cast<int>(useWidth),
               static_cast<int>(useHeight), static_cast<long long>(fileSize), use.c_str());
    }
    std::vector<PrintImage::SplitPart> parts;
    // Works on the file chosen above, so a shrunk photo is split from its copy, and the parts are
    // named after that file.
    const int32_t code = PrintImage().GetSplitImageList(
        use, derivedBase(use), static_cast<uint64_t>(limits.splitImagePhysicalMemorySizeThreshold),
        static_cast<uint32_t>(limits.splitImageThresholdPixelsBelow),
        static_cast<uint32_t>(limits.splitImageThresholdPixelsAbove),
        static_cast<uint32_t>(limits.splitImageOverlapSize), parts);
    if (code != 0) return failure(code, "get split image error");

    json::CJsonObject answer;
    answer.setString("imageId", r.imageId);
    answer.setString("useImagePath", use);
    answer.setUInt("useImageWidth", useWidth);
    answer.setUInt("useImageHeight", useHeight);
    // The key is left out when there are no parts, in which case the whole file at useImagePath is
    // to be drawn.
    if (!parts.empty()) {
      std::vector<json::CJsonObject> split;
      for (const PrintImage::SplitPart& p : parts) {
        json::CJsonObject part;
        part.setString("imagePath", p.imagePath);
        part.setUInt("x", p.x);
        part.setUInt("y", p.y);
        part.setUInt("width", p.width);
        part.setUInt("height", p.height);
        split.push_back(std::move(part));
      }
      answer.setObjectArray("splitImageList", split);
    }
    answers.push_back(std::move(answer));
  }
  json::CJsonObject body;
  // The result is the text "true", not a JSON boolean.
  body.setCString("result", "true");
  body.setObjectArray("imageList", answers);
  // Counts the bytes of the chosen files, originals or copies; split parts are not added.
  body.setUInt64("totalSize", totalSize);
  return body.toString();
}

}  // namespace orvane::sdk::rendering::images
