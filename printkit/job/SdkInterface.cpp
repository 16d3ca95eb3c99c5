// The C exports of libprintkit.so. Each copies its argument, runs one request
// of the controller and hands back a malloc'd copy of the answer, which the
// caller returns through freeReturnValue. No exception crosses this boundary.
#include "platform/exports/ExportFrame.h"
#include "printkit/foundation/Export.h"
#include "printkit/foundation/util/SdkError.h"
#include "printkit/foundation/wrapper/Jetutil2Wrapper.h"
#include "printkit/foundation/wrapper/JetutilWrapper.h"
#include "printkit/foundation/wrapper/Win32APIWrapper.h"
#include "printkit/job/KrelController.h"

using orvane::sdk::rendering::KrelController;
using orvane::sdk::rendering::wrapper::Cjetutil2Wrapper;
using orvane::sdk::rendering::wrapper::CjetutilWrapper;
using orvane::sdk::rendering::wrapper::CWin32APIWrapper;

using platform::exports::argument;
using platform::exports::guarded;

namespace {

// A null text reaches the request as an empty one, which does not parse and
// so answers the request's argument failure; the request frame answers every
// failure but allocation.
template <typename Fn>
char* answerText(Fn&& request) noexcept {
  return platform::exports::answerCopy([&] { return request(KrelController::getInstance()); });
}

}  // namespace

extern "C" {

PRINTKIT_EXPORT bool initSdk(const char* config) noexcept {
  return guarded(false, [&] { return KrelController::getInstance().InitSdk(argument(config)); });
}

PRINTKIT_EXPORT bool termSDK() noexcept {
  return guarded(false, [] { return KrelController::getInstance().TermSDK(); });
}

PRINTKIT_EXPORT void freeReturnValue(void* block) noexcept { platform::exports::freeAnswer(block); }

PRINTKIT_EXPORT void win32APIInstanceSetter(CWin32APIWrapper* instance) noexcept {
  KrelController::getInstance();
  CWin32APIWrapper::setInstance(instance);
}

PRINTKIT_EXPORT void jetutilInstanceSetter(CjetutilWrapper* instance) noexcept {
  KrelController::getInstance();
  CjetutilWrapper::setInstance(instance);
}

PRINTKIT_EXPORT void jetutil2InstanceSetter(Cjetutil2Wrapper* instance) noexcept {
  KrelController::getInstance();
  Cjetutil2Wrapper::setInstance(instance);
}

PRINTKIT_EXPORT char* cleanUpGarbage(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.CleanUpGarbage(argument(parameter)); });
}

PRINTKIT_EXPORT char* getVersion() noexcept {
  return answerText([](KrelController& c) { return c.GetVersion(); });
}

PRINTKIT_EXPORT char* setLanguage(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetLanguage(argument(parameter)); });
}

PRINTKIT_EXPORT char* getLanguage() noexcept {
  return answerText([](KrelController& c) { return c.GetLanguage(); });
}

}  // extern "C"
