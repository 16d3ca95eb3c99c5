#pragma once
// Runs a benchmark case in a child process of its own (the program again, with
// arguments that name the case), so that the peak resident memory the kernel
// reports for it is that case's alone. The child prints its time in ms on
// standard output.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// The runs of one side: median and range of their times, the largest peak memory.
struct Series {
  std::vector<double> ms;
  long rssKb = 0;
  bool ok = true;
  void add(const Run& r) {
    if (!r.ok) ok = false;
    if (!ok) return;
    ms.push_back(r.ms);
    rssKb = std::max(rssKb, r.rssKb);
  }
  double median() const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double low() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double high() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// `repeat` runs of each side, in pairs whose order alternates, so that a change of load on
// the machine falls on both sides; stops at the first failure.
inline std::vector<Series> interleaved(const std::string& self, const std::vector<std::vector<std::string>>& sides,
                                       int repeat) {
  std::vector<Series> out(sides.size());
  for (int i = 0; i < repeat; ++i)
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t s = i % 2 ? sides.size() - 1 - k : k;
      out[s].add(child(self, sides[s]));
      if (!out[s].ok) return out;
    }
  return out;
}

// One row of a comparison: both sides' medians with their ranges, the ratio of the medians
// (peer / ours: above 1, ours is faster), peak memory; then the peer's call and the check
// of the two outputs.
inline void printRow(const std::string& title, const Series& ours, const Series& peer, const std::string& call,
                     const std::string& check, int oursThreads = 1, int peerThreads = 1) {
  std::printf("%s\n", title.c_str());
  if (!ours.ok || !peer.ok) {
    std::printf("  FAILED (%s)\n  peer: %s\n", ours.ok ? "the peer" : "ours", call.c_str());
    return;
  }
  std::printf("  ours %8.1f ms [%.1f-%.1f]  peer %8.1f ms [%.1f-%.1f]  ratio %5.2fx  RSS ours %.1f MB, peer %.1f MB"
              "  threads ours %d, peer %d\n",
              ours.median(), ours.low(), ours.high(), peer.median(), peer.low(), peer.high(),
              peer.median() / ours.median(), ours.rssKb / 1024.0, peer.rssKb / 1024.0, oursThreads, peerThreads);
  std::printf("  peer: %s\n  check: %s\n", call.c_str(), check.c_str());
}

// Repetitions from BENCH_REPEAT (default 15).
inline int repetitions() {
  const char* text = std::getenv("BENCH_REPEAT");
  return text ? std::max(1, std::atoi(text)) : 15;
}

}  // namespace benchchild
