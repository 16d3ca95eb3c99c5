// A Node.js add-on whose calls do nothing, the floor a forwarding add-on's
// call is measured against: `nothing()` returns at once; `nothingLater(cb)`
// queues a work item that does nothing on the pool and then calls cb, the
// same road a forwarded call takes without any work on it.
#include <node_api.h>

namespace {

struct Later {
  napi_async_work work = nullptr;
  napi_ref callback = nullptr;
};

void doNothing(napi_env, void*) {}

void callBack(napi_env env, napi_status, void* data) {
  auto* later = static_cast<Later*>(data);
  napi_value callback = nullptr, receiver = nullptr;
  napi_get_reference_value(env, later->callback, &callback);
  napi_get_null(env, &receiver);
  napi_call_function(env, receiver, callback, 0, nullptr, nullptr);
  napi_delete_reference(env, later->callback);
  napi_delete_async_work(env, later->work);
  delete later;
}

napi_value Nothing(napi_env, napi_callback_info) { return nullptr; }

napi_value NothingLater(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value callback = nullptr;
  napi_get_cb_info(env, info, &argc, &callback, nullptr, nullptr);
  napi_valuetype type = napi_undefined;
  if (argc < 1 || napi_typeof(env, callback, &type) != napi_ok || type != napi_function) {
    napi_throw_type_error(env, nullptr, "nothingLater(callback)");
    return nullptr;
  }
  auto* later = new Later;
  napi_value name = nullptr;
  napi_create_string_utf8(env, "nothingLater", NAPI_AUTO_LENGTH, &name);
  napi_create_reference(env, callback, 1, &later->callback);
  napi_create_async_work(env, nullptr, name, doNothing, callBack, later, &later->work);
  napi_queue_async_work(env, later->work);
  return nullptr;
}

}  // namespace

NAPI_MODULE_INIT() {
  const napi_property_descriptor functions[] = {
      {"nothing", nullptr, Nothing, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"nothingLater", nullptr, NothingLater, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_define_properties(env, exports, sizeof functions / sizeof functions[0], functions);
  return exports;
}
