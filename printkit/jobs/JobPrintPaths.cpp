/*
 * Forwards prints to the raw command path's free functions or to the driver path member, which
 * keeps its open document between calls; aborting covers both.
 */
#include "printkit/jobs/JobPrintPaths.h"

#include "printkit/jobs/RawPrint.h"

namespace orvane::sdk::rendering::jobs {

JobRun CJobPrintPaths::StartPrint(CPrintJob& job, const std::string& langCode) {
  return StartRawPrint(job, langCode);
}

JobRun CJobPrintPaths::startDriverPrint(CPrintJob& job, const std::string& langCode) {
  return driver_.startDriverPrint(job, langCode);
}

void CJobPrintPaths::abortOpenDocuments() {
  AbortRawDocument();
  driver_.abortDocument();
}

}  // namespace orvane::sdk::rendering::jobs
