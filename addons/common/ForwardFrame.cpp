#include "addons/common/ForwardFrame.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace addonframe {
namespace {

// At most this many calls of one add-on wait on a server or a printer at a
// time; later ones queue here without holding any thread.
constexpr size_t kWaitThreads = 8;

// A few threads of the add-on's own, started as calls come and kept until
// joined.
class ThreadLane {
 public:
  explicit ThreadLane(size_t maxThreads) : max_(maxThreads) {}

  void push(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() > idle_ && running_ < max_) {
      ++running_;
      threads_.emplace_back([this] { run(); });
    }
    ready_.notify_one();
  }

  // Every queued job runs first; a job queued meanwhile starts a thread that
  // this join also waits for.
  void join() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    ready_.notify_all();
    while (!threads_.empty()) {
      std::vector<std::thread> ending = std::move(threads_);
      threads_.clear();
      lock.unlock();
      for (std::thread& t : ending) t.join();
      lock.lock();
    }
    stopping_ = false;
  }

 private:
  void run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) {
        --running_;
        return;
      }
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
    }
  }

  const size_t max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  size_t running_ = 0;
  bool stopping_ = false;
};

// Process-wide and never destroyed: they are joined when the environment
// ends, not by static destructors.
ThreadLane& waitLane() {
  static auto* lane = new ThreadLane(kWaitThreads);
  return *lane;
}
ThreadLane& unloadLane() {
  static auto* lane = new ThreadLane(1);
  return *lane;
}

std::atomic<int> environments{0};

// One per environment: the thread-safe function that brings answers of the
// add-on's own threads to the main thread.
struct Frame {
  napi_threadsafe_function deliver = nullptr;
  size_t pending = 0;  // queued on the own lanes, not yet answered (main thread)
  std::function<void()> atExit;
  std::mutex mutex;
  std::condition_variable left;
  int inLanes = 0;  // on an own thread, not yet handed to `deliver`
  bool finished = false;  // main thread
};

struct Record {
  ForwardWork work;
  Worker worker;
  napi_ref callback = nullptr;  // none when the value could not be referenced
  napi_async_work async = nullptr;
  Frame* frame = nullptr;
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

// On the main thread: the answer to script, then the record is gone.
void answerAndFree(napi_env env, Record* record) {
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
  if (record->async) napi_delete_async_work(env, record->async);
  delete record;
}

void runOnPool(napi_env, void* data) {
  auto* record = static_cast<Record*>(data);
  record->worker(record->work);
}

void completeOnPool(napi_env env, napi_status, void* data) { answerAndFree(env, static_cast<Record*>(data)); }

// The thread-safe function's call on the main thread; without an environment
// (it is ending) the record is only freed.
void deliverOwn(napi_env env, napi_value, void* context, void* data) {
  auto* record = static_cast<Record*>(data);
  if (!env) {
    delete record;
    return;
  }
  auto* frame = static_cast<Frame*>(context);
  answerAndFree(env, record);
  // While answers are owed the loop stays alive, as it does for pool work.
  if (--frame->pending == 0) napi_unref_threadsafe_function(env, frame->deliver);
}

void runOwn(Record* record) {
  record->worker(record->work);
  Frame* frame = record->frame;
  if (napi_call_threadsafe_function(frame->deliver, record, napi_tsfn_blocking) != napi_ok) delete record;
  std::lock_guard lock(frame->mutex);
  if (--frame->inLanes == 0) frame->left.notify_all();
}

// Once per environment, at its 'exit' event or else when it is torn down:
// the library's waits end and every thread of the add-on has left it before
// the process's own end runs the libraries' static destructors.
void finishFrame(Frame* frame) {
  if (frame->finished) return;
  frame->finished = true;
  const bool last = --environments == 0;
  if (last && frame->atExit) frame->atExit();
  {
    std::unique_lock lock(frame->mutex);
    frame->left.wait(lock, [&] { return frame->inLanes == 0; });
  }
  if (last) {
    unloadLane().join();
    joinWaitThreads();
  }
}

void endEnvironment(void* data) {
  auto* frame = static_cast<Frame*>(data);
  finishFrame(frame);
  napi_release_threadsafe_function(frame->deliver, napi_tsfn_abort);
}

// process.exit() ends the process without tearing the environment down, so
// the frame also finishes at the 'exit' event.
napi_value onExit(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  size_t argc = 0;
  if (napi_get_cb_info(env, info, &argc, nullptr, nullptr, &data) == napi_ok) finishFrame(static_cast<Frame*>(data));
  return nullptr;
}

void listenForExit(napi_env env, Frame* frame) {
  napi_value global, process, on, event, listener, result;
  check(env, napi_get_global(env, &global), "global");
  check(env, napi_get_named_property(env, global, "process", &process), "process");
  check(env, napi_get_named_property(env, process, "on", &on), "process.on");
  check(env, napi_create_string_utf8(env, "exit", NAPI_AUTO_LENGTH, &event), "exit");
  check(env, napi_create_function(env, "finishForwardedCalls", NAPI_AUTO_LENGTH, onExit, frame, &listener), "listener");
  napi_value args[] = {event, listener};
  check(env, napi_call_function(env, process, on, 2, args, &result), "process.on('exit')");
}

}  // namespace

