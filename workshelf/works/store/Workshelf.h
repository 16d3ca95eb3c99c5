#pragma once
// The works store: operations of the data manager on works and templates.
// It keeps no state of its own; every answer is a JSON text or an error text.
#include <cstdint>
#include <string>
#include <vector>

#include "workshelf/base/JsonNode.h"

namespace orvane::workshelf {

class Workshelf {
 public:
  // Fonts and system information.
  static std::string getFontList();
  static std::string getOSVersion();
  static std::string getOSVersionName();

  // Works.
  static std::string newWork();
  static std::string createWork(const std::string& workId, const std::string& themeId,
                                const std::string& paperOrientation, const std::string& paperSize);
  static std::string saveWork(const std::string& workId, const std::string& workData,
                              const std::string& thumbnailImage);
  static std::string getWork(const std::string& workId);
  static std::string getSaveWorkList();
  static std::string copyWork(const std::string& workId);
  static std::string finishConvertWork(const std::string& workId, const std::string& workData, bool saveWork);
  static void deleteWork(const std::string& workId);
  static void updateUserCalendar(const std::string& holidays);
  static std::string getCalendarDetailInfo(const std::string& calendarSettings);
  static std::string updateCalendarDetail(const std::string& workInfo, const std::string& calendarSettingsInfo);

  // Template lists, favourites, stamps and frames.
  static std::string getTemplateSelectionList(const std::string& categoryId);
  static std::string setFavorite(const std::string& themeId, bool favorite);
  static std::string getStampList();
  static std::string getFrameList();
  static void prepareStamp();
  static void prepareFrame();

  // Preset and downloaded templates.
  static bool beforeLoadPreset();
  static void loadPreset();
  static bool importTemplate(const std::string& themeId, const std::string& packageFolder);
  static std::vector<std::string> listTemplateLayouts(const std::string& packageFolder);
  static std::string prepareDownloadedTemplate(const std::string& themeId, const std::string& path);
  static void applySystemLocale();

  // Photos registered into a work.
  static std::string registImage(const std::string& workId, const std::string& imageId,
                                 const std::string& sourcePath, const std::string& originalUri);
  static std::string registImages(const std::string& workId, const std::vector<std::string>& selectedImages,
                                  const std::vector<std::string>& originalImages);
  static std::string createImageId();
  // The print image list with each entry's "url" set to the data URL of its
  // container or scrambled JPEG preview; other entries unchanged.
  static std::string getTemplateImages(const std::string& workId, std::vector<JsonNode>& printImgList);
  static std::string checkSVG(const std::vector<std::string>& paths);
  // checkSVG's failure answer.
  static std::string invalidSvgText();

  // The same on given folders (the works store's folders resolved).
  static std::string registImageInto(const std::string& picturesFolder, const std::string& imageId,
                                     const std::string& sourcePath, const std::string& originalUri);
  static std::string registImagesInto(const std::string& picturesFolder,
                                      const std::vector<std::string>& selectedImages,
                                      const std::vector<std::string>& originalImages);
  static std::string templateImagesIn(const std::string& templatesFolder, std::vector<JsonNode>& printImgList);
};

// The longest short edge over all screens; the smallest 32-bit integer when
// no screen answered, 0 when the screens cannot be enumerated.
int32_t getLongestShortEdgeLengthInScreens();

}  // namespace orvane::workshelf
