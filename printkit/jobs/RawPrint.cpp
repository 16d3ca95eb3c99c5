#include "printkit/jobs/RawPrint.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/imaging/JpegExtent.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinSystem.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/UuidText.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/jobs/JobStatus.h"
#include "printkit/state/SdkState.h"
#include "printkit/vesk/Vesk.h"

namespace {
constexpr const char* kLogSource = "job\\PrintJob";
constexpr const char* kPathName = "CPrintJob::StartPrint";
}

namespace orvane::sdk::rendering::jobs {

namespace w32 = ::platform::win32;
using wrapper::CWin32APIWrapper;

namespace {

constexpr const char* kCommandJobId = "00000001";
constexpr size_t kCommandBuffer = 2048;
constexpr int kGetTechnology = 20;
// The technology an XPS driver reports.
constexpr const char* kXpsTechnology = "http://schemas.microsoft.com/xps/2005/06";
constexpr size_t kDocumentNameLimit = 259;
// Each StartJob text is cut at 1023 bytes, the names and the description at
// the shorter lengths the command carries, so that a long name is sent
// shortened rather than failing the print.
constexpr size_t kStartJobTextLimit = 1023;
// Page data moves in pieces of this size, so memory stays flat whatever the page.
constexpr uint32_t kPageChunk = 1u << 20;
constexpr uint16_t kSupported = 2;

// The process-wide raw document: one at a time, shared by a split print's
// parts; a part of the SDK's state.
struct RawState {
  w32::HANDLE printer = nullptr;
  w32::DWORD spoolerJobId = 0;
  std::vector<uint8_t> driverInfo;
};
RawState& raw() { return state::SdkState::process().part<RawState>(); }

CWin32APIWrapper& api() { return *CWin32APIWrapper::getInstance(); }

uint16_t row(int32_t value) { return value < 0 || value >= VESK_ROW_NONE ? VESK_ROW_NONE : static_cast<uint16_t>(value); }

// At most `limit` bytes, never cutting a UTF-8 character.
std::string cut(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// Writes every byte or fails: the spooler may take fewer than it was given.
bool WriteAll(const void* data, uint32_t size, uint64_t* total = nullptr) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    w32::DWORD written = 0;
    const w32::BOOL ok = api().WritePrinter(raw().printer, const_cast<uint8_t*>(p + done), size - done, &written);
    if (written > size - done) written = size - done;
    done += written;
    if (total) *total += written;
    if (!ok || written == 0) {
      if (ok) KREL_LOG(kError, "WritePrinter wrote %u of %u bytes", done, size);
      return false;
    }
  }
  return true;
}

// Builds one command with `make` and writes it whole.
template <typename Make>
bool SendCommand(const char* name, Make make, std::string& failure, const std::string& buildError,
                 const std::string& writeError) {
  std::array<char, kCommandBuffer> buffer{};
  int32_t length = 0;
  if (make(buffer.data(), &length) != VESK_OK || length <= 0 || static_cast<size_t>(length) > buffer.size()) {
    failure = buildError;
    return false;
  }
  KREL_LOG(kTrace, "%s:%s", name, std::string(buffer.data(), static_cast<size_t>(length)).c_str());
  if (!WriteAll(buffer.data(), static_cast<uint32_t>(length))) {
    failure = writeError;
    return false;
  }
  return true;
}

std::string WindowsName(w32::BOOL (*call)(w32::LPSTR, w32::LPDWORD)) {
  char name[257] = {};
  w32::DWORD size = sizeof name;
  return call(name, &size) ? std::string(name) : std::string();
}

// Ends the document of `doc`. `abort` gives it up first. False when ending
// or closing failed.
bool CloseDocument(RawState& doc, bool abort) {
  bool ok = true;
  if (abort && doc.printer != nullptr) {
    KREL_LOG(kInfo, "AbortPrinter");
    // A document given up has nothing left to end.
    if (api().AbortPrinter(doc.printer)) doc.spoolerJobId = 0;
    else KREL_LOG(kError, "AbortPrinter error(%ld)", static_cast<long>(w32::GetLastError()));
  }
  doc.driverInfo.clear();
  if (doc.spoolerJobId > 0) {
    KREL_LOG(kTrace, "EndDocPrinter");
    if (!api().EndDocPrinter(doc.printer)) {
      KREL_LOG(kError, "CPrintJob::StartPrint : EndDocPrinter error");
      ok = false;
    }
  }
  doc.spoolerJobId = 0;
  if (doc.printer != nullptr) {
    KREL_LOG(kTrace, "ClosePrinter");
    if (!api().ClosePrinter(doc.printer)) {
      KREL_LOG(kError, "CPrintJob::StartPrint : ClosePrinter error");
      ok = false;
    }
  }
  doc.printer = nullptr;
  return ok;
}

bool IsXpsDriver(const std::u16string& printerName) {
  w32::HDC dc = api().CreateDCW(nullptr, printerName.c_str(), nullptr, nullptr);
  if (dc == nullptr) {
    KREL_LOG(kError, "CPrintJob::StartPrint : CreateDCW error");
    return false;
  }
  std::array<char, 1024> technology{};
  const int n = api().ExtEscape(dc, kGetTechnology, 0, nullptr, static_cast<int>(technology.size() - 1),
                                technology.data());
  const bool xps = n > 0 && std::strcmp(technology.data(), kXpsTechnology) == 0;
  if (!api().DeleteDC(dc)) KREL_LOG(kError, "CPrintJob::StartPrint : DeleteDC error");
  return xps;
}

bool OpenDocument(CPrintJob& job, std::string& failure) {
  KREL_LOG(kTrace, "OpenPrinter");
  std::u16string printerName = platform::text::utf8ToUtf16(job.printerNameOfDriver);
  if (!api().OpenPrinterW(printerName.data(), &raw().printer, nullptr)) {
    raw().printer = nullptr;
    failure = "OpenPrinter error";
    return false;
  }
  std::string name = cut(job.option.jobName, kDocumentNameLimit);
  if (name.empty()) util::PathUtil::GetFileBaseName(job.imagePaths.front(), name);
  std::u16string documentName = platform::text::utf8ToUtf16(name);
  const bool xps = IsXpsDriver(printerName);
  KREL_LOG(kInfo, xps ? "CPrintJob::StartPrint File : XPS DRIVER" : "CPrintJob::StartPrint File : GDI DRIVER");
  std::u16string datatype = xps ? u"XPS_PASS" : u"RAW";
  w32::DOC_INFO_1W info{documentName.data(), nullptr, datatype.data()};
  KREL_LOG(kTrace, "StartDocPrinter");
  const w32::DWORD id = api().StartDocPrinterW(raw().printer, 1, reinterpret_cast<w32::LPBYTE>(&info));
  if (static_cast<int32_t>(id) <= 0) {
    failure = "StartDocPrinter error";
    return false;
  }
  raw().spoolerJobId = id;
  return true;
}

bool ReadModelCode(std::string& code, std::string& failure) {
  w32::DWORD needed = 0;
  if (api().GetPrinterDriverW(raw().printer, nullptr, 3, nullptr, 0, &needed)) {
    failure = "GetPrinterDriver Error1";
    return false;
  }
  try {
    raw().driverInfo.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    failure = "GetPrinterDriver Error2";
    return false;
  }
  if (needed < sizeof(w32::DRIVER_INFO_3W) ||
      !api().GetPrinterDriverW(raw().printer, nullptr, 3, raw().driverInfo.data(), needed, &needed)) {
    failure = "GetPrinterDriver Error3";
    return false;
  }
  const auto* info = reinterpret_cast<const w32::DRIVER_INFO_3W*>(raw().driverInfo.data());
  const std::u16string config = info->pConfigFile ? std::u16string(info->pConfigFile) : std::u16string();
  if (!ModelCodeOfDriver(config, info->pDependentFiles, code)) {
    failure = "Extension. CAB not found Error";
    return false;
  }
  return true;
}

bool SendStartJob(CPrintJob& job, bool old, std::string& failure) {
  VESK_STARTJOB_PARAM p{};
  p.version = 2;
  if (VESK_InitStartJobParam(&p) != VESK_OK) {
    failure = "VESK_InitStartJobParam error";
    return false;
  }
  p.jobID = kCommandJobId;
  p.bidi = "0";
  p.servicetype = 0;
  std::string jobName, userName, computerName, description, jkey;
  if (old) {
    p.host_environment = 0;
  } else {
    p.host_environment = job.hostEnvironment;
    VESK_STARTJOB_CAPABILITY_INFO cap{};
    cap.version = 1;
    if (VESK_INIT_STARTJOB_CAPABILITY_INFO(&cap) != VESK_OK) {
      failure = "VESK_INIT_STARTJOB_CAPABILITY_INFO error";
      return false;
    }
    if (VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(
            job.capabilityResponse.c_str(), static_cast<uint32_t>(job.capabilityResponse.size()), &cap) != VESK_OK) {
      failure = "VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo error";
      return false;
    }
    const CPrintJobOption& o = job.option;
    if (cap.jobname == kSupported) {
      jobName = cut(o.jobName.empty() ? "Print Data" : o.jobName, VESK_STARTJOB_JOBNAME_LIMIT);
      p.jobname = jobName.c_str();
    }
    if (cap.username == kSupported) {
      userName = cut(o.userName.empty() ? WindowsName(w32::GetUserNameA) : o.userName,
                     VESK_STARTJOB_USERNAME_LIMIT);
      p.username = userName.c_str();
    }
    if (cap.computername == kSupported) {
      computerName =
          cut(o.computerName.empty() ? WindowsName(w32::GetComputerNameA) : o.computerName,
              VESK_STARTJOB_COMPUTERNAME_LIMIT);
      p.computername = computerName.c_str();
    }
    if (cap.job_description == kSupported) {
      if (o.jobDescription.empty()) {
        const auto uuid = util::NewUuidText();
        if (!uuid) {
          failure = "UuidCreate error";
          return false;
        }
        description = *uuid;
      } else {
        description = cut(o.jobDescription, VESK_STARTJOB_DESCRIPTION_LIMIT);
      }
      p.job_description = description.c_str();
    }
    if (cap.jkey1 == kSupported && !o.jkey.empty()) {
      jkey = cut(o.jkey, kStartJobTextLimit);
      p.jkey1 = jkey.c_str();
    }
    if (p.job_description == nullptr) p.host_environment = VESK_ROW_NONE;
    const auto listed = [](const uint16_t* values, size_t n) {
      return std::any_of(values, values + n, [](uint16_t v) { return v != VESK_ROW_NONE; });
    };
    if (job.capabilityDictionary == printer::Judgement::Large && listed(cap.job_execution_mode, 4) &&
        listed(cap.job_execution_timing, 3)) {
      KREL_LOG(kTrace, "Model with HDD");
      p.job_execution_mode = 2;
      p.job_execution_timing = 2;
      p.box = 0;
    }
  }
  return SendCommand(
      "VESK_MakeCommand_StartJob", [&](char* out, int32_t* n) { return VESK_MakeCommand_StartJob(&p, out, nullptr, n); },
      failure, "VESK_MakeCommand_StartJob error", "StartJob Command WritePrinter error");
}

bool SendSetJobConfiguration(CPrintJob& job, int32_t discKind, std::string& failure) {
  VESK_SETJOB_CAPABILITY_INFO cap{};
  cap.version = 1;
  if (VESK_INIT_SETJOB_CAPABILITY_INFO(&cap) != VESK_OK) {
    failure = "VESK_INIT_SETJOB_CAPABILITY_INFO error";
    return false;
  }
  if (VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(
          job.capabilityResponse.c_str(), static_cast<uint32_t>(job.capabilityResponse.size()), &cap) != VESK_OK) {
    failure = "VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo error";
    return false;
  }
  const bool copiesListed = cap.jobcopies_min != VESK_ROW_NONE || cap.jobcopies_max != VESK_ROW_NONE;
  const bool mismatchListed = std::find(std::begin(cap.mismatch_mode), std::end(cap.mismatch_mode), 1) !=
                              std::end(cap.mismatch_mode);
  job.isDiscPrint = discKind >= 1 && discKind <= 3;
  const bool discGuide = job.isDiscPrint && job.discGuideSupport != 0;
  if (!(job.dateTimeSupport || discGuide || copiesListed || mismatchListed)) return true;

  const std::string now = job.dateTimeSupport ? util::FileUtil::GetDateTimeString() : std::string();
  VESK_SETJOB_PARAM p{};
  p.version = 1;
  p.jobID = kCommandJobId;
  p.datetime = job.dateTimeSupport ? now.c_str() : nullptr;
  switch (discKind) {
    case 1: p.disc_guide = 2; p.mediadetection = 0; break;
    case 2: p.disc_guide = 3; p.mediadetection = job.mediaDetection2; break;
    case 3: p.disc_guide = 4; p.mediadetection = job.mediaDetection1; break;
    default: p.disc_guide = 0; p.mediadetection = 0; break;
  }
  p.jobcopies = VESK_ROW_NONE;
  p.mismatch_mode = mismatchListed ? 1 : VESK_ROW_NONE;
  return SendCommand(
      "VESK_MakeCommand_SetJobConfiguration",
      [&](char* out, int32_t* n) {
        return VESK_MakeCommand_SetJobConfiguration(&p, job.capabilityResponse.c_str(),
                                                    static_cast<uint32_t>(job.capabilityResponse.size()), out,
                                                    nullptr, n);
      },
      failure, "VESK_MakeCommand_SetJobConfiguration error", "SetJobConfiguration Command WritePrinter error");
}

// One page's file, open for reading while its bytes are sent; closed at the
// end of its scope, a failed close making the page fail.
class PageFile {
 public:
  explicit PageFile(const std::string& path) {
    const std::u16string wide = platform::text::utf8ToUtf16(path);
    handle_ = api().CreateFileW(wide.c_str(), w32::GENERIC_READ, 0, nullptr, w32::OPEN_EXISTING,
                                w32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == w32::INVALID_HANDLE_VALUE) handle_ = nullptr;
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  bool isOpen() const { return handle_ != nullptr; }
  w32::HANDLE handle() const { return handle_; }
  // False when the file could not be closed.
  bool close() {
    if (handle_ == nullptr) return true;
    const bool ok = api().CloseHandle(handle_) != 0;
    handle_ = nullptr;
    if (!ok) KREL_LOG(kError, "CPrintJob::SendPrintData : CloseHandle error");
    return ok;
  }
  ~PageFile() { close(); }

 private:
  w32::HANDLE handle_ = nullptr;
};

// The page's image length, when the file is still large enough to hold it.
// The command's size is a 32-bit signed number: a larger page cannot be announced.
bool PageSizeFits(PageFile& file, uint64_t length, std::string& error) {
  w32::DWORD high = 0;
  const w32::DWORD low = api().GetFileSize(file.handle(), &high);
  if (low == 0 || low == w32::INVALID_FILE_SIZE || high != 0 || length > INT32_MAX) {
    error = "GetFileSize error(fileSize = " + std::to_string(high != 0 ? 0 : low) + ")";
    return false;
  }
  return true;
}

// The SendData command announcing `dataSize` bytes of the page's image; only
// the second format carries the picture's size.
bool SendDataCommand(const CPrintJob& job, uint32_t width, uint32_t height, w32::DWORD dataSize, std::string& error) {
  VESK_SENDDATA_PARAM p{};
  p.version = 1;
  p.jobID = kCommandJobId;
  p.datasize = static_cast<int32_t>(dataSize);
  if (job.sendDataFormat == 2) {
    p.format = 2;
    p.datawidth = static_cast<int32_t>(width);
    p.datalength = static_cast<int32_t>(height);
  } else {
    p.format = 3;
    p.datawidth = VESK_NUM_NONE;
    p.datalength = VESK_NUM_NONE;
  }
  return SendCommand(
      "VESK_MakeCommand_SendData", [&](char* out, int32_t* n) { return VESK_MakeCommand_SendData(&p, out, nullptr, n); },
      error, "VESK_MakeCommand_SendData error", "SendData Command WritePrinter error");
}

// The page's bytes from file to job file inside the spooler, which copies
// them once; false with the error. A file that shrank since its size was
// read would leave the announced size unmet, and the printer would read the
// next command as page data: that is a read error.
bool SendPageInSpooler(PageFile& file, w32::DWORD dataSize, uint64_t& written, std::string& error) {
  for (w32::DWORD left = dataSize; left > 0;) {
    w32::DWORD moved = 0;
    const w32::BOOL done = w32::WritePrinterFromFile(raw().printer, file.handle(), left, &moved);
    if (moved > left) moved = left;
    written += moved;
    left -= moved;
    if (done && moved > 0) continue;
    const w32::DWORD why = w32::GetLastError();
    if (!done && (why == w32::ERROR_HANDLE_EOF || why == w32::ERROR_READ_FAULT)) {
      error = "ReadFile error";
    } else {
      if (done) KREL_LOG(kError, "WritePrinter wrote %u of %u bytes", dataSize - left, dataSize);
      error = "PrintData WritePrinter error";
    }
    return false;
  }
  return true;
}

// The same through a host's own ReadFile and WritePrinter, in pieces, so
// that memory stays flat whatever the page.
bool SendPageThroughHost(PageFile& file, w32::DWORD dataSize, uint64_t& written, std::string& error) {
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(std::min(dataSize, kPageChunk));
  } catch (const std::bad_alloc&) {
    error = "Memory error";
    return false;
  }
  for (w32::DWORD left = dataSize; left > 0;) {
    w32::DWORD read = 0;
    const w32::DWORD want = std::min<w32::DWORD>(left, static_cast<w32::DWORD>(buffer.size()));
    if (!api().ReadFile(file.handle(), buffer.data(), want, &read, nullptr) || read == 0 || read > want) {
      error = "ReadFile error";
      return false;
    }
    if (!WriteAll(buffer.data(), read, &written)) {
      error = "PrintData WritePrinter error";
      return false;
    }
    left -= read;
  }
  return true;
}

// The page's JPEG image after its SendData command: the measured length
// from the file's start, what follows the image's end left out.
bool SendPrintData(CPrintJob& job, const std::string& path, const PageProbe& measured) {
  if (path.empty()) return true;  // the duplex filler: a page without data
  // Only the second format announces the picture's size, as the measure of
  // the page found it in the image's frame header.
  const uint64_t length = measured.jpegLength;
  const uint32_t width = measured.width, height = measured.height;
  if (job.sendDataFormat == 2 && (width == 0 || height == 0)) {
    KREL_LOG(kError, "CPrintJob::SendPrintData : GetImageSize error");
    return false;
  }
  KREL_LOG(kInfo, "CPrintJob::SendPrintData File :%s", path.c_str());
  PageFile file(path);
  if (!file.isOpen()) {
    KREL_LOG(kError, "CPrintJob::SendPrintData : %s", "CreateFileA error");
    return false;
  }
  const auto dataSize = static_cast<w32::DWORD>(length);
  std::string error;
  uint64_t written = 0;
  const bool sent = [&] {
    if (!PageSizeFits(file, length, error) || !SendDataCommand(job, width, height, dataSize, error)) return false;
    KREL_LOG(kTrace, "SendPrintData WritePrinter cbBuf=%d byte", static_cast<int>(dataSize));
    // A host that replaced the spooler's calls sees the page pass through
    // its ReadFile and WritePrinter.
    const auto& host = api();
    const bool moved = typeid(host) == typeid(CWin32APIWrapper) ? SendPageInSpooler(file, dataSize, written, error)
                                                                : SendPageThroughHost(file, dataSize, written, error);
    if (moved || error == "PrintData WritePrinter error")
      KREL_LOG(kTrace, "SendPrintData WritePrinter pcWritten=%d byte", static_cast<int>(written));
    return moved;
  }();
  if (!sent) KREL_LOG(kError, "CPrintJob::SendPrintData : %s", error.c_str());
  return file.close() && sent;
}

// One part of a print after its settings are known, its steps in the order
// they happen; a step that fails answers false with the failure text set.
class PartRun {
 public:
  PartRun(CPrintJob& job, std::string& failure)
      : job_(job), s_(job.settings), failure_(failure), large_(job.capabilityDictionary == printer::Judgement::Large) {}

