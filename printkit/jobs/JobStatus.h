#pragma once
// The status answer of one executed part of a print job, shared by both print
// paths and by the job list's print failure body. It says only whether the
// part reached the spooler; there is no live status.
#include <cstdint>
#include <string>

#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::json {
class CJsonObject;
}

namespace orvane::sdk::rendering::jobs {

// "result" "false", "jobId", the nine status keys as empty texts and "lang".
void MakeJobStatusFailureBody(const std::string& jobId, const std::string& langCode, json::CJsonObject& object);
// The failure body with "code" and "message" of `code`.
std::string MakePrintError(int32_t code, const std::string& jobId, const std::string& langCode);
// The finishing step of a print path, after it closed what the part left
// open: the success answer, or the failure answer (code 2008) with
// `failureText` logged under `pathName`.
JobRun MakeJobStatusAnswer(const CPrintJob& job, bool success, const std::string& failureText,
                           const std::string& langCode, const char* pathName);

}  // namespace orvane::sdk::rendering::jobs
