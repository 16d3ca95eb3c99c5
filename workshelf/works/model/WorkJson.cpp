/*
 * Gives lenient access to work JSON. Readers answer empty values for what is missing, while the
 * functions that return a reference create the path they need and replace values of the wrong
 * kind. layoutMonthsOf is stricter: it throws when it finds no usable number. The last two
 * functions pass calendar settings between plain JSON and the CalendarSettings type by way of a
 * JsonNode.
 */
#include "workshelf/works/model/WorkJson.h"

#include <climits>
#include <stdexcept>

#include "platform/text/BoundedJson.h"
#include "workshelf/base/JsonNode.h"

namespace orvane::workshelf::workjson {

json parseObject(const std::string& text) {
  json v = platform::text::parseJson(text);
  return v.is_discarded() || !v.is_object() ? json::object() : v;
}

std::string answerText(json document) {
  JsonNode node;
  node.value() = std::move(document);
  return node.toString();
}

json& objectAt(json& parent, std::initializer_list<const char*> keys) {
  json* node = &parent;
  // Each step replaces a value that is not an object, losing it: with keys a and b, a member a of
  // 5 becomes an object holding an empty b. An empty key list only makes the parent itself an
  // object, which arrayAt relies on.
  for (const char* key : keys) {
    if (!node->is_object()) *node = json::object();
    json& next = (*node)[key];
    if (!next.is_object()) next = json::object();
    node = &next;
  }
  if (!node->is_object()) *node = json::object();
  return *node;
}

std::string stringOf(const json& parent, const char* key) {
  std::string out;
  if (parent.is_object()) {
    const auto it = parent.find(key);
    if (it != parent.end()) JsonNode::convertString(*it, out);
  }
  return out;
}

json& arrayAt(json& parent, const char* key) {
  json& member = objectAt(parent, {})[key];
  if (!member.is_array()) member = json::array();
  return member;
}

json& defaultCalendarSettings(json& settingsOwner) {
  return objectAt(settingsOwner, {"layoutDefaultSettings", "defaultCalendarSettings"});
}

std::vector<std::shared_ptr<CalendarItems>> calendarItemsOf(const json& calendarSettings) {
  std::vector<std::shared_ptr<CalendarItems>> out;
  const auto blocks = calendarSettings.find("calendaritemslist");
  if (blocks == calendarSettings.end() || !blocks->is_array()) return out;
  for (const json& block : *blocks) {
    // Blocks that are not objects are skipped, but an object without an item list still counts as
    // a block with no items.
    if (!block.is_object()) continue;
    auto items = std::make_shared<CalendarItems>();
    items->basismonth = stringOf(block, "basismonth");
    const auto entries = block.find("calendaritemslist");
    if (entries != block.end() && entries->is_array()) {
      for (const json& entry : *entries) {
        if (!entry.is_object()) continue;
        auto item = std::make_shared<CalendarItem>();
        item->objectId = stringOf(entry, "objectid");
        item->itemType = stringOf(entry, "itemtype");
        items->items.push_back(std::move(item));
      }
    }
    out.push_back(std::move(items));
  }
  return out;
}

int layoutMonthsOf(const json& calendarSettings) {
  const auto it = calendarSettings.find("layoutmonths");
  if (it != calendarSettings.end() && it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    // Checked before the cast, which would otherwise change a value outside int.
    if (v < INT_MIN || v > INT_MAX) throw std::out_of_range("layoutmonths");
    return static_cast<int>(v);
  }
  // Text is accepted too: "2" gives 2, while a missing member reads as empty and makes std::stoi
  // throw std::invalid_argument.
  return std::stoi(stringOf(calendarSettings, "layoutmonths"));
}

std::shared_ptr<CalendarSettings> calendarSettingsOf(const json& settings) {
  JsonNode node;
  node.value() = settings.is_object() ? settings : json::object();
  return CalendarSettings::fromJson(node);
}

void writeCalendarSettings(const CalendarSettings& settings, json& target) {
  JsonNode node;
  // Starts from the target's present members, so those that toJson does not touch can survive the
  // write.
  node.value() = target.is_object() ? target : json::object();
  settings.toJson(node);
  target = node.value();
}

}  // namespace orvane::workshelf::workjson
