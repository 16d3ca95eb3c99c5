#pragma once
// A stand-in server that a test runs as a process of its own: started with an
// argument vector, waited for on a line it writes when it listens (never on
// the clock), ended when the object goes.
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace testbed::services {

class ServiceProcess {
 public:
  ServiceProcess() = default;
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts `program` and reads its standard output until it is ready: its
  // first line, or with a marker the first line that holds it. False when it
  // could not start or ended first.
  bool start(const std::string& program, const std::vector<std::string>& args, const std::string& marker = {});
  // The line that told the start (the stand-in services print their port there).
  const std::string& readyLine() const { return readyLine_; }
  void stop();

 private:
  pid_t pid_ = -1;
  int stream_ = -1;
  // Reads what the server still writes, so that it never blocks on a full pipe.
  std::thread drain_;
  std::string readyLine_;
};

// The simulated services program of this build (build/<preset>/testbed/bin/simservices).
std::string simservicesProgram();
// The raw server of broken and hostile answers of this build (build/<preset>/testbed/bin/hostilehttp).
std::string hostilehttpProgram();
// A port free on 127.0.0.1 at the time of asking, for a program that cannot
// be told to choose its own.
int freeLoopbackPort();

}  // namespace testbed::services
