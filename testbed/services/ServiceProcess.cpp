/*
 * Runs a server program as a child with its standard output on a pipe, and reads that pipe until
 * the ready line comes. From then on a thread drains the pipe until the child is gone. Stopping
 * keeps a fixed order: end the child, join the reader, close the pipe. A start that never sees its
 * line, a restart and the destructor all go through that same stop.
 */
#include "testbed/services/ServiceProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testbed::services {

ServiceProcess::~ServiceProcess() { stop(); }

bool ServiceProcess::start(const std::string& program, const std::vector<std::string>& args,
                           const std::string& marker) {
  stop();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `all`, which must not change before execv has used them.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server goes when the test goes, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  pid_ = pid;
  stream_ = pipeFds[0];
  std::string line;
  char c;
  // The loop ends when the child's output closes, which also happens when execv fails and the
  // child exits with 127.
  while (::read(stream_, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    // An empty marker is found in any string, so then the first whole line counts.
    if (line.find(marker) != std::string::npos) {
      readyLine_ = line;
      drain_ = std::thread([fd = stream_] {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
      });
      return true;
    }
    line.clear();
  }
  stop();
  return false;
}

void ServiceProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // The reader returns at the pipe's end, so the child must be gone before the join; closing first
  // would take the descriptor from under a running read.
  if (drain_.joinable()) drain_.join();
  if (stream_ >= 0) ::close(stream_);
  stream_ = -1;
}

namespace {
std::string testbedProgram(const char* name) {
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  return std::string(build ? build : "build/dev") + "/testbed/bin/" + name;
}
}  // namespace

std::string simservicesProgram() { return testbedProgram("simservices"); }
std::string hostilehttpProgram() { return testbedProgram("hostilehttp"); }

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  // The zeroed address asks for port 0, so the system chooses one and getsockname tells which.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

}  // namespace testbed::services
