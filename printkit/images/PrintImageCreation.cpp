// Print image creation: a user's photo becomes the SDK's print image, its
// preview and the identifier the correction and print requests find it by.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/system/SystemInfo.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/UuidText.h"
#include "printkit/images/PrintImage.h"
#include "printkit/images/SystemImage.h"

namespace orvane::sdk::rendering::images {

using Json = nlohmann::json;
using util::FileUtil;
using util::PathUtil;

namespace {

constexpr const char* kLogSource = "images/PrintImageCreation.cpp";
// In pixels; stands in for the limit text "0" when the configuration has no sizeLimitDefault.
constexpr int64_t kSizeLimitDefault = 8000000;
// Both side bounds are inclusive: a side of exactly 32 or 65500 passes.
constexpr double kSideMin = 32;
constexpr double kSideMax = 65500;
// The preview's quality when the configuration names none.
constexpr int32_t kJpegQualityDefault = 90;
// The spacing of single-precision numbers just above 1. EXIF values are narrowed to float before
// they are compared, and this tolerance absorbs the rounding: 2.2 as a float is off by about
// 0.00000005.
constexpr double kFloatEpsilon = 1.1920928955078125e-07;

// A signed member of the "createImage" section, when it is an integer.
std::optional<int64_t> createImageInteger(const char* key) {
  const auto section = CSdkConfig::getInstance().objectAt("createImage");
  return section ? section->integerAt(key) : std::nullopt;
}

// Removes the files a failed call wrote; what it did not write is left alone.
class Written {
 public:
  // A path is added before its file is written, so that a half-written file is removed too.
  void add(const std::string& path) { paths_.push_back(path); }
  // Forgets the paths, which leaves the destructor nothing to remove; called once nothing after it
  // can fail the call.
  void keep() { paths_.clear(); }
  ~Written() {
    for (const std::string& path : paths_) {
      std::error_code ec;
      // The overload with an error code does not throw when removal fails, which matters inside a
      // destructor; a file that was never created is simply passed over.
      std::filesystem::remove(path, ec);
    }
  }

 private:
  std::vector<std::string> paths_;
};

// A missing element or one that is not a number counts as a mismatch, not as an error.
bool near(const Json& array, size_t i, double expected) {
  if (!array.is_array() || i >= array.size() || !array[i].is_number()) return false;
  const double value = static_cast<double>(static_cast<float>(array[i].get<double>()));
  return std::fabs(value - expected) <= kFloatEpsilon;
}

// Compares the leading elements in order. An array shorter than `expected` fails, while extra
// elements at its end are ignored.
bool allNear(const Json& object, const char* key, std::initializer_list<double> expected) {
  if (!object.contains(key)) return false;
  size_t i = 0;
  for (double e : expected)
    if (!near(object[key], i++, e)) return false;
  return true;
}

}  // namespace

uint64_t PrintImage::GetDiskFreeSpase() {
  const auto free = platform::system::freeDiskBytes(CApplicationContext::getInstance().getBasePath());
  if (!free) KREL_LOG(kError, "GetDiskFreeSpase ERROR(GetDiskFreeSpaceExW)");
  // An unknown amount becomes 0, so CreateImage reports a full disk whenever a limit above 0 is
  // configured.
  const uint64_t bytes = free.value_or(0);
  KREL_LOG(kInfo, "diskFreeSpaseSize = %llu Byte", static_cast<unsigned long long>(bytes));
  return bytes;
}

bool PrintImage::CalucurateImageIdentifier() {
  const auto uuid = util::NewUuidText();
  if (!uuid || uuid->empty()) {
    KREL_LOG(kError, "CalucurateImageIdentifier ERROR");
    return false;
  }
  // Set only on success; a failed call leaves the former identifier in place.
  identifier_ = *uuid;
  return true;
}

// Recognises the profile by its numbers: white point, primaries, YCbCr coefficients, EXIF version,
// gamma and an uncalibrated colour space must all match. The EXIF is changed only after every test
// has passed. A second call on the same EXIF therefore returns false, as its ColorSpace no longer
// says 65535.
bool PrintImage::isExifAdobeRGB(Json* exif) {
  if (exif == nullptr || !exif->is_object() || !exif->contains("image") || !(*exif)["image"].is_object()) {
    KREL_LOG(kError, "isExifAdobeRGB : exifData Read error");
    return false;
  }
  const Json& image = (*exif)["image"];
  if (!allNear(image, "WhitePoint", {0.313, 0.329}) ||
      !allNear(image, "PrimaryChromaticities", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}) ||
      !allNear(image, "YCbCrCoefficients", {0.299, 0.587, 0.114}))
    return false;
  if (!exif->contains("exif") || !(*exif)["exif"].is_object()) {
    KREL_LOG(kError, "isExifAdobeRGB : exifData error");
    return false;
  }
  Json& sub = (*exif)["exif"];
  // The version is held as an array of character codes under "data"; any other shape ends in the
  // false return below.
  const Json* codes = sub.contains("ExifVersion") && sub["ExifVersion"].is_object() &&
                              sub["ExifVersion"].contains("data")
                          ? &sub["ExifVersion"]["data"]
                          : nullptr;
  if (codes == nullptr || !codes->is_array() || codes->empty()) return false;
  // Kept in double precision: a long array only makes the number large.
  double version = 0;
  const size_t n = codes->size();
  for (size_t i = 0; i < n; ++i) {
    if (!(*codes)[i].is_number_integer()) return false;
    // Subtracting 48 turns a character code into its digit, and the weights run from 10^n down to
    // 10, so the result is ten times the written version. The codes 48, 50, 50, 49 ("0221") give 0
    // + 2000 + 200 + 10 = 2210.
    version += std::trunc(static_cast<double>((*codes)[i].get<int64_t>() - 48) * std::pow(10.0, double(n - i)));
  }
  // On that scale the accepted versions run from "0221" up to, but not including, "0300".
  if (version < 2210 || version > 2999) return false;
  if (!sub.contains("Gamma") || !sub["Gamma"].is_number() ||
      std::fabs(static_cast<double>(static_cast<float>(sub["Gamma"].get<double>())) - 2.2) > kFloatEpsilon)
    return false;
  // 65535 is the EXIF value for an uncalibrated colour space, which a photo in Adobe RGB carries.
  if (!sub.contains("ColorSpace") || !sub["ColorSpace"].is_number_integer() ||
      sub["ColorSpace"].get<int64_t>() != 65535)
    return false;
  // 1 is the EXIF value for sRGB. CreateImage hands this same object on to the registration, which
  // therefore sees the changed value.
  sub["ColorSpace"] = 1;
  return true;
}

