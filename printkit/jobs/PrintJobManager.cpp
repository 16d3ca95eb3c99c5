/*
 * Keeps the list of print jobs from creation through printing to removal. CreateJob takes settings
 * and printer details from the device into a new job; ExecutePrintPart finds that job by id, runs
 * its print path and then uses startJob and endJob to decide whether it is removed, kept, or noted
 * in pending_ as part of an unfinished split print. printing_ points at the job now printing and
 * is guarded by printingMutex_, so that RequestCancel can reach it from another thread. The list
 * and pending_ have no lock here, so calls that use them must be serialised by the caller.
 */
#include "printkit/jobs/PrintJobManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/base/SdkError.h"
#include "printkit/jobs/JobStatus.h"
#include "printkit/jobs/RawPrint.h"
#include "printkit/printer/device/PrinterDevice.h"

namespace orvane::sdk::rendering::jobs {

using json::CJsonObject;
using printer::CPrinterDevice;
using printer::CPrintSettings;

namespace {

constexpr int16_t kPortrait = 1;
constexpr int16_t kLandscape = 2;

std::string CreationFailure(int32_t code) {
  CJsonObject o;
  o.setString("result", "false");
  o.setString("jobId", "");
  util::SetErrorInfo(code, o);
  return o.toString();
}

// Every setting but the spare value, with a JSON object of its own.
CPrintSettings CopySettings(const CPrintSettings& from) {
  CPrintSettings s = from;
  s.spareValue = CPrintSettings().spareValue;
  // The plain copy above shares the device's JSON object through its pointer; without a fresh one,
  // job and device would write into the same object.
  s.m_JsonObject = std::make_shared<CJsonObject>();
  return s;
}

// Every value the printer offers a choice of must be chosen. A device without
// a capability offers no choices.
bool IsComplete(const CPrintSettings& s, const printer::CPrinterCapability* cap) {
  // A value of -1 means not chosen. With a duplexList of two entries, duplex -1 fails the check;
  // with an empty list or no capability it passes. Media and size get no such leniency below.
  auto chosen = [cap](int32_t value, std::vector<int32_t> printer::CPrinterCapability::*list) {
    return value != -1 || cap == nullptr || (cap->*list).empty();
  };
  using C = printer::CPrinterCapability;
  return s.media != -1 && s.size != -1 && chosen(s.duplex, &C::duplexList) &&
         chosen(s.borderless, &C::borderlessList) && chosen(s.colorMode, &C::colorModeList) &&
         chosen(s.printQuality, &C::printQualityList) && chosen(s.inputbinid, &C::inputbinidList);
}

// Format 3 is preferred over 2 when both are supported; -1 equals the job's own default for
// neither.
int32_t SendDataFormat(const printer::CommandSupportInfo& support) {
  if (support.dataFormats[3]) return 3;
  if (support.dataFormats[2]) return 2;
  return -1;
}

JobRun Failed(std::string answer) {
  JobRun run;
  run.answer = std::move(answer);
  return run;
}

// The "jobId" text of an argument; false when it is missing or not a text.
bool ReadJobId(CJsonObject& o, std::string& jobId) {
  auto v = o.getString("jobId");
  if (!v) return false;
  jobId = v->getJson().get<std::string>();
  return true;
}
bool ReadJobId(const std::string& argument, std::string& jobId) {
  CJsonObject o;
  o.parse(argument);
  return ReadJobId(o, jobId);
}

// The driver's values for the device's current settings of that kind.
bool CurrentDriverSettingInfo(CPrinterDevice& device, JobKind kind, JobDriverValues& out) {
  std::shared_ptr<driver::DevModeBlock> devMode;
  std::shared_ptr<std::pair<int32_t, int32_t>> offset;
  std::shared_ptr<driver::PrintDpi> dpi;
  if (!device.getCurrentDriverSettingInfo(static_cast<int32_t>(kind), devMode, offset, dpi)) return false;
  // What the device left out gets a fallback: no device mode, a zero page offset, and -1 by -1 for
  // the resolution.
  out.devMode = devMode ? devMode->mode : nullptr;
  out.pageOffset = offset ? *offset : std::pair<int32_t, int32_t>{0, 0};
  out.resolution = dpi ? std::pair<int32_t, int32_t>{dpi->x, dpi->y} : std::pair<int32_t, int32_t>{-1, -1};
  return true;
}

}  // namespace

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character, so " 12abc" gives 12. Text without digits, or a number outside the 32-bit range,
// gives 0.
int32_t JobIdFromText(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Lets 2147483648 through because with a minus sign it is INT_MIN; without one, the last line
    // turns it into 0. Leaving here also keeps the 64-bit value from overflowing, however many
    // digits follow.
    if (value > int64_t{INT_MAX} + 1) return 0;
  }
  value = negative ? -value : value;
  return value > INT_MAX || value < INT_MIN ? 0 : static_cast<int32_t>(value);
}

