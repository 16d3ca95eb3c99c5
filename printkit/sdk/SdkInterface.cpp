// The C exports of libprintkit.so. Each copies its argument, runs one request
// of the controller and hands back a malloc'd copy of the answer, which the
// caller returns through freeReturnValue. No exception crosses this boundary.
#include <cstdlib>
#include <cstring>
#include <string>

#include "printkit/base/SdkError.h"
#include "printkit/host/Export.h"
#include "printkit/host/Jetutil2Wrapper.h"
#include "printkit/host/JetutilWrapper.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/sdk/KrelController.h"

using orvane::sdk::rendering::KrelController;
using orvane::sdk::rendering::wrapper::Cjetutil2Wrapper;
using orvane::sdk::rendering::wrapper::CjetutilWrapper;
using orvane::sdk::rendering::wrapper::CWin32APIWrapper;

namespace {

char* resultText(const std::string& answer) {
  auto* block = static_cast<char*>(std::malloc(answer.size() + 1));
  if (block != nullptr) std::memcpy(block, answer.c_str(), answer.size() + 1);
  return block;
}

// A null text reaches the request as an empty one, which does not parse and
// so answers the request's argument failure.
std::string argumentText(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

template <typename Fn>
char* answerText(Fn&& request) noexcept {
  try {
    return resultText(request(KrelController::getInstance()));
  } catch (...) {
    // Only allocation can fail here; the request frame answers everything else.
    return nullptr;
  }
}

}  // namespace

extern "C" {

PRINTKIT_EXPORT bool initSdk(const char* config) noexcept {
  try {
    return KrelController::getInstance().InitSdk(argumentText(config));
  } catch (...) {
    return false;
  }
}

PRINTKIT_EXPORT bool termSDK() noexcept {
  try {
    return KrelController::getInstance().TermSDK();
  } catch (...) {
    return false;
  }
}

PRINTKIT_EXPORT void freeReturnValue(void* block) noexcept { std::free(block); }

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
  return answerText([&](KrelController& c) { return c.CleanUpGarbage(argumentText(parameter)); });
}

PRINTKIT_EXPORT char* getVersion() noexcept {
  return answerText([](KrelController& c) { return c.GetVersion(); });
}

PRINTKIT_EXPORT char* setLanguage(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetLanguage(argumentText(parameter)); });
}

PRINTKIT_EXPORT char* getLanguage() noexcept {
  return answerText([](KrelController& c) { return c.GetLanguage(); });
}

}  // extern "C"
