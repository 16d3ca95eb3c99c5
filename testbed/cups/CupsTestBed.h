#pragma once
// A private CUPS for a suite: in a short folder under the temporary folder,
// a dbus-daemon (ippeveprinter will not start without a bus), an IPP
// Everywhere photo printer (ippeveprinter with our attribute file and our
// recording engine), the simulated printer behind a raw queue whose backend
// is ours (simport), and a cupsd listening on its Unix socket only. Every
// server is started and stopped by its PID; nothing of the system's CUPS is
// read or written. The process's clients are pointed at it: CUPS_SERVER,
// HOME (with the layer's platform.json choosing CUPS), LPDEST and PRINTER unset.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace testbed::printer {
class SimulatedPrinter;
}

namespace testbed::cups {

// The names the test bed's queues carry.
inline constexpr const char* kPhotoQueue = "Photo_Printer";
inline constexpr const char* kPhotoName = "Orvane PX-P100 (Studio)";
inline constexpr const char* kRawQueue = "Sim_Printer";
inline constexpr const char* kRawName = "Orvane PX-101 (CUPS)";

struct Options {
  bool photoPrinter = true;   // the IPP Everywhere printer and its driverless queue
  bool rawPrinter = true;     // the simulated printer and its raw queue
  // The simulated printer's model folder and faults ("busy", …); "" for the
  // build's consumer model.
  std::string model;
  std::vector<std::string> faults;
};

class CupsTestBed {
 public:
  CupsTestBed();
  ~CupsTestBed();  // stops everything and removes the folder
  CupsTestBed(const CupsTestBed&) = delete;
  CupsTestBed& operator=(const CupsTestBed&) = delete;

  bool start(const Options& options, std::string& error);
  void stop();

  const std::string& folder() const { return folder_; }
  std::string serverSocket() const { return folder_ + "/cupsd.sock"; }
  // The IPP printer's own address (a driverless queue's device).
  std::string photoUri() const;
  // What the engine printed: <record>/<n>.doc and <n>.env, in order.
  std::string photoRecord() const { return folder_ + "/rec"; }
  std::vector<std::string> photoDocuments() const;
  // "jam", "refuse", "slow" or "" (prints).
  void setEngineMode(const std::string& mode);
  // The simulated printer's job records (job-1, …), in order.
  std::vector<std::string> rawJobRecords() const;
  std::string rawSocket() const { return folder_ + "/sim.sock"; }

  // Runs an administration program of Debian's CUPS against this server
  // ("lpadmin", "cupsdisable", …) and waits for it; false with its output.
  bool admin(const std::vector<std::string>& args, std::string& output);
  // Adds a driverless queue for an IPP device, as `lpadmin -m everywhere`
  // does, waiting (bounded) for its driver file, with a connect time-out
  // on the device so that a printer that is down fails its jobs.
  bool addDriverlessQueue(const std::string& queue, const std::string& info, const std::string& uri,
                          std::string& error);

 private:
  pid_t spawn(const std::vector<std::string>& args, const std::string& log);
  bool startPhotoPrinter(std::string& error);
  bool startCupsd(std::string& error);
  void stopProcess(pid_t& pid);

  std::string folder_;
  int ippPort_ = 0;
  pid_t dbus_ = -1, ipp_ = -1, cupsd_ = -1;
  std::unique_ptr<printer::SimulatedPrinter> simulated_;
};

// One sheet of a document the photo printer received, as RGB rows.
struct Sheet {
  uint32_t width = 0, height = 0;
  uint32_t dpi = 0;  // 0 where the document does not say (a JPEG)
  std::vector<uint8_t> rgb;
};
// The sheets of a PWG raster document, or the one sheet of a JPEG; empty
// when the document is neither.
std::vector<Sheet> readSheets(const std::string& document);

// The folder of the test bed's programs (build/<preset>/testbed/bin).
std::string testbedProgramFolder();

}  // namespace testbed::cups
