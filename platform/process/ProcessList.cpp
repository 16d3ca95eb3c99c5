/*
 * Walks a folder laid out like /proc, finds an executable name for each numeric entry and returns
 * the list sorted by pid. Each name comes from the first source that yields one, so a process
 * whose details are partly unreadable can still be listed.
 */
#include "platform/process/ProcessList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::process {
namespace {

namespace fs = std::filesystem;

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exe link may be unreadable for another user's process, and kernel threads have an empty
// command line, so each step covers a gap in the one before.
std::string exeNameOf(const fs::path& folder) {
  std::error_code ec;
  std::string target = fs::read_symlink(folder / "exe", ec).string();
  const std::string deleted = " (deleted)";
  // Linux adds this suffix once the program file has been unlinked: "/opt/a (deleted)" becomes
  // "/opt/a" and yields "a".
  if (!ec && target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  if (!ec && !target.empty()) return baseName(target);
  const std::string cmdline = readAll(folder / "cmdline");
  // Arguments in cmdline are separated by NUL bytes, so the first one ends at the first NUL.
  const std::string first = cmdline.substr(0, cmdline.find('\0'));
  if (!first.empty()) return baseName(first);
  std::string comm = readAll(folder / "comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> snapshotOf(const std::string& procRoot) {
  std::error_code ec;
  fs::directory_iterator it(procRoot, ec);
  if (ec) return std::nullopt;
  std::vector<ProcessEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // Nine digits at most keep std::stoi in range: 999999999 fits a 32-bit int, while ten digits
    // might not.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        name.size() > 9)
      continue;
    // A process may end while it is read; what is left of it is skipped.
    std::string exe = exeNameOf(it->path());
    if (exe.empty()) continue;
    entries.push_back({std::stoi(name), std::move(exe)});
  }
  std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return entries;
}

std::optional<std::vector<ProcessEntry>> snapshot() { return snapshotOf("/proc"); }

}  // namespace platform::process
