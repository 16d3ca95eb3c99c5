// The template store's list files: selection lists, favourites, stamps, frames.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/TextUtil.h"
#include "workshelf/works/PathRules.h"
#include "workshelf/works/model/WorkEntries.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {
namespace {

using FileUtil::joinPath;

// A missing file and an empty one are treated alike: both are logged and answered with the
// fallback. The format must hold exactly one %s, for the path, and the fallback should have the
// JSON shape the caller's list has.
std::string listFileOr(const std::string& path, const char* fallback, const char* logFormat) {
  std::string text = FileUtil::readTextFile(path);
  if (!text.empty()) return text;
  NativeLogger::getInstance().log("Workshelf.cpp", __LINE__, 5, logFormat, path.c_str());
  return fallback;
}

std::vector<std::string> pngsIn(const std::string& folder) {
  std::vector<std::string> names;
  FileUtil::listFiles(names, folder, "*.png");
  return names;
}

}  // namespace

// The id becomes part of a file name, so it is checked before the path is built: "travel" reads
// theme-selection-list-travel.json. A refused id gets the same "{}" as a missing list, but without
// a log line.
std::string Workshelf::getTemplateSelectionList(const std::string& categoryId) {
  if (!isSingleName(categoryId)) return "{}";
  const std::string path =
      joinPath(getPresetTemplateDirectory(), "theme-selection-list-" + categoryId + ".json");
  return listFileOr(path, "{}", "Workshelf::getTemplateSelectionList : readTextFile error  %s\n");
}

// The file is read, changed and written back under one lock, so two threads cannot lose each
// other's change; another process is not held off. The ids are handled as plain text between
// commas: "[t1,t2]" with t3 added becomes "[t1,t2,t3]". Adding does not look for an id already
// there, and removing takes out the first exact match.
std::string Workshelf::setFavorite(const std::string& themeId, bool favorite) {
  static std::mutex favoriteMutex;
  std::lock_guard lock(favoriteMutex);
  WS_LOG("Workshelf.cpp", 2, "setFavorite : themeId=%s\n", themeId.c_str());
  const std::string folder = getTemplateDataDirectory();
  const std::string file = joinPath(folder, "favorite.json");
  std::string text = FileUtil::readTextFile(file);
  // Inside the brackets; a file too short to hold them counts as empty.
  std::string inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  std::vector<std::string> ids;
  // Without this test "[]" would yield one empty id, because the text after the last comma is
  // pushed even when it is empty.
  if (!inner.empty()) {
    size_t from = 0;
    for (size_t at; (at = inner.find(',', from)) != std::string::npos; from = at + 1) ids.push_back(inner.substr(from, at - from));
    ids.push_back(inner.substr(from));
  }
  if (favorite) {
    ids.push_back(themeId);
  } else {
    auto it = std::find(ids.begin(), ids.end(), themeId);
    if (it != ids.end()) ids.erase(it);
  }
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) joined += (i ? "," : "") + ids[i];
  // With no data folder the write is not tried, as the joined path would not lie in the store.
  if (folder.empty() || !FileUtil::writeTextFile(file, "[" + joined + "]")) {
    return makeErrorText(ErrorCode::kSetFavorite, "Failed to register favorite.");
  }
  return "{}";
}

// Returns what prepareStamp last wrote. As long as that file is absent the answer is an empty
// array.
std::string Workshelf::getStampList() {
  return listFileOr(joinPath(getTemplateDataDirectory(), "stamp-list.json"), "[]",
                    "Workshelf::getStampList : readTextFile error  %s\n");
}

std::string Workshelf::getFrameList() {
  return listFileOr(joinPath(getTemplateDataDirectory(), "frame-list.json"), "[]",
                    "Workshelf::getFrameList : readTextFile error  %s\n");
}

// Builds the stamp list anew from the preset pictures and replaces the stored one, so a picture
// that is gone drops out of it. With no usable picture the file holds "[]".
void Workshelf::prepareStamp() {
  WS_LOG("Workshelf.cpp", 2, "prepareStamp\n");
  const std::string folder = joinPath(getPresetTemplateDirectory(), "stamps");
  std::string entries;
  for (const std::string& name : pngsIn(folder)) {
    const std::string path = joinPath(folder, name);
    int width = 0, height = 0;
    getImageSize(path, width, height);
    if (width == 0 && height == 0) continue;
    if (!entries.empty()) entries += ",";
    entries += makeStampImageEntry("stamps_" + name, width, height, path);
  }
  const std::string data = getTemplateDataDirectory();
  if (!data.empty()) FileUtil::writeTextFile(joinPath(data, "stamp-list.json"), "[" + entries + "]");
}

// Groups the preset pictures into frames by file name: the part before the last underscore names
// the frame, the part after it is a slot from 1 to 8 or "thumbnail" in either case. So
// gold_leaf_3.png fills images[2] of frame gold_leaf. The map then writes the frames in name
// order.
void Workshelf::prepareFrame() {
  WS_LOG("Workshelf.cpp", 2, "prepareFrame\n");
  const std::string folder = joinPath(getPresetTemplateDirectory(), "frames");
  std::vector<std::string> names = pngsIn(folder);
  // Sorting makes the result independent of the listing order. It matters when two files claim one
  // slot: of a_01.png and a_1.png the latter sorts later and wins.
  std::sort(names.begin(), names.end());
  struct Frame {
    std::string thumbnail;
    std::array<std::string, 8> images;
  };
  std::map<std::string, Frame> frames;
  for (const std::string& name : names) {
    const std::string base = FileUtil::getBaseName(name, false);
    const size_t cut = base.rfind('_');
    // A name ending in an underscore has no position and is skipped. A name without one serves as
    // both parts: 5.png is slot 5 of frame "5".
    if (cut != std::string::npos && cut + 1 == base.size()) continue;
    const std::string frameName = cut == std::string::npos ? base : base.substr(0, cut);
    // The frame comes into being here, before its position is checked, so it is listed even if
    // none of its files turns out usable.
    Frame& frame = frames[frameName];
    std::string position = cut == std::string::npos ? base : base.substr(cut + 1);
    std::transform(position.begin(), position.end(), position.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    position = trimString(position);
    const std::string path = joinPath(folder, name);
    if (position == "thumbnail") {
      frame.thumbnail = path;
      continue;
    }
    int slot = 0;
    // stoi throws for text without a leading number and for a number too large for int; both mean
    // the file is no frame part.
    try {
      slot = std::stoi(position);
    } catch (const std::exception&) {
      continue;
    }
    if (slot < 1 || slot > 8) continue;
    int width = 0, height = 0;
    getImageSize(path, width, height);
    if (width == 0 && height == 0) continue;
    frame.images[slot - 1] = makeFrameImageEntry("frames_" + name, width, height, path, position);
  }
  std::string entries;
  for (const auto& [name, frame] : frames) {
    // Each frame passes on all eight slots in order, with "" for an unfilled one, so an index
    // keeps its meaning.
    std::vector<std::string> images(frame.images.begin(), frame.images.end());
    if (!entries.empty()) entries += ",";
    entries += makeFrameEntry("frame_" + name, frame.thumbnail, images);
  }
  const std::string data = getTemplateDataDirectory();
  if (!data.empty()) FileUtil::writeTextFile(joinPath(data, "frame-list.json"), "[" + entries + "]");
}

}  // namespace orvane::workshelf
