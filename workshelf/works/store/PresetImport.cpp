// Installing templates: the shipped presets once per preset version, and one
// downloaded package at a time. Every path that comes from a package stays
// inside it, and nothing inside a package is followed through a link.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/Preferences.h"
#include "workshelf/works/PathRules.h"
#include "workshelf/works/model/TemplateLayoutConversion.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/store/StorePaths.h"
#include "workshelf/works/store/Workshelf.h"
#include "workshelf/works/svg/SvgSafetyCheck.h"
#include "workshelf/works/template/TemplatePackage.h"
#include "workshelf/works/template/ThemeReaders.h"

namespace orvane::workshelf {
namespace {

using FileUtil::joinPath;

// Folder names below the preset directory. beforeLoadPreset and loadPreset both walk this list, so
// a category missing here gets neither thumbnails nor templates.
constexpr const char* kCategories[] = {"Calendar", "Card",        "Collage", "DiscLabel", "IDPhoto", "BusinessCard",
                                       "PhotoLayout", "Sticker", "PlasticCard", "Poster", "ScrapBook"};

// The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The ".mig" packages of a category folder: (themeId, package folder).
std::vector<std::pair<std::string, std::string>> packagesOf(const std::string& categoryFolder) {
  std::vector<std::string> names;
  FileUtil::listFiles(names, categoryFolder, "*");
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : names) {
    // Compared in lower case, so a package named ABC.MIG is taken as well.
    if (lower(FileUtil::getExtension(name)) != ".mig") continue;
    const std::string themeId = FileUtil::getBaseName(name, false);
    // The id becomes part of target paths, such as the thumbnail's file name, so a name that is
    // not a single path part is passed over and the rest of the category still loads.
    if (!isSingleName(themeId)) {
      WS_LOG("Workshelf.cpp", 4, "loadPreset : skipped %s: its name is not a template id\n", name.c_str());
      continue;
    }
    out.emplace_back(themeId, joinPath(categoryFolder, name));
  }
  return out;
}

// A package file copied when it is a regular file of the package.
void copyPackageFile(const std::string& source, const std::string& package, const std::string& target) {
  // A failed copy is logged and not reported to the caller, so this suits files a template can do
  // without. theme.xml is copied directly in importTemplate, where a failure ends the import.
  if (!store::copyRegularFileInside(source, package, target)) {
    WS_LOG("Workshelf.cpp", 4, "importTemplate : not copied %s\n", source.c_str());
  }
}

}  // namespace

// Answers whether loadPreset has to run. When it does, the preset list and the thumbnails are put
// in place here; the packages themselves are left to loadPreset. The stored preset version is not
// touched, so the answer stays true until loadPreset has finished.
bool Workshelf::beforeLoadPreset() {
  WS_LOG("Workshelf.cpp", 2, "beforeLoadPreset Start\n");
  const std::string data = getTemplateDataDirectory();
  const std::string list = joinPath(data, "template-list.json");
  // A missing list forces a load even when the versions agree.
  const bool needsLoadPreset = getPreference("lastPresetVersion") !=
                                   InitSettings::getInstance().getString("presetVersion") ||
                               !FileUtil::exists(list);
  if (!needsLoadPreset) {
    WS_LOG("Workshelf.cpp", 2, "loadPreset Skip\n");
    return false;
  }
  const std::string presets = getPresetTemplateDirectory();
  if (!FileUtil::copyTo(joinPath(presets, "template-preset-list.json"), list)) {
    WS_LOG("Workshelf.cpp", 4, "beforeLoadPreset : template-preset-list.json not copied from %s\n", presets.c_str());
  }
  const std::string thumbnails = FileUtil::createDirectory(joinPath(data, "thumbnails"));
  for (const char* category : kCategories) {
    for (const auto& [themeId, package] : packagesOf(joinPath(presets, category))) {
      // Thumbnails are named by id alone, without the category, so ids have to be unique across
      // the categories.
      copyPackageFile(joinPath(joinPath(package, "template"), "thumbnail.png"), package,
                      joinPath(thumbnails, themeId + ".png"));
    }
  }
  return true;
}

