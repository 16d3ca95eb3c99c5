/*
 * Turns a package folder into the paths of its parts, with templateFolder as the root that the
 * other folder and theme paths build on. listLayouts walks a layout folder and returns whole file
 * names such as "Cover.tvx"; the suffix functions take such a name unchanged, extension included.
 * No state is kept between calls.
 */
#include "workshelf/works/template/TemplatePackage.h"

#include <algorithm>
#include <filesystem>

#include "workshelf/base/FileUtil.h"
#include "workshelf/works/PathRules.h"

namespace orvane::workshelf::TemplatePackage {

std::string templateFolder(const std::string& packageFolder) {
  return FileUtil::joinPath(packageFolder, kTemplateFolder);
}
std::string layoutFolder(const std::string& packageFolder) {
  return FileUtil::joinPath(templateFolder(packageFolder), kLayoutFolder);
}
std::string themePath(const std::string& packageFolder) {
  return FileUtil::joinPath(templateFolder(packageFolder), kThemeFile);
}
std::string themeExInfoPath(const std::string& packageFolder) {
  return FileUtil::joinPath(templateFolder(packageFolder), kThemeExInfoFile);
}
std::string thumbnailPath(const std::string& packageFolder) {
  return FileUtil::joinPath(templateFolder(packageFolder), kThumbnailFile);
}

std::string layoutSvgName(const std::string& layout) { return layout + ".svg"; }
std::string layoutSettingsName(const std::string& layout) { return layout + ".settings.xml"; }
std::string displaySettingsName(const std::string& layout) { return layout + ".settings.xml.default.xml"; }
std::string workInfoPatternName(const std::string& layout) { return layout + ".workinfo.json"; }
std::string templatePatternName(const std::string& layout) { return layout + ".template.json"; }

bool isLayoutFileName(const std::string& fileName) {
  std::string extension = FileUtil::getExtension(fileName);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char from a non-ASCII name can hold.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".tvx";
}

std::vector<std::string> listLayouts(const std::string& layoutFolderPath) {
  std::vector<std::string> layouts;
  std::error_code ec;
  // Passing ec makes a folder that cannot be opened give an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(layoutFolderPath, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && isLayoutFileName(name)) layouts.push_back(name);
  }
  // Directory iteration has no defined order, so the sort is what makes the result repeatable. It
  // compares bytes: "B.tvx" comes before "a.tvx".
  std::sort(layouts.begin(), layouts.end());
  return layouts;
}

std::string printImageName(const std::string& imagePath) {
  // Without a "/" find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is kept.
  std::string name = imagePath.substr(imagePath.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return "templates_" + name;
}

std::string imagePathInPackage(const std::string& packageTemplateFolder, const std::string& relativePath) {
  if (!isSafeRelativePath(relativePath)) return "";
  return FileUtil::joinPath(packageTemplateFolder, relativePath);
}

}  // namespace orvane::workshelf::TemplatePackage
