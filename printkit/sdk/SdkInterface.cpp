// The C exports of libprintkit.so. Each copies its argument, runs one request
// of the controller and hands back a malloc'd copy of the answer, which the
// caller returns through freeReturnValue. No exception crosses this boundary.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exports/ExportFrame.h"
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

using platform::exports::argument;
using platform::exports::guarded;

namespace {

// A null text reaches the request as an empty one, which does not parse and
// so answers the request's argument failure; the request frame answers every
// failure but allocation.
template <typename Fn>
char* answerText(Fn&& request) noexcept {
  // The controller is fetched inside the lambda, and the exports convert their arguments inside
  // theirs, so an exception from either arises within answerCopy. Outside it, the exception would
  // meet this function's noexcept and end the process.
  return platform::exports::answerCopy([&] { return request(KrelController::getInstance()); });
}

// One block: the table of N text pointers, then the N texts with their NULs,
// each pointer into the same block; null for no texts.
char** stringArrayBlock(const std::vector<std::string>& texts) {
  // With 8-byte pointers, the texts "ab" and "c" need 16 bytes of table plus 3 and 2 bytes of
  // text, 21 in all.
  size_t total = texts.size() * sizeof(char*);
  for (const std::string& t : texts) total += t.size() + 1;
  // Only an empty vector gives 0, as even an empty text costs a pointer and a NUL. One empty text
  // thus still yields an array with one entry.
  if (total == 0) return nullptr;
  // A single malloc lets the host release the table and all its texts with one freeReturnValue;
  // the texts must not be freed one by one.
  auto* block = static_cast<char*>(std::malloc(total));
  if (block == nullptr) return nullptr;
  // The table has to stand at the start of the block: its address is then the one malloc returned,
  // which is what gets freed, and it is suitably aligned for pointers.
  char** table = reinterpret_cast<char**>(block);
  // The texts begin right behind the table. In the example above next starts at offset 16, the
  // second text goes to 19, and next ends at 21, the size of the block.
  char* next = block + texts.size() * sizeof(char*);
  for (size_t i = 0; i < texts.size(); ++i) {
    // Copies by size, so a NUL within a text does not shift the texts after it, though a host
    // reading it as a C string stops there. The extra byte is the closing NUL.
    std::memcpy(next, texts[i].c_str(), texts[i].size() + 1);
    table[i] = next;
    next += texts[i].size() + 1;
  }
  return table;
}

// Block and count go together: a null result leaves the count at 0, and a count above 0 comes only
// with a block. No texts, a failed malloc and an exception all look the same to the host.
template <typename Fn>
char** answerTexts(int* count, Fn&& request) noexcept {
  // Cleared before anything can fail, so the host never reads a stale count. A host may pass null,
  // but the table has no closing null pointer, so it then has no way to learn the length.
  if (count != nullptr) *count = 0;
  // The type is spelled out because the fallback nullptr does not by itself tell that the result
  // is a char**.
  return guarded<char**>(nullptr, [&] {
    const std::vector<std::string> texts = request(KrelController::getInstance());
    char** block = stringArrayBlock(texts);
    // Set last, once the block exists; set earlier, it could announce texts that a failed
    // allocation never delivered.
    if (block != nullptr && count != nullptr) *count = static_cast<int>(texts.size());
    return block;
  });
}

}  // namespace