  bool Run() {
    if (!MeasurePages() || !FillPrintSettings()) return false;
    if (job_.option.startJob && !StartDocument()) return false;
    if (!MakeSetConfiguration()) return false;
    if (job_.capabilityDictionary == printer::Judgement::Consumer && !WriteSetConfiguration()) return false;
    AddDuplexFiller();
    for (int32_t copy = 0; copy < s_.copies; ++copy)
      for (size_t i = 0; i < pages_.size(); ++i)
        if (!PrintPage(i, copy + 1 < s_.copies || i + 1 < pages_.size())) return false;
    return !job_.option.endJob || SendEndJob();
  }

 private:
  bool Fail(const char* text) {
    failure_ = text;
    return false;
  }

  // Pages that are not JPEG data would only be found out at the printer,
  // after the document is open; they are refused before anything is sent.
  bool MeasurePages() {
    for (size_t i = 0; i < job_.imagePaths.size(); ++i) {
      measures_.push_back(
          MeasuredPageNow(job_.imagePaths[i], i < job_.pageProbes.size() ? &job_.pageProbes[i] : nullptr));
      if (measures_.back().jpegLength == 0) return Fail("print image is not JPEG data");
    }
    return true;
  }

  bool FillPrintSettings() {
    ps_.version = 7;
    if (VESK_InitPrintSettings(&ps_) != VESK_OK) return Fail("VESK_InitPrintSettings error");
    ps_.papersize = row(s_.size);
    ps_.papertype = row(s_.media);
    ps_.borderlessprint = row(s_.borderless);
    ps_.printcolormode = row(s_.colorMode);
    ps_.duplexprint = row(s_.duplex);
    ps_.printquality = row(s_.printQuality);
    ps_.inputbin = row(s_.inputbinid);
    ps_.papergap_capm = row(s_.papergap);
    ps_.loadingmediatype_capm = row(s_.loadmedia);
    ps_.multitray_type = VESK_ROW_NONE;
    ps_.multitray_object_pos = VESK_ROW_NONE;
    if (VESK_GetDiscGuideType(&ps_) == 3) {
      ps_.multitray_type = row(s_.multiTrayType);
      ps_.multitray_object_pos = row(s_.multiTrayObjPos);
    }
    discKind_ = VESK_GetDiscGuideType(&ps_);
    if (large_ && !job_.setRollPrintArea(ps_)) return Fail("SetLargeFormatConfiguration error");
    return true;
  }

