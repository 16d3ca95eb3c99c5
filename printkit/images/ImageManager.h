#pragma once
// The image requests of one call: which file each photo of a page is drawn
// from (a shrunk copy where the page's pixel budget asks for one) and the
// parts of those too large for the machine's memory.
#include <cstdint>
#include <string>
#include <vector>

#include "printkit/images/ImageRegistration.h"

namespace orvane::sdk::rendering::images {

class ImageManager {
 public:
  // One photo of the request while its size is worked out.
  struct ShrinkRecord {
    std::string imageId;
    std::string imagePath;
    uint32_t shrinkImageWidth1 = 0;
    uint32_t shrinkImageHeight1 = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t fileSize = 0;
  };
  struct Photo {
    const std::string* imageId;  // null when the request lacks it
    const std::string* imagePath;
  };

  // The answer text of the print image request; `registerImage` hands the
  // new print image to correction.
  std::string CreateImage(const std::string& argument, const RegisterImage& registerImage);

  // The answer text of the shrink request.
  std::string GetShrinkImages(const std::string& argument);

  // Fills `records` in list order; 0, 2012 (the total stays above its
  // threshold; the records are filled all the same) or another code.
  int32_t CalculateShrinkSizes(const std::vector<Photo>& photos, uint32_t maxPixelSize, uint32_t maxImageNum,
                               float factor, int64_t paperPixelSize, uint32_t paperPixelMinSize,
                               std::vector<ShrinkRecord>& records);

  // Where the files made from a photo are written, without their endings:
  // beside a photo inside the SDK's base folder, else in its "image" folder.
  static std::string derivedBase(const std::string& photoPath);

  const std::string imageFolder = "image";
  const std::string previewFolder = "svgs";
};

}  // namespace orvane::sdk::rendering::images