extern "C" {

// False stands both for an InitSdk that refused and for an exception, so the host cannot tell the
// two apart from the result.
PRINTKIT_EXPORT bool initSdk(const char* config) noexcept {
  return guarded(false, [&] { return KrelController::getInstance().InitSdk(argument(config)); });
}

// Can block while a print hand-over is under way, since TermSDK takes handOverMutex alone before
// the wrappers go. Answers handed out earlier are copies and stay valid until they are freed.
PRINTKIT_EXPORT bool termSDK() noexcept {
  return guarded(false, [] { return KrelController::getInstance().TermSDK(); });
}

// Ends every printer wait now, as termSDK does first: a host that must let
// running calls leave before it terminates calls this before it waits.
PRINTKIT_EXPORT void cancelPrinterWaits() noexcept {
  // The lambda returns true only because guarded needs a value of the same type as its fallback;
  // the result is dropped. The waits stay ended until the next initSdk.
  guarded(false, [] {
    KrelController::getInstance().CancelPrinterWaits();
    return true;
  });
}

// Takes the text answers and the discovery arrays alike, and needs no controller, so answers can
// still be returned after termSDK.
PRINTKIT_EXPORT void freeReturnValue(void* block) noexcept { platform::exports::freeAnswer(block); }

// The reference from getInstance is dropped: the call is there so that the controller exists
// before the wrapper is set. Keep this order in the two setters below as well. The pointer is
// passed on as it comes, null included.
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

// The pattern of nearly all exports below: the host's pointer is read only during the call, so the
// host may release its text as soon as the call returns.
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

// The count includes the closing text: two printers found give 3. A count of 1 therefore does not
// mean one printer; it is a closing text alone or a failure text.
PRINTKIT_EXPORT char** startDiscovery(const char* parameter, int* count) noexcept {
  return answerTexts(count, [&](KrelController& c) { return c.StartDiscovery(argument(parameter)); });
}

PRINTKIT_EXPORT char* stopDiscovery() noexcept {
  return answerText([](KrelController& c) { return c.StopDiscovery(); });
}

// The array has the same layout and count rule as that of startDiscovery, and goes back through
// freeReturnValue in one piece.
PRINTKIT_EXPORT char** startDiscoveryVirtualPrinterKwix(const char* parameter, int* count) noexcept {
  return answerTexts(count,
                     [&](KrelController& c) { return c.StartDiscoveryVirtualPrinterKwix(argument(parameter)); });
}

PRINTKIT_EXPORT char* stopDiscoveryVirtualPrinterKwix() noexcept {
  return answerText([](KrelController& c) { return c.StopDiscoveryVirtualPrinterKwix(); });
}

PRINTKIT_EXPORT char* addPrinter(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.ADDPrinter(argument(parameter)); });
}

PRINTKIT_EXPORT char* removePrinter(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.RemovePrinter(argument(parameter)); });
}

PRINTKIT_EXPORT char* getRegisteredPrinterList() noexcept {
  return answerText([](KrelController& c) { return c.GetRegisteredPrinterList(); });
}

// The number comes as a text to be read and freed, not as an integer, since it shares the answer
// path of the other requests.
PRINTKIT_EXPORT char* getRegisteredPrinterNumber() noexcept {
  return answerText([](KrelController& c) { return c.GetRegisteredPrinterNumber(); });
}

PRINTKIT_EXPORT char* setDefaultPrinter(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SETDefaultPrinter(argument(parameter)); });
}

PRINTKIT_EXPORT char* getDefaultPrinter() noexcept {
  return answerText([](KrelController& c) { return c.GETDefaultPrinter(); });
}

PRINTKIT_EXPORT char* setPrinterName(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetPrinterName(argument(parameter)); });
}

// A failure body here also carries the language code, as the controller runs the capability
// requests through a frame of their own; the same holds for getVirtualCapability.
PRINTKIT_EXPORT char* getCapability(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetCapability(argument(parameter)); });
}

PRINTKIT_EXPORT char* getVirtualCapability(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetVirtualCapability(argument(parameter)); });
}

PRINTKIT_EXPORT char* getAvailableSettingsList(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetAvailableSettingsList(argument(parameter)); });
}

PRINTKIT_EXPORT char* getPrinterName(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetPrinterName(argument(parameter)); });
}

PRINTKIT_EXPORT char* getShrinkImages(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetShrinkImages(argument(parameter)); });
}

// Each of the three texts is converted on its own, so a null thumbnail or option arrives as an
// empty text while path keeps its value.
PRINTKIT_EXPORT char* rendering(const char* path, const char* thumbnail, const char* option) noexcept {
  return answerText([&](KrelController& c) {
    return c.Rendering(argument(path), argument(thumbnail), argument(option));
  });
}

// The answer and the job have separate lives: freeing the text leaves the job in the job list,
// where destroyJob is the request that removes it.
PRINTKIT_EXPORT char* createImgJob(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.CreateImgJob(argument(parameter)); });
}

PRINTKIT_EXPORT char* createDocJob(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.CreateDocJob(argument(parameter)); });
}

// The hand-over runs after the printer lock has been released, so other printer requests can
// proceed meanwhile. It holds handOverMutex instead, which is what keeps termSDK from taking the
// wrappers away under it.
PRINTKIT_EXPORT char* executePrint(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.ExecutePrint(argument(parameter)); });
}

PRINTKIT_EXPORT char* checkJobStatus(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.CheckJobStatus(argument(parameter)); });
}

