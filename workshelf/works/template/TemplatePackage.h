#pragma once
// The files of a template package, as it arrives and as it is stored, and
// the names built from a layout's name. A layout's files are named by
// appending a suffix to the layout name (Cover.tvx -> Cover.tvx.svg).
#include <string>
#include <vector>

namespace orvane::workshelf::TemplatePackage {

inline constexpr const char* kTemplateFolder = "template";
inline constexpr const char* kLayoutFolder = "tvx";
inline constexpr const char* kThemeFile = "theme.xml";
inline constexpr const char* kThemeExInfoFile = "ThemeExInfo.xml";
inline constexpr const char* kThumbnailFile = "thumbnail.png";
inline constexpr const char* kDefaultFontSizeFile = "default_font_size.xml";
inline constexpr const char* kWorkInfoSkeletonFile = "work_info_skeleton.json";
inline constexpr const char* kTemplateInfoSkeletonFile = "work_template_info_skeleton.json";

// The work kinds that change behaviour; any other category is carried as is.
inline constexpr const char* kCalendar = "Calendar";
inline constexpr const char* kDiscLabel = "DiscLabel";
inline constexpr const char* kIdPhoto = "IDPhoto";
inline constexpr const char* kSticker = "Sticker";
inline constexpr const char* kBusinessCard = "BusinessCard";
inline constexpr const char* kPlasticCard = "PlasticCard";

// <package>/template, <package>/template/tvx and the theme's own files.
std::string templateFolder(const std::string& packageFolder);
std::string layoutFolder(const std::string& packageFolder);
std::string themePath(const std::string& packageFolder);
std::string themeExInfoPath(const std::string& packageFolder);
std::string thumbnailPath(const std::string& packageFolder);

// Files of one layout, as names inside the layout folder.
std::string layoutSvgName(const std::string& layout);
std::string layoutSettingsName(const std::string& layout);
std::string displaySettingsName(const std::string& layout);
std::string workInfoPatternName(const std::string& layout);
std::string templatePatternName(const std::string& layout);

// A file of the layout folder names a layout when its extension is ".tvx",
// compared without case; the layout's name is the whole file name.
bool isLayoutFileName(const std::string& fileName);
// The layout names of a layout folder, sorted by name.
std::vector<std::string> listLayouts(const std::string& layoutFolderPath);

// "templates_" + the base name of an image path without its extension:
// images/Photo01.png -> templates_Photo01.
std::string printImageName(const std::string& imagePath);

// An image path of the print image list joined to the template folder, or ""
// when the path would leave it (absolute, a drive, a "..").
std::string imagePathInPackage(const std::string& packageTemplateFolder, const std::string& relativePath);

}  // namespace orvane::workshelf::TemplatePackage
