#pragma once
// One print job: a registered printer, a copy of its image or document
// settings and the ordered print image files, and what its print path needs
// of the printer. Owned by the job list.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/WinGdi.h"
#include "printkit/jobs/PrintJobOption.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/settings/PrintSettings.h"

namespace orvane::sdk::rendering::jobs {

// The driver's values a job printed through the driver carries: its device
// mode, the page offsets and the resolution, shared with every copy.
struct JobDriverValues {
  std::shared_ptr<::platform::win32::DEVMODEW> devMode;
  std::pair<int32_t, int32_t> pageOffset{0, 0};
  std::pair<int32_t, int32_t> resolution{0, 0};
};

// What the making of a job learnt of one page file, carried to its print so
// that the page is not probed again: whether it was a regular file, its size
// and time of writing then, and the length of the JPEG image it starts with
// (0 when none was measured or it starts with none) with the picture's size
// its frame header gives.
struct PageProbe {
  bool regularFile = false;
  uint64_t fileSize = 0;
  std::filesystem::file_time_type written{};
  uint64_t jpegLength = 0;
  uint32_t width = 0, height = 0;
};
// The file's kind, size and time of writing now.
PageProbe ProbePage(const std::string& path);
// Measures the JPEG image the probed file starts with; false when it starts with none.
bool MeasureJpeg(const std::string& path, PageProbe& probe);
// The page's JPEG image as measured: the probe's while the file is still
// the one probed, else measured again (a page may change after its job was
// made). A length of 0 when it starts with no whole JPEG image.
PageProbe MeasuredPageNow(const std::string& path, const PageProbe* probe);

// What one run of a print path answers: the status answer's text and whether
// the part reached the spooler.
struct JobRun {
  std::string answer;
  bool success = false;
  // Set when the part's document is spooled whole but not yet handed to the
  // printer: that may take as long as the printer takes, so it runs once the
  // job list is done with the job (and without the printer lock), and its
  // run is the part's answer. It holds everything it needs.
  std::function<JobRun()> handOver;
};

class CPrintJob;

// The two print paths; a job prints through exactly one of them.
class IJobPrintPaths {
 public:
  virtual ~IJobPrintPaths() = default;
  // The printer command path.
  virtual JobRun StartPrint(CPrintJob& job, const std::string& langCode) = 0;
  // The driver path; may set the option's startJob when it splits the document.
  virtual JobRun startDriverPrint(CPrintJob& job, const std::string& langCode) = 0;
};

// The split threshold when the configuration names none: 2^32 bytes.
inline constexpr uint64_t kDefaultSplitJobThreshold = uint64_t{1} << 32;

class CPrintJob {
 public:
  CPrintJob(int32_t id, IJobPrintPaths& paths) : id(id), paths_(paths) {}
  CPrintJob(const CPrintJob&) = delete;
  CPrintJob& operator=(const CPrintJob&) = delete;

  bool printsThroughDriver() const { return driverProcessModel || isVirtual; }
  // Runs the job's own print path.
  JobRun Print(const std::string& langCode);
  // Marks the job cancelled and runs its print path once more so that the
  // open document is aborted; that run's answer is of no use to anyone.
  void CancelJob();
  // Before a large-format job is sent: the job's large-format settings and
  // its roll print area into the command settings; false when the printer's
  // capability gives no print area for them.
  bool setRollPrintArea(VESK_PRINT_SETTINGS& settings) const;

  const int32_t id;
  std::string printerId;
  std::string printerNameOfDriver;
  int32_t connectType = 0;
  printer::CPrintSettings settings;
  JobDriverValues driverValues;
  std::vector<std::string> imagePaths;
  // One per image path when the job list made the job (else none).
  std::vector<PageProbe> pageProbes;
  bool isVirtual = false;
  CPrintJobOption option;
  // Raised by a cancel, also from another thread while the job prints: the
  // print paths stop at the next page.
  std::atomic<bool> cancelRequested{false};
  // The job's own copy of its printer's capability: the printer list may be
  // rebuilt, and its printer objects destroyed, before the job prints.
  std::shared_ptr<const printer::CPrinterCapability> capability;
  bool isDiscPrint = false;
  int32_t printingPage = 0;
  int32_t discGuideSupport = 0;
  bool dateTimeSupport = false;
  uint16_t mediaDetection2 = 0;
  uint16_t mediaDetection1 = 0;
  int32_t printPreparationSupport = 0;
  int32_t nextPageSupport = 0;
  int32_t sendDataFormat = -1;
  std::string ipAddress;
  std::string capabilityResponse;
  uint16_t hostEnvironment = 0;
  printer::Judgement capabilityDictionary = printer::Judgement::NonSupport;
  bool driverProcessModel = false;
  uint64_t splitJobThreshold = kDefaultSplitJobThreshold;

 private:
  IJobPrintPaths& paths_;
};

}  // namespace orvane::sdk::rendering::jobs
