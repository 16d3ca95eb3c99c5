/*
 * Serves the SDK's requests: each takes and answers JSON text, and an exception from the work
 * becomes a failure body instead of reaching the host. InitSdk has to succeed first, and TermSDK
 * ends the service again; between them the initialised flag lets requests through. Most requests
 * run through Request, steered by a RequestKind that names the log text, the lock and the shape of
 * the failure answer. Discovery, capability and printing keep frames of their own because their
 * answers or their locking differ. The printer list and the job list are shared state used under
 * the printer lock.
 */
#include "printkit/sdk/KrelController.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/text/Names.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/correction/TQWrapper.h"
#include "printkit/host/Jetutil2Wrapper.h"
#include "printkit/host/JetutilWrapper.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/images/ImageManager.h"
#include "printkit/jobs/JobStatus.h"
#include "printkit/printer/capability/WaitClock.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering {

namespace {

constexpr const char* kLogSource = "KrelController";

using wrapper::Cjetutil2Wrapper;
using wrapper::CjetutilWrapper;
using wrapper::CWin32APIWrapper;

using Kind = KrelController::RequestKind;

// A kind without `lock` runs without a family lock, one without `argumentLabel` logs only its
// name, and `emptyKeys` lists the keys a failure answers as "".
const Kind kCleanUpGarbage{.logName = "CleanUpGarbage", .argumentLabel = "parameter"};
const Kind kGetVersion{.logName = "GetVersion", .emptyKeys = {"version"}};
const Kind kSetLanguage{.logName = "SetLanguage", .argumentLabel = "LangCode", .lock = &KrelController::languageMutex};
const Kind kGetLanguage{.logName = "GetLanguage", .lock = &KrelController::languageMutex};
const Kind kGetShrinkImages{.logName = "GetShrinkImages", .argumentLabel = "ShrinkImagesData"};
const Kind kRendering{.logName = "Rendering", .emptyKeys = {"path", "thumbnailData"}};

// Points to the lock's descriptor, not to a mutex; the mutex itself is looked up when a request
// locks it.
const ControllerLock* const kPrinterLock = &KrelController::printerMutex;
const Kind kStartDiscovery{.logName = "StartDiscovery", .argumentLabel = "time", .lock = kPrinterLock};
const Kind kStartVirtualDiscovery{
    .logName = "StartDiscoveryVirtualPrinterKwix", .argumentLabel = "time", .lock = kPrinterLock};
const Kind kStopDiscovery{.logName = "StopDiscovery", .lock = kPrinterLock};
const Kind kStopVirtualDiscovery{.logName = "StopDiscoveryVirtualPrinterKwix", .lock = kPrinterLock};
const Kind kAddPrinter{.logName = "ADDPrinter", .argumentLabel = "printerId", .lock = kPrinterLock};
const Kind kRemovePrinter{.logName = "RemovePrinter", .argumentLabel = "printerId", .lock = kPrinterLock};
// "printers" has to be an array in a failure too, which `emptyKeys` cannot give as it only writes
// "". The same goes for the number 0 of the next kind.
const Kind kRegisteredList{.logName = "GetRegisteredPrinterList",
                           .lock = kPrinterLock,
                           .emptyValues = [](json::CJsonObject& body) { body.setObjectArray("printers", {}); }};
const Kind kRegisteredNumber{.logName = "GetRegisteredPrinterNumber",
                             .lock = kPrinterLock,
                             .emptyValues = [](json::CJsonObject& body) { body.setInt("number", 0); }};
const Kind kSetDefault{.logName = "SETDefaultPrinter", .argumentLabel = "PrinterId", .lock = kPrinterLock};
const Kind kGetDefault{
    .logName = "GETDefaultPrinter", .lock = kPrinterLock, .emptyKeys = {"printerId", "printerModelName"}};
const Kind kSetName{.logName = "SetPrinterName", .argumentLabel = "PrinterId", .lock = kPrinterLock};
const Kind kGetName{.logName = "GetPrinterName", .argumentLabel = "PrinterId", .lock = kPrinterLock};
const Kind kAvailableList{.logName = "GetAvailableSettingsList", .argumentLabel = "PrinterId", .lock = kPrinterLock};

const Kind kCreateImgJob{
    .logName = "CreateImgJob", .argumentLabel = "PrinterInfo", .lock = kPrinterLock, .emptyKeys = {"jobId"}};
const Kind kCreateDocJob{
    .logName = "CreateDocJob", .argumentLabel = "PrinterInfo", .lock = kPrinterLock, .emptyKeys = {"jobId"}};
const Kind kCheckJobStatus{.logName = "CheckJobStatus", .argumentLabel = "JobId", .lock = kPrinterLock};
const Kind kCancelPrint{.logName = "CancelPrint", .argumentLabel = "JobId", .lock = kPrinterLock};
const Kind kDestroyJob{.logName = "DestroyJob", .argumentLabel = "JobId", .lock = kPrinterLock};

// Writes to standard output because InitSdk can refuse a configuration before the logger runs. The
// flush makes the line appear even when the output is buffered. A format without %s simply leaves
// the value unused.
void say(const char* format, const std::string& value = {}) {
  std::printf(format, value.c_str());
  std::fflush(stdout);
}

// The one catch frame of the requests: nothing may leave one. What
// `operation` answers, or what `failure` answers for the exception that left
// it: an argument the SDK could not read (its own exception) as `unreadable`,
// anything else as 2021.
template <typename Operation, typename Failure>
auto caught(Operation&& operation, Failure&& failure, int32_t unreadable = util::ARGUMENT_ERROR)
    -> decltype(operation()) {
  // The result type is that of `operation`, so `failure` must answer the same type: a string for
  // most requests, a vector of strings for discovery.
  try {
    return operation();
  } catch (const util::CKrelException& e) {
    return failure(unreadable, e.getMessage());
  } catch (const std::exception& e) {
    return failure(util::SYSTEM_ERROR, std::string(e.what()));
  } catch (...) {
    // Reached by thrown values that are not derived from std::exception, which carry no message
    // that could be read.
    return failure(util::SYSTEM_ERROR, std::string("unexpected exception"));
  }
}

// Mode 0 of a clean-up releases the image-correction data sets, under their
// lock, so that none goes while a correction runs on it.
void releaseImageCorrectionDataSets() { correction::TQWrapper::releaseAllDataSets(); }

// These kinds name no lock; the correction wrapper is handed its mutex in InitSdk instead.
// `needsReady` refuses them until the application context reports itself ready.
const Kind kCreateImage{.logName = "CreateImage", .argumentLabel = "ImageData", .needsReady = true};
// `quietEntry` drops only the line with the argument; the result is still logged.
const Kind kExecNormal{.logName = "ImageProcessingExecNormal", .needsReady = true, .quietEntry = true};
const Kind kExecFinal{.logName = "ImageProcessingExecFinal", .needsReady = true, .quietEntry = true};
const Kind kSetAutoRedeye{.logName = "setAutoRedeyeRemovalParam", .argumentLabel = "ImageProcessInfo", .needsReady = true};
const Kind kGetAutoRedeye{.logName = "getAutoRedeyeRemovalParam", .argumentLabel = "ImageProcessInfo", .needsReady = true};
const Kind kSetAutoImageFix{.logName = "setAutoImageFixParam", .argumentLabel = "ImageProcessInfo", .needsReady = true};
const Kind kGetAutoImageFix{.logName = "getAutoImageFixParam", .argumentLabel = "ImageProcessInfo", .needsReady = true};
// Unlike its neighbours it does not wait for the context to be ready, only for InitSdk.
const Kind kSetSepia{.logName = "setSepiaTransParam", .argumentLabel = "SepiaInfo"};
const Kind kSetArtFilter{.logName = "setArtFilterParam", .argumentLabel = "ImageProcessInfo", .needsReady = true};
const Kind kGetArtFilter{.logName = "getArtFilterParam", .argumentLabel = "ImageProcessInfo", .needsReady = true};

}  // namespace

