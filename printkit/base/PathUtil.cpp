/*
 * Joins names to the SDK base folder as normalised text with "/" separators. The joining methods
 * end in Combine, which resolves the parts and applies the length limit, and outputs are written
 * only on success.
 */
#include "printkit/base/PathUtil.h"

#include <filesystem>

#include "printkit/base/ApplicationContext.h"

namespace orvane::sdk::rendering::util {

namespace fs = std::filesystem;

bool PathUtil::Combine(const std::string& first, const std::string& second, std::string& out) {
  fs::path joined = second.empty() ? fs::path(first) : fs::path(first) / fs::path(second);
  std::string text = joined.lexically_normal().generic_string();
  // "a/b/" -> "a/b", but "/" stays
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // "a" joined with ".." normalises to ".", which is answered as an empty text.
  if (text == ".") text.clear();
  if (text.size() >= kMaxPath) return false;
  out = std::move(text);
  return true;
}

bool PathUtil::CombineWithBasePath(const std::string& name, std::string& out) {
  return Combine(CApplicationContext::getInstance().getBasePath(), name, out);
}

bool PathUtil::CombineOutsideNameWithBasePath(const std::string& name, std::string& out) {
  const fs::path path(name);
  // Where std::filesystem takes a backslash as an ordinary character, "..\x" is a single part that
  // the loop below would not recognise.
  if (path.is_absolute() || name.find('\\') != std::string::npos) return false;
  // The parts are checked before joining, because Combine resolves ".." and leaves no trace of it.
  for (const fs::path& part : path) {
    if (part == "..") return false;
  }
  return CombineWithBasePath(name, out);
}

std::string PathUtil::AddExtension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot counts only after the last slash: "a.b/c" with "txt" gives "a.b/c.txt", while "a/c.d"
  // stays as it is.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return extension.front() == '.' ? path + extension : path + "." + extension;
}

bool PathUtil::CombineWithBasePathAndExtension(const std::string& folder, const std::string& file,
                                               const std::string& extension, std::string& out) {
  std::string dir;
  std::string joined;
  if (!CombineWithBasePath(folder, dir) || !Combine(dir, file, joined)) return false;
  joined = AddExtension(joined, extension);
  // The extension comes after Combine's own length check: 257 bytes pass there, but ".txt" makes
  // them 261.
  if (joined.size() >= kMaxPath) return false;
  out = std::move(joined);
  return true;
}

void PathUtil::GetFileBaseName(const std::string& path, std::string& out) {
  // Folders are separated by "/" here, and a backslash still counts as one.
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // "a/b.tar.gz" gives "b.tar"; ".profile" becomes empty, so out keeps its old value.
  if (dot != std::string::npos) name.resize(dot);
  if (!name.empty()) out = std::move(name);
}

}  // namespace orvane::sdk::rendering::util
