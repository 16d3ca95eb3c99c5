/*
 * Builds the small JSON texts for images, stamps, frames and the work list. The image makers share
 * one base entry and add what their kind needs. A list entry is drawn from a work's own JSON, and
 * a frame entry nests image entries made earlier. Nothing is kept between calls, so each answer
 * depends on the arguments alone, except for the time stamp, which reads the clock.
 */
#include "workshelf/works/model/WorkEntries.h"

#include <ctime>

#include "workshelf/base/JsonNode.h"

namespace orvane::workshelf {
namespace {

// Placeholders that the script interface replaces later.
constexpr const char* kSetAfterGetImage = "SET_AFTER_KREL_GET_IMAGE_BY";
constexpr const char* kNotUsed = "NOT_USED";
constexpr const char* kSetAtFirstFilter = "SET_AT_FIRST_FILTER";

// Holds the five members common to photos, stamps and frame images; a change here reaches all
// three.
JsonNode imageEntryBase(const char* contentType, const std::string& imageId, int width, int height,
                        const std::string& url) {
  JsonNode entry;
  entry.setString("contentType", contentType);
  entry.setInt("height", height);
  entry.setInt("width", width);
  entry.setString("imageId", imageId);
  entry.setString("url", url);
  return entry;
}

}  // namespace

std::string makeImageEntry(const std::string& imageId, int width, int height, const std::string& path,
                           int64_t originalTimeStamp, int64_t originalFileSize, const std::string& originalUri) {
  JsonNode entry = imageEntryBase("image/jpeg", imageId, width, height, kSetAfterGetImage);
  entry.setBool("used", true);
  // Carries the same marker as the url set through the base entry, so both wait for the same later
  // replacement.
  entry.setString("printImageId", kSetAfterGetImage);
  entry.setString("filterThumbImageId", kNotUsed);
  entry.setString("slotId", kSetAtFirstFilter);
  JsonNode properties;
  // The size is written twice: as numbers in the entry itself and as text in the properties, so a
  // width of 640 appears as 640 and as "640".
  properties.setString("ORIGINAL_PRINT_IMAGE_HEIGHT", std::to_string(height));
  properties.setString("ORIGINAL_PRINT_IMAGE_WIDTH", std::to_string(width));
  entry.setObject("properties", properties);
  entry.setString("path", path);
  entry.setInt64("originalTimeStamp", originalTimeStamp);
  entry.setInt64("originalFileSize", originalFileSize);
  entry.setString("originalUri", originalUri);
  entry.setInt64("exifDate", 0);
  entry.setInt("exifOrientation", 0);
  return entry.toString();
}

std::string makeWorkListEntry(const std::string& workJson, const std::string& thumbnail) {
  JsonNode work(workJson);
  // The number starts at 0 and the strings start empty, which is what the entry shows if a getter
  // leaves its output alone.
  int64_t updated = 0;
  std::string workId, paperSize, themeName, displayName, category, themeId, importAppType;
  work.getInt64(updated, "updateDatetime");
  work.getString(workId, "workId");
  JsonNode settings, common, project;
  work.getObject(settings, "workSettings");
  settings.getObject(common, "commonSettings");
  common.getObject(project, "projectSettings");
  project.getString(paperSize, "paperSize");
  project.getString(themeName, "themeName");
  project.getString(displayName, "displayName");
  project.getString(category, "category");
  project.getString(themeId, "themeId");

  JsonNode entry;
  // The names differ on the two sides: the work's updateDatetime becomes lastAccessDatetime, and
  // category becomes categoryId.
  entry.setInt64("lastAccessDatetime", updated);
  entry.setString("paperSize", paperSize);
  entry.setString("themeId", themeId);
  entry.setString("themeName", themeName);
  entry.setString("displayName", displayName);
  entry.setString("thumbnail", thumbnail);
  entry.setString("workId", workId);
  entry.setString("categoryId", category);
  // Unlike the other members, this one is left out entirely when the work does not have it.
  if (work.has("importAppType")) {
    work.getString(importAppType, "importAppType");
    entry.setString("importAppType", importAppType);
  }
  return entry.toString();
}

std::string stampUpdateDatetime(const std::string& workJson) {
  JsonNode work(workJson);
  // makeWorkListEntry reads this member, so a list entry shows the new time only when it is made
  // from the text returned here.
  work.setInt64("updateDatetime", static_cast<int64_t>(std::time(nullptr)));
  return work.toString();
}

std::string makeStampImageEntry(const std::string& imageId, int width, int height, const std::string& url) {
  return imageEntryBase("image/png", imageId, width, height, url).toString();
}

std::string makeFrameImageEntry(const std::string& imageId, int width, int height, const std::string& url,
                                const std::string& position) {
  JsonNode entry = imageEntryBase("image/png", imageId, width, height, url);
  entry.setString("position", position);
  return entry.toString();
}

std::string makeFrameEntry(const std::string& frameId, const std::string& thumbnail,
                           const std::vector<std::string>& frameImageEntries) {
  JsonNode entry;
  entry.setString("frameId", frameId);
  entry.setString("thumbnail", thumbnail);
  std::vector<JsonNode> images;
  // Each text goes through the JsonNode constructor, so the images are nested as JSON nodes and
  // not as quoted strings. Their order is kept.
  for (const std::string& text : frameImageEntries) images.emplace_back(text);
  entry.setObjectArray("frameImages", images);
  return entry.toString();
}

}  // namespace orvane::workshelf
