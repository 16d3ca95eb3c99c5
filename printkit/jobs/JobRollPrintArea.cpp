// The large-format part of a job's command settings: what only large-format
// printers take, and the print area on the roll.
#include "printkit/base/SdkLogger.h"
#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

namespace {

constexpr const char* kLogSource = "job\\PrintJob";
constexpr uint16_t kNotSet16 = 0xFFFF;
constexpr uint16_t kUserDefinedSize = 81;

uint16_t as16(int32_t value) { return static_cast<uint16_t>(value); }

}  // namespace

bool CPrintJob::setRollPrintArea(VESK_PRINT_SETTINGS& r) const {
  const printer::CPrintSettings& s = settings;
  r.printquality_level = kNotSet16;
  r.custom_papertype = as16(s.customPapertype);
  r.print_purpose = as16(s.printPurpose);
  r.printcolormode_intent = as16(s.printcolormodeIntent);
  r.paper_orient = as16(s.paperOrient);
  r.rollfit = as16(s.rollfit);
  r.paper_save = as16(s.paperSave);
  r.grayscale_through_mode = as16(s.grayscaleThroughMode);
  r.rotate = as16(s.rotate);
  r.fit_page = as16(s.fitPage);
  r.rendering_resolution = as16(s.renderingResolution);
  if (r.papersize == kUserDefinedSize) {
    r.papersize_custom_width = static_cast<int32_t>(s.papersizeCustomWidth);
    r.papersize_custom_height = static_cast<int32_t>(s.papersizeCustomHeight);
  }
  // A job whose printer has no capability read has no roll margins to go by.
  if (capability == nullptr) {
    KREL_LOG(5, "setRollPrintArea : %s", "no printer capability");
    return false;
  }
  return capability->SetPrintareaSetting(r);
}

}  // namespace orvane::sdk::rendering::jobs
