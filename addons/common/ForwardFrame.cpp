#include "addons/common/ForwardFrame.h"

namespace addonframe {
namespace {

struct Record {
  ForwardWork work;
  Worker worker;
  napi_ref callback = nullptr;  // none when the value could not be referenced
  napi_async_work async = nullptr;
};

void check(napi_env env, napi_status status, const char* what) {
  if (status != napi_ok) napi_fatal_error(what, NAPI_AUTO_LENGTH, "Node-API call failed", NAPI_AUTO_LENGTH);
}

void callBack(napi_env env, napi_value callback, const std::string& answer) {
  napi_valuetype type = napi_undefined;
  if (!callback || napi_typeof(env, callback, &type) != napi_ok || type != napi_function) {
    napi_throw_type_error(env, nullptr, "The callback argument is not a function");
    return;
  }
  napi_value text, receiver, result;
  if (napi_create_string_utf8(env, answer.data(), answer.size(), &text) != napi_ok) return;
  napi_get_null(env, &receiver);
  // An exception thrown by the callback stays pending for the host to report.
  napi_call_function(env, receiver, callback, 1, &text, &result);
}

void runOnPool(napi_env, void* data) {
  auto* record = static_cast<Record*>(data);
  record->worker(record->work);
}

void complete(napi_env env, napi_status, void* data) {
  auto* record = static_cast<Record*>(data);
  napi_handle_scope scope;
  napi_open_handle_scope(env, &scope);
  napi_value callback = nullptr;
  if (record->callback) napi_get_reference_value(env, record->callback, &callback);
  if (record->work.entries.empty()) {
    callBack(env, callback, record->work.answer);
  } else {
    for (const std::string& entry : record->work.entries) {
      callBack(env, callback, entry);
      bool pending = false;
      // A callback that threw gets no further entries; the exception is the host's to report.
      if (napi_is_exception_pending(env, &pending) != napi_ok || pending) break;
    }
  }
  napi_close_handle_scope(env, scope);
  if (record->callback) napi_delete_reference(env, record->callback);
  napi_delete_async_work(env, record->async);
  delete record;
}

}  // namespace

void callArguments(napi_env env, napi_callback_info info, size_t count, napi_value* argv, void** data) {
  size_t argc = count;
  check(env, napi_get_cb_info(env, info, &argc, argv, nullptr, data), "napi_get_cb_info");
}

bool toText(napi_env env, napi_value value, std::string& out) {
  napi_value text;
  if (napi_coerce_to_string(env, value, &text) != napi_ok) return false;
  size_t length = 0;
  if (napi_get_value_string_utf8(env, text, nullptr, 0, &length) != napi_ok) return false;
  out.assign(length, '\0');
  return napi_get_value_string_utf8(env, text, out.data(), length + 1, &length) == napi_ok;
}

void answerNow(napi_env env, napi_value callback, const std::string& answer) {
  callBack(env, callback, answer);
}

void queueForward(napi_env env, napi_value callback, std::vector<std::string> texts, Worker worker) {
  auto* record = new Record{{std::move(texts), {}, {}}, std::move(worker)};
  napi_valuetype type = napi_undefined;
  napi_typeof(env, callback, &type);
  // Only objects can be referenced; anything else fails as a callback later.
  if (type == napi_function || type == napi_object)
    check(env, napi_create_reference(env, callback, 1, &record->callback), "napi_create_reference");
  napi_value name;
  check(env, napi_create_string_utf8(env, "forwarded call", NAPI_AUTO_LENGTH, &name), "resource name");
  check(env, napi_create_async_work(env, nullptr, name, runOnPool, complete, record, &record->async),
        "napi_create_async_work");
  check(env, napi_queue_async_work(env, record->async), "napi_queue_async_work");
}

void createFunctions(napi_env env, napi_value exports, const std::vector<ScriptFunction>& functions) {
  for (const ScriptFunction& f : functions) {
    napi_value fn;
    check(env, napi_create_function(env, f.name, NAPI_AUTO_LENGTH, f.entry, f.data, &fn), f.name);
    check(env, napi_set_named_property(env, exports, f.name, fn), f.name);
  }
}

}  // namespace addonframe
