#pragma once
// The embedded spooler's jobs: each raw document is a job file
// <job folder>/<id>.spl with its status beside it in <id>.json, and is
// delivered to its printer's port when the document ends. The job folder is
// "spoolJobFolder" of the layer's settings, else <spooler folder>/jobs.
//   { "id": 3, "printer": "...", "port": "USB001", "document": "...",
//     "datatype": "RAW", "status": "completed", "bytes": 1234, "pages": 3,
//     "error": "" }
// Statuses: "spooling" while the document is open, "completed" once the
// printer took it, "aborted" when it was given up, "error" when it could not
// be delivered or the printer refused it (its answer in "error").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::spooler {

std::string spoolJobFolder();

struct SpoolJob {
  uint32_t id = 0;
  std::string printer, port, document, datatype;
  std::string status = "spooling";
  uint64_t bytes = 0;
  uint32_t pages = 0;
  std::string error;
};

// The job's status file; nullopt when there is none or it does not read.
std::optional<SpoolJob> readSpoolJob(uint32_t id);
// Every job of the folder, by ascending id.
std::vector<SpoolJob> listSpoolJobs();
// Writes the status file whole (temporary beside it, then renamed).
bool writeSpoolJob(const SpoolJob& job);
// Claims the next free id in the folder (its status file is made at once, so
// two processes never share an id); 0 when the folder cannot be written.
uint32_t claimSpoolJobId();
std::string spoolDataPath(uint32_t id);

// Hands the job file to the printer on the socket of `portName`: true when
// it took the job; `answer` holds why not. The printer answers each request
// within "printerAnswerTimeoutMs" of the layer's settings (30 s when absent)
// and the whole delivery within twenty of those, or the job fails.
bool deliverToPort(const std::string& portName, const std::string& dataPath, std::string& answer);

}  // namespace platform::spooler
