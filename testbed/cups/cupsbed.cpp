// Runs one command under the test bed's private CUPS: the command's clients
// find its server (CUPS_SERVER, HOME, LPDEST and PRINTER unset, as the test
// bed sets them), and when it ends the printer's engine says what it
// received, so that a script that prints to "a CUPS of the user's" can be
// tried against one that is wholly private.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/raster.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "testbed/cups/CupsTestBed.h"

namespace {

const char* kUsage =
    "usage: cupsbed [--engine MODE] -- COMMAND [ARG...]\n"
    "  Starts a private CUPS with the test bed's IPP Everywhere photo printer\n"
    "  (the default queue) and the simulated printer behind a raw queue, runs\n"
    "  COMMAND against it and then prints, for each document the photo printer's\n"
    "  engine received, \"engine: document N, P page(s)\". MODE makes the engine\n"
    "  fail: jam, refuse or slow. Answers the command's exit status.\n";

// How many pages a document the engine kept holds: a PWG raster stream's
// page headers, one for any other format.
int pagesOf(const std::string& document) {
  const int fd = ::open(document.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char magic[4] = {};
  const bool raster = ::read(fd, magic, 4) == 4 && std::memcmp(magic, "RaS2", 4) == 0;
  int pages = 1;
  if (raster) {
    ::lseek(fd, 0, SEEK_SET);
    pages = 0;
    cups_raster_t* stream = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    std::vector<uint8_t> line;
    while (stream != nullptr && cupsRasterReadHeader2(stream, &header)) {
      line.resize(header.cupsBytesPerLine);
      uint32_t y = 0;
      while (y < header.cupsHeight && cupsRasterReadPixels(stream, line.data(), header.cupsBytesPerLine) > 0) ++y;
      if (y < header.cupsHeight) break;
      ++pages;
    }
    if (stream != nullptr) cupsRasterClose(stream);
  }
  ::close(fd);
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  std::string mode;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[at], "--engine") == 0 && at + 1 < argc) {
      mode = argv[++at];
      continue;
    }
    return platform::cli::usageError("cupsbed", std::string("unknown argument: ") + argv[at], kUsage);
  }
  if (at + 1 >= argc) return platform::cli::usageError("cupsbed", "a command is needed after --", kUsage);
  if (std::strchr(argv[at + 1], '/') != nullptr && ::access(argv[at + 1], X_OK) != 0) {
    std::fprintf(stderr, "cupsbed: no such program: %s\n", argv[at + 1]);
    return 1;
  }
  testbed::cups::CupsTestBed bed;
  std::string error;
  if (!bed.start({}, error)) {
    std::fprintf(stderr, "cupsbed: the private CUPS did not start: %s\n", error.c_str());
    return 1;
  }
  std::string output;
  if (!bed.admin({"lpadmin", "-d", testbed::cups::kPhotoQueue}, output)) {
    std::fprintf(stderr, "cupsbed: cannot make the photo printer the default: %s\n", output.c_str());
    return 1;
  }
  if (!mode.empty()) bed.setEngineMode(mode);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp(argv[at + 1], argv + at + 1);
    std::fprintf(stderr, "cupsbed: cannot run %s: %s\n", argv[at + 1], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const auto documents = bed.photoDocuments();
  for (size_t i = 0; i < documents.size(); ++i)
    std::printf("engine: document %zu, %d page(s)\n", i + 1, pagesOf(documents[i]));
  if (child < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
