// The large-format part of a job's command settings: what only large-format
// printers take, and the print area on the roll.
#include "printkit/base/SdkLogger.h"
#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

namespace {

constexpr const char* kLogSource = "job\\PrintJob";
constexpr uint16_t kUserDefinedSize = 81;

}  // namespace

bool CPrintJob::setRollPrintArea(VESK_PRINT_SETTINGS& r) const {
  const printer::CPrintSettings& s = settings;
  printer::SetLargeFormatFields(s, r);
  if (r.papersize == kUserDefinedSize) {
    r.papersize_custom_width = static_cast<int32_t>(s.papersizeCustomWidth);
    r.papersize_custom_height = static_cast<int32_t>(s.papersizeCustomHeight);
  }
  // A job whose printer has no capability read has no roll margins to go by.
  if (capability == nullptr) {
    KREL_LOG(kError, "setRollPrintArea : %s", "no printer capability");
    return false;
  }
  return capability->SetPrintareaSetting(r);
}

}  // namespace orvane::sdk::rendering::jobs
