#pragma once
// How one script call of a forwarding add-on is carried to a worker of the
// libuv pool and its answer back to a script callback on the main thread.
#include <node_api.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace addonframe {

struct ForwardWork {
  std::vector<std::string> texts;  // the call's text arguments
  std::string answer;              // filled by the worker
  // Filled instead of `answer` by calls that answer a list: the callback then
  // gets one call per entry; an empty list still gets `answer` once.
  std::vector<std::string> entries;
};
// Runs on a pool thread; touches no script value.
using Worker = std::function<void(ForwardWork&)>;

struct ScriptFunction {
  const char* name;
  napi_callback entry;
  void* data = nullptr;  // handed back to the entry through callArguments
};

// The first `count` arguments; missing ones are undefined. `data`, when
// given, receives the function's data pointer.
void callArguments(napi_env env, napi_callback_info info, size_t count, napi_value* argv,
                   void** data = nullptr);
// Script's String() of the value, as UTF-8 ("undefined" for undefined). False
// with a pending exception when the value has no text (a Symbol).
bool toText(napi_env env, napi_value value, std::string& out);
// Calls back at once on the main thread, with null as receiver.
void answerNow(napi_env env, napi_value callback, const std::string& answer);
// Queues `worker`; the callback then gets the answer on the main thread.
void queueForward(napi_env env, napi_value callback, std::vector<std::string> texts, Worker worker);
// Sets the functions on the exports object in the given order.
void createFunctions(napi_env env, napi_value exports, const std::vector<ScriptFunction>& functions);

}  // namespace addonframe
