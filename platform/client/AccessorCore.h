#pragma once
// What the accessors of both network clients share around their request
// loop: the slot of each request kind that the exports fill under the
// accessor lock, the push of its code (a full queue answered at once), a
// refusal through the slot's own error callback, the kinds table's answers,
// the shared session and the proxy credential with the worker's copy of it,
// and the hooks that hand the session and the cancel flag to a job. `Slot`
// is the library's record of one request, with its `callbacks.onError`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/client/ClientLog.h"
#include "platform/client/ClientRecords.h"
#include "platform/client/JobSteps.h"
#include "platform/client/RequestLoop.h"

namespace platform::client {

template <typename Slot>
class AccessorCore : protected RequestLoop::Client {
 public:
  // A request runs until its last callback has returned.
  bool IsExecuting() const { return loop_.IsExecuting(); }

 protected:
  using Callbacks = decltype(Slot::callbacks);

  // The library's one accessor, made by `make` at first use; torn down when
  // the library is unloaded, its threads joined then. `outliving` are the
  // library's other process-wide objects that those threads use (its log, its
  // object handles): reached here before the accessor is, they are destroyed
  // after it, when no thread of it is left, and so need not be leaked.
  template <typename Accessor, typename Make, typename... Outliving>
  static Accessor& OneInstance(Make&& make, Outliving&... /*outliving*/) {
    static std::mutex creation;
    static std::unique_ptr<Accessor> instance;
    std::lock_guard<std::mutex> lock(creation);
    if (!instance) instance.reset(make());
    return *instance;
  }

  // `owner` names the loop's lines ("cloudlink::NimboAccessor").
  AccessorCore(const RequestKinds& kinds, ClientLog& log, std::string owner, int32_t cancelCode, int32_t exitCode)
      : kinds_(kinds), log_(log), cancelCode_(cancelCode), loop_(*this, log, std::move(owner), cancelCode, exitCode) {}

  // Logs the call, refills the kind's slot with `fill` under the lock, pushes the code.
  template <typename Fill>
  int32_t Request(const char* qualifiedName, int32_t code, Callbacks callbacks, Fill&& fill) {
    log_.LogInfo("[%s] CALL", qualifiedName);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot& slot = slots_[code];
      slot = Slot{};
      fill(slot);
      slot.callbacks = callbacks;
    }
    // A full queue is answered here and now, not lost.
    if (!loop_.Push(code)) Refuse(code, Refusal::QueueFull);
    return 0;
  }

  int32_t PushCancel(const char* qualifiedName) {
    log_.LogInfo("[%s] CALL", qualifiedName);
    loop_.Push(cancelCode_);
    return 0;
  }

  // A caller's proxy record as kept: null without one.
  template <typename Given>
  static std::unique_ptr<ProxyCredential> CopyProxy(const Given* given) {
    if (given == nullptr) return nullptr;
    return std::make_unique<ProxyCredential>(ProxyCredential{Text(given->userName), Text(given->password)});
  }
  // Under the lock, when a job is prepared: the worker's copy, so that an
  // export that runs meanwhile never changes what the running job reads.
  void CopyProxyForWorker() {
    workerHasProxy_ = proxyCredential_ != nullptr;
    workerProxy_ = proxyCredential_ ? *proxyCredential_ : ProxyCredential{};
  }
  const ProxyCredential* WorkerProxy() const { return workerHasProxy_ ? &workerProxy_ : nullptr; }

  std::function<SessionSlot*()> SessionHook() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return &session_;
    };
  }
  std::function<void()> CloseSessionHook() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      session_.reset();
    };
  }
  std::function<bool()> CancelHook() {
    return [this] { return loop_.IsCancel(); };
  }

  int32_t ExecuteCodeOf(int32_t requestCode) const override { return kinds_.executeCodeOf(requestCode); }
  const char* RequestName(int32_t requestCode) const override { return kinds_.requestName(requestCode); }
  const char* ExecuteName(int32_t executeCode) const override { return kinds_.executeName(executeCode); }
  void Refuse(int32_t requestCode, Refusal why) override {
    decltype(Callbacks::onError) onError = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto slot = slots_.find(requestCode);
      if (slot != slots_.end()) onError = slot->second.callbacks.onError;
    }
    AnswerRefusal(onError, why);
  }

  const RequestKinds& kinds_;
  ClientLog& log_;
  const int32_t cancelCode_;
  // Guards the fields of the core and of the library's accessor, but the loop.
  mutable std::mutex mutex_;
  std::map<int32_t, Slot> slots_;
  SessionSlot session_;
  std::unique_ptr<ProxyCredential> proxyCredential_;
  ProxyCredential workerProxy_;
  bool workerHasProxy_ = false;
  // Last: started by the library once its jobs exist, shut down by its
  // destructor before they go.
  RequestLoop loop_;
};

}  // namespace platform::client