// Turns the limit text into a pixel count, scales the picture down to it with its proportions
// kept, and then checks the sides. "0" means the configured default and "1" means no reduction;
// other texts are read as a number of pixels. A picture is never enlarged, and the outputs are
// written only on success.
int32_t PrintImage::PrintSize(uint32_t width, uint32_t height, const std::string& sizeLimit, uint32_t& outWidth,
                              uint32_t& outHeight) {
  // Counted in 64 bits: a large photo's pixels overflow 32.
  const int64_t pixels = static_cast<int64_t>(width) * height;
  int64_t limit;
  if (sizeLimit == "0") {
    limit = createImageInteger("sizeLimitDefault").value_or(kSizeLimitDefault);
  } else if (sizeLimit == "1") {
    limit = pixels;
  } else {
    const char* text = sizeLimit.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a valid limit.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // `end` still at the start means that no digits were found, as for an empty text.
    if (end == text || errno == ERANGE) {
      KREL_LOG(kError, "CreateImage : imageSizeUpperLimit error");
      return util::ARGUMENT_ERROR;
    }
    limit = value;
  }
  // A negative limit has no size (its square root is not a number).
  if (limit < 0) {
    KREL_LOG(kError, "CreateImage : imageSizeUpperLimit error");
    return util::ARGUMENT_ERROR;
  }
  double w = width, h = height;
  if (pixels > limit && height != 0) {
    const double aspect = static_cast<double>(width) / height;
    // For 6000 x 4000 and a limit of 8000000 the aspect is 1.5, so h is the root of 5333333, about
    // 2309.4, and w about 3464.1; the result is 3464 x 2309.
    h = std::sqrt(static_cast<double>(limit) / aspect);
    w = h * aspect;
  }
  // Tested after scaling, so a long, narrow picture can fail because of the limit: 10000 x 40
  // under 100000 pixels would become 5000 x 20.
  if (w < kSideMin || h < kSideMin) {
    KREL_LOG(kError, "CreateImage : out of range(QOR::IMAGESIZE_MIN) error");
    return util::ARGUMENT_ERROR;
  }
  if (w > kSideMax || h > kSideMax) {
    KREL_LOG(kError, "CreateImage : out of range(JPEG_MAX_DIMENSION) error");
    return util::ARGUMENT_ERROR;
  }
  // The fraction is cut off, not rounded, which keeps the scaled picture from growing past the
  // limit.
  outWidth = static_cast<uint32_t>(w);
  outHeight = static_cast<uint32_t>(h);
  return 0;
}