// The descriptor holds just an index; the mutexes live in the one controller, so every user of a
// family meets at the same mutex.
std::mutex& ControllerLock::mutex() const { return KrelController::getInstance().familyLocks_[family_]; }

// The controller belongs to the process-wide state, which makes its flags, lists and locks common
// to all callers.
KrelController& KrelController::getInstance() { return state::SdkState::process().part<KrelController>(); }

// Checks the configuration first, then sets up folder, context and logger, and raises the
// initialised flag last. Any false return before that leaves the flag as it was.
bool KrelController::InitSdk(const std::string& config) {
  // Takes back the cancelling of waits by an earlier TermSDK or CancelPrinterWaits, so that a new
  // start can wait for printers again.
  printer::resumeWaits();
  // An instance handed in through a setter stays; only missing ones are made.
  CWin32APIWrapper::getInstance();
  CjetutilWrapper::getInstance();
  Cjetutil2Wrapper::getInstance();

  // A configuration that is not a JSON object names no base folder: it is
  // refused before anything is made, as the clean-up would otherwise empty
  // "image" and "svgs" of whatever folder the host runs in.
  json::CJsonObject incoming;
  try {
    incoming.parse(config);
  } catch (const util::CKrelException&) {
    // Stays null: refused below with every other text that is not an object.
  }
  if (!incoming.getValue().is_object()) {
    say("!! in_config error !! \n");
    return false;
  }
  // Read through the process-wide document; a refusal puts the previous one back.
  json::CJsonObject& document = CSdkConfig::getInstance();
  // The static getters below read the process-wide document, so the new one has to be in place
  // before its values can be checked.
  json::CJsonObject previous = std::exchange(document, incoming);
  // Answers false in every case, so a failed check can report, restore the old document and leave
  // in one statement.
  const auto refuse = [&](const char* format, const std::string& value) {
    say(format, value);
    document = previous;
    return false;
  };

  int32_t logLevel = 5;
  int32_t logChannels = 2;
  std::string logFileName = "KRELSDK";
  std::string basePath;
  int32_t version = 0;
  int32_t disabled = 0;
  // basePath is read first. A value that throws ends the reading there: if logLevel does, the
  // level stays 5, the channels 2 and the file name KRELSDK, and the start goes on with them.
  try {
    CSdkConfig::getString("basePath", basePath);
    if (auto value = document.getInt("Version")) version = static_cast<int32_t>(value->getJson().get<int64_t>());
    CSdkConfig::getInt("disableCleanUpGarbageAPI", disabled);
    CSdkConfig::getLoggerInt("logLevel", logLevel);
    CSdkConfig::getLoggerInt("logChannels", logChannels);
    CSdkConfig::getLoggerString("logFileName", logFileName);
  } catch (const util::CKrelException&) {
    say("!! in_config error !! \n");
  }
  // Checked before the folder is created below, so a refused path leaves nothing on the disk.
  if (!CApplicationContext::isUsableBasePath(basePath)) return refuse("!! basePath(%s) error !! \n", basePath);
  // The log file is one name inside "log": "../x" would write it elsewhere.
  if (!platform::text::isSingleName(logFileName)) return refuse("!! logFileName(%s) error !! \n", logFileName);
  std::error_code ec;
  // An existing folder is used as it is. The error goes into `ec` because an exception thrown here
  // would leave InitSdk.
  if (!std::filesystem::is_directory(basePath, ec) && util::FileUtil::CreateDirectory(basePath) == -1)
    return refuse("!! basePath(%s) Create error !! \n", basePath);
  // Stored only once the configuration has passed its checks; CleanUpGarbage reads it later,
  // possibly from another thread.
  cleanUpDisabled.store(disabled);

  CApplicationContext& context = CApplicationContext::getInstance();
  // The release function and both locks are handed over before initialize, so whatever it sets
  // going already finds them.
  context.setReleaseAllDataSets(releaseImageCorrectionDataSets);
  context.setLayoutLock(&svgMutex.mutex());
  correction::TQWrapper::setLock(&imageCorrectionMutex.mutex());
  if (!context.initialize(basePath, version)) return false;

  // The logger is started once per controller. A later InitSdk with another level, channel or file
  // name does not change it, even after a TermSDK.
  if (!loggerStarted) {
    util::CSdkLogger& logger = util::CSdkLogger::getInstance();
    if (!logger.initialize("Logger", logLevel, static_cast<uint32_t>(logChannels),
                           logFileName.c_str()))
      return false;
    loggerStarted = true;
    logger.deleteOldLogFiles(logFileName.c_str());
    KREL_LOG(kTrace, "InitSdk");
  }
  // Comes last, with release order, so a thread that sees the flag through an acquiring read also
  // sees everything set up above.
  initialised.store(true, std::memory_order_release);
  return true;
}

