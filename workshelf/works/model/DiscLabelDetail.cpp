// Disc label sizes: diameters in millimetres become the mask's radii in points.
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "workshelf/base/JsonNode.h"
#include "workshelf/base/Xml.h"
#include "workshelf/works/model/DiscLabelMask.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/model/WorkJson.h"

namespace orvane::workshelf {

using nlohmann::json;
using namespace workjson;

namespace {

// A text that is not a number, or a number that is not finite, reads as 0.
double millimetres(const json& settings, const char* key) {
  const std::string text = stringOf(settings, key);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() || !std::isfinite(v) ? 0.0 : v;
}

// Six decimals, independent of the process locale.
std::string radiusInPoints(double millimetres) { return fmt::format("{:.6f}", millimetres / 25.4 * 72 * 0.5); }

}  // namespace

std::string updateDiscLabelDetail(const std::string& workJson, const std::string& discLabelSettings) {
  json work = parseObject(workJson);
  const json given = parseObject(discLabelSettings);

  const std::string outer = radiusInPoints(millimetres(given, "outsidediametersetting"));
  const std::string inner = radiusInPoints(millimetres(given, "insidediametersetting"));
  json& label = objectAt(work, {"workSettings", "detailSettings", "discLabelSettings"});
  label["outsidediametersetting"] = outer;
  label["insidediametersetting"] = inner;
  for (const char* key : {"outsidediameterinputvalue", "insidediameterinputvalue", "unit"}) {
    label[key] = stringOf(given, key);
  }

  for (json& page : arrayAt(work, "pages")) {
    if (!page.is_object()) continue;
    Xml svg;
    // A page whose SVG does not parse stays as it is.
    if (!svg.parse(stringOf(page, "pageData"))) continue;
    setDiscLabelMask(svg, "outsidediameter", "r", outer);
    setDiscLabelMask(svg, "insidediameter", "r", inner);
    std::string out;
    svg.dumpDocument(out);
    page["pageData"] = out;
  }
  return answerText(std::move(work));
}

}  // namespace orvane::workshelf
