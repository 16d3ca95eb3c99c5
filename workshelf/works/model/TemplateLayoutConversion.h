#pragma once
// One layout of a template package turned into what works are built from: the
// page SVG with its template images tagged, the work information pattern, the
// template pattern, and the view and print images that the page uses.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::workshelf {

struct LayoutTexts {
  std::string category;
  std::string subCategory;
  std::string themeId;
  std::string theme;            // theme.xml
  std::string layoutXml;        // <layout>.settings.xml
  std::string displaySettings;  // <layout>.settings.xml.default.xml
  std::string svg;              // <layout>.svg
  std::string templateSkeleton;  // work_template_info_skeleton.json
  std::string workInfoSkeleton;  // work_info_skeleton.json
  std::string defaultFontFamily;
};

struct ConvertedLayout {
  std::string convertedSvg;
  std::string workInfoPattern;
  std::string templatePattern;
  // Two per print image, view path first, relative to the template folder.
  std::vector<std::string> templateImagePaths;
};

// Throws what the XML helper throws for a page size that is not a number and
// std::out_of_range for a calendar start value too large for an integer; the
// skeletons must be JSON objects (nlohmann's parse_error otherwise).
ConvertedLayout convertTemplateLayout(const LayoutTexts& in);

// The template pattern alone, from the values the conversion has read.
std::string readTemplateInfo(const std::string& category, const std::string& layoutXml,
                             const std::string& templateSkeleton, int width, int height,
                             const std::vector<std::string>& bgSlots, const std::vector<std::string>& imageSlots,
                             const std::vector<std::string>& textSlots, const nlohmann::json& printImageObjects);

}  // namespace orvane::workshelf
