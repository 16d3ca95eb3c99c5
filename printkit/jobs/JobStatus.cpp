/*
 * Builds the JSON answers for one printed part of a job. Refusals by the job list and failures
 * inside a print path share one failure body, so both carry the same keys, and SetErrorInfo then
 * adds the error to it. The success answer fills in those keys itself.
 */
#include "printkit/jobs/JobStatus.h"

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"

namespace {
constexpr const char* kLogSource = "JobStatus.cpp";
}

namespace orvane::sdk::rendering::jobs {

using json::CJsonObject;

namespace {
constexpr const char* kStatusKeys[] = {"totalPage",       "printingPage",  "isFinished",
                                       "jobStatusId",     "jobStatus",     "printerStatusId",
                                       "printerStatus",   "supportCode",   "jobProgress"};
}

void MakeJobStatusFailureBody(const std::string& jobId, const std::string& langCode, CJsonObject& object) {
  object.setString("result", "false");
  object.setString("jobId", jobId);
  for (const char* key : kStatusKeys) object.setString(key, "");
  object.setString("lang", langCode);
}

std::string MakePrintError(int32_t code, const std::string& jobId, const std::string& langCode) {
  CJsonObject o;
  // The id goes in as the caller's text, so one that matches no job is echoed unchanged.
  MakeJobStatusFailureBody(jobId, langCode, o);
  util::SetErrorInfo(code, o);
  return o.toString();
}

JobRun MakeJobStatusAnswer(const CPrintJob& job, bool success, const std::string& failureText,
                           const std::string& langCode, const char* pathName) {
  CJsonObject o;
  if (success) {
    o.setString("result", "true");
    o.setString("jobId", std::to_string(job.id));
    o.setInt("totalPage", job.settings.copies);
    o.setInt("printingPage", job.printingPage);
    o.setString("isFinished", "true");
    o.setString("jobStatusId", "2");
    o.setString("jobStatus", "16_1_printing");
    for (const char* key : {"printerStatusId", "printerStatus", "supportCode", "jobProgress"}) o.setString(key, "");
    o.setString("lang", langCode);
  } else {
    // An empty failure text still produces the failure answer, just without a log line.
    if (!failureText.empty()) KREL_LOG(kError, "%s : %s", pathName, failureText.c_str());
    MakeJobStatusFailureBody(std::to_string(job.id), langCode, o);
    util::SetErrorInfo(util::START_PRINT_ERROR, o);
  }
  // handOver stays unset, which makes ExecutePrint return this answer as it stands.
  JobRun run;
  run.answer = o.toString();
  run.success = success;
  return run;
}

}  // namespace orvane::sdk::rendering::jobs