bool KrelController::TermSDK() {
  // A printer that never answers would hold the printer lock through its
  // whole retry schedule: its next wait ends it, and the wrappers go only
  // once no printer request is using them.
  printer::cancelWaits();
  std::lock_guard printerLock(printerMutex);
  // ExecutePrint gives up the printer lock while a document goes to the printer and holds this one
  // shared instead. Taking it exclusively waits for those hand-overs, which the printer lock alone
  // would miss. Both functions take the printer lock first, so they cannot block each other.
  std::unique_lock handOvers(handOverMutex);
  // A split print left unfinished would keep its spooler document open past
  // the SDK's end, and end it during the process's end instead.
  printPaths.abortOpenDocuments();
  // The clean-up thread is joined before the library can be unloaded.
  CApplicationContext::getInstance().stop();
  // The data sets hold the correction engine's contexts, which end here
  // rather than after that library's own end.
  correction::TQWrapper::releaseAllDataSets();
  CWin32APIWrapper::destroyInstance();
  CjetutilWrapper::destroyInstance();
  Cjetutil2Wrapper::destroyInstance();
  // Cleared while the printer lock is still held: a printer request that was waiting for the lock
  // then finds the flag down and answers an init error instead of using the destroyed wrappers.
  initialised.store(false, std::memory_order_release);
  return KREL_LOG(kTrace, "TermSDK");
}

