#pragma once
// The job list: every print job of the process, from its creation until it
// is destroyed, printed as a complete single job, or dropped with the parts
// of a split print. Callers serialise its use (the controller's printer lock).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::printer {
class CPrinterDevice;
}

namespace orvane::sdk::rendering::jobs {

// Which settings set a job is made from.
enum class JobKind : int32_t { Image = 0, Document = 1 };

// The driver's current values for a device and settings kind; false when the
// driver cannot give them.
using DriverValuesLookup = std::function<bool(printer::CPrinterDevice& device, JobKind kind, JobDriverValues& out)>;

class CPrintJobManager {
 public:
  // Jobs print through `paths`; jobs that print through the driver take its
  // values from `driverValues`, by default the device's current driver
  // setting information.
  explicit CPrintJobManager(IJobPrintPaths& paths, DriverValuesLookup driverValues = {});
  CPrintJobManager(const CPrintJobManager&) = delete;
  CPrintJobManager& operator=(const CPrintJobManager&) = delete;

  std::string CreateImgJob(printer::CPrinterDevice* device, const std::vector<std::string>& imagePaths);
  std::string CreateDocJob(printer::CPrinterDevice* device, const std::vector<std::string>& imagePaths);
  std::string DestroyJob(const std::string& argument);
  std::string ExecutePrint(const std::string& argument, const std::string& langCode);
  // ExecutePrint up to the part's hand-over to the printer: when the answer
  // has one, the caller runs it (it needs neither the list nor its lock).
  JobRun ExecutePrintPart(const std::string& argument, const std::string& langCode);
  std::string CancelPrint(const std::string& argument);
  // Safe from any thread, also while another one prints: raises the cancel
  // flag of the job printing now when it has the argument's "jobId", so that
  // it stops at its next page. False when no such job is printing.
  bool RequestCancel(const std::string& argument);
  bool RemoveJob(int32_t id);
  void ClearPendingJobs();

  // The job with that id, null when there is none.
  CPrintJob* FindJob(int32_t id) const;
  size_t JobCount() const { return jobs_.size(); }
  const std::vector<int32_t>& PendingJobIds() const { return pending_; }

 private:
  std::string CreateJob(printer::CPrinterDevice* device, const std::vector<std::string>& imagePaths, JobKind kind);

  IJobPrintPaths& paths_;
  DriverValuesLookup driverValues_;
  std::atomic<int32_t> lastJobId_{0};
  std::vector<std::unique_ptr<CPrintJob>> jobs_;
  // The ids of the parts of a split print whose last part has not printed.
  // Ids, not pointers, so a destroyed job can never be reached through it.
  std::vector<int32_t> pending_;
  // The job inside its print path, for a cancel that cannot wait for it.
  std::mutex printingMutex_;
  CPrintJob* printing_ = nullptr;
};

// The C library's atoi over a job id text: leading blanks, an optional sign,
// decimal digits; anything else gives 0, and so does a value out of range.
int32_t JobIdFromText(const std::string& text);

}  // namespace orvane::sdk::rendering::jobs
