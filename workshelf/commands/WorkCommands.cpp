// The work commands and the template, preset and calendar commands.
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {
namespace {

// The member object "params" of a parameter text.
JsonNode paramsOf(JsonNode& node) {
  JsonNode params;
  node.getObject(params, "params");
  return params;
}

// Starts from an empty text, so a key that getString does not fill reads as "".
std::string textIn(JsonNode& node, const char* key) {
  std::string value;
  node.getString(value, key);
  return value;
}

// Turns a nested object back into JSON text, because the calendar and disc label functions take
// their settings as text and not as nodes.
std::string objectTextIn(JsonNode& node, const char* key) {
  JsonNode child;
  node.getObject(child, key);
  return child.toString();
}

}  // namespace

// The parameter text is neither used nor logged.
std::string PovaDesktop::newWork(const std::string&) { return Workshelf::newWork(); }

// The workId stands at the top level, the theme and paper choices under params. For example
// {"workId":"7","params":{"themeId":"T","paperOrientation":"P","paperSize":"S"}} ends in
// Workshelf::createWork("7", "T", "P", "S").
std::string PovaDesktop::createWork(const std::string& params) {
  logArg(__LINE__, "createWork", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  // layoutNo is read and not passed on: the theme, paper size and orientation
  // choose the layout.
  int layoutNo = 0;
  p.getInt(layoutNo, "layoutNo");
  return Workshelf::createWork(textIn(node, "workId"), textIn(p, "themeId"), textIn(p, "paperOrientation"),
                               textIn(p, "paperSize"));
}

// Unlike createWork, reads the workId from inside params; copyWork and deleteWork do the same.
std::string PovaDesktop::loadWork(const std::string& params) {
  logArg(__LINE__, "loadWork", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  return Workshelf::getWork(textIn(p, "workId"));
}

// The id comes from inside workData, and the same workData object is written back to text as the
// content to save. So the id given to the store and the one in the saved text come from one place.
// The thumbnail stands beside workData, not in it.
std::string PovaDesktop::saveWork(const std::string& params) {
  logArg(__LINE__, "saveWork", params);
  JsonNode node(params);
  JsonNode workData;
  node.getObject(workData, "workData");
  const std::string workId = textIn(workData, "workId");
  const std::string thumbnail = textIn(node, "thumbnailImage");
  WS_LOG("PovaDesktop.cpp", 2, "PovaDesktop::saveWork :  workId = %s, tumbnailImagePath=%s\n", workId.c_str(),
         thumbnail.c_str());
  return Workshelf::saveWork(workId, workData.toString(), thumbnail);
}

std::string PovaDesktop::copyWork(const std::string& params) {
  logArg(__LINE__, "copyWork", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  return Workshelf::copyWork(textIn(p, "workId"));
}

std::string PovaDesktop::getSaveWorkList(const std::string& params) {
  logArg(__LINE__, "getSaveWorkList", params);
  return Workshelf::getSaveWorkList();
}

// Answers "{}" as soon as the store returns. Under execute, an exception is what turns the answer
// into an error text.
std::string PovaDesktop::deleteWork(const std::string& params) {
  logArg(__LINE__, "deleteWork", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  Workshelf::deleteWork(textIn(p, "workId"));
  return "{}";
}

// The save flag starts as false, so a text that gives no saveWork passes false on. No thumbnail is
// passed here, unlike in saveWork.
std::string PovaDesktop::finishConvertWork(const std::string& params) {
  JsonNode node(params);
  JsonNode workData;
  node.getObject(workData, "workData");
  bool save = false;
  node.getBool(save, "saveWork");
  return Workshelf::finishConvertWork(textIn(workData, "workId"), workData.toString(), save);
}

// initialize only answers needsLoadPreset; the loading itself happens here, as a command of its
// own.
std::string PovaDesktop::contestsInitalize(const std::string&) {
  WS_LOG("PovaDesktop.cpp", 1, "PovaDesktop::contestsInitalize");
  Workshelf::loadPreset();
  return "{}";
}

// Reads themeId and path at the top level, with no params object between, as
// getTemplateSelectionList does with categoryId.
std::string PovaDesktop::prepareDownloadedTemplate(const std::string& params) {
  logArg(__LINE__, "prepareDownloadedTemplate", params);
  JsonNode node(params);
  return Workshelf::prepareDownloadedTemplate(textIn(node, "themeId"), textIn(node, "path"));
}

std::string PovaDesktop::getTemplateSelectionList(const std::string& params) {
  logArg(__LINE__, "getTemplateSelectionList", params);
  JsonNode node(params);
  return Workshelf::getTemplateSelectionList(textIn(node, "categoryId"));
}

// A text without favorite is passed on as false, the same as one that says false.
std::string PovaDesktop::setFavorite(const std::string& params) {
  logArg(__LINE__, "setFavorite", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  bool favorite = false;
  p.getBool(favorite, "favorite");
  return Workshelf::setFavorite(textIn(p, "themeId"), favorite);
}

std::string PovaDesktop::getStampList(const std::string& params) {
  logArg(__LINE__, "getStampList", params);
  return Workshelf::getStampList();
}

std::string PovaDesktop::getFrameList(const std::string& params) {
  logArg(__LINE__, "getFrameList", params);
  return Workshelf::getFrameList();
}

// The key here is CalendarSettings, with a capital, while updateCalendarDetail reads
// calendarSettingsInfo. Neither command accepts the other's key.
std::string PovaDesktop::getCalendarDetailInfo(const std::string& params) {
  logArg(__LINE__, "getCalendarDetailInfo", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  return Workshelf::getCalendarDetailInfo(objectTextIn(p, "CalendarSettings"));
}

std::string PovaDesktop::updateCalendarDetail(const std::string& params) {
  logArg(__LINE__, "updateCalendarDetail", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  return Workshelf::updateCalendarDetail(objectTextIn(p, "workInfo"), objectTextIn(p, "calendarSettingsInfo"));
}

// Here params is an array, so paramsOf does not apply. With params [{"a":1},5,{"b":2}] the store
// gets {"userHolidays":[{"a":1},{"b":2}]}: entries that are not objects are dropped. A missing
// params, or one that is no array, sends an empty list.
std::string PovaDesktop::updateUserCalendar(const std::string& params) {
  logArg(__LINE__, "updateUserCalendar", params);
  JsonNode node(params);
  nlohmann::json holidays = nlohmann::json::array();
  // The array test matters: a loop over an object would visit its member values and take those
  // that are objects for holidays.
  if (node.value().is_object() && node.value().contains("params") && node.value()["params"].is_array()) {
    for (const auto& item : node.value()["params"]) {
      if (item.is_object()) holidays.push_back(item);
    }
  }
  JsonNode answer;
  // A braced pair whose first part is a text makes the JSON library build an object and not an
  // array.
  answer.value() = nlohmann::json{{"userHolidays", std::move(holidays)}};
  Workshelf::updateUserCalendar(answer.toString());
  return "{}";
}

// Calls a free function whose name differs from this member's only in the capital L, which is why
// it needs no qualification.
std::string PovaDesktop::updateDisclabelDetail(const std::string& params) {
  logArg(__LINE__, "updateDisclabelDetail", params);
  JsonNode node(params);
  JsonNode p = paramsOf(node);
  return updateDiscLabelDetail(objectTextIn(p, "workInfo"), objectTextIn(p, "disclabelSettings"));
}

}  // namespace orvane::workshelf
