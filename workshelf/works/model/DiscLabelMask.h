#pragma once
// The disc label's mask in its page SVG: the circles of the printable ring.
#include <string>

#include "workshelf/base/Xml.h"

namespace orvane::workshelf {

// Sets the attribute of the mask element with that id (a child of the
// foreground mask's group) in the held document.
void setDiscLabelMask(Xml& doc, const std::string& elementId, const std::string& attribute,
                      const std::string& value);

}  // namespace orvane::workshelf
