#pragma once
// A printer of the maker as the SDK meets it over its command channel: loaded
// with a model description (its device id and its capability, configuration
// and status answers) and listening on the Unix-domain socket of its port.
// It answers each command with the model's response, and can be told to
// misbehave in the ways real printers and networks do.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/UnixSocket.h"

namespace testbed::printer {

// A model folder holds model.json naming its files relative to the folder:
//   { "deviceId": "deviceid.txt", "capability": "capability.xml",
//     "configuration": "configuration.xml", "status": "status.xml" }
struct PrinterModel {
  std::string deviceId;
  std::string capability;
  std::string configuration;
  std::string status;
  static std::optional<PrinterModel> load(const std::string& folder, std::string& error);
};

struct FaultModes {
  uint32_t chunk = 0;            // at most this many bytes per read (0: as many as offered)
  bool zeroReads = false;        // every other read delivers nothing
  bool secondDeclaration = false;  // a torn answer, then a second XML declaration with the real one
  bool otherOperationFirst = false;  // a GetStatusResponse before the answer asked for
  bool silent = false;           // takes every command and print job, never answers
  bool dribble = false;          // every read gives one byte of the answer, just inside its time-out
  bool failOpen = false;
  bool failWrite = false;
  bool failClose = false;
  uint64_t hugeAnswer = 0;       // the first answer is this many bytes without an end
  bool endless = false;          // every read delivers bytes and says more follow
  bool busy = false;             // refuses every print job
  bool paperOut = false;         // takes a print job and prints none of it
  bool cancelJob = false;        // cancels a print job after its first page
  bool noSheets = false;         // keeps each printed page but draws no sheet of it (a bench's printer)
  // Parse the command-line form: chunk=N, zero-reads, second-declaration,
  // other-operation-first, silent, dribble, fail-open, fail-write, fail-close,
  // huge=N, endless, busy, paper-out, cancel-job. False for a word it does not know.
  bool parse(const std::string& word);
};

class SimulatedPrinter {
 public:
  SimulatedPrinter(PrinterModel model, FaultModes faults);
  ~SimulatedPrinter() { stop(); }
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  // Listens at `socketPath` (its folder is made) and serves on a thread of
  // its own; it is ready when this returns true.
  bool start(const std::string& socketPath, std::string& error);
  // Serves on the calling thread until stop() is called from another.
  bool serve(const std::string& socketPath, std::string& error);
  void stop();

  // Where each print job's record goes: <folder>/job-<n>/ holds record.json
  //   { "result": "printed" | "refused" | "busy" | "paper out" | "cancelled",
  //     "error": "", "commands": [ { "operation": "StartJob", "command": "<?xml…",
  //     "dataSize": 0, "page": 0 }, … ], "pages": ["page-1.jpg", …] }
  // and one JPEG file per printed page. Set before start.
  void setRecordFolder(const std::string& folder) { recordFolder_ = folder; }
  // The record folders of the jobs printed so far, in order.
  std::vector<std::string> jobRecords() const;

  // How the printer lets time pass when a read waits (the real clock unless
  // set; a test passes its virtual clock). Set before start.
  using Waiter = std::function<void(uint32_t ms)>;
  void setWaiter(Waiter waiter) { waiter_ = std::move(waiter); }

  // What the printer saw, for tests.
  uint32_t opens() const { return opens_.load(); }
  uint32_t writes() const { return writes_.load(); }
  uint64_t reads() const { return reads_.load(); }
  std::vector<std::string> commands() const;
  // The least room a read of the command channel offered (UINT32_MAX before any).
  uint32_t smallestRoom() const { return smallestRoom_.load(); }

 private:
  void run();
  void serveConnection(platform::ipc::UnixStream stream);
  void servePrintJob(platform::ipc::UnixStream& stream);
  void pause(uint32_t ms);

  PrinterModel model_;
  FaultModes faults_;
  platform::ipc::UnixListener listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  Waiter waiter_;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  std::atomic<uint32_t> opens_{0}, writes_{0};
  std::atomic<uint64_t> reads_{0};
  std::atomic<uint32_t> smallestRoom_{UINT32_MAX};
  std::atomic<bool> hugeSent_{false};
  mutable std::mutex commandsMutex_;
  std::vector<std::string> commands_;
  std::string recordFolder_;
  std::vector<std::string> jobRecords_;
};

}  // namespace testbed::printer
