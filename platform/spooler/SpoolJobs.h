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
// be delivered or the printer refused it (its answer in "error"). The job
// file lives only while the document is open or being delivered.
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
std::string spoolDataPath(uint32_t id);

// How many finished jobs the folder keeps the status files of: the newest.
inline constexpr size_t kFinishedSpoolJobsKept = 100;
// Starts a job in the folder: gives `job` the next id, writes its status and
// answers its job file, open for writing and held by this open file (-1 when
// the folder cannot be written). A job lives while its file is held, so a
// writer that was killed leaves a job file nobody holds: each start first
// marks such jobs "aborted" and removes their files, then removes the status
// files of all but the newest kFinishedSpoolJobsKept finished jobs. The
// folder's files are listed by name only; no status file is read but those
// of jobs whose writer is gone.
int startSpoolJob(SpoolJob& job);

// Hands the job file to the printer on the socket of `portName`: true when
// it took the job; `answer` holds why not. The printer answers each request
// within "printerAnswerTimeoutMs" of the layer's settings (30 s when absent)
// and the whole delivery within twenty of those, or the job fails.
bool deliverToPort(const std::string& portName, const std::string& dataPath, std::string& answer);
// The same to the printer listening at `socketPath` (a CUPS backend's device).
bool deliverToSocket(const std::string& socketPath, const std::string& dataPath, std::string& answer);

}  // namespace platform::spooler