// An empty lookup is replaced by the one that asks the device for its current settings.
CPrintJobManager::CPrintJobManager(IJobPrintPaths& paths, DriverValuesLookup driverValues)
    : paths_(paths), driverValues_(driverValues ? std::move(driverValues) : CurrentDriverSettingInfo) {}

std::string CPrintJobManager::CreateImgJob(CPrinterDevice* device, const std::vector<std::string>& imagePaths) {
  return CreateJob(device, imagePaths, JobKind::Image);
}

std::string CPrintJobManager::CreateDocJob(CPrinterDevice* device, const std::vector<std::string>& imagePaths) {
  return CreateJob(device, imagePaths, JobKind::Document);
}

// The checks come first and return early, so a refused call adds no job to the list. Their order
// also picks the error: an unusable page path is reported as ARGUMENT_ERROR even when the device
// is null.
std::string CPrintJobManager::CreateJob(CPrinterDevice* device, const std::vector<std::string>& imagePaths,
                                        JobKind kind) {
  if (imagePaths.empty()) return CreationFailure(util::ARGUMENT_ERROR);
  // Each page is probed once, here; what is learnt goes with the job to its
  // print. A print image must be a regular file: a folder or a missing path
  // would only fail once a document is already open at the spooler.
  std::vector<PageProbe> probes;
  for (const std::string& path : imagePaths) {
    probes.push_back(ProbePage(path));
    if (!probes.back().regularFile) return CreationFailure(util::ARGUMENT_ERROR);
  }
  if (device == nullptr) return CreationFailure(util::CREATE_JOB_ERROR);

  // Only image jobs count as virtual; a document job on the same device has to pass the checks for
  // real printers.
  const bool isVirtual = kind == JobKind::Image && device->isVirtualPrinter();
  const CPrintSettings& source = kind == JobKind::Image ? device->imgSetting : device->docSetting;
  printer::CPrinterCapability* cap = device->capability.get();
  if (!isVirtual) {
    // These checks guard later dereferences: the command branch further down reads cap and its
    // m_CommandSupportInfo without testing them again.
    if (source.size <= 0 || cap == nullptr || (!device->driverProcess && !cap->m_CommandSupportInfo))
      return CreationFailure(util::CREATE_JOB_ERROR);
  } else if (device->printerAccess) {
    device->printerAccess->setPaperSizeSelectedItem(device->printerAccess->getDriverPaperSize(source.size));
  }

  // The printer command path sends each page file's JPEG image as it is.
  if (!device->driverProcess && !isVirtual) {
    for (size_t i = 0; i < imagePaths.size(); ++i) {
      if (!MeasureJpeg(imagePaths[i], probes[i])) return CreationFailure(util::ARGUMENT_ERROR);
    }
  }

  CPrintSettings settings = CopySettings(source);
  JobDriverValues driver;
  if (device->driverProcess || isVirtual) {
    if (!driverValues_ || !driverValues_(*device, kind, driver)) return CreationFailure(util::CREATE_JOB_ERROR);
    if (isVirtual && driver.devMode) driver.devMode->dmOrientation = source.paperOrient == 2 ? kLandscape : kPortrait;
  }
  if (!IsComplete(settings, cap)) return CreationFailure(util::CREATE_JOB_ERROR);

  // Taken after the last check, so refused jobs use up no number.
  const int32_t id = ++lastJobId_;
  auto job = std::make_unique<CPrintJob>(id, paths_);
  job->printerId = device->getPrinterId();
  job->printerNameOfDriver = device->getPrinterNameOfDriver();
  job->connectType = device->connectType;
  job->settings = settings;
  job->driverValues = driver;
  job->imagePaths = imagePaths;
  job->pageProbes = std::move(probes);
  job->isVirtual = isVirtual;
  CSdkConfig::getUInt64("splitJobThreshold", job->splitJobThreshold);
  // Jobs drawn by the driver keep the defaults of the command path's fields, including a null
  // capability, for which setRollPrintArea returns false.
  if (device->driverProcess || isVirtual) {
    job->driverProcessModel = device->driverProcess;
  } else {
    const printer::CommandSupportInfo& support = *cap->m_CommandSupportInfo;
    job->discGuideSupport = support.discGuide;
    job->dateTimeSupport = support.dateTime;
    job->mediaDetection2 = support.mediaDetectionOff;
    job->mediaDetection1 = support.mediaDetectionOn;
    job->printPreparationSupport = support.printPreparation;
    job->nextPageSupport = support.nextPage;
    job->sendDataFormat = SendDataFormat(support);
    job->ipAddress = device->getIpAddress();
    job->capabilityResponse = device->getDriverSettingData();
    job->hostEnvironment = device->hostEnvironment;
    job->capabilityDictionary = cap->judgement();
    job->capability = std::make_shared<const printer::CPrinterCapability>(*cap);
  }
  // The list owns the job from here on and the local pointer is empty, which is why the answer is
  // built from id.
  jobs_.push_back(std::move(job));

  CJsonObject o;
  o.setString("result", "true");
  o.setString("jobId", std::to_string(id));
  return o.toString();
}