// Takes no lock on purpose: the request whose wait is to end is itself holding the printer lock.
void KrelController::CancelPrinterWaits() { printer::cancelWaits(); }

// The message goes only to the log; the caller gets the code and what SetErrorInfo adds for it.
// Example: a failed GETDefaultPrinter answers "result" as "false" with "printerId" and
// "printerModelName" as "".
std::string KrelController::Failure(const RequestKind& kind, int32_t code,
                                    const std::string& message) {
  KREL_LOG(kError, "%s : %s", kind.logName, message.c_str());
  // A kind with its own builder replaces the whole body, so its empty keys and values are not
  // used.
  if (kind.failureAnswer != nullptr) return kind.failureAnswer(code);
  json::CJsonObject body;
  body.setCString("result", "false");
  for (const char* key : kind.emptyKeys) body.setCString(key, "");
  if (kind.emptyValues != nullptr) kind.emptyValues(body);
  util::SetErrorInfo(code, body);
  return body.toString();
}

std::string KrelController::Request(const RequestKind& kind, const std::string& argument,
                                    const std::function<std::string()>& operation) {
  // The mutex is not recursive: an operation must not call another request of the same family, or
  // it would wait for itself.
  std::unique_lock<std::mutex> lock;
  if (kind.lock != nullptr) lock = std::unique_lock(kind.lock->mutex());
  // Asked after locking, not before. TermSDK clears the flag under the printer lock, so a check
  // made earlier could pass and the operation then run after the end.
  if (!isInitialised()) return Failure(kind, util::INIT_ERROR, "Init error");
  if (kind.needsReady && !CApplicationContext::getInstance().isReady())
    return Failure(kind, util::INIT_ERROR, "Not Ready");
  if (kind.quietEntry) {
    // Nothing: the argument is not worth a line.
  } else if (kind.argumentLabel != nullptr) {
    KREL_LOG(kTrace, "%s in_%s=%s", kind.logName, kind.argumentLabel, argument.c_str());
  } else {
    KREL_LOG(kTrace, "%s", kind.logName);
  }
  // An argument that is not JSON (or lacks what the request reads) answers
  // 2002, anything else 2021.
  const std::string answer =
      caught(operation, [&](int32_t code, const std::string& message) { return Failure(kind, code, message); });
  // Failures that `operation` returned or threw pass here too, so the log shows them twice: once
  // as an error, once as the result.
  KREL_LOG(kTrace, "%s result=%s", kind.logName, answer.c_str());
  return answer;
}

