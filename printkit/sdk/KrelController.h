#pragma once
// The one object behind every export of libprintkit.so: brings the SDK up and
// down and runs every request through one frame (family lock, init check,
// readiness check, trace, operation, trace).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "printkit/base/SettingsManager.h"
#include "printkit/jobs/JobPrintPaths.h"
#include "printkit/jobs/PrintJobManager.h"
#include "printkit/printer/registry/PrinterManager.h"

namespace orvane::sdk::rendering {

namespace state {
class SdkState;
}

// One of the controller's family locks. The locks are members of the
// controller; a handle names one where no controller is at hand (the request
// tables, a test that holds a family as a request would).
class ControllerLock {
 public:
  enum Family : int { kPrinter, kLanguage, kSvg, kImageCorrection, kFamilies };
  constexpr explicit ControllerLock(Family family) : family_(family) {}
  std::mutex& mutex() const;
  void lock() const { mutex().lock(); }
  void unlock() const { mutex().unlock(); }
  bool try_lock() const { return mutex().try_lock(); }

 private:
  Family family_;
};

class KrelController {
 public:
  static KrelController& getInstance();

  static constexpr ControllerLock printerMutex{ControllerLock::kPrinter};
  static constexpr ControllerLock languageMutex{ControllerLock::kLanguage};
  static constexpr ControllerLock svgMutex{ControllerLock::kSvg};
  static constexpr ControllerLock imageCorrectionMutex{ControllerLock::kImageCorrection};

  static constexpr const char* kVersion = "4.0.2";

  bool InitSdk(const std::string& config);
  // Ends what is still open (printer waits, the documents of unfinished split
  // prints, the image-correction data sets, the clean-up thread, the
  // wrappers), so that nothing of the SDK is left for the process's end.
  bool TermSDK();
  // Ends every printer wait now and until the next InitSdk, as TermSDK does
  // first; a printer request under way then ends at its next step.
  void CancelPrinterWaits();

  std::string CleanUpGarbage(std::string parameter);
  std::string GetVersion();
  std::string SetLanguage(std::string parameter);
  std::string GetLanguage();
  std::string GetShrinkImages(std::string parameter);
  std::string Rendering(std::string path, std::string thumbnail, std::string option);

  // Discovery and the printer registry. The discoveries answer one text per
  // printer and a closing text, or a single failure text.
  std::vector<std::string> StartDiscovery(std::string parameter);
  std::string StopDiscovery();
  std::vector<std::string> StartDiscoveryVirtualPrinterKwix(std::string parameter);
  std::string StopDiscoveryVirtualPrinterKwix();
  std::string ADDPrinter(std::string parameter);
  std::string RemovePrinter(std::string parameter);
  std::string GetRegisteredPrinterList();
  std::string GetRegisteredPrinterNumber();
  std::string SETDefaultPrinter(std::string parameter);
  std::string GETDefaultPrinter();
  std::string SetPrinterName(std::string parameter);
  std::string GetPrinterName(std::string parameter);
  std::string GetCapability(std::string parameter);
  std::string GetVirtualCapability(std::string parameter);
  // A printer's current settings, rolls, system and driver, status and addresses.
  std::string SetCurrentImgSettings(std::string parameter);
  std::string GetCurrentImgSettings(std::string parameter);
  std::string SetCurrentImgSettings2Default(std::string parameter);
  std::string SetCurrentDocSettings(std::string parameter);
  std::string GetCurrentDocSettings(std::string parameter);
  std::string SetCurrentDocSettings2Default(std::string parameter);
  std::string GetPrintableAreaForRollFit(std::string parameter);
  std::string GetRollWidthList(std::string parameter);
  std::string GetInternalInfo(std::string parameter);
  std::string GetDriverVersion(std::string parameter);
  std::string GetPrinterStatus(std::string parameter);
  std::string GetIpAddress(std::string parameter);
  std::string GetMacAddress(std::string parameter);
  std::string GetAvailableSettingsList(std::string parameter);

  // Print jobs: made for a registered printer and its print images, printed,
  // cancelled and destroyed through the job list.
  std::string CreateImgJob(std::string parameter);
  std::string CreateDocJob(std::string parameter);
  std::string ExecutePrint(std::string parameter);
  std::string CheckJobStatus(std::string parameter);
  std::string CancelPrint(std::string parameter);
  std::string DestroyJob(std::string parameter);

  // The print image and its correction.
  std::string CreateImage(std::string parameter);
  std::string ImageProcessingExecNormal(std::string parameter);
  std::string ImageProcessingExecFinal(std::string parameter);
  std::string setAutoRedeyeRemovalParam(std::string parameter);
  std::string getAutoRedeyeRemovalParam(std::string parameter);
  std::string setAutoImageFixParam(std::string parameter);
  std::string getAutoImageFixParam(std::string parameter);
  std::string setSepiaTransParam(std::string parameter);
  std::string setArtFilterParam(std::string parameter);
  std::string getArtFilterParam(std::string parameter);

  std::string SaveSVG(std::string parameter);
  std::string GetSavedSVGList(std::string parameter);
  std::string LoadSVG(std::string parameter);
  std::string DeleteSavedSVG(std::string parameter);

  // How one request runs through the frame; a table entry names only what
  // differs from these defaults.
  struct RequestKind {
    const char* logName = nullptr;                      // "SetLanguage"
    const char* argumentLabel = nullptr;                // "LangCode", or null without argument
    const ControllerLock* lock = nullptr;               // the family lock, or null
    bool needsReady = false;                            // image requests wait for the first clean-up
    std::initializer_list<const char*> emptyKeys = {};  // failure-body keys besides result/code/message
    void (*emptyValues)(json::CJsonObject&) = nullptr;  // failure-body members that are not texts
    // The answer of a request whose failures are not that body (bare texts), or null.
    std::string (*failureAnswer)(int32_t code) = nullptr;
    // No entry line at all (the argument carries a whole image).
    bool quietEntry = false;
  };
  std::string Request(const RequestKind& kind, const std::string& argument,
                      const std::function<std::string()>& operation);
  // The request's failure body; the message goes to the log only.
  static std::string Failure(const RequestKind& kind, int32_t code, const std::string& message);

  bool isInitialised() const { return initialised.load(std::memory_order_acquire); }
  CSettingsManager& getSettings() { return settings; }

 private:
  friend class state::SdkState;
  friend class ControllerLock;
  KrelController() = default;
  using Search = void (printer::CPrinterManager::*)(int32_t, std::vector<std::string>&);
  std::vector<std::string> DiscoveryRequest(const RequestKind& kind, const std::string& parameter, Search search);
  // The capability requests' frame: their failure bodies carry the language code.
  std::string CapabilityRequest(const char* logName, const std::string& parameter, bool virtualPrinter);
  std::string CreateJob(const RequestKind& kind, const std::string& parameter, bool document);

  std::array<std::mutex, ControllerLock::kFamilies> familyLocks_;
  std::atomic<bool> initialised{false};
  // Held by every print hand-over, which runs after the printer lock went:
  // TermSDK takes it alone before the wrappers the hand-over calls go.
  std::shared_mutex handOverMutex;
  std::atomic<int32_t> cleanUpDisabled{0};
  CSettingsManager settings;
  printer::CPrinterManager printers;
  jobs::CJobPrintPaths printPaths;
  jobs::CPrintJobManager jobList{printPaths};
  bool loggerStarted = false;
};

}  // namespace orvane::sdk::rendering