void PrintImage::PreviewSize(uint32_t width, uint32_t height, int32_t shortSize, uint32_t& outWidth,
                             uint32_t& outHeight) {
  double w = width, h = height;
  const double shortSide = std::min(w, h);
  // A picture whose short side already fits keeps its size.
  if (shortSize != 0 && shortSide > shortSize) {
    const double longSide = std::max(w, h);
    // 3464 x 2309 with a shortSize of 480 gives 480 * 1.5002, about 720.1, and so a preview of 720
    // x 480.
    const double reduced = shortSize * (longSide / shortSide);
    if (w < h) w = shortSize, h = reduced;
    else if (h < w) h = shortSize, w = reduced;
    else w = h = shortSize;
  }
  outWidth = static_cast<uint32_t>(w);
  outHeight = static_cast<uint32_t>(h);
}

// Checks the disk, makes the identifier and the folders, and sends a PNG to CreateAsisImage. Any
// other photo is measured, scaled into the raw file, registered and then given a preview made from
// that raw file. The order matters: the decoder must be settled before the size is read, and the
// raw file must exist before registration and preview use it.
int32_t PrintImage::CreateImage(const std::string& source, const std::string& imageFolder,
                                const std::string& previewFolder, const std::string& sizeLimit, int32_t shortSize,
                                std::string& imageData, uint32_t& width, uint32_t& height, Json* exif,
                                const RegisterImage& registerImage) {
  const uint64_t free = GetDiskFreeSpase();
  // No free amount is below 0, so the check has no effect unless the configuration supplies a
  // limit.
  uint64_t diskFullLimit = 0;
  CSdkConfig::getCreateImageUInt64("diskFullLimit", diskFullLimit);
  if (free < diskFullLimit) {
    KREL_LOG(kError, "DISK FULL ERROR( %llu > %llu )", static_cast<unsigned long long>(diskFullLimit),
             static_cast<unsigned long long>(free));
    return util::DISK_FULL_ERROR;
  }
  if (!CalucurateImageIdentifier()) return util::SYSTEM_ERROR;
  for (const std::string& name : {imageFolder, previewFolder}) {
    std::string folder;
    if (!PathUtil::CombineWithBasePath(name, folder) || FileUtil::CreateDirectory(folder) == -1) {
      KREL_LOG(kError, "CreateDirectory(%s) error", folder.c_str());
      return util::SYSTEM_ERROR;
    }
  }
  if (!FileUtil::IsFileExist(source)) {
    KREL_LOG(kError, "CreateImage : Not Exists(%s)", source.c_str());
    return util::OPEN_FILE_ERROR;
  }
  const std::string extension = extensionOf(source);
  std::string lower = extension;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // This branch uses neither the EXIF nor registerImage: a PNG is not registered for correction.
  // The prefix is added before the call because the file names are built from the identifier.
  if (lower == pngExtension) {
    identifier_ = "asis_" + identifier_;
    decoderChoice_ = kSystemCodecs;
    const int32_t code = CreateAsisImage(source, imageFolder, previewFolder, sizeLimit, shortSize, imageData, width,
                                         height);
    if (code == 0) KREL_LOG(kInfo, "CreateImage id=%s", identifier_.c_str());
    return code;
  }
  bool adobeRgb = false;
  if (isExifAdobeRGB(exif)) {
    // Must be set before GetImageSize, which would otherwise let IsSystemImage choose by colour
    // space and file name.
    decoderChoice_ = kLibjpeg;
    adobeRgb = true;
    KREL_LOG(kInfo, "CreateImage %s isExifAdobeRGB", source.c_str());
  }
  uint32_t sourceWidth = 0, sourceHeight = 0;
  uint64_t fileSize = 0;
  if (const int32_t code = GetImageSize(source, sourceWidth, sourceHeight, fileSize); code != 0) return code;

  std::string raw, bmp, jpg, preview;
  // All four paths are resolved before anything is written, so a failure here leaves no files. The
  // .bmp and .jpg paths are only handed to the registration.
  if (!PathUtil::CombineWithBasePathAndExtension(imageFolder, identifier_ + "_orig", ".tmp", raw) ||
      !PathUtil::CombineWithBasePathAndExtension(imageFolder, identifier_, bmpExtension, bmp) ||
      !PathUtil::CombineWithBasePathAndExtension(imageFolder, identifier_, jpegExtension, jpg) ||
      !PathUtil::CombineWithBasePathAndExtension(previewFolder, identifier_, jpegExtension, preview)) {
    KREL_LOG(kError, "CreateImage : path of %s too long", identifier_.c_str());
    return util::SYSTEM_ERROR;
  }
  uint32_t printWidth = 0, printHeight = 0;
  if (const int32_t code = PrintSize(sourceWidth, sourceHeight, sizeLimit, printWidth, printHeight); code != 0)
    return code;
  int32_t sampling = 0, quality = kJpegQualityDefault;
  CSdkConfig::getCreateImageInt("jpegSubSampling", sampling);
  CSdkConfig::getCreateImageInt("jpegQuality", quality);

  // From here on every early return removes the files added so far.
  Written written;
  written.add(raw);
  if (const int32_t code = ShrinkImageToRaw(source, raw, printWidth, printHeight, adobeRgb); code != 0) return code;
  width = printWidth;
  height = printHeight;
  if (const int32_t code = registerImage({.width = printWidth,
                                          .height = printHeight,
                                          .shortSize = shortSize,
                                          .exif = exif,
                                          .jpegSubSampling = sampling,
                                          .jpegQuality = quality,
                                          .id = identifier_,
                                          .raw = raw,
                                          .bmp = bmp,
                                          .jpg = jpg});
      code != 0)
    return code;
  uint32_t previewWidth = 0, previewHeight = 0;
  // Sized from the print image and not from the source, since the raw file is what gets scaled.
  PreviewSize(printWidth, printHeight, shortSize, previewWidth, previewHeight);
  written.add(preview);
  if (const int32_t code = CreateThumbnailFileFromRaw(raw, printWidth, printHeight, preview, previewWidth,
                                                      previewHeight, sampling, quality);
      code != 0)
    return code;
  // Past this point the call succeeds. If the preview cannot be encoded, the files stay, imageData
  // keeps its former content and 0 is still returned.
  written.keep();
  KREL_LOG(kInfo, "CreateImage thumbnail width=%d height=%d path=%s", previewWidth, previewHeight, preview.c_str());
  if (ConvertToBase64Data(preview, imageData)) KREL_LOG(kInfo, "CreateImage id=%s", identifier_.c_str());
  return 0;
}

