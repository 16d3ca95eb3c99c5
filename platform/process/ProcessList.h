#pragma once
// The process snapshot: the running processes with their executable file
// names, read from /proc.
#include <optional>
#include <string>
#include <vector>

namespace platform::process {

struct ProcessEntry {
  int pid = 0;
  // The executable's file name: the base name of /proc/<pid>/exe, else of the
  // first command-line argument, else the (possibly cut) comm name.
  std::string exeName;
};

// In ascending pid order; nullopt when the folder cannot be read.
std::optional<std::vector<ProcessEntry>> snapshot();
// The same over another folder laid out like /proc, for tests.
std::optional<std::vector<ProcessEntry>> snapshotOf(const std::string& procRoot);

}  // namespace platform::process
