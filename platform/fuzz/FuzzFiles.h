#pragma once
// What the fuzz targets that read files share: one input holds the files of a
// folder, joined by kFileBreak lines (so a seed is real files joined, and a
// mutation may drop, merge or split them), and each run has a folder of its
// own under TMPDIR, removed at exit.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzfiles {

inline constexpr std::string_view kFileBreak = "\n--next file--\n";

// Up to `most` parts; the last holds the rest, breaks included.
inline std::vector<std::string> split(const uint8_t* data, size_t size, size_t most) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t at = 0;
  while (parts.size() + 1 < most) {
    const size_t next = all.find(kFileBreak, at);
    if (next == std::string_view::npos) break;
    parts.emplace_back(all.substr(at, next - at));
    at = next + kFileBreak.size();
  }
  parts.emplace_back(all.substr(at));
  return parts;
}

// A folder made for this run; removed when the process ends normally.
inline const std::filesystem::path& runFolder(const char* name) {
  static const std::filesystem::path made = [name] {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  // Registered once the path is made, so it runs before the path is destroyed.
  static const bool removedAtExit = (std::atexit([] {
                                       std::error_code ec;
                                       std::filesystem::remove_all(runFolder(""), ec);
                                     }),
                                     true);
  (void)removedAtExit;
  return made;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Empties `folder` (made again, empty), so no input sees the files of another.
inline void emptyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
}

}  // namespace fuzzfiles
