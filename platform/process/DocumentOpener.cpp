/*
 * Resolves the configured opener to an absolute path and passes it, with the target, to the
 * current launcher. The lookup happens here because the default launcher refuses any program path
 * that is not absolute.
 */
#include "platform/process/DocumentOpener.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/process/ProcessLauncher.h"
#include "platform/settings/LayerSettings.h"

namespace platform::process {

std::optional<std::string> findProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // Returned without checking that it exists, so a missing file shows up only when the start
  // fails.
  if (name.front() == '/') return name;
  if (name.find('/') != std::string::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    // Without a colon the count is npos and the whole rest is taken; the next line then empties
    // the list and ends the loop.
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    // A relative entry (".", "") would make the answer depend on the working folder.
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = std::string(folder) + "/" + name;
    std::error_code ec;
    // Folders can carry execute permission too, hence the test for a regular file as well.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool openDocument(const std::string& target, std::string& error) {
  if (!target.empty() && target.front() == '-') {
    error = "a target that begins with \"-\" would be read as an option";
    return false;
  }
  const std::string opener = settings::openerProgram();
  const auto program = findProgram(opener);
  if (!program) {
    error = "no opener program \"" + opener + "\"";
    return false;
  }
  StartRequest request;
  request.program = *program;
  // The program sees the configured name as argv[0], while request.program holds the resolved
  // path.
  request.args = {opener, target};
  request.showState = kShowNormal;
  return launcher().start(request, error);
}

}  // namespace platform::process
