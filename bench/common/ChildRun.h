#pragma once
// Runs a benchmark case in a child process of its own (the program again, with
// arguments that name the case), so that the peak resident memory the kernel
// reports for it is that case's alone. The child prints its time in ms on
// standard output.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace benchchild {

struct Run {
  double ms = 0;
  long rssKb = 0;
  bool ok = false;
};

// One child running `self` with `childArgs`: the time it printed, and its
// peak resident memory.
inline Run child(const std::string& self, const std::vector<std::string>& childArgs) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> args = {self};
  args.insert(args.end(), childArgs.begin(), childArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Run run;
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return run;
  }
  char text[64] = {};
  const ssize_t got = ::read(pipeFds[0], text, sizeof text - 1);
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.ok = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.ms = std::atof(text);
  run.rssKb = usage.ru_maxrss;
  return run;
}

// The fastest of `repeat` runs; the first failure as soon as one fails.
inline Run best(const std::string& self, const std::vector<std::string>& childArgs, int repeat) {
  Run fastest;
  for (int i = 0; i < repeat; ++i) {
    const Run r = child(self, childArgs);
    if (!r.ok) return r;
    if (!fastest.ok || r.ms < fastest.ms) fastest = r;
  }
  return fastest;
}

}  // namespace benchchild
