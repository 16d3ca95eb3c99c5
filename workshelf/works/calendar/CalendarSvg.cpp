/*
 * Edits a parsed page SVG in place for the calendar engine. Both setters find their group by id
 * through XPath, do nothing when no document is held, and change every match, so an unknown id has
 * no effect. Font lists pass through quoteFontFamilyList before they enter a style attribute.
 */
#include "workshelf/works/calendar/CalendarSvg.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cctype>
#include <sstream>
#include <vector>

namespace orvane::workshelf {

void setGroupText(Xml& doc, const std::string& groupId, const std::string& text, const std::string& fill,
                  const std::string& fontFamilies) {
  if (!doc.hasDocument()) return;
  // The id is bound as an XPath variable, so quotes in it cannot break the expression. Comparing
  // name() matches elements in SVG's default namespace without registering a prefix.
  Xml::Result r{doc.evaluate("//*[@id=$id and name()='g']//*[name()='text']", {{"id", groupId}})};
  const std::string style = "font-family:" + quoteFontFamilyList(fontFamilies);
  for (xmlNodePtr n : Xml::nodesOf(r.r)) {
    Xml::setAttribute(n, "fill", fill);
    Xml::setAttribute(n, "style", style);
    doc.setEscapedContent(n, text);
  }
}

void setCellContent(Xml& doc, const std::string& groupId, const std::string& firstText,
                    const std::string& firstFill, const std::string& firstFonts, const std::string& secondText,
                    const std::string& secondFill, const std::string& secondFonts, const std::string& linkId) {
  if (!doc.hasDocument()) return;
  Xml::Result r{doc.evaluate("//*[@id=$id and name()='g']/*[name()='g']", {{"id", groupId}})};
  const std::vector<xmlNodePtr> groups = Xml::nodesOf(r.r);
  for (size_t i = 0; i < groups.size(); ++i) {
    xmlNodePtr group = groups[i];
    // With both texts empty, both variants are hidden.
    if (i == 0)
      Xml::setAttribute(group, "display", secondText.empty() && !firstText.empty() ? "inline" : "none");
    if (i == 1) Xml::setAttribute(group, "display", !secondText.empty() ? "inline" : "none");

    int filled = 0;
    for (xmlNodePtr g = group->children; g; g = g->next) {
      if (!Xml::isElement(g, "g")) continue;
      for (xmlNodePtr t = g->children; t; t = t->next) {
        // A bare text element is a placeholder, neither filled nor counted.
        if (!Xml::isElement(t, "text") || !t->properties) continue;
        // The count restarts in each variant but runs on across its nested groups.
        const bool first = filled++ == 0;
        const std::string& fonts = first ? firstFonts : secondFonts;
        Xml::setAttribute(t, "fill", first ? firstFill : secondFill);
        // Empty fonts leave the template's own style in place, whereas setGroupText overwrites it.
        if (!fonts.empty()) Xml::setAttribute(t, "style", "font-family:" + quoteFontFamilyList(fonts));
        doc.setEscapedContent(t, first ? firstText : secondText);
      }
    }
    if (linkId.empty()) continue;
    for (xmlNodePtr u = group->children; u; u = u->next) {
      if (Xml::isElement(u, "use")) Xml::setAttribute(u, "xlink:href", "#" + linkId);
    }
  }
}

// "Arial,My Font 2" becomes "Arial,\"My Font 2\"", as an unquoted CSS family name may not contain
// a word that starts with a digit.
std::string quoteFontFamilyList(const std::string& fontFamilies) {
  if (fontFamilies.empty()) return fontFamilies;
  std::stringstream in(fontFamilies);
  std::string token, joined;
  bool firstToken = true;
  while (std::getline(in, token, ',')) {
    bool space = false;
    for (unsigned char c : token) space = space || std::isspace(c);
    const bool endsWithDigit = !token.empty() && std::isdigit(static_cast<unsigned char>(token.back()));
    if (!firstToken) joined += ",";
    joined += space && endsWithDigit ? "\"" + token + "\"" : token;
    firstToken = false;
  }
  return joined.empty() ? fontFamilies : joined;
}

}  // namespace orvane::workshelf
