// The user's works on disk: made from an installed template, saved, listed,
// loaded, copied, finished after import. Paths that come from files (the
// template's image paths, the work's photo paths) stay inside their folders.
#include <filesystem>

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/Preferences.h"
#include "workshelf/base/TextUtil.h"
#include "workshelf/works/PathRules.h"
#include "workshelf/works/images/DataUrl.h"
#include "workshelf/works/images/VqkImage.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/model/WorkEntries.h"
#include "workshelf/works/store/StorePaths.h"
#include "workshelf/works/store/Workshelf.h"
#include "workshelf/works/template/ThemeReaders.h"

namespace orvane::workshelf {
namespace {

using FileUtil::joinPath;

// Logs and reports the same path, so the answer tells which piece of the template was missing; the
// code tells its kind.
std::string notFound(const char* code, const std::string& path) {
  WS_LOG("Workshelf.cpp", 5, "Workshelf::createWork : not found  %s\n", path.c_str());
  return makeErrorText(code, "createWork. not found  " + path);
}

// Hands the stored holidays to the shared builder. It runs at the start of each method here that
// needs them, which is how a change made by updateUserCalendar arrives. With no stored text the
// builder is left as it was.
void takeUserHolidays() {
  const std::string holidays = getPreference("userHolidays");
  if (!holidays.empty()) WorkBuilder::getInstance().setUserHolidays(holidays);
}

}  // namespace

// Only makes up an id; no folder exists for it yet. copyWork reads the id back out of this answer,
// so the "workId" key has to stay.
std::string Workshelf::newWork() { return "{\"workId\": \"" + createGuidString() + "\" }"; }

// Checks and reads the whole template first, then makes the work's folder, copies the images and
// has the builder put the work together. The result is returned as text only: work-info.json is
// written by a later saveWork.
std::string Workshelf::createWork(const std::string& workId, const std::string& themeId,
                                  const std::string& paperOrientation, const std::string& paperSize) {
  takeUserHolidays();
  if (!isSingleName(workId) || !isSingleName(themeId)) {
    // The joined path serves only as text for the message; nothing is looked up under a refused
    // id.
    return notFound(ErrorCode::kCreateWorkNoTheme, joinPath(joinPath(themeId, "template"), "theme.xml"));
  }
  // The template is only read: a name that names no installed template
  // leaves no folder behind.
  const std::string templateFolder = getTemplatePath(themeId);
  WS_LOG("Workshelf.cpp", 2, "Workshelf::createWork : templateDir=%s\n", templateFolder.c_str());
  const std::string t = joinPath(templateFolder, "template");
  if (templateFolder.empty()) return notFound(ErrorCode::kCreateWorkNoTheme, joinPath(t, "theme.xml"));

  const std::string fontSizes = joinPath(getResourceDirectory(), "default_font_size.xml");
  if (!FileUtil::exists(fontSizes)) return notFound(ErrorCode::kCreateWorkNoFontSizes, fontSizes);
  const std::string themePath = joinPath(t, "theme.xml");
  if (!FileUtil::exists(themePath)) return notFound(ErrorCode::kCreateWorkNoTheme, themePath);
  const std::string exInfoPath = joinPath(t, "ThemeExInfo.xml");
  if (!FileUtil::exists(exInfoPath)) return notFound(ErrorCode::kCreateWorkNoThemeExInfo, exInfoPath);
  const std::string theme = FileUtil::readTextFile(themePath);

  const std::string layout = readThemeLayoutInfo(theme, paperOrientation, paperSize);
  // The layout name is read from theme.xml and becomes part of three file names, so it must be a
  // single name: "A4" leads to tvx/A4.svg, tvx/A4.workinfo.json and tvx/A4.template.json.
  if (layout.empty() || !isSingleName(layout)) {
    WS_LOG("Workshelf.cpp", 5, "Workshelf::createWork : layoutName error  %s\n", layout.c_str());
    return makeErrorText(ErrorCode::kCreateWorkLayoutName, "createWork. layoutName error");
  }
  const std::string tvx = joinPath(t, "tvx");
  // The order ties three arrays together: index 0 is the page SVG, 1 the work info and 2 the
  // template info. The codes and the uses of texts below depend on it.
  const std::string files[3] = {joinPath(tvx, layout + ".svg"), joinPath(tvx, layout + ".workinfo.json"),
                                joinPath(tvx, layout + ".template.json")};
  const char* codes[3] = {ErrorCode::kCreateWorkNoPageSvg, ErrorCode::kCreateWorkNoWorkInfo, ErrorCode::kCreateWorkNoTemplateInfo};
  std::string texts[3];
  for (int i = 0; i < 3; ++i) {
    if (!FileUtil::exists(files[i])) return notFound(codes[i], files[i]);
    texts[i] = FileUtil::readTextFile(files[i]);
  }
  // The work's folder is made once the template is known to be whole.
  const std::string work = getWorkDirectoryPath(workId);
  WS_LOG("Workshelf.cpp", 2, "Workshelf::createWork : workDir=%s\n", work.c_str());

  // The template's images, copied into the work; a path that would leave the
  // template or the work folder is refused as a folder that cannot be made.
  JsonNode pattern(texts[2]);
  std::vector<JsonNode> printImages;
  pattern.getObjectArray(printImages, "printImgList");
  const std::string workTemplates = joinPath(work, "templates");
  for (JsonNode& entry : printImages) {
    std::string view, print;
    entry.getString(view, "viewImagePath");
    entry.getString(print, "printImagePath");
    const std::string viewTarget = joinPath(workTemplates, view);
    const std::string printTarget = joinPath(workTemplates, print);
    // The path is tested before createDirectory runs, so an unsafe one creates nothing. Only the
    // parent is made: "a/b.vqk" needs templates/a. An error return here leaves the images copied
    // for earlier entries in place.
    if (!isSafeRelativePath(view) || FileUtil::createDirectory(FileUtil::getParentDirectory(viewTarget)).empty()) {
      return makeErrorText(ErrorCode::kCreateWorkViewImageFolder, "createWork. createDirectory error  " + FileUtil::getParentDirectory(viewTarget));
    }
    if (!isSafeRelativePath(print) || FileUtil::createDirectory(FileUtil::getParentDirectory(printTarget)).empty()) {
      return makeErrorText(ErrorCode::kCreateWorkPrintImageFolder, "createWork. createDirectory error  " + FileUtil::getParentDirectory(printTarget));
    }
    // The earlier test sees only the text of the path. This copy also resolves links, so an image
    // that really lies outside the template is not taken over.
    store::copyRegularFileInside(joinPath(t, view), t, viewTarget);
    store::copyRegularFileInside(joinPath(t, print), t, printTarget);
    // An ordinary picture is shown by its path in the work. A .vqk picture is turned into a data
    // URL, and keeps the path if nothing could be loaded from it.
    std::string url = viewTarget;
    if (FileUtil::getExtension(viewTarget) == ".vqk") {
      VqkImage image;
      image.load(viewTarget);
      if (image.size() > 0) url = makeDataUrl(image.getExtension(), image.data(), image.size());
    }
    entry.setString("url", url);
  }
  // Written back only when there are entries, so a pattern without the list does not gain an empty
  // one.
  if (!printImages.empty()) pattern.setObjectArray("printImgList", printImages);

  // The pattern is written out again, not taken from texts[2], because the urls were added after
  // that text was read. Page SVG, pattern and work info go in as 0, 2, 1.
  return WorkBuilder::getInstance().createWork(
      readThemeCategory(theme), readThemeSubCategory(theme), workId, paperOrientation, paperSize,
      PovaLocale::getInstance().texts().language, FileUtil::readTextFile(fontSizes),
      FileUtil::readTextFile(exInfoPath), texts[0], pattern.toString(), texts[1]);
}

// Writes the work first and the thumbnail second, so a thumbnail error means that the work itself
// is already saved. The update time is stamped into the text here; the caller's own string stays
// unchanged.
std::string Workshelf::saveWork(const std::string& workId, const std::string& workData,
                                const std::string& thumbnailImage) {
  const std::string work = getWorkDirectoryPath(workId);
  const std::string stamped = stampUpdateDatetime(workData);
  // Written whole beside the old file and renamed over it: a crash leaves the
  // old or the new work, never part of one.
  if (work.empty() || !FileUtil::writeTextFile(joinPath(work, "work-info.json"), stamped)) {
    WS_LOG("Workshelf.cpp", 5, "Workshelf::saveWork : writeTextFile error\n");
    return makeErrorText(ErrorCode::kSaveWorkWrite, "saveWork. writeTextFile error ");
  }
  // An empty thumbnail path leaves the stored thumbnail as it is.
  if (!thumbnailImage.empty()) {
    const std::string thumbnails = getWorkThumbnailsDirectory(workId);
    if (thumbnails.empty() || !FileUtil::copyTo(thumbnailImage, joinPath(thumbnails, "WorkPage001.jpg"))) {
      WS_LOG("Workshelf.cpp", 5, "Workshelf::saveWork : copyTo error\n");
      return makeErrorText(ErrorCode::kSaveWorkThumbnail, "saveWork. copyTo error ");
    }
  }
  return "{}";
}

// Works on the path alone, so asking for an unknown work makes no folder. An empty file counts as
// unreadable, since "" could not be told from a failure.
std::string Workshelf::getWork(const std::string& workId) {
  const std::string work = getWorkPath(workId);
  // For a refused id this relative path is meant for the message only; the next line does not read
  // from it.
  const std::string path = work.empty() ? joinPath(workId, "work-info.json") : joinPath(work, "work-info.json");
  std::string text = work.empty() ? "" : FileUtil::readTextFile(path);
  if (text.empty()) {
    WS_LOG("Workshelf.cpp", 5, "Workshelf::getWork : readTextFile error  %s\n", path.c_str());
    return makeErrorText(ErrorCode::kGetWorkRead, "getWork. readTextFile error  " + path);
  }
  return text;
}

// Lists each folder under the data root that holds a work-info.json and passes over the rest.
// Names from the installed template are laid over the work's own entry, in the current language.
// Without a data root the answer is "[]".
std::string Workshelf::getSaveWorkList() {
  const std::string workData = getWorkDataDirectory();
  std::vector<std::string> names;
  if (!workData.empty()) FileUtil::listFiles(names, workData, "*");
  const std::string language = PovaLocale::getInstance().texts().language;
  std::string entries;
  for (const std::string& name : names) {
    if (!isSingleName(name)) continue;
    const std::string info = joinPath(joinPath(workData, name), "work-info.json");
    if (!FileUtil::exists(info)) continue;
    std::string thumbnail;
    const std::string thumbs = getWorkThumbnailsDirectory(name);
    const std::string page = joinPath(thumbs, "WorkPage001.jpg");
    int64_t time = 0;
    // The file time is appended so that the address changes when the thumbnail is rewritten, and a
    // view that caches by address loads the new picture: WorkPage001.jpg?time=1700 becomes a
    // different one after the next save. With no page file the thumbnail stays "".
    if (!thumbs.empty() && FileUtil::exists(page) && FileUtil::getFileTime(page, time)) {
      thumbnail = page + "?time=" + std::to_string(time);
    }
    JsonNode entry(makeWorkListEntry(FileUtil::readTextFile(info), thumbnail));
    std::string themeId;
    entry.getString(themeId, "themeId");
    // The theme id comes from the file: only a single name may name a folder.
    if (isSingleName(themeId)) {
      const std::string t = joinPath(joinPath(getTemplateDataDirectory(), themeId), "template");
      const std::string theme = joinPath(t, "theme.xml");
      const std::string exInfo = joinPath(t, "ThemeExInfo.xml");
      // Each theme file is optional: if the template is no longer installed, the entry keeps what
      // makeWorkListEntry put into it.
      if (FileUtil::exists(theme)) {
        entry.setString("subCategory", readThemeSubCategory(FileUtil::readTextFile(theme)));
      }
      if (FileUtil::exists(exInfo)) {
        const std::string text = FileUtil::readTextFile(exInfo);
        entry.setString("themeName", readThemeName(text, language));
        entry.setString("displayName", readThemeDisplayName(text, language));
      }
    }
    if (!entries.empty()) entries += ",";
    entries += entry.toString();
  }
  return "[" + entries + "]";
}

// Copies the templates folder and the work's own photos under a new id and returns the changed
// work as text. No work-info.json is written for the copy; it is marked unsaved and becomes a
// listed work only once it is saved.
std::string Workshelf::copyWork(const std::string& workId) {
  WS_LOG("Workshelf.cpp", 2, "copyWork\n");
  const std::string source = getWorkPath(workId);
  const std::string infoPath = joinPath(source.empty() ? workId : source, "work-info.json");
  const std::string text = source.empty() ? "" : FileUtil::readTextFile(infoPath);
  // A file that is no JSON object (or is nested beyond what is read) is not a
  // work: it is refused before the copy makes anything.
  JsonNode work(text);
  if (text.empty() || !work.value().is_object()) {
    WS_LOG("Workshelf.cpp", 5, "Workshelf::copyWork : readTextFile error  %s\n", infoPath.c_str());
    return makeErrorText(ErrorCode::kCopyWorkRead, "copyWork. readTextFile error  " + infoPath);
  }
  JsonNode idAnswer(newWork());
  std::string newId;
  idAnswer.getString(newId, "workId");
  const std::string target = getWorkDirectoryPath(newId);
  const std::string sourceTemplates = joinPath(source, "templates");
  const std::string targetTemplates = joinPath(target, "templates");
  // A work without a templates folder is copied without one; only a failed copy ends the method.
  if (FileUtil::exists(sourceTemplates) && !FileUtil::copyDirectory(sourceTemplates, targetTemplates)) {
    return makeErrorText(ErrorCode::kCopyWorkTemplates, "copyWork. copy template direcotry Faild.");
  }

  work.setString("workId", newId);
  std::vector<JsonNode> templates;
  work.getObjectArray(templates, "templates");
  // Only the first template's image list is re-pointed; the others are written back as read.
  if (!templates.empty()) {
    std::vector<JsonNode> printImages;
    templates[0].getObjectArray(printImages, "printImgList");
    for (JsonNode& entry : printImages) {
      std::string view;
      entry.getString(view, "viewImagePath");
      const std::string ext = FileUtil::getExtension(view);
      // A plain picture's url is a path into the source work and must be moved to the copy. The
      // .vqk and .qbjpeg entries are left alone, because their url is a data URL rather than a
      // path.
      if (ext != ".vqk" && ext != ".qbjpeg" && isSafeRelativePath(view)) {
        entry.setString("url", joinPath(targetTemplates, view));
      }
    }
    if (!printImages.empty()) templates[0].setObjectArray("printImgList", printImages);
    work.setObjectArray("templates", templates);
  }
  // The mark is the string "true", not a JSON boolean.
  work.setString("unSaved", "true");

  std::vector<JsonNode> images;
  work.getObjectArray(images, "images");
  const std::string sourcePictures = joinPath(source, "pictures");
  const std::string targetPictures = joinPath(target, "pictures");
  for (JsonNode& image : images) {
    // An image without a path has no file to copy and stays in the list unchanged.
    if (!image.has("path") || image.value()["path"].is_null()) continue;
    std::string oldPath, imageId, uri;
    image.getString(oldPath, "path");
    image.getString(imageId, "imageId");
    image.getString(uri, "originalUri");
    // Each occurrence of the old id in the path is replaced: WorkData/w1/pictures/p.jpg becomes
    // WorkData/n2/pictures/p.jpg for new id n2. This names the file made below only because
    // registImageInto calls photos by image id and extension, in the source work as in the copy.
    image.setString("path", replaceAll(oldPath, workId, newId));
    // Only the source work's own photos are copied: a path in an imported
    // work file could otherwise name any file of the user.
    if (store::isInsideFolder(oldPath, sourcePictures)) registImageInto(targetPictures, imageId, oldPath, uri);
  }
  if (!images.empty()) work.setObjectArray("images", images);
  return work.toString();
}

// Writes the converted work, if asked to, before the import's files are deleted, so a failed write
// leaves them in place. Unlike saveWork it stores the text as given, without a new update time.
std::string Workshelf::finishConvertWork(const std::string& workId, const std::string& workData, bool saveWork) {
  if (saveWork) {
    const std::string work = getWorkDirectoryPath(workId);
    if (work.empty() || !FileUtil::writeTextFile(joinPath(work, "work-info.json"), workData)) {
      WS_LOG("Workshelf.cpp", 5, "Workshelf::finishConvertWork : writeTextFile error\n");
      return makeErrorText(ErrorCode::kFinishConvertWorkWrite, "finishConvertWork. writeTextFile error ");
    }
  }
  // Without a save only the import's files go; an unknown work gets no folder.
  const std::string work = getWorkPath(workId);
  if (work.empty()) return "{}";
  FileUtil::deleteFile(joinPath(work, "import-status.json"));
  FileUtil::deleteFile(joinPath(work, "work-info-imported.json"));
  return "{}";
}

// Uses the path that creates nothing, so an unknown work is not made just to be deleted. The empty
// test keeps deleteDirectory from being called for a refused id.
void Workshelf::deleteWork(const std::string& workId) {
  const std::string work = getWorkPath(workId);
  if (work.empty()) return;
  WS_LOG("PovaDesktop.cpp", 2, "PovaDesktop::deleteWork :  dir=%s\n", work.c_str());
  FileUtil::deleteDirectory(work);
}

// Only stores the text; the builder receives it the next time a method here calls
// takeUserHolidays.
void Workshelf::updateUserCalendar(const std::string& holidays) {
  WS_LOG("Workshelf.cpp", 2, "Workshelf::updateUserCalendar : holidays  %s\n", holidays.c_str());
  setPreference("userHolidays", holidays);
}

std::string Workshelf::getCalendarDetailInfo(const std::string& calendarSettings) {
  takeUserHolidays();
  return WorkBuilder::getInstance().getCalendarDetailInfo(calendarSettings);
}

// The holidays go in first, because the builder works on the shared state it holds at the time of
// the call.
std::string Workshelf::updateCalendarDetail(const std::string& workInfo, const std::string& calendarSettingsInfo) {
  takeUserHolidays();
  return WorkBuilder::getInstance().updateCalendarDetail(workInfo, calendarSettingsInfo);
}

}  // namespace orvane::workshelf
