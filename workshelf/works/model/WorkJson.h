#pragma once
// Small steps on the work JSON shared by the work model's operations. They
// work on the JSON values in place, so nothing depends on a chain of linked
// nodes staying alive.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workshelf/works/calendar/CalendarEngine.h"

namespace orvane::workshelf::workjson {

using nlohmann::json;

// The text as a JSON object; {} for anything else.
json parseObject(const std::string& text);
// The compact text of a built document, as the JSON node writes it.
std::string answerText(json document);

// parent/a/b/..., each missing or non-object member made an empty object.
json& objectAt(json& parent, std::initializer_list<const char*> keys);
// The member as text by the JSON node's rules; "" when it is none.
std::string stringOf(const json& parent, const char* key);
// The elements of an array member ({} when it is not an array).
json& arrayAt(json& parent, const char* key);

// <settings>/layoutDefaultSettings/defaultCalendarSettings.
json& defaultCalendarSettings(json& settingsOwner);
std::vector<std::shared_ptr<CalendarItems>> calendarItemsOf(const json& calendarSettings);
// "layoutmonths" as a decimal integer; std::invalid_argument or
// std::out_of_range for a text that is not one.
int layoutMonthsOf(const json& calendarSettings);

// The calendar settings of a JSON object, through the engine's reader.
std::shared_ptr<CalendarSettings> calendarSettingsOf(const json& settings);
// The engine's writer into a JSON object, keeping its other members.
void writeCalendarSettings(const CalendarSettings& settings, json& target);

}  // namespace orvane::workshelf::workjson
