#pragma once
// One print-image operation: the choice of decoder for a photo, its size, the
// preview as a data URL, BMP writing, the streamed scaling of photos into raw
// RGB, BMP and preview JPEG files, and the split of a large picture into
// overlapping parts. Made by its user for one call and discarded after it.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "printkit/images/ImageRegistration.h"

namespace orvane::sdk::rendering::images {

class OutputFile;
class ScaleGeometry;

class PrintImage {
 public:
  enum DecoderChoice : int32_t { kLibjpeg = 0, kSystemCodecs = 1, kUndecided = 2 };
  // Codes of the BMP writer, outside the SDK's error table.
  static constexpr int32_t kBitmapMemoryError = 1003;
  static constexpr int32_t kBitmapSizeError = 1004;
  // The code of an error of the JPEG library inside a routine.
  static constexpr int32_t kLibjpegError = 1001;

  // A split part: the crop written to its file and its share without the overlap.
  struct SplitRect {
    float x, y, cropWidth, cropHeight, coreWidth, coreHeight;
  };
  // One part as the shrink answer lists it.
  struct SplitPart {
    std::string imagePath;
    uint32_t x, y, width, height;
  };

  // --- print image creation
  // A photo made into the print image {id}_orig.tmp (raw R, G, B) in the
  // image folder, registered for correction by `registerImage`, with its
  // preview in the preview folder as a data URL; a PNG is copied as is. 0 or
  // the failure's code; a failed call leaves none of its files behind.
  // `exif` may be changed.
  int32_t CreateImage(const std::string& source, const std::string& imageFolder, const std::string& previewFolder,
                      const std::string& sizeLimit, int32_t shortSize, std::string& imageData, uint32_t& width,
                      uint32_t& height, nlohmann::json* exif, const RegisterImage& registerImage);
  int32_t CreateAsisImage(const std::string& source, const std::string& imageFolder,
                          const std::string& previewFolder, const std::string& sizeLimit, int32_t shortSize,
                          std::string& imageData, uint32_t& width, uint32_t& height);
  bool CalucurateImageIdentifier();
  const std::string& identifier() const { return identifier_; }
  // Free bytes of the volume that holds the base folder (0 when unknown).
  static uint64_t GetDiskFreeSpase();
  // True for the EXIF of an Adobe RGB photo, whose ColorSpace then says 1.
  static bool isExifAdobeRGB(nlohmann::json* exif);
  // The print image's size for a source of width x height under a pixel
  // limit text: 0, or 2002 for a limit that is not a number or is negative,
  // or a side outside 32..65500.
  static int32_t PrintSize(uint32_t width, uint32_t height, const std::string& sizeLimit, uint32_t& outWidth,
                           uint32_t& outHeight);
  // The preview's size: the short side brought down to `shortSize` (0 keeps it).
  static void PreviewSize(uint32_t width, uint32_t height, int32_t shortSize, uint32_t& outWidth,
                          uint32_t& outHeight);

  // --- files and encodings
  int32_t IsSystemImage(const std::string& path);
  void setDecoderChoice(int32_t choice) { decoderChoice_ = choice; }
  bool isSRGB() const { return sRGB_ != 0; }
  int32_t GetImageSize(const std::string& path, uint32_t& width, uint32_t& height, uint64_t& fileSize);
  static uint64_t GetFileSize(const std::string& path);
  bool ConvertToBase64Data(const std::string& path, std::string& out) const;
  static std::string EncodeBase64(const std::string& bytes);
  // Writes `rowCount` rows of R, G, B pixels (or B, G, R, the file's own order)
  // as a top-down 24-bit BMP, the header first when `rowIndex` is 0; 0, 1003,
  // 1004, or the code of a failed write.
  static int32_t CreateBitmap(const uint8_t* const* rows, OutputFile& file, uint32_t width, uint32_t height,
                              uint32_t rowIndex, uint32_t rowCount, bool rowsInBgr = false);

  // --- streamed scaling
  int32_t ShrinkImageToRaw(const std::string& source, const std::string& raw, uint32_t outWidth,
                           uint32_t outHeight, bool adobeRgb);
  int32_t ShrinkImageLibjpegToRaw(const std::string& source, const std::string& raw, uint32_t outWidth,
                                  uint32_t outHeight, bool adobeRgb);
  int32_t ShrinkImageSystemToRaw(const std::string& source, const std::string& raw, uint32_t outWidth,
                                 uint32_t outHeight);
  int32_t CreateThumbnailFileFromRaw(const std::string& raw, uint32_t sourceWidth, uint32_t sourceHeight,
                                     const std::string& jpeg, uint32_t outWidth, uint32_t outHeight,
                                     int32_t sampling, int32_t quality);
  int32_t ShrinkImageSystemToBitmap(const std::string& source, const std::string& bmp, uint32_t outWidth,
                                    uint32_t outHeight);
  static void ResampleLine(const ScaleGeometry& geometry, const uint8_t* const* rows, uint8_t* out, uint32_t y,
                           uint32_t slot);
  // Adobe RGB (1998) rows to sRGB through the integer matrix and its two tables.
  static void ConvertAdobeRGBToSRGB(const uint8_t* const* source, uint8_t* const* target, uint32_t width,
                                    uint32_t rowCount);
  // Luminance sampling factors of a preview's sampling code: 2 is 2 x 1, 3 is
  // 2 x 2, 4 is 4 x 1, any other 1 x 1.
  static void SamplingFactors(int32_t code, int& h, int& v);
  // Turns a message of the JPEG library into the routine's exception (code 1001).
  [[noreturn]] static void OnLibjpegError(const std::string& message);

  // --- split
  // `partBase` is the path the part files are named from (base + "_part_" + i + ".bmp").
  int32_t GetSplitImageList(const std::string& path, const std::string& partBase, uint64_t memoryThreshold,
                            uint32_t thresholdBelow, uint32_t thresholdAbove, uint32_t overlap,
                            std::vector<SplitPart>& parts);
  static int32_t CalculateSplitRects(uint32_t overlap, bool split, float x, float y, float width, float height,
                                     float maxArea, float minSize, float imageWidth, float imageHeight,
                                     std::vector<SplitRect>& rects);
  int32_t SplitImage(const std::string& path, const std::string& partBase, const std::vector<SplitRect>& rects,
                     std::vector<std::string>& paths);

  // The extension of a path's file name (from its last ".", "" without one)
  // and the path without it.
  static std::string extensionOf(const std::string& path);
  static std::string baseOf(const std::string& path);

  const std::string dataUrlPrefix = "data:image/jpeg;base64,";
  const std::string jpegExtension = ".jpg";
  const std::string bmpExtension = ".bmp";
  const std::string pngExtension = ".png";

 private:
  int32_t decoderChoice_ = kUndecided;
  uint8_t sRGB_ = 1;
  std::string identifier_;
};

}  // namespace orvane::sdk::rendering::images
