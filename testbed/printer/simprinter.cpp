// The simulated printer as a program: a person starts it beside the SDK's
// tools, it says "ready" with its socket once it listens, and it serves until
// it is stopped (SIGINT or SIGTERM).
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli/Help.h"
#include "platform/spooler/PrinterPort.h"
#include "testbed/printer/SimulatedPrinter.h"

namespace {

// Parses the arguments, loads the model folder and hands both model and faults to a printer that
// serves on its own thread while the main thread sleeps. The signal handler does no more than set
// this flag, which main tests around each sleep and then stops the printer in ordinary code. The
// order in main matters: the signals are blocked before the serving thread exists, and "ready" is
// printed after start has succeeded.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

const char* kUsage =
    "usage: simprinter --model FOLDER (--port PORT | --socket PATH) [--record FOLDER] [FAULT ...]\n"
    "  Serves the printer command channel of a printer model on the socket of\n"
    "  the spooler port PORT (or on PATH) until SIGINT or SIGTERM, and prints\n"
    "  the raw jobs the spooler delivers there.\n"
    "  FOLDER holds model.json naming the device id, capability, configuration\n"
    "  and status files.\n"
    "  --record: where each printed job's record.json and page images go\n"
    "            (job-1, job-2, ...); default: the socket's path with \".printed\".\n"
    "  FAULT: chunk=N zero-reads second-declaration other-operation-first silent dribble\n"
    "         fail-open fail-write fail-close huge=N endless busy paper-out cancel-job\n"
    "  no-sheets: keeps each printed page but draws no sheet of paper of it\n";

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string modelFolder, socket, record;
  testbed::printer::FaultModes faults;
  // An option that takes a value swallows the next word. Given as the last word, it has none and
  // falls through to the fault parser. --port and --socket fill the same variable, so the later
  // one wins.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--model" || a == "--port" || a == "--socket" || a == "--record") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--model") modelFolder = v;
      else if (a == "--record") record = v;
      else if (a == "--port") socket = platform::spooler::portSocketPath(v);
      else socket = v;
    } else if (!faults.parse(a)) {
      std::fprintf(stderr, "simprinter: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (modelFolder.empty() || socket.empty())
    return platform::cli::usageError("simprinter", "--model and --port or --socket are needed", kUsage);
  std::string error;
  auto model = testbed::printer::PrinterModel::load(modelFolder, error);
  if (!model) {
    std::fprintf(stderr, "simprinter: %s\n", error.c_str());
    return 1;
  }
  // The signals reach only this thread, which waits for them; the serving
  // thread starts with them blocked.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits this mask. A signal that comes early stays pending until sigsuspend puts
  // the previous mask back, so it cannot slip in between the test of the flag and the sleep.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  testbed::printer::SimulatedPrinter printer(std::move(*model), faults);
  printer.setRecordFolder(record.empty() ? socket + ".printed" : record);
  if (!printer.start(socket, error)) {
    std::fprintf(stderr, "simprinter: %s\n", error.c_str());
    return 1;
  }
  std::printf("ready %s\nrecords %s\n", socket.c_str(), (record.empty() ? socket + ".printed" : record).c_str());
  // Output to a pipe is buffered in full, so without the flush a program waiting for "ready" would
  // wait on.
  std::fflush(stdout);
  while (stopRequested == 0) sigsuspend(&previous);
  printer.stop();
  return 0;
}