void Workshelf::loadPreset() {
  WS_LOG("Workshelf.cpp", 2, "loadPreset Start\n");
  const std::string presets = getPresetTemplateDirectory();
  int imported = 0, failed = 0;
  for (const char* category : kCategories) {
    for (const auto& [themeId, package] : packagesOf(joinPath(presets, category))) {
      // One bad package is counted and logged, and the loop goes on with the next.
      if (importTemplate(themeId, package)) {
        ++imported;
      } else {
        ++failed;
        WS_LOG("Workshelf.cpp", 4, "loadPreset : %s not imported\n", package.c_str());
      }
    }
  }
  WS_LOG("Workshelf.cpp", 2, "loadPreset : %d imported, %d failed\n", imported, failed);
  prepareStamp();
  prepareFrame();
  // Stored last, so a load that is cut short leaves the old version behind and beforeLoadPreset
  // asks for it again. Failed packages do not hold the new version back.
  setPreference("lastPresetVersion", InitSettings::getInstance().getString("presetVersion"));
  WS_LOG("Workshelf.cpp", 2, "loadPreset END\n");
}

std::vector<std::string> Workshelf::listTemplateLayouts(const std::string& packageFolder) {
  return TemplatePackage::listLayouts(joinPath(joinPath(packageFolder, "template"), "tvx"));
}

