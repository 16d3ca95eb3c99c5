// Fuzzes the reading of a layout text as saveSVG receives it: whatever is
// accepted names one folder of the store.
// Seeds: printkit/fuzz/corpus/LayoutTextFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>

#include "printkit/base/KrelException.h"
#include "printkit/layouts/Svg.h"

using orvane::sdk::rendering::svg::CSvg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    CSvg svg(text);
    if (!CSvg::IsValidName(svg.getName()) || CSvg::FolderOf("/store/svgs", svg.getName()).empty()) __builtin_trap();
    svg.toJsonString();
  } catch (const orvane::sdk::rendering::util::CKrelException&) {
  }
  const std::string folder = CSvg::FolderOf("/store/svgs", text);
  if (!folder.empty() && folder != "/store/svgs/" + text) __builtin_trap();
  return 0;
}
