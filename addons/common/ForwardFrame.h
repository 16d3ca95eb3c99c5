#pragma once
// How one script call of a forwarding add-on is carried to a worker thread
// and its answer back to a script callback on the main thread.
#include <node_api.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "addons/common/GuardedLibrary.h"

namespace addonframe {

struct ForwardWork {
  std::vector<std::string> texts;  // the call's text arguments
  std::string answer;              // filled by the worker
  // Filled instead of `answer` by calls that answer a list: the callback then
  // gets one call per entry; an empty list still gets `answer` once.
  std::vector<std::string> entries;
};
// Runs on a worker thread; touches no script value.
using Worker = std::function<void(ForwardWork&)>;

// Where a call's worker runs. Node's pool is kept for calls that compute: a
// call that waits on a server or a printer would hold one of its few threads
// (and with it every file and crypto job of the process) for its whole wait,
// so it runs on one of the add-on's own threads, which are bounded in number
// and joined before the library is unloaded. Unloads run on a thread of their
// own, so that they never wait behind the calls they end.
enum class Lane { Pool, Waits, Unload };

struct ScriptFunction {
  const char* name;
  napi_callback entry;
  void* data = nullptr;  // handed back to the entry through callArguments
};

// Once per environment, before any call: `atExit` runs when the environment
// ends (it ends the library's waits and lets its calls leave); then the
// add-on's own threads are joined.
void setUpFrame(napi_env env, std::function<void()> atExit);
// Joins the add-on's threads of the Waits lane once their queued calls have
// run; later calls start threads again. Never from a thread of that lane.
void joinWaitThreads();

// The first `count` arguments; missing ones are undefined. `data`, when
// given, receives the function's data pointer.
void callArguments(napi_env env, napi_callback_info info, size_t count, napi_value* argv,
                   void** data = nullptr);
// Script's String() of the value, as UTF-8 ("undefined" for undefined). False
// with a pending exception when the value has no text (a Symbol).
bool toText(napi_env env, napi_value value, std::string& out);
// Calls back at once on the main thread, with null as receiver.
void answerNow(napi_env env, napi_value callback, const std::string& answer);
// Queues `worker` on `lane`; the callback then gets the answer on the main
// thread, exactly once (unless the environment has ended by then).
void queueForward(napi_env env, napi_value callback, std::vector<std::string> texts, Worker worker,
                  Lane lane = Lane::Pool);
// Sets the functions on the exports object in the given order.
void createFunctions(napi_env env, napi_value exports, const std::vector<ScriptFunction>& functions);

// What the terminate of one add-on does beyond the common steps.
struct TerminateSteps {
  const char* idleAnswer;    // answered at once when nothing is loaded
  const char* cancelExport;  // ends the waits of the calls inside
  // When an earlier terminate unloaded the library meanwhile: sets the answer.
  std::function<void(ForwardWork&)> gone;
  // With calls maybe still inside: false (the answer set) keeps the library
  // loaded and lets calls in again. May be empty.
  std::function<bool(const platform::dynlib::Library&, ForwardWork&)> check;
  // Alone, right before the unload: the library's own shutdown; sets the answer.
  std::function<void(const platform::dynlib::Library&, ForwardWork&)> shutDown;
};
// A terminate's script function (a text, the callback): from the moment it is
// asked every new call is refused; the calls inside the library have their
// waits ended, and once they have left the library is shut down and
// unloaded, on a thread that no call can hold up.
napi_value terminate(napi_env env, napi_callback_info info, GuardedLibrary& library, TerminateSteps steps);

}  // namespace addonframe