  // The first part opens the document and starts the printer's job.
  bool StartDocument() {
    if (!OpenDocument(job_, failure_)) return false;
    std::string code;
    if (!ReadModelCode(code, failure_)) return false;
    const bool old = IsOldModelCode(code);
    KREL_LOG(kTrace, "szModelID:%s", code.c_str());
    KREL_LOG(kTrace, "isOld:%d", old ? 1 : 0);
    return SendStartJob(job_, old, failure_) && SendSetJobConfiguration(job_, discKind_, failure_);
  }

  bool MakeSetConfiguration() {
    const VESK_PAPERSIZE_TABLE* sizes = job_.capability ? job_.capability->m_PaperSizeTable : nullptr;
    VESK_SETCONFIG_PARAM config{};
    config.version = 1;
    config.servicetype = 0;
    config.jobID = kCommandJobId;
    config.printSettings = &ps_;
    std::array<char, kCommandBuffer> made{};
    int32_t length = 0;
    if (VESK_MakeCommand_SetConfiguration(&config, sizes, job_.capabilityResponse.c_str(),
                                          static_cast<uint32_t>(job_.capabilityResponse.size()), made.data(), nullptr,
                                          &length) != VESK_OK ||
        length <= 0 || static_cast<size_t>(length) > made.size())
      return Fail("VESK_MakeCommand_SetConfiguration error");
    setConfiguration_.assign(made.data(), static_cast<size_t>(length));
    return true;
  }