PRINTKIT_EXPORT char* cancelPrint(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.CancelPrint(argument(parameter)); });
}

PRINTKIT_EXPORT char* destroyJob(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.DestroyJob(argument(parameter)); });
}

// The saved-layout exports answer failures in the store's own form, not with the
// result/code/message body, and do so before initSdk too. A host must compare the text, since a
// failure is not null.
PRINTKIT_EXPORT char* saveSVG(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SaveSVG(argument(parameter)); });
}

PRINTKIT_EXPORT char* getSavedSVGList(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetSavedSVGList(argument(parameter)); });
}

PRINTKIT_EXPORT char* loadSVG(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.LoadSVG(argument(parameter)); });
}

PRINTKIT_EXPORT char* deleteSavedSVG(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.DeleteSavedSVG(argument(parameter)); });
}

PRINTKIT_EXPORT char* setCurrentImgSettings(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetCurrentImgSettings(argument(parameter)); });
}

// A failure is answered in the form SettingsFailureAnswer gives it, unlike that of
// setCurrentImgSettings; getCurrentDocSettings does the same.
PRINTKIT_EXPORT char* getCurrentImgSettings(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetCurrentImgSettings(argument(parameter)); });
}

PRINTKIT_EXPORT char* setCurrentImgSettings2Default(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetCurrentImgSettings2Default(argument(parameter)); });
}

PRINTKIT_EXPORT char* setCurrentDocSettings(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetCurrentDocSettings(argument(parameter)); });
}

PRINTKIT_EXPORT char* getCurrentDocSettings(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetCurrentDocSettings(argument(parameter)); });
}

PRINTKIT_EXPORT char* setCurrentDocSettings2Default(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.SetCurrentDocSettings2Default(argument(parameter)); });
}

PRINTKIT_EXPORT char* getPrintableAreaForRollFit(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetPrintableAreaForRollFit(argument(parameter)); });
}

PRINTKIT_EXPORT char* getRollWidthList(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetRollWidthList(argument(parameter)); });
}

PRINTKIT_EXPORT char* getInternalInfo(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetInternalInfo(argument(parameter)); });
}

PRINTKIT_EXPORT char* getDriverVersion(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetDriverVersion(argument(parameter)); });
}

// A result of "true" says only that the request passed the frame; it does not show that the
// printer is reachable or even registered.
PRINTKIT_EXPORT char* getPrinterStatus(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetPrinterStatus(argument(parameter)); });
}

PRINTKIT_EXPORT char* getIpAddress(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetIpAddress(argument(parameter)); });
}

PRINTKIT_EXPORT char* getMacAddress(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.GetMacAddress(argument(parameter)); });
}

// Image requests wait for the first clean-up, so a call soon after initSdk can take longer than a
// later one.
PRINTKIT_EXPORT char* createImage(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.CreateImage(argument(parameter)); });
}

PRINTKIT_EXPORT char* imageProcessingExecNormal(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.ImageProcessingExecNormal(argument(parameter)); });
}

PRINTKIT_EXPORT char* imageProcessingExecFinal(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.ImageProcessingExecFinal(argument(parameter)); });
}

// The set requests return a text as well, which tells whether they succeeded and must be freed
// like any other answer.
PRINTKIT_EXPORT char* setAutoRedeyeRemovalParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.setAutoRedeyeRemovalParam(argument(parameter)); });
}

PRINTKIT_EXPORT char* getAutoRedeyeRemovalParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.getAutoRedeyeRemovalParam(argument(parameter)); });
}

PRINTKIT_EXPORT char* setAutoImageFixParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.setAutoImageFixParam(argument(parameter)); });
}

PRINTKIT_EXPORT char* getAutoImageFixParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.getAutoImageFixParam(argument(parameter)); });
}

PRINTKIT_EXPORT char* setSepiaTransParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.setSepiaTransParam(argument(parameter)); });
}

PRINTKIT_EXPORT char* setArtFilterParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.setArtFilterParam(argument(parameter)); });
}

// A non-null answer does not mean success: a failed request also comes back as a text, so the host
// has to read it before using any values.
PRINTKIT_EXPORT char* getArtFilterParam(const char* parameter) noexcept {
  return answerText([&](KrelController& c) { return c.getArtFilterParam(argument(parameter)); });
}

}  // extern "C"
