// Any bytes as the CSS of a page, in a style attribute's value and as a style
// element's text: the check must answer, never crash, hang or leak. CSS names
// compare without case, so capitals must never change what the CSS reading
// finds. Seeds: workshelf/fuzz/corpus/svg_css_fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workshelf/works/svg/CssAddresses.h"
#include "workshelf/works/svg/SvgSafetyCheck.h"
#include "workshelf/works/svg/SvgUrlRules.h"

using namespace orvane::workshelf::svg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view css(reinterpret_cast<const char*>(data), size);
  checkUrlReferences(css);

  std::string capitals(css);
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (checkCssAddresses(css) != checkCssAddresses(capitals)) __builtin_trap();

  const std::string page =
      "<svg xmlns='http://www.w3.org/2000/svg'><style><![CDATA[" + std::string(css) + "]]></style></svg>";
  SvgCheckResult result;
  checkSvgMemory(page.data(), page.size(), result);
  return 0;
}
