#pragma once
// What the stand-in programs do: record that they were started, with their
// arguments and working folder, as one JSON line appended to the file named
// by ORVANE_STANDIN_RECORD, else to "<program>.record" beside themselves.
// Then it tells the test that the start is recorded and, when held, keeps
// running (to be seen in the process list) until the test lets go.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "testbed/recorder/Tether.h"

inline int recordStart(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  nlohmann::json line;
  line["program"] = self.string();
  line["args"] = nlohmann::json::array();
  for (int i = 0; i < argc; ++i) line["args"].push_back(argv[i]);
  line["cwd"] = std::filesystem::current_path(ec).string();
  const char* named = std::getenv("ORVANE_STANDIN_RECORD");
  const std::string file = named && *named ? named : self.string() + ".record";
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // One write: lines of programs started together never interleave.
  const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  // Told even of a failure, so that the test goes on to see it.
  tellTheTest();
  waitWhileTheTestHolds();
  return written ? 0 : 1;
}