  bool WriteSetConfiguration() {
    KREL_LOG(kTrace, "VESK_MakeCommand_SetConfiguration:%s", setConfiguration_.c_str());
    if (WriteAll(setConfiguration_.data(), static_cast<uint32_t>(setConfiguration_.size()))) return true;
    return Fail("SetConfiguration Command WritePrinter error");
  }

  // The duplex filler is this run's own: the job's list stays as it was made.
  void AddDuplexFiller() {
    pages_ = job_.imagePaths;
    if (s_.duplex != -1 && s_.duplex != 1 && pages_.size() % 2 == 1) {
      pages_.emplace_back();
      measures_.emplace_back();
    }
  }

  bool PrintPage(size_t i, bool notLast) {
    // A cancel from another thread stops the job here, between pages.
    if (job_.cancelRequested) return Fail("cancelPrint");
    KREL_LOG(kTrace, "StartPagePrinter");
    if (!api().StartPagePrinter(raw().printer)) return Fail("StartPagePrinter error");
    if (!SendPageConfiguration(notLast)) return false;
    // A large-format printer takes its configuration before every page.
    if (large_ && !WriteSetConfiguration()) return false;
    if (!SendPrintData(job_, pages_[i], measures_[i])) return Fail("SendPrintData error");
    KREL_LOG(kTrace, "EndPagePrinter");
    if (!api().EndPagePrinter(raw().printer)) return Fail("EndPagePrinter error");
    return true;
  }

