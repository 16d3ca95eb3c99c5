#pragma once
// The print paths the controller's job list prints through.
#include "printkit/jobs/DriverPrintPath.h"
#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

class CJobPrintPaths : public IJobPrintPaths {
 public:
  JobRun StartPrint(CPrintJob& job, const std::string& langCode) override;
  JobRun startDriverPrint(CPrintJob& job, const std::string& langCode) override;
  // Gives up the documents that unfinished split prints left open, so that
  // none outlives the SDK's termination. Callers serialise it as the prints.
  void abortOpenDocuments();

 private:
  DriverPrintPath driver_;
};

}  // namespace orvane::sdk::rendering::jobs
