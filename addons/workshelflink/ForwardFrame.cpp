/*
 * Carries a script call's texts to a libuv pool thread and its answer back to a script callback.
 * queueForward packs both, with the worker and a reference to the callback, into one heap Record.
 * runOnPool lets the worker fill in the answer, and complete then passes it to the callback on the
 * main thread and frees the record. Node-API runs the two steps one after the other, so the record
 * needs no lock.
 */
#include "ForwardFrame.h"

namespace workshelflink {
namespace {

// Made in queueForward and deleted in complete; its address is the data pointer of the work item,
// so it must stay put in between.
struct Record {
  ForwardWork work;
  Worker worker;
  napi_ref callback = nullptr;  // none when the value could not be referenced
  napi_async_work async = nullptr;
};

// napi_fatal_error ends the process, so code after a check can rely on the call's outputs.
void check(napi_env env, napi_status status, const char* what) {
  if (status != napi_ok) napi_fatal_error(what, NAPI_AUTO_LENGTH, "Node-API call failed", NAPI_AUTO_LENGTH);
}

// Shared end of answerNow and complete. A null handle counts as "not a function" and raises the
// TypeError.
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
  // Without a reference the handle stays null and callBack throws.
  if (record->callback) napi_get_reference_value(env, record->callback, &callback);
  callBack(env, callback, record->work.answer);
  napi_close_handle_scope(env, scope);
  if (record->callback) napi_delete_reference(env, record->callback);
  napi_delete_async_work(env, record->async);
  delete record;
}

}  // namespace

void callArguments(napi_env env, napi_callback_info info, size_t count, napi_value* argv) {
  size_t argc = count;
  check(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr), "napi_get_cb_info");
}

bool toText(napi_env env, napi_value value, std::string& out) {
  napi_value text;
  if (napi_coerce_to_string(env, value, &text) != napi_ok) return false;
  size_t length = 0;
  // The null buffer asks only for the length in UTF-8 bytes, without the terminator: "é" gives 2.
  // The second call passes length + 1, as it also writes the terminator.
  if (napi_get_value_string_utf8(env, text, nullptr, 0, &length) != napi_ok) return false;
  out.assign(length, '\0');
  return napi_get_value_string_utf8(env, text, out.data(), length + 1, &length) == napi_ok;
}

void answerNow(napi_env env, napi_value callback, const std::string& answer) {
  callBack(env, callback, answer);
}

void queueForward(napi_env env, napi_value callback, std::vector<std::string> texts, Worker worker) {
  auto* record = new Record{{std::move(texts), {}}, std::move(worker)};
  napi_valuetype type = napi_undefined;
  napi_typeof(env, callback, &type);
  // Only objects can be referenced; anything else fails as a callback later.
  if (type == napi_function || type == napi_object)
    check(env, napi_create_reference(env, callback, 1, &record->callback), "napi_create_reference");
  napi_value name;
  check(env, napi_create_string_utf8(env, "workshelflink", NAPI_AUTO_LENGTH, &name), "resource name");
  check(env, napi_create_async_work(env, nullptr, name, runOnPool, complete, record, &record->async),
        "napi_create_async_work");
  check(env, napi_queue_async_work(env, record->async), "napi_queue_async_work");
}

void createFunctions(napi_env env, napi_value exports,
                     std::initializer_list<std::pair<const char*, napi_callback>> functions) {
  for (const auto& [name, entry] : functions) {
    napi_value fn;
    check(env, napi_create_function(env, name, NAPI_AUTO_LENGTH, entry, nullptr, &fn), name);
    check(env, napi_set_named_property(env, exports, name, fn), name);
  }
}

}  // namespace workshelflink