// The pointer stays owned by the list and is valid until RemoveJob takes that id; adding further
// jobs does not move the job itself.
CPrintJob* CPrintJobManager::FindJob(int32_t id) const {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& j) { return j->id == id; });
  return it == jobs_.end() ? nullptr : it->get();
}

bool CPrintJobManager::RemoveJob(int32_t id) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& j) { return j->id == id; });
  if (it == jobs_.end()) return false;
  jobs_.erase(it);
  // A destroyed part of a split print is no longer pending either.
  pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
  return true;
}

void CPrintJobManager::ClearPendingJobs() {
  std::vector<int32_t> ids;
  // RemoveJob erases from pending_ as well, so looping over pending_ directly would break the
  // iteration; the ids are swapped out first.
  ids.swap(pending_);
  for (int32_t id : ids) RemoveJob(id);
}

std::string CPrintJobManager::DestroyJob(const std::string& argument) {
  std::string jobId;
  if (!ReadJobId(argument, jobId)) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  if (!RemoveJob(JobIdFromText(jobId))) return util::MakeErrorResult(util::DESTROY_JOB_ERROR);
  return R"({"result":"true"})";
}

std::string CPrintJobManager::ExecutePrint(const std::string& argument, const std::string& langCode) {
  JobRun run = ExecutePrintPart(argument, langCode);
  // Runs the hand-over at once, so this call may wait as long as the printer takes. The job may
  // already have been removed by then.
  return run.handOver ? run.handOver().answer : run.answer;
}

JobRun CPrintJobManager::ExecutePrintPart(const std::string& argument, const std::string& langCode) {
  // One parse serves the job id and the job's options.
  auto parsed = std::make_shared<CJsonObject>();
  parsed->parse(argument);
  std::string jobId;
  if (!ReadJobId(*parsed, jobId)) return Failed(MakePrintError(util::ARGUMENT_ERROR, "", langCode));
  const int32_t id = JobIdFromText(jobId);
  CPrintJob* job = FindJob(id);
  if (job == nullptr) return Failed(MakePrintError(util::START_PRINT_ERROR, jobId, langCode));

  // Has to be set before Print, since the print path works with these options and may change
  // startJob.
  job->option = CPrintJobOption(parsed);
  if (job->option.startJob && !pending_.empty()) {
    // A new split print starts: the leftovers of an unfinished one go, but
    // never the job about to print, even when it was one of them.
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
    ClearPendingJobs();
  }

  {
    // The lock covers just the pointer and not the print itself; held any longer, it would block
    // RequestCancel until the print was over.
    std::lock_guard lock(printingMutex_);
    printing_ = job;
  }
  JobRun run = job->Print(langCode);
  {
    // Cleared before the job may be removed below, because RequestCancel dereferences this
    // pointer.
    std::lock_guard lock(printingMutex_);
    printing_ = nullptr;
  }

  // Read after the print, so that a startJob set by the driver path while splitting counts here.
  const CPrintJobOption& option = job->option;
  // Both flags mean a whole print, and the job goes at once. For a split over jobs 4, 5 and 6, job
  // 4 has startJob, 5 has neither and 6 has endJob: 4 and 5 wait in pending_, then 6 clears both
  // and stays in the list itself.
  if (option.startJob && option.endJob) {
    RemoveJob(id);
  } else if (option.endJob) {
    // The last part stays until it is destroyed, also when it was pending itself.
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
    ClearPendingJobs();
  } else if (std::find(pending_.begin(), pending_.end(), id) == pending_.end()) {
    pending_.push_back(id);
  }
  return run;
}

// Meant to be called while another thread prints: it touches neither the job list nor pending_,
// and merely raises the flag of the job now printing. False means that this job is not the one
// printing, or that the argument gave no id.
bool CPrintJobManager::RequestCancel(const std::string& argument) {
  std::string jobId;
  try {
    if (!ReadJobId(argument, jobId)) return false;
  } catch (const std::exception&) {
    return false;  // CancelPrint answers the argument
  }
  std::lock_guard lock(printingMutex_);
  if (printing_ == nullptr || printing_->id != JobIdFromText(jobId)) return false;
  // Raised while the lock is still held, so the printing thread cannot clear printing_ and remove
  // the job in between.
  printing_->cancelRequested = true;
  return true;
}

std::string CPrintJobManager::CancelPrint(const std::string& argument) {
  std::string jobId;
  if (!ReadJobId(argument, jobId)) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  const int32_t id = JobIdFromText(jobId);
  if (std::find(pending_.begin(), pending_.end(), id) != pending_.end()) {
    // A pending job may have left a document open, and aborting it needs the job, so this comes
    // before the pending parts are destroyed. The other parts of the split print go with it.
    if (CPrintJob* job = FindJob(id)) job->CancelJob();
    ClearPendingJobs();
  }
  // Finds nothing when the job was pending and has just been cleared. The result is ignored, so an
  // unknown id is answered with success too.
  RemoveJob(id);
  return R"({"result":"true"})";
}

}  // namespace orvane::sdk::rendering::jobs
