#include "printkit/jobs/JobPrintPaths.h"

#include "printkit/jobs/JobStatus.h"
#include "printkit/jobs/RawPrint.h"

namespace orvane::sdk::rendering::jobs {

JobRun CJobPrintPaths::StartPrint(CPrintJob& job, const std::string& langCode) {
  return StartRawPrint(job, langCode);
}

// No driver path yet: such a part fails with the print failure answer.
JobRun CJobPrintPaths::startDriverPrint(CPrintJob& job, const std::string& langCode) {
  return MakeJobStatusAnswer(job, false, job.cancelRequested ? "cancelPrint" : "no driver print path",
                             langCode, "CPrintJob::startDriverPrint");
}

}  // namespace orvane::sdk::rendering::jobs
