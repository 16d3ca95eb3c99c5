/*
 * Starts programs with posix_spawn and remembers their pids so that ended children can be
 * collected at a later start. launcher hands out the installed replacement, or else one spawn
 * launcher shared by the process and created on first use. The installed pointer is swapped
 * atomically but not owned, so a replacement must outlive its installation.
 */
#include "platform/process/ProcessLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

extern char** environ;

namespace platform::process {
namespace {

class SpawnLauncher : public ProcessLauncher {
 public:
  bool start(const StartRequest& request, std::string& error) override {
    // Runs before the path check, so even a refused request collects ended children.
    reapFinished();
    if (request.program.empty() || request.program.front() != '/') {
      error = "the program path is not absolute";
      return false;
    }
    std::vector<char*> argv;
    // These pointers lead into request's own strings, which must stay unchanged until posix_spawn
    // returns.
    for (const std::string& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(request.program.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    // The child inherits no descriptors but the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
      error = std::strerror(rc);
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back(pid);
    return true;
  }

 private:
  // Started programs are not waited for, but those that ended are collected
  // at the next start so that they do not linger as zombies.
  void reapFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<pid_t> running;
    // waitpid answers 0 only for a child that is still running. A collected pid, or an error,
    // drops the entry, so a pid the system may reuse is not polled again.
    for (pid_t pid : children_)
      if (waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
    children_ = std::move(running);
  }

  std::mutex mutex_;
  std::vector<pid_t> children_;
};

SpawnLauncher& spawnLauncher() {
  static SpawnLauncher instance;
  return instance;
}

std::atomic<ProcessLauncher*> installed{nullptr};

}  // namespace

ProcessLauncher& launcher() {
  ProcessLauncher* current = installed.load();
  return current ? *current : spawnLauncher();
}

ProcessLauncher* setLauncher(ProcessLauncher* replacement) { return installed.exchange(replacement); }

bool RecordingLauncher::start(const StartRequest& request, std::string& error) {
  // Recorded before `fail` is looked at, so refused requests can be inspected too.
  requests.push_back(request);
  if (fail) error = "refused by the test";
  return !fail;
}

}  // namespace platform::process
