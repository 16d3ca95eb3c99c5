#pragma once
// How one script call is carried to a worker of the libuv pool and its answer
// back to a script callback on the main thread.
#include <node_api.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace workshelflink {

struct ForwardWork {
  std::vector<std::string> texts;  // the call's text arguments
  std::string answer;              // filled by the worker
};
// Runs on a pool thread; touches no script value.
using Worker = std::function<void(ForwardWork&)>;

// The first `count` arguments; missing ones are undefined.
void callArguments(napi_env env, napi_callback_info info, size_t count, napi_value* argv);
// Script's String() of the value, as UTF-8 ("undefined" for undefined). False
// with a pending exception when the value has no text (a Symbol).
bool toText(napi_env env, napi_value value, std::string& out);
// Calls back at once on the main thread, with null as receiver.
void answerNow(napi_env env, napi_value callback, const std::string& answer);
// Queues `worker`; the callback then gets the answer on the main thread.
void queueForward(napi_env env, napi_value callback, std::vector<std::string> texts, Worker worker);
// Sets the functions on the exports object in the given order.
void createFunctions(napi_env env, napi_value exports,
                     std::initializer_list<std::pair<const char*, napi_callback>> functions);

}  // namespace workshelflink