void setUpFrame(napi_env env, std::function<void()> atExit) {
  auto* frame = new Frame;
  frame->atExit = std::move(atExit);
  napi_value name;
  check(env, napi_create_string_utf8(env, "forwarded answer", NAPI_AUTO_LENGTH, &name), "resource name");
  check(env,
        napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, frame, deliverOwn,
                                        &frame->deliver),
        "napi_create_threadsafe_function");
  check(env, napi_unref_threadsafe_function(env, frame->deliver), "napi_unref_threadsafe_function");
  check(env,
        napi_set_instance_data(
            env, frame, [](napi_env, void* data, void*) { delete static_cast<Frame*>(data); }, nullptr),
        "napi_set_instance_data");
  ++environments;
  // Added after the thread-safe function, so it runs before that one's own end.
  check(env, napi_add_env_cleanup_hook(env, endEnvironment, frame), "napi_add_env_cleanup_hook");
  listenForExit(env, frame);
}

void joinWaitThreads() { waitLane().join(); }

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

void queueForward(napi_env env, napi_value callback, std::vector<std::string> texts, Worker worker, Lane lane) {
  auto* record = new Record{{std::move(texts), {}, {}}, std::move(worker)};
  napi_valuetype type = napi_undefined;
  napi_typeof(env, callback, &type);
  // Only objects can be referenced; anything else fails as a callback later.
  if (type == napi_function || type == napi_object)
    check(env, napi_create_reference(env, callback, 1, &record->callback), "napi_create_reference");
  if (lane == Lane::Pool) {
    napi_value name;
    check(env, napi_create_string_utf8(env, "forwarded call", NAPI_AUTO_LENGTH, &name), "resource name");
    check(env, napi_create_async_work(env, nullptr, name, runOnPool, completeOnPool, record, &record->async),
          "napi_create_async_work");
    check(env, napi_queue_async_work(env, record->async), "napi_queue_async_work");
    return;
  }
  void* data = nullptr;
  check(env, napi_get_instance_data(env, &data), "napi_get_instance_data");
  if (!data) napi_fatal_error("queueForward", NAPI_AUTO_LENGTH, "setUpFrame was not called", NAPI_AUTO_LENGTH);
  Frame* frame = record->frame = static_cast<Frame*>(data);
  if (frame->pending++ == 0) check(env, napi_ref_threadsafe_function(env, frame->deliver), "napi_ref_threadsafe_function");
  {
    std::lock_guard lock(frame->mutex);
    ++frame->inLanes;
  }
  (lane == Lane::Waits ? waitLane() : unloadLane()).push([record] { runOwn(record); });
}

void createFunctions(napi_env env, napi_value exports, const std::vector<ScriptFunction>& functions) {
  for (const ScriptFunction& f : functions) {
    napi_value fn;
    check(env, napi_create_function(env, f.name, NAPI_AUTO_LENGTH, f.entry, f.data, &fn), f.name);
    check(env, napi_set_named_property(env, exports, f.name, fn), f.name);
  }
}

napi_value terminate(napi_env env, napi_callback_info info, GuardedLibrary& library, TerminateSteps steps) {
  napi_value argv[2];
  callArguments(env, info, 2, argv);
  std::string params;
  if (!toText(env, argv[0], params)) return nullptr;
  // Nothing to unload still answers, so a script awaiting it never hangs.
  if (!library.loaded() && !library.closing()) {
    answerNow(env, argv[1], steps.idleAnswer);
    return nullptr;
  }
  library.refuseCalls();
  queueForward(
      env, argv[1], {params},
      [&library, steps = std::move(steps)](ForwardWork& w) {
        library.alone(
            [&](const platform::dynlib::Library* lib) {
              if (!lib) {
                steps.gone(w);
                return false;
              }
              if (steps.check && !steps.check(*lib, w)) {
                library.allowCalls();
                return false;
              }
              cancelWaits(*lib, steps.cancelExport);
              return true;
            },
            [&](const platform::dynlib::Library* lib) {
              steps.shutDown(*lib, w);
              return true;
            });
      },
      Lane::Unload);
  return nullptr;
}

}  // namespace addonframe