std::string KrelController::CleanUpGarbage(std::string parameter) {
  return Request(kCleanUpGarbage, parameter, [&] {
    json::CJsonObject request;
    request.parse(parameter);
    // A request without "cleanUpMode" gets the full clean-up. The mode is compared as 64 bits, so
    // a huge number cannot shrink into a known mode.
    int64_t mode = CApplicationContext::CLEANUP_FULL;
    if (auto value = request.getInt("cleanUpMode")) mode = value->getJson().get<int64_t>();
    // A mode the clean-up does not know is refused rather than run as some other one.
    if (mode != CApplicationContext::CLEANUP_FULL && mode != CApplicationContext::CLEANUP_KEEP_TEMPORARY)
      return Failure(kCleanUpGarbage, util::ARGUMENT_ERROR, "unknown cleanUpMode " + std::to_string(mode));
    // When the configuration disabled the clean-up, the folders are left alone and the request
    // still answers success.
    if (cleanUpDisabled.load() == 0)
      CApplicationContext::getInstance().cleanDirectories(static_cast<int32_t>(mode));
    json::CJsonObject body;
    body.setCString("result", "true");
    return body.toString();
  });
}

std::string KrelController::GetVersion() {
  // Needs no argument and no lock, but like the others it is refused until InitSdk has succeeded.
  return Request(kGetVersion, {}, [] {
    json::CJsonObject body;
    body.setCString("result", "true");
    body.setCString("version", kVersion);
    return body.toString();
  });
}

std::string KrelController::SetLanguage(std::string parameter) {
  return Request(kSetLanguage, parameter, [&] { return settings.SetLanguage(parameter); });
}

std::string KrelController::GetLanguage() {
  return Request(kGetLanguage, {}, [&] {
    json::CJsonObject body;
    body.setCString("result", "true");
    body.setString("lang", settings.GetLangCode());
    return body.toString();
  });
}

// Answers a list of texts, which Request cannot carry, so it repeats the lock, check and log steps
// here. A failure is a list with one failure body, and a call before InitSdk gets the discovery
// error code instead of the usual init code.
std::vector<std::string> KrelController::DiscoveryRequest(const RequestKind& kind, const std::string& parameter,
                                                          Search search) {
  std::lock_guard lock(printerMutex);
  if (!isInitialised()) return {Failure(kind, util::START_DISCOVERY_ERROR, "Init error")};
  KREL_LOG(kTrace, "%s in_time=%s", kind.logName, parameter.c_str());
  std::vector<std::string> out;
  // Empty means that nothing was refused. If the search throws after adding texts to `out`, those
  // are dropped and only the failure is answered.
  const std::vector<std::string> refused = caught(
      [&]() -> std::vector<std::string> {
        json::CJsonObject request;
        request.parse(parameter);
        auto time = request.getInt("time");
        // A missing "time" becomes -1 and is refused like a negative one; 0 is accepted.
        const int64_t value = time ? time->getJson().get<int64_t>() : -1;
        if (value < 0) return {Failure(kind, util::ARGUMENT_ERROR, "Time error")};
        (printers.*search)(static_cast<int32_t>(value), out);
        // Also returned when the search added no text; the caller then gets an empty list, not a
        // failure.
        return {};
      },
      [&](int32_t code, const std::string& message) -> std::vector<std::string> {
        return {Failure(kind, code, message)};
      });
  if (!refused.empty()) return refused;
  KREL_LOG(kTrace, "%s result=", kind.logName);
  for (const std::string& text : out) KREL_LOG(kTrace, "%s", text.c_str());
  return out;
}

