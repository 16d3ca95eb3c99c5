#pragma once
// The print paths the controller's job list prints through.
#include "printkit/jobs/DriverPrintPath.h"
#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

class CJobPrintPaths : public IJobPrintPaths {
 public:
  JobRun StartPrint(CPrintJob& job, const std::string& langCode) override;
  JobRun startDriverPrint(CPrintJob& job, const std::string& langCode) override;

 private:
  DriverPrintPath driver_;
};

}  // namespace orvane::sdk::rendering::jobs
