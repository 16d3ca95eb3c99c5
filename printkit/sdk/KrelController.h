#pragma once
// The one object behind every export of libprintkit.so: brings the SDK up and
// down and runs every request through one frame (family lock, init check,
// readiness check, trace, operation, trace).
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#include "printkit/base/SettingsManager.h"

namespace orvane::sdk::rendering {

class KrelController {
 public:
  static KrelController& getInstance();

  static std::mutex printerMutex;
  static std::mutex languageMutex;
  static std::mutex svgMutex;
  static std::mutex imageCorrectionMutex;

  static constexpr const char* kVersion = "4.0.2";

  bool InitSdk(const std::string& config);
  bool TermSDK();

  std::string CleanUpGarbage(std::string parameter);
  std::string GetVersion();
  std::string SetLanguage(std::string parameter);
  std::string GetLanguage();

  // How one request runs through the frame.
  struct RequestKind {
    const char* logName;                    // "SetLanguage"
    const char* argumentLabel;              // "LangCode", or null without argument
    std::mutex* lock;                       // the family lock, or null
    bool needsReady;                        // image requests wait for the first clean-up
    std::initializer_list<const char*> emptyKeys;  // failure-body keys besides result/code/message
  };
  std::string Request(const RequestKind& kind, const std::string& argument,
                      const std::function<std::string()>& operation);
  // The request's failure body; the message goes to the log only.
  static std::string Failure(const RequestKind& kind, int32_t code, const std::string& message);

  bool isInitialised() const { return initialised.load(std::memory_order_acquire); }
  CSettingsManager& getSettings() { return settings; }

 private:
  KrelController() = default;

  std::atomic<bool> initialised{false};
  std::atomic<int32_t> cleanUpDisabled{0};
  CSettingsManager settings;
  bool loggerStarted = false;
};

}  // namespace orvane::sdk::rendering
