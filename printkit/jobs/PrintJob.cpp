/*
 * Probes page files and starts a job's print path. A probe taken when the job was made is reused
 * at print time while size and write time still match; otherwise the JPEG is measured afresh.
 */
#include "printkit/jobs/PrintJob.h"

#include <system_error>

#include "platform/imaging/JpegExtent.h"

namespace orvane::sdk::rendering::jobs {

namespace fs = std::filesystem;

PageProbe ProbePage(const std::string& path) {
  PageProbe probe;
  std::error_code ec;
  // Errors land in ec instead of being thrown, so a missing path just yields a probe with
  // regularFile false.
  probe.regularFile = fs::is_regular_file(fs::status(path, ec));
  if (!probe.regularFile) return probe;
  const uintmax_t size = fs::file_size(path, ec);
  probe.fileSize = ec ? 0 : static_cast<uint64_t>(size);
  probe.written = fs::last_write_time(path, ec);
  return probe;
}

bool MeasureJpeg(const std::string& path, PageProbe& probe) {
  const platform::imaging::JpegExtent extent =
      probe.regularFile ? platform::imaging::jpegExtent(fs::path(path)) : platform::imaging::JpegExtent{};
  probe.jpegLength = extent.length;
  probe.width = extent.width;
  probe.height = extent.height;
  return probe.jpegLength > 0;
}

PageProbe MeasuredPageNow(const std::string& path, const PageProbe* probe) {
  PageProbe now = ProbePage(path);
  if (probe != nullptr && probe->jpegLength > 0 && now.regularFile && now.fileSize == probe->fileSize &&
      now.written == probe->written)
    return *probe;
  MeasureJpeg(path, now);
  return now;
}

JobRun CPrintJob::Print(const std::string& langCode) {
  return printsThroughDriver() ? paths_.startDriverPrint(*this, langCode) : paths_.StartPrint(*this, langCode);
}

void CPrintJob::CancelJob() {
  // Must be raised before Print, because the path then aborts the open document instead of
  // printing pages.
  cancelRequested = true;
  Print("");
}

}  // namespace orvane::sdk::rendering::jobs
