// A CUPS backend of the test bed: hands a raw queue's job to the simulated
// printer listening at the socket of its device URI ("simport:/path"), in the
// printer's port framing, and tells CUPS the printer's refusal.
//   simport                         lists the device class, as backends do
//   simport JOB USER TITLE COPIES OPTIONS [FILE]
// The job's bytes come from FILE or standard input and go whole: the
// printer reads a job as one stream.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cli/Help.h"
#include "platform/spooler/SpoolJobs.h"

namespace {

// CUPS's backend exit codes.
constexpr int kOk = 0, kFailed = 1;

const char* kUsage =
    "usage: simport JOB USER TITLE COPIES OPTIONS [FILE]\n"
    "  A CUPS backend: sends the job (FILE, else standard input) to the simulated\n"
    "  printer at the socket of DEVICE_URI (simport:/path/to/socket).\n";

// The job's bytes in a file of their own, for the delivery to read whole.
bool spoolInput(int from, std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/simport-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return false;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || ::write(fd, buffer, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kOk;
  }
  if (argc == 1) {
    std::puts("direct simport \"Unknown\" \"Simulated printer port\"");
    return kOk;
  }
  if (argc < 6 || argc > 7) return platform::cli::usageError("simport", "a job needs five or six arguments", kUsage);
  const int from = argc == 7 ? ::open(argv[6], O_RDONLY | O_CLOEXEC) : 0;
  if (from < 0) {
    std::fprintf(stderr, "simport: cannot read %s\nERROR: the job cannot be read\n", argv[6]);
    return kFailed;
  }
  const char* uri = std::getenv("DEVICE_URI");
  if (uri == nullptr || std::strncmp(uri, "simport:", 8) != 0 || uri[8] != '/') {
    std::fputs("simport: DEVICE_URI is no simport:/path\nERROR: the device URI is no simport:/path\n", stderr);
    return kFailed;
  }
  std::string path;
  if (!spoolInput(from, path)) {
    std::fputs("simport: the job cannot be read\nERROR: the job cannot be read\n", stderr);
    if (!path.empty()) ::unlink(path.c_str());
    return kFailed;
  }
  std::string answer;
  const bool taken = platform::spooler::deliverToSocket(uri + 8, path, answer);
  ::unlink(path.c_str());
  if (!taken) {
    std::fprintf(stderr, "ERROR: %s\n", answer.empty() ? "the printer refused the job" : answer.c_str());
    return kFailed;
  }
  std::fputs("INFO: printed\n", stderr);
  return kOk;
}
