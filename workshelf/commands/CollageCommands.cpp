// The collage commands. None of them logs; each answers the fixed success
// text or the refusal text.
#include <nlohmann/json.hpp>

#include "workshelf/base/ErrorText.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/collage/CollageEngine.h"

namespace orvane::workshelf {
namespace {

constexpr const char* kCollageSuccess = "{ \"result\" : \"true\"}";

// The layout calls report success in two ways: setCapacity returns true, while initializePrint,
// addImage and calculate return 0. Callers convert to a bool before they come here.
std::string answer(bool accepted) { return accepted ? kCollageSuccess : kUnexpectedExceptionText; }

// The fallback is the starting value, so it is what the caller gets when getInt writes nothing for
// the key.
int intParam(const std::string& params, const char* key, int fallback) {
  JsonNode node(params);
  int value = fallback;
  node.getInt(value, key);
  return value;
}

}  // namespace

// The collage commands work on the one shared engine instance, so what this sets is there for the
// later commands. A missing type is passed on as -1, and setCapacity decides whether to accept it.
std::string PovaDesktop::setCollageType(const std::string& params) {
  const int type = intParam(params, "collageType", -1);
  return answer(CollageEngine::instance().with([&](CollageLayout& c) { return c.setCapacity(type); }));
}

std::string PovaDesktop::initializeCollagePrint(const std::string& params) {
  JsonNode node(params);
  bool landscape = false;
  int width = -1, height = -1;
  node.getBool(landscape, "landscape");
  node.getInt(width, "printWidth");
  node.getInt(height, "printHeight");
  // Must come before the casts to unsigned: a missing width of -1 would otherwise turn into
  // 4294967295.
  if (width <= 0 || height <= 0) return answer(false);
  return answer(CollageEngine::instance().with([&](CollageLayout& c) {
    return c.initializePrint(landscape, static_cast<uint32_t>(width), static_cast<uint32_t>(height)) == 0;
  }));
}

// An empty list means refusal; otherwise the counts are returned as an array, for example
// {"imgNums":[4,4,2]} for a list of 4, 4 and 2.
std::string PovaDesktop::getImageNumOnOnePrint(const std::string& params) {
  const int count = intParam(params, "imgNum", -1);
  const std::vector<int> perPrint =
      CollageEngine::instance().with([&](CollageLayout& c) { return c.getImageNumOnOnePrint(count); });
  if (perPrint.empty()) return answer(false);
  return nlohmann::json{{"imgNums", perPrint}}.dump();
}

std::string PovaDesktop::addCollageImage(const std::string& params) {
  JsonNode node(params);
  int id = -1, width = -1, height = -1, orientation = -1;
  node.getInt(id, "imgId");
  node.getInt(width, "imgWidth");
  node.getInt(height, "imgHeight");
  node.getInt(orientation, "exifOrientation");
  // The id and sizes are passed as unsigned while the orientation stays signed, and the return
  // value of addImage alone decides the answer.
  return answer(CollageEngine::instance().with([&](CollageLayout& c) {
    return c.addImage(static_cast<uint32_t>(id), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                      orientation) == 0;
  }));
}

std::string PovaDesktop::calculateCollageLayoutWithCheckResult(const std::string& params) {
  const int retry = intParam(params, "retryCnt", 0);
  return answer(CollageEngine::instance().with([&](CollageLayout& c) { return c.calculate(retry) == 0; }));
}

std::string PovaDesktop::getCollageLayout(const std::string& params) {
  const int id = intParam(params, "imgId", -1);
  // Checked before the cast, so a missing or negative id is refused instead of being looked up as
  // a large unsigned number.
  if (id < 0) return answer(false);
  const auto placement = CollageEngine::instance().with(
      [&](CollageLayout& c) { return c.getLayout(static_cast<uint32_t>(id)); });
  // No placement for this id gives the refusal text, not an object with zeros.
  if (!placement) return answer(false);
  return nlohmann::json{{"imgId", id},
                        {"x", placement->x},
                        {"y", placement->y},
                        {"width", placement->width},
                        {"height", placement->height},
                        {"rotation", placement->rotation}}
      .dump();
}

std::string PovaDesktop::resetCollageCounter(const std::string&) { return answer(true); }

}  // namespace orvane::workshelf