std::vector<std::string> KrelController::StartDiscovery(std::string parameter) {
  return DiscoveryRequest(kStartDiscovery, parameter, &printer::CPrinterManager::StartDiscovery);
}

std::vector<std::string> KrelController::StartDiscoveryVirtualPrinterKwix(std::string parameter) {
  return DiscoveryRequest(kStartVirtualDiscovery, parameter, &printer::CPrinterManager::StartDiscoveryVirtualPrinterKwix);
}

std::string KrelController::StopDiscovery() {
  return Request(kStopDiscovery, {}, [&] { return printers.StopDiscovery(); });
}

std::string KrelController::StopDiscoveryVirtualPrinterKwix() {
  // Both stop requests end in the same call and differ only in the name that is logged.
  return Request(kStopVirtualDiscovery, {}, [&] { return printers.StopDiscovery(); });
}

std::string KrelController::ADDPrinter(std::string parameter) {
  return Request(kAddPrinter, parameter, [&] { return printers.AddPrinter(parameter); });
}

std::string KrelController::RemovePrinter(std::string parameter) {
  return Request(kRemovePrinter, parameter, [&] { return printers.RemovePrinter(parameter); });
}

std::string KrelController::GetRegisteredPrinterList() {
  return Request(kRegisteredList, {}, [&] { return printers.GetRegisteredPrinterList(); });
}

std::string KrelController::GetRegisteredPrinterNumber() {
  return Request(kRegisteredNumber, {}, [&] { return printers.GetRegisteredPrinterNumber(); });
}

std::string KrelController::SETDefaultPrinter(std::string parameter) {
  return Request(kSetDefault, parameter, [&] { return printers.SetDefaultPrinter(parameter); });
}

std::string KrelController::GETDefaultPrinter() {
  return Request(kGetDefault, {}, [&] { return printers.GetDefaultPrinter(); });
}

std::string KrelController::SetPrinterName(std::string parameter) {
  return Request(kSetName, parameter, [&] { return printers.SetPrinterName(parameter); });
}

std::string KrelController::GetPrinterName(std::string parameter) {
  return Request(kGetName, parameter, [&] { return printers.GetPrinterName(parameter); });
}

// Has its own frame because a failure here needs the full capability answer with the language,
// which Failure does not build. The flag passes straight through to tell the two public requests
// apart.
std::string KrelController::CapabilityRequest(const char* logName, const std::string& parameter,
                                              bool virtualPrinter) {
  std::lock_guard lock(printerMutex);
  // Read before the check, so that even the refusal names the language.
  const std::string lang = settings.GetLangCode();
  if (!isInitialised()) {
    KREL_LOG(kError, "%s : %s", logName, "Init error");
    return printer::CapabilityFailureAnswer(util::INIT_ERROR, lang);
  }
  KREL_LOG(kTrace, "%s in_PrinterId=%s", logName, parameter.c_str());
  // Every failure here answers 2021, one of reading the argument too.
  const std::string answer = caught([&] { return printers.GetCapability(parameter, lang, virtualPrinter); },
                                    [&](int32_t code, const std::string& message) {
                                      KREL_LOG(kError, "%s : %s", logName, message.c_str());
                                      return printer::CapabilityFailureAnswer(code, lang);
                                    },
                                    util::SYSTEM_ERROR);
  KREL_LOG(kTrace, "%s result=%s", logName, answer.c_str());
  return answer;
}

