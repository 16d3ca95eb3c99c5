#include "workshelf/connect/ConnectorCall.h"

#include <algorithm>
#include <atomic>

#include <nlohmann/json.hpp>

#include "workshelf/base/InitSettings.h"

namespace orvane::workshelf::connect {
namespace {

constexpr int kDefaultMarginMs = 30000;
constexpr int kBusyRetries = 20;
constexpr int64_t kBusyPauseMs = 25;

std::mutex folderMutex;
std::string& folderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string libraryFolder() {
  {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!folderOverride().empty()) return folderOverride();
  }
  return platform::dynlib::folderOfAddress(reinterpret_cast<const void*>(&libraryFolder));
}

ScopedLibraryFolder::ScopedLibraryFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(folderMutex);
  previous_ = folderOverride();
  folderOverride() = std::move(folder);
}

ScopedLibraryFolder::~ScopedLibraryFolder() {
  std::lock_guard<std::mutex> lock(folderMutex);
  folderOverride() = previous_;
}

std::string errorAnswer(int base, int code, const std::string& message) {
  const std::string text =
      nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "{ \"errorCode\" : \"" + std::to_string(static_cast<long long>(base) + code) +
         "\", \"errorMessage\" : " + text + " }";
}

int64_t waitBound(int retryCount, int retryInterval, int timeout) {
  const InitSettings& settings = InitSettings::getInstance();
  const long long margin =
      settings.has("connectorWaitMarginMs") ? settings.getInt("connectorWaitMarginMs") : kDefaultMarginMs;
  const long long attempts = 1 + std::max(0, retryCount);
  return attempts * (std::max(0, timeout) + std::max(0, retryInterval)) + std::max(0LL, margin);
}

// The identities.

namespace {

thread_local CallId runningId = kCallIds;

std::mutex& callsMutex() {
  static std::mutex m;
  return m;
}
std::vector<ConnectorCall*>& calls() {
  static std::vector<ConnectorCall*> all;
  return all;
}
// Set by stopAll: every call answers cancelled until resumeAll.
std::atomic<bool> stopping{false};

}  // namespace

CallId runningCallbackId() { return runningId; }

CallbackScope::CallbackScope(CallId id) : previous_(runningId) { runningId = id; }
CallbackScope::~CallbackScope() { runningId = previous_; }

ConnectorCall::ConnectorCall() {
  std::lock_guard<std::mutex> lock(callsMutex());
  calls().push_back(this);
}

ConnectorCall::~ConnectorCall() {
  std::lock_guard<std::mutex> lock(callsMutex());
  std::erase(calls(), this);
}

ConnectorCall::Outcome ConnectorCall::run(const std::function<void(CallId)>& send, const std::function<void()>& cancel,
                                          int64_t idleBound, int base) {
  WaitClock& clock = waitClock();
  {
    std::lock_guard<std::mutex> lock(slot_);
    running_ = true;
    if (!inOperation_) canceled_ = false;
  }
  struct Finished {
    ConnectorCall& call;
    ~Finished() {
      std::lock_guard<std::mutex> lock(call.slot_);
      call.running_ = false;
    }
  } finished{*this};
  for (int attempt = 0;; ++attempt) {
    CallId id = kNone;
    {
      std::lock_guard<std::mutex> lock(slot_);
      if (canceled_ || stopping.load()) return {kCanceled, errorAnswer(base, kCanceled, kCanceledMessage)};
      for (CallId k = 0; k < kCallIds && id == kNone; ++k)
        if (!outstanding_[(next_ + k) % kCallIds]) id = (next_ + k) % kCallIds;
      // Every identity still waits for its library's answer: the library
      // has stopped answering.
      if (id == kNone) return {kNoAnswerInTime, errorAnswer(base, kNoAnswerInTime, kNoAnswerInTimeMessage)};
      next_ = (id + 1) % kCallIds;
      outstanding_[id] = true;
      armed_ = id;
      done_ = false;
      code_ = 0;
      text_.clear();
      clock_ = &clock;
      lastSign_ = clock.now();
      base_ = base;
      cancel_ = cancel;
    }
    send(id);
    std::unique_lock<std::mutex> lock(slot_);
    // The bound runs from the last sign of life, so a slow transfer that
    // moves is never cut and a silent one still ends.
    while (!done_) {
      const int64_t deadline = lastSign_ + idleBound;
      if (clock.now() >= deadline) break;
      clock.waitUntil(answered_, lock, deadline);
    }
    armed_ = kNone;
    cancel_ = nullptr;
    if (!done_) {
      lock.unlock();
      // The library is told to end the request; its late answer carries an
      // identity that is no longer armed.
      if (cancel) cancel();
      return {kNoAnswerInTime, errorAnswer(base, kNoAnswerInTime, kNoAnswerInTimeMessage)};
    }
    // The library counts a request as running until its final callback has
    // returned, so a request sent right after one may be refused as BUSY.
    if (code_ == kBusy && attempt < kBusyRetries) {
      clock.waitUntil(answered_, lock, clock.now() + kBusyPauseMs, [&] { return canceled_; });
      continue;
    }
    return {code_, std::move(text_)};
  }
}

