#pragma once
// Starting another program: by its path, with an argument vector, never
// through a shell, so no argument can be read as more than one or as a
// command. The default launcher uses posix_spawn; a test installs a
// recording one.
#include <string>
#include <vector>

namespace platform::process {

// The show states that callers pass (SW_HIDE, SW_SHOWNORMAL, SW_SHOWMAXIMIZED);
// here they are only handed on to the launcher.
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;

struct StartRequest {
  std::string program;            // the path of the program file
  std::vector<std::string> args;  // argv: args[0] is the program
  std::string workingFolder;      // "" keeps the caller's
  int showState = kShowNormal;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // True when the program was started; it is not waited for. On failure
  // `error` tells why.
  virtual bool start(const StartRequest& request, std::string& error) = 0;
};

// The launcher in use: the posix_spawn one unless a test installed another.
ProcessLauncher& launcher();
// nullptr restores the default; answers the one it replaced.
ProcessLauncher* setLauncher(ProcessLauncher* replacement);

// Records every request and starts nothing; refuses each when `fail` is set.
class RecordingLauncher : public ProcessLauncher {
 public:
  bool start(const StartRequest& request, std::string& error) override;
  std::vector<StartRequest> requests;
  bool fail = false;
};

// Installs a launcher for the life of a scope.
class ScopedLauncher {
 public:
  explicit ScopedLauncher(ProcessLauncher& replacement) : previous_(setLauncher(&replacement)) {}
  ~ScopedLauncher() { setLauncher(previous_); }
  ScopedLauncher(const ScopedLauncher&) = delete;
  ScopedLauncher& operator=(const ScopedLauncher&) = delete;

 private:
  ProcessLauncher* previous_;
};

}  // namespace platform::process
