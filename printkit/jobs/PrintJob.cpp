#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

JobRun CPrintJob::Print(const std::string& langCode) {
  return printsThroughDriver() ? paths_.startDriverPrint(*this, langCode) : paths_.StartPrint(*this, langCode);
}

void CPrintJob::CancelJob() {
  cancelRequested = true;
  Print("");
}

}  // namespace orvane::sdk::rendering::jobs