std::string KrelController::GetCapability(std::string parameter) {
  return CapabilityRequest("GetCapability", parameter, false);
}

std::string KrelController::GetVirtualCapability(std::string parameter) {
  return CapabilityRequest("GetVirtualCapability", parameter, true);
}

std::string KrelController::GetAvailableSettingsList(std::string parameter) {
  return Request(kAvailableList, parameter, [&] { return printers.GetAvailableSettingsList(parameter); });
}

std::string KrelController::GetShrinkImages(std::string parameter) {
  // The manager lives only for this call, and the kind names no lock, so several of these can run
  // side by side.
  return Request(kGetShrinkImages, parameter, [&] { return images::ImageManager().GetShrinkImages(parameter); });
}

// Never served: it answers its refusal without a trace line.
std::string KrelController::Rendering(std::string, std::string, std::string) {
  // The code depends on the flag: an init error before InitSdk, the system error afterwards. The
  // three arguments are not read.
  if (!isInitialised()) return Failure(kRendering, util::INIT_ERROR, "Init error");
  return Failure(kRendering, util::SYSTEM_ERROR, "System error");
}

// Common path of image and document jobs. A missing printer id or image list is refused here with
// the argument error before any device is looked up.
std::string KrelController::CreateJob(const RequestKind& kind, const std::string& parameter, bool document) {
  return Request(kind, parameter, [&] {
    json::CJsonObject request;
    request.parse(parameter);
    const auto id = request.getString("printerId");
    if (!id) return Failure(kind, util::ARGUMENT_ERROR, "PrinterId error");
    const auto images = request.getStringList("printImage");
    if (!images) return Failure(kind, util::ARGUMENT_ERROR, "PrintImage error");
    const auto paths = images->getJson().get<std::vector<std::string>>();
    const auto printerId = id->getJson().get<std::string>();
    printer::CPrinterDevice* device = printers.FindPrinterDevice(printerId, false);
    // Returns before the second lookup, so a document job only knows devices found with `false`.
    // An image job tries again with `true`. A device that is still null is passed on, and the job
    // list has to answer for it.
    if (document) return jobList.CreateDocJob(device, paths);
    if (device == nullptr) device = printers.FindPrinterDevice(printerId, true);
    return jobList.CreateImgJob(device, paths);
  });
}

std::string KrelController::CreateImgJob(std::string parameter) { return CreateJob(kCreateImgJob, parameter, false); }

std::string KrelController::CreateDocJob(std::string parameter) { return CreateJob(kCreateDocJob, parameter, true); }

// Its failure bodies carry every status key and the language code. The
// printer lock is held until the part is spooled; handing the document to
// the printer runs without it, so that no other request waits for the printer.
std::string KrelController::ExecutePrint(std::string parameter) {
  std::unique_lock lock(printerMutex);
  const std::string lang = settings.GetLangCode();
  if (!isInitialised()) {
    KREL_LOG(kError, "ExecutePrint : Init error");
    return jobs::MakePrintError(util::INIT_ERROR, "", lang);
  }
  KREL_LOG(kTrace, "ExecutePrint in_JobId=%s", parameter.c_str());
  const std::string answer = caught(
      [&] {
        jobs::JobRun run = jobList.ExecutePrintPart(parameter, lang);
        // Without a hand-over the answer is already complete, and the printer lock is held until
        // the function returns.
        if (run.handOver) {
          // Taken before the printer lock is released. The other way round, TermSDK could slip in
          // between and destroy the wrappers while the document is on its way.
          std::shared_lock handing(handOverMutex);
          lock.unlock();
          // The outcome of the hand-over replaces the earlier one, so the caller hears how the
          // printer took the document. If it throws, the printer lock is already free and the
          // failure is answered without it.
          run = run.handOver();
        }
        return run.answer;
      },
      [&](int32_t code, const std::string& message) {
        KREL_LOG(kError, "ExecutePrint : %s", message.c_str());
        return jobs::MakePrintError(code, "", lang);
      });
  KREL_LOG(kTrace, "ExecutePrint result=%s", answer.c_str());
  return answer;
}

