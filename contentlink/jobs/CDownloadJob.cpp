/*
 * Fetches one address into one file, for thumbnails and for content, with the differences held in
 * two constant tables instead of in code. Run sends the GET through StartGet and opens the output
 * file, Continue then reads the body into it, and Success tells the caller without passing any
 * data.
 */
#include "contentlink/base/Log.h"
#include "contentlink/jobs/Jobs.h"

namespace contentlink {
namespace {

// The flags say that Initialize is needed and that a failed file open is not logged here.
// CDownloadJob keeps a reference to the table, so it must live as long as the job.
const DownloadTexts kThumbnails = {"contentlink::CGetThumbnails", true, false,
                                   {"Open Connect Create Connection Fail", true, true, "Open Download Request Fail",
                                    "Open Download Request Canceled", "Timeout"},
                                   platform::client::FileKind::Thumbnail};
const DownloadTexts kContent = {"contentlink::CGetContent", false, true,
                                {"Open Connect Error", false, true, "Open Download Request Error",
                                 "Open Download Request Canceled", "Send Request Timeout"},
                                platform::client::FileKind::Content};

}  // namespace

CGetThumbnails::CGetThumbnails() : CDownloadJob(kThumbnails) {}
CGetContent::CGetContent() : CDownloadJob(kContent) {}

void CDownloadJob::Clear() {
  url_.clear();
  outputPath_.clear();
  // Without the hook a thumbnail request ends at once in Run, so it has to be set again after each
  // Clear.
  isInitialized_ = nullptr;
  CJobBase::Clear();
}

void CDownloadJob::SetProperties(const RequestSlot& slot) {
  CJobBase::SetProperties(slot);
  url_ = slot.url;
  outputPath_ = slot.outputPath;
}

int32_t CDownloadJob::Run() {
  Log().LogDebug("[%s::Run] Call", texts_.name);
  // A thumbnail before a successful Initialize ends with the cleared error.
  if (texts_.needsInitialize && (!isInitialized_ || !isInitialized_())) return RESULT_ERROR;
  SetFileKind(texts_.kind);
  const int32_t started = StartGet(url_, texts_.steps);
  if (started != RESULT_CONTINUE) return started;
  if (!texts_.logsOpenError) Log().LogDebug("[%s] outputpath = %s", texts_.name, outputPath_.c_str());
  // The file is opened only once a 200 has come, so a refused or failed request never reaches the
  // output path.
  if (!OpenOutputFile(outputPath_)) {
    if (texts_.logsOpenError) Log().LogError("[%s] File Open Error", texts_.name);
    // StartGet left the request open for the body, so it is closed here.
    CloseHandle();
    return RESULT_ERROR;
  }
  return RESULT_CONTINUE;
}

void CDownloadJob::Success() {
  if (callbacks_.onSuccess) reinterpret_cast<CONTENTLINK_PlainSuccess>(callbacks_.onSuccess)();
}

}  // namespace contentlink
