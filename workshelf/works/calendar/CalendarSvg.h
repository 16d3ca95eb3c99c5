#pragma once
// The calendar engine's edits of a held page SVG: the texts of a group, the
// two variants of a grid cell, and the font family lists they write.
#include <string>

#include "workshelf/base/Xml.h"

namespace orvane::workshelf {

// Every text of the group gets the fill, the font families and the text.
void setGroupText(Xml& doc, const std::string& groupId, const std::string& text, const std::string& fill,
                  const std::string& fontFamilies);
// A grid cell of two sub-groups: the first shows when only the first text is
// given, the second when the second is. In each, the first text element
// with attributes gets the first text, the later ones the second. A
// non-empty linkId points the cell's <use> elements at it.
void setCellContent(Xml& doc, const std::string& groupId, const std::string& firstText,
                    const std::string& firstFill, const std::string& firstFonts, const std::string& secondText,
                    const std::string& secondFill, const std::string& secondFonts, const std::string& linkId);

// Quotes each token of a comma-separated font family list that holds white
// space and ends with a digit, for an SVG style attribute.
std::string quoteFontFamilyList(const std::string& fontFamilies);

}  // namespace orvane::workshelf
