/*
 * Finds mask elements by id through an XPath variable, so quotes in the id cannot break the
 * expression, and sets one attribute on each; without a document nothing happens.
 */
#include "workshelf/works/model/DiscLabelMask.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

namespace orvane::workshelf {

void setDiscLabelMask(Xml& doc, const std::string& elementId, const std::string& attributeName,
                      const std::string& value) {
  if (!doc.hasDocument()) return;
  Xml::Result r{doc.evaluate("//*[@id='maskdisclabel_foreground']/*[name()='g']/*[@id=$id]",
                             {{"id", elementId}})};
  for (xmlNodePtr n : Xml::nodesOf(r.r)) Xml::setAttribute(n, attributeName.c_str(), value);
}

}  // namespace orvane::workshelf