  bool SendPageConfiguration(bool notLast) {
    VESK_PAGECONFIG_PARAM page{};
    page.version = 1;
    page.jobID = kCommandJobId;
    page.nextpage = static_cast<uint16_t>(!job_.isDiscPrint && notLast ? job_.nextPageSupport : 0);
    page.printpreparation = static_cast<uint16_t>(job_.isDiscPrint ? job_.printPreparationSupport : 0);
    if (page.nextpage == 0 && page.printpreparation == 0) return true;
    return SendCommand(
        "VESK_MakeCommand_SetPageConfiguration",
        [&](char* out, int32_t* n) { return VESK_MakeCommand_SetPageConfiguration(&page, out, nullptr, n); },
        failure_, "VESK_MakeCommand_SetPageConfiguration error", "SetPageConfiguration Command WritePrinter error");
  }

  bool SendEndJob() {
    VESK_ENDJOB_PARAM end{};
    end.version = 1;
    end.servicetype = 0;
    end.jobID = kCommandJobId;
    end.impression_num = VESK_NUM_NONE;
    return SendCommand(
        "VESK_MakeCommand_EndJob", [&](char* out, int32_t* n) { return VESK_MakeCommand_EndJob(&end, out, nullptr, n); },
        failure_, "VESK_MakeCommand_EndJob error", "EndJob Command WritePrinter error");
  }