// Installs one package under its id: the theme first, then the optional files, then each layout as
// a checked SVG with its two converted JSON patterns and its images. A false answer can come after
// earlier layouts have been written, and those files stay in place.
bool Workshelf::importTemplate(const std::string& themeId, const std::string& packageFolder) {
  // An id without a template path is refused before any folder is created from it.
  if (getTemplatePath(themeId).empty()) {
    WS_LOG("Workshelf.cpp", 5, "importTemplate : %s is not a template id\n", themeId.c_str());
    return false;
  }
  const std::string pt = joinPath(packageFolder, "template");
  const std::string ptvx = joinPath(pt, "tvx");
  // Without its own theme a package is no template (a link is never taken
  // for one): refused before anything is installed.
  if (!store::isRegularFileInside(joinPath(pt, "theme.xml"), packageFolder)) {
    WS_LOG("Workshelf.cpp", 5, "importTemplate : %s has no theme.xml of its own\n", packageFolder.c_str());
    return false;
  }
  const std::string d = getTemplateDirectoryPath(themeId);
  const std::string dt = FileUtil::createDirectory(joinPath(d, "template"));
  const std::string dtvx = FileUtil::createDirectory(joinPath(dt, "tvx"));
  const std::string theme = joinPath(dt, "theme.xml");
  // The check above came before the folders were made; this copy can still fail, and without the
  // theme there is no category to convert the layouts with.
  if (!store::copyRegularFileInside(joinPath(pt, "theme.xml"), packageFolder, theme)) {
    WS_LOG("Workshelf.cpp", 5, "importTemplate : theme.xml of %s not installed\n", packageFolder.c_str());
    return false;
  }
  for (const char* name : {"ThemeExInfo.xml", "thumbnail.png"}) {
    copyPackageFile(joinPath(pt, name), packageFolder, joinPath(dt, name));
  }
  const std::string res = getResourceDirectory();
  // Shared by all layouts of the package: the fields set here stay the same, while svg, layoutXml
  // and displaySettings are replaced in each round of the loop below.
  LayoutTexts texts;
  texts.templateSkeleton = FileUtil::readTextFile(joinPath(res, "work_template_info_skeleton.json"));
  texts.workInfoSkeleton = FileUtil::readTextFile(joinPath(res, "work_info_skeleton.json"));
  // The installed copy is the file that was checked; reading it follows nothing.
  texts.theme = FileUtil::readTextFile(theme);
  texts.category = readThemeCategory(texts.theme);
  texts.subCategory = readThemeSubCategory(texts.theme);
  texts.themeId = themeId;
  texts.defaultFontFamily = WorkBuilder::getInstance().defaultFontFamily();

  for (const std::string& layout : listTemplateLayouts(packageFolder)) {
    const std::string svgPath = joinPath(ptvx, layout + ".svg");
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link counts as missing even when it points to
    // a regular SVG.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(svgPath, ec))) {
      WS_LOG("Workshelf.cpp", 5, "Invalid SVG: svg file not exist.\n");
      return false;
    }
    svg::SvgCheckResult check;
    // The SVG has to pass before its text is read for conversion or anything of this layout is
    // written; one failing layout ends the whole import.
    if (!svg::checkSvgFile(svgPath, check)) {
      WS_LOG("Workshelf.cpp", 5, "Invalid SVG: error %s, %d at line %d.\n", svgPath.c_str(), check.code, check.line);
      return false;
    }
    WS_LOG("Workshelf.cpp", 2, "SVG Check OK. %s\n", svgPath.c_str());
    texts.svg = FileUtil::readTextFile(svgPath);
    texts.layoutXml = FileUtil::readTextFile(joinPath(ptvx, layout + ".settings.xml"));
    texts.displaySettings = FileUtil::readTextFile(joinPath(ptvx, layout + ".settings.xml.default.xml"));
    ConvertedLayout converted;
    // The conversion reports unusable input by throwing; caught here, it costs this package and
    // not the whole preset load.
    try {
      converted = convertTemplateLayout(texts);
    } catch (const std::exception& e) {
      WS_LOG("Workshelf.cpp", 5, "importTemplate : %s not converted: %s\n", layout.c_str(), e.what());
      return false;
    }
    FileUtil::writeTextFile(joinPath(dtvx, layout + ".svg"), converted.convertedSvg);
    FileUtil::writeTextFile(joinPath(dtvx, layout + ".workinfo.json"), converted.workInfoPattern);
    FileUtil::writeTextFile(joinPath(dtvx, layout + ".template.json"), converted.templatePattern);
    for (const std::string& path : converted.templateImagePaths) {
      // The paths come out of the package's own content, so each is tested as text before it is
      // joined to a folder. An unsafe one loses just that image, unlike a bad SVG, which fails the
      // import.
      if (!isSafeRelativePath(path)) {
        WS_LOG("Workshelf.cpp", 4, "importTemplate : image path %s leaves the package, skipped\n", path.c_str());
        continue;
      }
      const std::string target = joinPath(dt, path);
      // An image path may name subfolders, which must exist before the copy. copyPackageFile then
      // tests the source file itself, which the text test above cannot do.
      FileUtil::createDirectory(FileUtil::getParentDirectory(target));
      copyPackageFile(joinPath(pt, path), packageFolder, target);
    }
  }
  return true;
}

std::string Workshelf::prepareDownloadedTemplate(const std::string& themeId, const std::string& path) {
  WS_LOG("Workshelf.cpp", 2, "prepareDownloadedTemplate Start\n");
  // The id comes from the caller here and has not been through packagesOf, so its name is tested
  // first; a bad one never reaches importTemplate. Both failures give the same error text, and the
  // log tells import failures apart.
  if (isSingleName(themeId) && importTemplate(themeId, path)) return "{}";
  return makeErrorText(ErrorCode::kPrepareDownloadedTemplate, "Prepare Downloaded Template failed. invalid template data.");
}

// Passes on the locale of the current PovaLocale texts to the shared WorkBuilder, the same
// instance importTemplate asks for the default font family.
void Workshelf::applySystemLocale() { WorkBuilder::getInstance().setLocale(PovaLocale::getInstance().texts().locale); }

}  // namespace orvane::workshelf