void ConnectorCall::answer(int code, std::string text) {
  const CallId id = runningCallbackId();
  if (id >= kCallIds) return;
  std::lock_guard<std::mutex> lock(slot_);
  // The library's final answer for this identity, whoever waits for it.
  outstanding_[id] = false;
  if (id != armed_ || done_) return;
  done_ = true;
  code_ = code;
  text_ = std::move(text);
  answered_.notify_all();
}

void ConnectorCall::progress() {
  const CallId id = runningCallbackId();
  std::lock_guard<std::mutex> lock(slot_);
  if (id != armed_ || done_ || clock_ == nullptr) return;
  lastSign_ = clock_->now();
  answered_.notify_all();
}

bool ConnectorCall::cancelArmed() {
  std::function<void()> cancel;
  {
    std::lock_guard<std::mutex> lock(slot_);
    if (!running_ && !inOperation_) return false;
    // A call between two attempts, or an operation between two calls, ends
    // before its next one.
    canceled_ = true;
    answered_.notify_all();
    if (armed_ == kNone || done_) return true;
    done_ = true;
    code_ = kCanceled;
    text_ = errorAnswer(base_, kCanceled, kCanceledMessage);
    cancel = cancel_;
    answered_.notify_all();
  }
  if (cancel) cancel();
  return true;
}

void ConnectorCall::UnitMutex::lock() {
  mutex_.lock();
  std::lock_guard<std::mutex> lock(call_.slot_);
  call_.inOperation_ = true;
  call_.canceled_ = false;
}

void ConnectorCall::UnitMutex::unlock() {
  {
    std::lock_guard<std::mutex> lock(call_.slot_);
    call_.inOperation_ = false;
    call_.canceled_ = false;
  }
  mutex_.unlock();
}

void ConnectorCall::cancelEveryArmedCall() {
  std::lock_guard<std::mutex> lock(callsMutex());
  for (ConnectorCall* call : calls()) call->cancelArmed();
}

void ConnectorCall::stopAll() {
  stopping = true;
  cancelEveryArmedCall();
}

void ConnectorCall::resumeAll() { stopping = false; }

bool BoundLibrary::bind(const char* fileName, const std::vector<std::pair<const char*, void**>>& exports) {
  if (bound) return true;
  if (!library.isOpen()) {
    const std::string folder = libraryFolder();
    // The client's worker threads and singletons live as long as the process.
    if (folder.empty() || !library.open(folder + "/" + fileName, platform::dynlib::Library::Lifetime::Process))
      return false;
  }
  for (const auto& [name, slot] : exports) {
    *slot = library.symbol(name);
    if (*slot == nullptr) return false;
  }
  bound = true;
  return true;
}

}  // namespace orvane::workshelf::connect
