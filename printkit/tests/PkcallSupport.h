#pragma once
// The tools of bin/ run as a user runs them: in a process of their own, over the built library.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sdktest {

inline std::string buildDir() {
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  return build ? build : "build/dev";
}

// A tool of bin/ with these arguments in a process of its own: its output lines.
inline std::vector<std::string> runTool(const std::string& tool, const std::vector<std::string>& args,
                                        int* status = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const std::string program = buildDir() + "/bin/" + tool;
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (status) *status = st;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// pkcall with these arguments, after the library's path unless told otherwise.
inline std::vector<std::string> pkcall(std::vector<std::string> args, int* status = nullptr, bool withLibrary = true) {
  if (withLibrary) args.insert(args.begin(), buildDir() + "/lib/libprintkit.so");
  return runTool("pkcall", args, status);
}

}  // namespace sdktest
