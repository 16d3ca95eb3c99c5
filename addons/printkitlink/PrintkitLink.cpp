// printkitlink: initSDK(config, callback, path), termSDK(text, callback) and
// one script function per print SDK request, forwarded to libprintkit.so.
#include <node_api.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "addons/common/ForwardFrame.h"
#include "addons/common/GuardedLibrary.h"

namespace printkitlink {
namespace {

using addonframe::answerNow;
using addonframe::callArguments;
using addonframe::ForwardWork;
using addonframe::GuardedLibrary;
using addonframe::Lane;
using addonframe::queueForward;
using addonframe::ScriptFunction;
using addonframe::takeAnswer;
using addonframe::toText;
using platform::dynlib::Library;

using InitFn = bool (*)(const char*);
using TermFn = bool (*)();
using TextFn = char* (*)(const char*);
using NoArgumentFn = char* (*)();
using DiscoveryFn = char** (*)(const char*, int*);
using RenderingFn = char* (*)(const char*, const char*, const char*);

constexpr const char* kTrue = "{ \"result\" : \"true\" }";
// Also the answer of an export the library lacks: script parses every answer
// as JSON, so a missing export must not answer the empty text.
constexpr const char* kInitError = "{ \"result\" : \"false\", \"code\" : 2001, \"message\" : \"Init error\" }";
constexpr const char* kTerminateError =
    "{ \"result\" : \"false\", \"code\" : 2099, \"message\" : \"Terminate error\" }";

// Never destroyed: pool threads may still be running when the process exits.
GuardedLibrary& printkit() {
  static auto* library = new GuardedLibrary(addonframe::joinWaitThreads);
  return *library;
}

// Flushed at once because stdout is held back in a buffer when it is a pipe or a file.
void say(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}
void sayDllMissing() { say("Printkitlink : Failed to load Dll\n"); }
// The last error of the system, then cleared, as the console lines have it.
void sayError() {
  // errno belongs to the calling thread, so this has to run on the thread where the call failed.
  // Clearing it keeps an old error from being printed with a later, unrelated line.
  std::printf("Error : %d\n", errno);
  std::fflush(stdout);
  errno = 0;
}
void sayMethodMissing() {
  sayError();
  say("Printkitlink : Failed to load Method\n");
}

// The C signature of an export and, with it, the script's arguments: Rendering takes three texts
// before the callback, the others one. NoArgument still expects that one text from script but does
// not pass it on.
enum class Shape { Text, NoArgument, Discovery, Rendering };

// One row of kRequests. Queued work and the script functions keep a pointer to it, so a Request
// must live as long as the process.
struct Request {
  const char* script;
  const char* exportName;
  Shape shape;
  // The printer requests wait on a printer, or on the printer lock that one
  // holds while it waits: they run on the add-on's own threads.
  Lane lane = Lane::Pool;
};

// The export that ends every printer wait inside the library.
constexpr char kCancelWaits[] = "cancelPrinterWaits";

// Calls the request's export while the library cannot be unloaded; `call`
// gets the export and answers into the record.
template <typename Fn, typename Call>
void forward(napi_env env, napi_value callback, std::vector<std::string> texts, const Request* request,
             Call call) {
  // Taken at the time of the script's call and carried into the work, which may run much later. If
  // a termSDK has come in between, the work gets a null library and answers with the init error.
  const uint64_t ticket = printkit().ticket();
  queueForward(
      env, callback, std::move(texts),
      [request, call, ticket](ForwardWork& w) {
        printkit().withLibrary(ticket, [&](const Library* lib) {
          if (!lib) {
            sayDllMissing();  // a termSDK came first
            w.answer = kInitError;
          } else if (auto fn = lib->function<Fn>(request->exportName)) {
            // The export is looked up anew for each call, inside withLibrary, so no function
            // pointer is kept beyond the time the library is held.
            call(*lib, fn, w);
          } else {
            // A missing rendering export prints just the error number; the other shapes print the
            // method line as well. The answer to script is the same.
            if (request->shape == Shape::Rendering) sayError();
            else sayMethodMissing();
            w.answer = kInitError;
          }
        });
      },
      request->lane);
}

// The one native function behind all of kRequests. The data pointer attached to each script
// function says which request was called; the function reads the texts, then picks the signature
// by shape and queues the call.
napi_value Forwarded(napi_env env, napi_callback_info info) {
  // Four is the most a request takes: three texts and the callback of Rendering.
  napi_value argv[4];
  void* data = nullptr;
  callArguments(env, info, 4, argv, &data);
  const auto* request = static_cast<const Request*>(data);
  const size_t textCount = request->shape == Shape::Rendering ? 3 : 1;
  // The callback follows the texts directly, at index 3 for Rendering and index 1 for the other
  // shapes.
  napi_value callback = argv[textCount];
  std::vector<std::string> texts(textCount);
  for (size_t i = 0; i < textCount; ++i)
    if (!toText(env, argv[i], texts[i])) return nullptr;
  // An early answer that queues nothing. It does not replace the null check inside forward,
  // because the library can still be unloaded before the queued work runs.
  if (!printkit().loaded()) {
    sayDllMissing();
    answerNow(env, callback, kInitError);
    return nullptr;
  }
  // The function type chosen here must match the real export, since a symbol looked up by name
  // carries no type to check against. A new shape needs a case here, and a change to textCount if
  // it takes other than one text.
  switch (request->shape) {
    case Shape::Text:
      forward<TextFn>(env, callback, std::move(texts), request, [](const Library& lib, TextFn fn, ForwardWork& w) {
        // The arguments point into the work record's own texts, which stay in place during the
        // call.
        w.answer = takeAnswer(lib, fn(w.texts[0].c_str()));
      });
      break;
    case Shape::NoArgument:
      forward<NoArgumentFn>(env, callback, std::move(texts), request,
                            [](const Library& lib, NoArgumentFn fn, ForwardWork& w) { w.answer = takeAnswer(lib, fn()); });
      break;
    case Shape::Rendering:
      forward<RenderingFn>(env, callback, std::move(texts), request,
                           [](const Library& lib, RenderingFn fn, ForwardWork& w) {
                             w.answer = takeAnswer(lib, fn(w.texts[0].c_str(), w.texts[1].c_str(), w.texts[2].c_str()));
                           });
      break;
    case Shape::Discovery:
      forward<DiscoveryFn>(env, callback, std::move(texts), request,
                           [](const Library& lib, DiscoveryFn fn, ForwardWork& w) {
                             // Starting at -1 means that an export which never sets the count
                             // yields no entries, since 0 < -1 is false. A null block is skipped
                             // by the loop's other condition.
                             int count = -1;
                             char** block = fn(w.texts[0].c_str(), &count);
                             // The entries have to be read before the block goes to takeAnswer,
                             // which takes the texts along with it.
                             for (int i = 0; block && i < count; ++i) w.entries.emplace_back(block[i]);
                             takeAnswer(lib, block);  // the whole block, its texts included
                           });
      break;
  }
  return nullptr;
}

// The callback stands between the two texts, at index 1. Loading happens right here on the calling
// thread, while the library's own start is queued, so a load failure is answered at once and a
// start failure later.
napi_value InitSDK(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  callArguments(env, info, 3, argv);
  std::string config, path;
  if (!toText(env, argv[0], config) || !toText(env, argv[2], path)) return nullptr;
  // A second initSDK on a loaded library answers true and ignores its config and path.
  if (printkit().loaded()) {
    answerNow(env, argv[1], kTrue);
    return nullptr;
  }
  if (!printkit().load(path)) {
    std::printf("LoadLibrary(%s)\n", path.c_str());
    sayError();
    sayDllMissing();
    answerNow(env, argv[1], kInitError);
    return nullptr;
  }
  queueForward(env, argv[1], {config}, [](ForwardWork& w) {
    // Alone in the library: calls queued meanwhile wait for the start, and a
    // failed start unloads it only once no other call is inside.
    printkit().alone(nullptr, [&](const Library* lib) {
      if (!lib) {
        w.answer = kInitError;  // a termSDK came first
        return false;
      }
      auto init = lib->function<InitFn>("initSdk");
      // Returning false from this function keeps the library loaded; returning true has it
      // unloaded.
      if (init && init(w.texts[0].c_str())) {
        w.answer = kTrue;
        return false;
      }
      // Reached both when initSdk is missing and when it returns false, so the two look alike on
      // the console and to script.
      sayMethodMissing();
      w.answer = kInitError;
      // Without the unload, the next initSDK would find the library loaded and answer true
      // although it never started.
      return true;
    });
  });
  return nullptr;
}

// The unload ends the printer waits of the calls inside first.
napi_value TermSDK(napi_env env, napi_callback_info info) {
  // The order of the unload is left to terminate; this supplies the answers, the name of the
  // export that ends the waits, and the library's own closing call.
  return addonframe::terminate(env, info, printkit(),
                               {kTrue, kCancelWaits,
                                [](ForwardWork& w) {
                                  sayDllMissing();
                                  w.answer = kTerminateError;
                                },
                                {},
                                [](const Library& lib, ForwardWork& w) {
                                  // The result of termSDK is not looked at: script gets the true
                                  // answer whether the export returns true or false, or is
                                  // missing.
                                  if (auto term = lib.function<TermFn>("termSDK")) term();
                                  else sayMethodMissing();
                                  w.answer = kTrue;
                                }});
}

// Given to setUpFrame when the module loads. It names the same export as TermSDK, so that printer
// waits can be ended at exit as well.
void atExit() { addonframe::refuseAtExit(printkit(), kCancelWaits); }

// In the order the script functions are created, after initSDK and termSDK.
constexpr Request kRequests[] = {
    {"cleanUpGarbage", "cleanUpGarbage", Shape::Text},
    {"setLanguage", "setLanguage", Shape::Text},
    {"getVersion", "getVersion", Shape::NoArgument},
    {"getPrinterName", "getPrinterName", Shape::Text, Lane::Waits},
    {"setPrinterName", "setPrinterName", Shape::Text, Lane::Waits},
    {"getIpAddress", "getIpAddress", Shape::Text, Lane::Waits},
    {"getMacAddress", "getMacAddress", Shape::Text, Lane::Waits},
    {"getCapability", "getCapability", Shape::Text, Lane::Waits},
    {"getVirtualCapability", "getVirtualCapability", Shape::Text, Lane::Waits},
    {"getCurrentImgSettings", "getCurrentImgSettings", Shape::Text, Lane::Waits},
    {"getCurrentDocSettings", "getCurrentDocSettings", Shape::Text, Lane::Waits},
    {"setCurrentImgSettings", "setCurrentImgSettings", Shape::Text, Lane::Waits},
    {"setCurrentDocSettings", "setCurrentDocSettings", Shape::Text, Lane::Waits},
    {"setCurrentImgSettings2Default", "setCurrentImgSettings2Default", Shape::Text, Lane::Waits},
    {"setCurrentDocSettings2Default", "setCurrentDocSettings2Default", Shape::Text, Lane::Waits},
    {"getAvailableSettingsList", "getAvailableSettingsList", Shape::Text, Lane::Waits},
    {"getPrinterStatus", "getPrinterStatus", Shape::Text, Lane::Waits},
    {"getPrintableAreaForRollFit", "getPrintableAreaForRollFit", Shape::Text, Lane::Waits},
    {"getRollWidthList", "getRollWidthList", Shape::Text, Lane::Waits},
    {"getInternalInfo", "getInternalInfo", Shape::Text, Lane::Waits},
    {"getDriverVersion", "getDriverVersion", Shape::Text, Lane::Waits},
    {"executePrint", "executePrint", Shape::Text, Lane::Waits},
    {"cancelPrint", "cancelPrint", Shape::Text, Lane::Waits},
    {"startDiscovery", "startDiscovery", Shape::Discovery, Lane::Waits},
    {"stopDiscovery", "stopDiscovery", Shape::NoArgument, Lane::Waits},
    {"startDiscoveryVirtualPrinterKwix", "startDiscoveryVirtualPrinterKwix", Shape::Discovery, Lane::Waits},
    {"stopDiscoveryVirtualPrinterKwix", "stopDiscoveryVirtualPrinterKwix", Shape::NoArgument, Lane::Waits},
    {"addPrinter", "addPrinter", Shape::Text, Lane::Waits},
    {"removePrinter", "removePrinter", Shape::Text, Lane::Waits},
    {"getRegisteredPrinterList", "getRegisteredPrinterList", Shape::NoArgument, Lane::Waits},
    {"getDefaultPrinter", "getDefaultPrinter", Shape::NoArgument, Lane::Waits},
    {"setDefaultPrinter", "setDefaultPrinter", Shape::Text, Lane::Waits},
    {"getRegisteredPrinterNumber", "getRegisteredPrinterNumber", Shape::NoArgument, Lane::Waits},
    {"createImgJob", "createImgJob", Shape::Text, Lane::Waits},
    {"createDocJob", "createDocJob", Shape::Text, Lane::Waits},
    {"destroyJob", "destroyJob", Shape::Text, Lane::Waits},
    {"rendering", "rendering", Shape::Rendering},
    {"getShrinkImages", "getShrinkImages", Shape::Text},
    {"createImage", "createImage", Shape::Text},
    {"saveSVG", "saveSVG", Shape::Text},
    {"getSavedSVGList", "getSavedSVGList", Shape::Text},
    {"loadSVG", "loadSVG", Shape::Text},
    {"deleteSavedSVG", "deleteSavedSVG", Shape::Text},
    {"checkJobStatus", "checkJobStatus", Shape::Text, Lane::Waits},
    {"exec", "imageProcessingExecNormal", Shape::Text},
    {"execFinal", "imageProcessingExecFinal", Shape::Text},
    {"setAutoImageFixParam", "setAutoImageFixParam", Shape::Text},
    {"setAutoRedeyeRemovalParam", "setAutoRedeyeRemovalParam", Shape::Text},
    {"setSepiaTransParam", "setSepiaTransParam", Shape::Text},
    {"setArtFilterParam", "setArtFilterParam", Shape::Text},
    {"getAutoImageFixParam", "getAutoImageFixParam", Shape::Text},
    {"getAutoRedeyeRemovalParam", "getAutoRedeyeRemovalParam", Shape::Text},
    {"getArtFilterParam", "getArtFilterParam", Shape::Text},
};

std::vector<ScriptFunction> scriptFunctions() {
  // These two carry no data pointer because their functions do not ask callArguments for one.
  std::vector<ScriptFunction> functions = {{"initSDK", InitSDK}, {"termSDK", TermSDK}};
  // Node-API passes the data as a plain void pointer, hence the cast; Forwarded turns it back into
  // a pointer to const and never writes through it. The loop goes by reference because the address
  // must be that of the table's row, not of a copy that ends with the iteration.
  for (const Request& r : kRequests) functions.push_back({r.script, Forwarded, const_cast<Request*>(&r)});
  return functions;
}

}  // namespace
}  // namespace printkitlink

// Node can run this once for each environment that loads the add-on, such as a worker thread,
// whereas printkit() is one object for the process. An initSDK or termSDK in one environment
// therefore affects the others.
NAPI_MODULE_INIT() {
  addonframe::setUpFrame(env, printkitlink::atExit);
  addonframe::createFunctions(env, exports, printkitlink::scriptFunctions());
  return exports;
}
