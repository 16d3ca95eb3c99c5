/*
 * Judges a path by its text alone, splitting it at both slash kinds and refusing the whole path on
 * one bad component.
 */
#include "workshelf/works/PathRules.h"

namespace orvane::workshelf {

bool isSafeRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  // The explicit length 2 keeps the zero byte in the search set.
  if (path.find_first_of(std::string(":\0", 2)) != std::string::npos) return false;
  bool anyName = false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") anyName = true;
    start = end + 1;
  }
  // "." and "./" name nothing, so they are refused.
  return anyName;
}

}  // namespace orvane::workshelf