  CPrintJob& job_;
  const printer::CPrintSettings& s_;
  std::string& failure_;
  const bool large_;
  std::vector<PageProbe> measures_;
  std::vector<std::string> pages_;
  VESK_PRINT_SETTINGS ps_{};
  int32_t discKind_ = 0;
  std::string setConfiguration_;
};

bool PrintPart(CPrintJob& job, std::string& failure) { return PartRun(job, failure).Run(); }

}  // namespace

int32_t DecodeLetterPairCode(const std::string& code) {
  const auto digit = [&](size_t i) -> int32_t {
    if (i >= code.size()) return 0;
    const char c = code[i];
    return c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0;
  };
  return digit(0) * 36 + digit(1);
}

bool IsOldModelCode(const std::string& code) {
  for (const char* c : {"CW", "CX", "CY", "DJ"})
    if (code == c) return true;
  return DecodeLetterPairCode(code) <= DecodeLetterPairCode("CT");
}

bool ModelCodeOfDriver(const std::u16string& configFile, const char16_t* dependentFiles, std::string& code) {
  const auto after = [&](const std::u16string& marker) {
    const size_t at = configFile.find(marker);
    if (at == std::u16string::npos) return false;
    code = platform::text::utf16ToUtf8(configFile.substr(at + marker.size(), 2));
    return true;
  };
  if (after(u"DOVAD") || after(u"QVMXUI")) return true;
  for (const char16_t* name = dependentFiles; name != nullptr && *name != u'\0';
       name += std::char_traits<char16_t>::length(name) + 1) {
    const std::filesystem::path file(platform::text::utf16ToUtf8(name));
    std::string extension = file.extension().string();
    const std::string stem = file.stem().string();
    if (stem.empty() || extension.empty()) continue;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (extension != ".CAB") continue;
    code = stem.size() >= 2 ? stem.substr(stem.size() - 2) : stem;
    return true;
  }
  return false;
}

