// workshelflink: initialize(params, callback, path), terminate(params, callback)
// and execute(command, params, callback), forwarded to libworkshelf.so.
#include <node_api.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "addons/common/ForwardFrame.h"
#include "addons/common/GuardedLibrary.h"

namespace workshelflink {
namespace {

using addonframe::answerNow;
using addonframe::callArguments;
using addonframe::ForwardWork;
using addonframe::GuardedLibrary;
using addonframe::Lane;
using addonframe::queueForward;
using addonframe::takeAnswer;
using addonframe::toText;

using InitializeFn = char* (*)(const char*);
using ExecuteFn = char* (*)(const char*, const char*);
using TermFn = char* (*)(const char*);

constexpr const char* kAlreadyLoaded = "{}";
constexpr const char* kLoadFail = "{ \"errorCode\" : \"0001\", \"errorMessage\" : \"Init error. Load DLL Fail.\" }";
constexpr const char* kInitMissing = "{ \"errorCode\" : \"0001\", \"errorMessage\" : \"Init error. Func not found\" }";
constexpr const char* kNotLoaded = "{ \"errorCode\" : \"0002\", \"errorMessage\" : \"DLL Not Loaded.\" }";
constexpr const char* kExecuteMissing = "{ \"errorCode\" : \"0002\", \"errorMessage\" : \"excute func not found\" }";
constexpr const char* kUnloaded = "{ \"result\" : \"true\" }";
constexpr const char* kTerminateError = "{ \"result\" : \"false\", \"code\" : 2099, \"message\" : \"Terminate error\" }";

// Never destroyed: pool threads may still be running when the process exits.
GuardedLibrary& workshelf() {
  static auto* library = new GuardedLibrary(addonframe::joinWaitThreads);
  return *library;
}

// The commands that wait on a service, and those that wait for the works lock
// that a download holds for as long as it waits: they run on the add-on's own
// threads, every other command on Node's pool.
bool waitsOnService(const std::string& command) {
  static constexpr std::string_view kWaiting[] = {
      "networkInitialize", "getKavoTemplateList", "downloadTemplateThumbnails", "getNoticeFeed",
      "getKavoPickupContents", "downloadTemplate", "cancelDownloadTemplate", "getHttpContent",
      "getCloudServiceList", "authorizeCloudService", "getCloudDataList", "getCloudContent", "getFilePickerUrl",
      "logoutCloudService", "getUserId", "saveWork", "getSaveWorkList", "deleteWork", "checkSVG",
      "finishConvertWork"};
  return std::find(std::begin(kWaiting), std::end(kWaiting), command) != std::end(kWaiting);
}

// The export that ends the network commands' waits inside the library.
constexpr char kCancelWaits[] = "cancelNetworkWaits";

// Queues a call of one export, made while the library cannot be unloaded and
// only in the load it was queued for.
template <typename Fn>
void forward(napi_env env, napi_value callback, std::vector<std::string> texts, const char* exportName,
             const char* missingAnswer, char* (*call)(Fn, const ForwardWork&), Lane lane = Lane::Pool) {
  const uint64_t ticket = workshelf().ticket();
  queueForward(
      env, callback, std::move(texts),
      [=](ForwardWork& w) {
        workshelf().withLibrary(ticket, [&](const platform::dynlib::Library* lib) {
          if (!lib) {
            w.answer = kNotLoaded;  // a terminate came first
          } else if (auto fn = lib->function<Fn>(exportName)) {
            w.answer = takeAnswer(*lib, call(fn, w));
          } else {
            w.answer = missingAnswer;
          }
        });
      },
      lane);
}

napi_value Initialize(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  callArguments(env, info, 3, argv);
  std::string params, path;
  if (!toText(env, argv[0], params) || !toText(env, argv[2], path)) return nullptr;
  if (workshelf().loaded()) {
    answerNow(env, argv[1], kAlreadyLoaded);
    return nullptr;
  }
  // While a terminate is still unloading the library it cannot be loaded again.
  if (!workshelf().load(path)) {
    answerNow(env, argv[1], kLoadFail);
    return nullptr;
  }
  forward<InitializeFn>(env, argv[1], {params}, "initialize", kInitMissing,
                        [](InitializeFn init, const ForwardWork& w) { return init(w.texts[0].c_str()); });
  return nullptr;
}

// From the moment it is asked, every new call is refused; the calls inside
// the library have their waits ended, and once they have left, the library
// is shut down and unloaded, on a thread that no call can hold up.
napi_value Terminate(napi_env env, napi_callback_info info) {
  return addonframe::terminate(
      env, info, workshelf(),
      {kUnloaded, kCancelWaits, [](ForwardWork& w) { w.answer = kUnloaded; },  // an earlier terminate unloaded it
       // Without its term the library stays loaded and usable.
       [](const platform::dynlib::Library& lib, ForwardWork& w) {
         if (lib.function<TermFn>("term")) return true;
         w.answer = kTerminateError;
         return false;
       },
       [](const platform::dynlib::Library& lib, ForwardWork& w) {
         takeAnswer(lib, lib.function<TermFn>("term")(w.texts[0].c_str()));
         w.answer = kUnloaded;
       }});
}

napi_value Execute(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  callArguments(env, info, 3, argv);
  std::string command, params;
  if (!toText(env, argv[0], command) || !toText(env, argv[1], params)) return nullptr;
  if (!workshelf().loaded()) {
    answerNow(env, argv[2], kNotLoaded);
    return nullptr;
  }
  const Lane lane = waitsOnService(command) ? Lane::Waits : Lane::Pool;
  forward<ExecuteFn>(
      env, argv[2], {command, params}, "execute", kExecuteMissing,
      [](ExecuteFn execute, const ForwardWork& w) { return execute(w.texts[0].c_str(), w.texts[1].c_str()); },
      lane);
  return nullptr;
}

void atExit() { addonframe::refuseAtExit(workshelf(), kCancelWaits); }

}  // namespace
}  // namespace workshelflink

NAPI_MODULE_INIT() {
  addonframe::setUpFrame(env, workshelflink::atExit);
  addonframe::createFunctions(env, exports,
                                 {{"initialize", workshelflink::Initialize},
                                  {"terminate", workshelflink::Terminate},
                                  {"execute", workshelflink::Execute}});
  return exports;
}
