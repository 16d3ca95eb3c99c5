#include "workshelf/connect/ConnectorCall.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "workshelf/base/InitSettings.h"

namespace orvane::workshelf::connect {
namespace {

constexpr int kDefaultMarginMs = 30000;
constexpr int kBusyRetries = 20;
constexpr auto kBusyPause = std::chrono::milliseconds(25);

// Every unit's call, for stopAll; `stopping` tells calls made from now on.
std::mutex callsMutex;
std::vector<ConnectorCall*>& allCalls() {
  static std::vector<ConnectorCall*> calls;
  return calls;
}
bool stopping = false;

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

std::chrono::milliseconds waitBound(int retryCount, int retryInterval, int timeout) {
  const InitSettings& settings = InitSettings::getInstance();
  const long long margin =
      settings.has("connectorWaitMarginMs") ? settings.getInt("connectorWaitMarginMs") : kDefaultMarginMs;
  const long long attempts = 1 + std::max(0, retryCount);
  return std::chrono::milliseconds(attempts * (std::max(0, timeout) + std::max(0, retryInterval)) +
                                   std::max(0LL, margin));
}

ConnectorCall::ConnectorCall() {
  std::lock_guard<std::mutex> all(callsMutex);
  allCalls().push_back(this);
  stopped_ = stopping;
}

ConnectorCall::~ConnectorCall() {
  std::lock_guard<std::mutex> all(callsMutex);
  auto& calls = allCalls();
  calls.erase(std::remove(calls.begin(), calls.end(), this), calls.end());
}

void ConnectorCall::stopAll() { setAllStopped(true); }
void ConnectorCall::resumeAll() { setAllStopped(false); }

void ConnectorCall::setAllStopped(bool stopped) {
  std::lock_guard<std::mutex> all(callsMutex);
  stopping = stopped;
  for (ConnectorCall* call : allCalls()) {
    std::lock_guard<std::mutex> lock(call->slot_);
    call->stopped_ = stopped;
    call->answered_.notify_all();
  }
}

ConnectorCall::Outcome ConnectorCall::run(const std::function<void()>& send, const std::function<void()>& cancel,
                                          std::chrono::milliseconds bound, int base) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (int attempt = 0;; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(slot_);
      if (stopped_) return {kStopped, errorAnswer(base, kStopped, kStoppedMessage)};
      armed_ = true;
      done_ = false;
      code_ = 0;
      text_.clear();
    }
    send();
    std::unique_lock<std::mutex> lock(slot_);
    const bool got = answered_.wait_until(lock, deadline, [&] { return done_ || stopped_; });
    armed_ = false;
    if (got && !done_) {
      lock.unlock();
      if (cancel) cancel();
      return {kStopped, errorAnswer(base, kStopped, kStoppedMessage)};
    }
    if (!got) {
      lock.unlock();
      // The library is told to end the request; its late answer finds no armed call.
      if (cancel) cancel();
      return {kNoAnswerInTime, errorAnswer(base, kNoAnswerInTime, kNoAnswerInTimeMessage)};
    }
    // The library counts a request as running until its final callback has
    // returned, so a request sent right after one may be refused as BUSY.
    if (code_ == kBusy && attempt < kBusyRetries && std::chrono::steady_clock::now() + kBusyPause < deadline) {
      lock.unlock();
      std::this_thread::sleep_for(kBusyPause);
      continue;
    }
    return {code_, std::move(text_)};
  }
}

void ConnectorCall::answer(int code, std::string text) {
  std::lock_guard<std::mutex> lock(slot_);
  if (!armed_ || done_) return;
  done_ = true;
  code_ = code;
  text_ = std::move(text);
  answered_.notify_all();
}

bool BoundLibrary::bind(const char* fileName, std::initializer_list<std::pair<const char*, void**>> exports) {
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