bool IsJpegFile(const std::string& path) { return platform::imaging::jpegImageLength(std::filesystem::path(path)) > 0; }

bool RawDocumentOpen() {
  const RawState& doc = raw();
  return doc.spoolerJobId > 0 || doc.printer != nullptr;
}

void AbortRawDocument() {
  if (!RawDocumentOpen()) return;
  KREL_LOG(kInfo, "CPrintJob::StartPrint : the open document of an unfinished print is aborted at termination");
  CloseDocument(raw(), true);
}

JobRun StartRawPrint(CPrintJob& job, const std::string& langCode) {
  std::string failure;
  bool success = false;
  if (job.cancelRequested) {
    failure = "cancelPrint";
  } else {
    if (job.option.startJob) {
      job.printingPage = 1;
      // A split print left unfinished would keep its spooler job open and
      // block the queue: it is given up before the new document starts.
      if (RawDocumentOpen()) {
        KREL_LOG(kError, "CPrintJob::StartPrint : the open document of an unfinished print is aborted");
        CloseDocument(raw(), true);
      }
    }
    success = PrintPart(job, failure);
  }
  // A failed part gives its document up rather than hand a truncated job to
  // the printer; a cancel does so as well.
  if (job.cancelRequested || !success) {
    if (job.cancelRequested) failure = "cancelPrint";
    CloseDocument(raw(), true);
    return MakeJobStatusAnswer(job, false, failure, langCode, kPathName);
  }
  JobRun run = MakeJobStatusAnswer(job, true, failure, langCode, kPathName);
  if (!job.option.endJob) return run;
  // Ending the document hands it to the printer, which takes its time: the
  // part takes its document along, so that the next print may start meanwhile.
  run.handOver = [doc = std::exchange(raw(), RawState{}), printed = run,
                  failed = MakeJobStatusAnswer(job, false, "", langCode, kPathName)]() mutable {
    return CloseDocument(doc, false) ? printed : failed;
  };
  return run;
}

}  // namespace orvane::sdk::rendering::jobs