// There is no live status: any job is answered as printing.
std::string KrelController::CheckJobStatus(std::string parameter) {
  // The job id is only logged, not looked up, so an unknown id gets the same answer.
  return Request(kCheckJobStatus, parameter, [] { return std::string(R"({"result":"true"})"); });
}

std::string KrelController::CancelPrint(std::string parameter) {
  // A job printing now holds the printer lock until it is spooled: it is
  // told to stop at its next page before this request waits for the lock.
  if (isInitialised()) jobList.RequestCancel(parameter);
  return Request(kCancelPrint, parameter, [&] { return jobList.CancelPrint(parameter); });
}

std::string KrelController::DestroyJob(std::string parameter) {
  return Request(kDestroyJob, parameter, [&] { return jobList.DestroyJob(parameter); });
}

std::string KrelController::CreateImage(std::string parameter) {
  return Request(kCreateImage, parameter, [&] {
    // The manager prepares the image and calls back with its registration, which the lambda passes
    // to the correction engine. An exception from there travels back through the manager to
    // Request and becomes a failure body.
    return images::ImageManager().CreateImage(parameter, [](const images::ImageRegistration& r) {
      return correction::TQWrapper().setImageToTQ(r.width, r.height, r.shortSize, r.exif, r.jpegSubSampling,
                                                   r.jpegQuality, r.id, r.raw, r.bmp, r.jpg);
    });
  });
}

std::string KrelController::ImageProcessingExecNormal(std::string parameter) {
  // Each correction request makes its own wrapper object, so whatever has to last from one request
  // to the next cannot be kept in it. The final run below works the same way.
  return Request(kExecNormal, parameter, [&] { return correction::TQWrapper().execNormal(parameter); });
}

std::string KrelController::ImageProcessingExecFinal(std::string parameter) {
  return Request(kExecFinal, parameter, [&] { return correction::TQWrapper().execFinal(parameter); });
}

std::string KrelController::setAutoRedeyeRemovalParam(std::string parameter) {
  // The setters and getters of the correction parameters hand the raw text on; it is parsed behind
  // the wrapper, and an exception from there is turned into an answer by Request.
  return Request(kSetAutoRedeye, parameter,
                 [&] { return correction::TQWrapper().setAutoRedeyeRemovalParam(parameter); });
}

std::string KrelController::getAutoRedeyeRemovalParam(std::string parameter) {
  return Request(kGetAutoRedeye, parameter,
                 [&] { return correction::TQWrapper().getAutoRedeyeRemovalParam(parameter); });
}

std::string KrelController::setAutoImageFixParam(std::string parameter) {
  return Request(kSetAutoImageFix, parameter, [&] { return correction::TQWrapper().setAutoImageFixParam(parameter); });
}

std::string KrelController::getAutoImageFixParam(std::string parameter) {
  return Request(kGetAutoImageFix, parameter, [&] { return correction::TQWrapper().getAutoImageFixParam(parameter); });
}

std::string KrelController::setSepiaTransParam(std::string parameter) {
  return Request(kSetSepia, parameter, [&] { return correction::TQWrapper().setSepiaTransParam(parameter); });
}

std::string KrelController::setArtFilterParam(std::string parameter) {
  return Request(kSetArtFilter, parameter, [&] { return correction::TQWrapper().setArtFilterParam(parameter); });
}

std::string KrelController::getArtFilterParam(std::string parameter) {
  return Request(kGetArtFilter, parameter, [&] { return correction::TQWrapper().getArtFilterParam(parameter); });
}

}  // namespace orvane::sdk::rendering