// Scales the source into a print PNG and that PNG into the preview. Unlike CreateImage, it reports
// the preview's size in width and height, not the print image's.
int32_t PrintImage::CreateAsisImage(const std::string& source, const std::string& imageFolder,
                                    const std::string& previewFolder, const std::string& sizeLimit,
                                    int32_t shortSize, std::string& imageData, uint32_t& width, uint32_t& height) {
  uint32_t sourceWidth = 0, sourceHeight = 0;
  {
    SystemImage image(source);
    if (!image.isOpen()) return util::OPEN_FILE_ERROR;
    sourceWidth = image.width();
    sourceHeight = image.height();
  }
  uint32_t printWidth = 0, printHeight = 0;
  if (const int32_t code = PrintSize(sourceWidth, sourceHeight, sizeLimit, printWidth, printHeight); code != 0)
    return code;
  std::string printPath, previewPath;
  if (!PathUtil::CombineWithBasePathAndExtension(imageFolder, identifier_, pngExtension, printPath) ||
      !PathUtil::CombineWithBasePathAndExtension(previewFolder, identifier_, pngExtension, previewPath)) {
    KREL_LOG(kError, "CreateImage : path of %s too long", identifier_.c_str());
    return util::SYSTEM_ERROR;
  }
  Written written;
  written.add(printPath);
  {
    SystemImage image(source);
    if (!image.isOpen()) return util::OPEN_FILE_ERROR;
    if (const int32_t code = image.resizeToPNG(printPath, printWidth, printHeight); code != 0) return code;
  }
  // The preview is sized from the source, as the caller shows it at the source's proportions.
  uint32_t previewWidth = 0, previewHeight = 0;
  PreviewSize(sourceWidth, sourceHeight, shortSize, previewWidth, previewHeight);
  written.add(previewPath);
  {
    // Reads back the print file just written, so the first resize must be finished and its image
    // closed by now.
    SystemImage image(printPath);
    if (!image.isOpen()) return util::OPEN_FILE_ERROR;
    if (const int32_t code = image.resizeToPNG(previewPath, previewWidth, previewHeight); code != 0) return code;
  }
  written.keep();
  // The size stays 0 x 0 when the preview could not be encoded, which lets the caller tell that
  // case apart although the code is 0.
  width = 0;
  height = 0;
  if (ConvertToBase64Data(previewPath, imageData)) {
    width = previewWidth;
    height = previewHeight;
  }
  return 0;
}

}  // namespace orvane::sdk::rendering::images
