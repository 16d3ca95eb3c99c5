#include "usagebeacon/send/HitRequestService.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"
#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"

namespace usagebeacon {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kTicksPerMs = 10000;
// A body of kMaxBodyUnits UTF-16 units takes at most three bytes a unit in
// UTF-8; a longer file is no hit of ours.
constexpr std::streamsize kMaxSavedBytes = static_cast<std::streamsize>(kMaxBodyUnits) * 3;

// A saved hit's name is its stamp: digits only, of a value that fits (a
// temporary of an interrupted write, or anything else, is not a hit).
std::optional<int64_t> stampOf(const std::string& name) {
  if (name.empty() || name.size() > 19 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int64_t stamp = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), stamp);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return stamp;
}

bool accepted(uint32_t status) { return status >= 200 && status <= 299; }

// Refused for good: the same hit would be refused again.
bool refusedForGood(uint32_t status) { return status >= 400 && status <= 499 && status != 408 && status != 429; }

std::vector<std::pair<int64_t, fs::path>> savedHits(const std::string& folder, size_t limit) {
  std::vector<std::pair<int64_t, fs::path>> hits;
  std::error_code ec;
  if (folder.empty()) return hits;
  fs::directory_iterator it(folder, ec), end;
  for (size_t seen = 0; !ec && it != end && seen < limit; it.increment(ec), ++seen) {
    const auto stamp = stampOf(it->path().filename().string());
    std::error_code typeError;
    if (!stamp || !it->is_regular_file(typeError)) continue;
    hits.emplace_back(*stamp, it->path());
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

}  // namespace

HitRequestService::HitRequestService(ServiceConfig& config, int workers) : config_(config), pool_(workers) {}

HitRequestService::~HitRequestService() {
  shutDown();
  std::lock_guard lock(mutex_);
  hitQueue_.clear();
  retryQueue_.clear();
}

void HitRequestService::shutDown() {
  std::lock_guard once(shutDownMutex_);
  closing_ = true;
  {
    std::lock_guard lock(mutex_);
    timer_.kill();
    timerId_ = 0;
  }
  // Posts still running see the cancel at their next step; queued tasks run
  // (and end at once); then the workers are joined. Saved files stay.
  pool_.stop();
  closing_ = false;
}

TaskHandle HitRequestService::counted(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  ++pendingTasks_;
  return pool_.run([this, body = std::move(body)] {
    if (body) body();
    std::lock_guard inner(mutex_);
    --pendingTasks_;
  });
}

// On the caller's thread: the tracker answers only once the hit is on disk, so
// a process killed after that answer still has it for the next run.
bool HitRequestService::sendPayload(Hit hit) {
  std::lock_guard lock(mutex_);
  // Read under the lock, which the purge after an opt-out takes too: a hit is
  // dropped here or deleted by the purge, never kept past it.
  if (optOut) {
    hit.reset();
    writeLog(kInfo, "HitRequestService::sendPayload no send Payload reason optOut = true");
    return true;
  }
  const std::u16string id = hit->folderId;
  secrets_[id] = hit->apiSecret;
  if (queuedCounts_.find(id) == queuedCounts_.end()) {
    queuedCounts_[id] = 0;
    loadFiles(id, hit->apiSecret);
  }
  int& count = queuedCounts_[id];
  if (count >= kMaxQueuedPerId) {
    writeLog(kWarn, "HitRequestService::sendPayload no send Payload reason " + std::to_string(kMaxQueuedPerId) +
                        " hits held for the id");
    return false;
  }
  if (!savePayload(*hit)) {
    writeLog(kError, "HitRequestService::sendPayload no send Payload reason not saved");
    return false;
  }
  ++count;
  hitQueue_.push_back(std::move(hit));
  if (timerId_ == 0) {
    writeLog(kInfo, "dispatching now");
    // No timer is started while the service shuts down: it would outlive it.
    if (dispatchInterval > 0 && !closing_) startTimer(false);
  }
  return true;
}

void HitRequestService::loadFiles(const std::u16string& id, const std::u16string& apiSecret) {
  std::lock_guard lock(mutex_);
  const std::string folder = config_.getMeasurementFolder(id);
  int& count = queuedCounts_[id];
  const auto hits = savedHits(folder, kMaxFolderEntries);
  size_t taken = 0;
  for (const auto& [stamp, path] : hits) {
    if (count >= kMaxQueuedPerId) break;
    writeLog(kInfo, "loadFiles: " + path.filename().string());
    auto hit = std::make_unique<HitPayload>(id, stamp);
    hit->measurementId = id;
    hit->apiSecret = apiSecret;
    hitQueue_.push_back(std::move(hit));
    ++count;
    ++taken;
  }
  if (taken < hits.size()) {
    moreOnDisk_.insert(id);
  } else {
    moreOnDisk_.erase(id);
  }
}

std::string HitRequestService::savedHitPath(const HitPayload& hit) {
  const std::string folder = config_.getMeasurementFolder(hit.folderId);
  return folder.empty() ? "" : folder + std::to_string(hit.timestamp);
}

bool HitRequestService::savePayload(const HitPayload& hit) {
  const std::string path = savedHitPath(hit);
  if (path.empty()) return false;
  writeLog(kInfo, "savePayload: " + path);
  // Written whole or not at all: a torn file would be posted as a broken hit.
  return platform::fs::writeFileAtomic(path, narrow(hit._jsonPayload));
}

void HitRequestService::deleteSavedHit(const HitPayload& hit) {
  const std::string path = savedHitPath(hit);
  if (path.empty()) return;
  std::error_code ec;
  fs::remove(path, ec);
}

void HitRequestService::deleteSavedHits(const std::string& folder) {
  for (const auto& [stamp, path] : savedHits(folder, kMaxFolderEntries)) {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

bool HitRequestService::readSavedHit(HitPayload& hit) {
  const std::string path = savedHitPath(hit);
  if (path.empty()) return false;
  std::string text;
  if (!platform::fs::readRegularFile(path, text, kMaxSavedBytes)) return false;
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  hit._jsonPayload = wide(text);
  return !hit._jsonPayload.empty();
}

void HitRequestService::forget(const HitPayload& hit) {
  auto it = queuedCounts_.find(hit.folderId);
  if (it != queuedCounts_.end() && it->second > 0) --it->second;
}

TaskHandle HitRequestService::dispatch() {
  std::lock_guard lock(mutex_);
  mergeQue(retryQueue_, hitQueue_);
  const char* refusal = nullptr;
  if (closing_) {
    refusal = "HitRequestService::dispatch shutting down";
  } else if (!licenseAgreement) {
    refusal = "HitRequestService::dispatch don't agree";
  } else if (hitQueue_.empty()) {
    refusal = "HitRequestService::dispatch hit queue empty";
  } else if (!config_.isNetworkAlive()) {
    refusal = "HitRequestService::dispatch network no alive";
  }
  if (refusal) {
    writeLog(kInfo, refusal);
    return counted({});
  }
  ++pendingTasks_;
  auto done = std::make_shared<Completion>();
  pool_.run([this, done] {
    std::vector<TaskHandle> posts;
    {
      std::lock_guard inner(mutex_);
      const int64_t deadline = clockTicks() + kDispatchDeadlineMs * kTicksPerMs;
      // Bounded by the queue, which is bounded by the per-id cap.
      while (!hitQueue_.empty()) posts.push_back(postHit(deadline));
    }
    whenAll(posts, [this] {
      writeLog(kInfo, "dispatch completed");
      std::lock_guard inner(mutex_);
      --pendingTasks_;
    })->then([done] { done->complete(); });
  });
  return done;
}

TaskHandle HitRequestService::postHit(int64_t deadline) {
  Hit hit = std::move(hitQueue_.front());
  hitQueue_.pop_front();
  if (hit->_jsonPayload.empty() && !readSavedHit(*hit)) {
    forget(*hit);
    return completedTask();
  }
  writeLog(kInfo, "new HitRequest");
  auto shared = std::make_shared<Hit>(std::move(hit));
  const bool dry = dryRun;
  const std::string file = savedHitPath(**shared);
  return pool_.run([this, shared, dry, deadline, file] {
    const auto over = [this, deadline] { return closing_.load() || clockTicks() >= deadline; };
    HitRequest request(dry);
    long result = kPostCanceled;
    // A post that would start after the deadline waits for the next dispatch.
    if (!over()) {
      // Once the service has the hit its file goes, before the reply is read:
      // a process that ends from here on leaves nothing to post twice. The
      // file of a hit in flight is this post's alone, so no lock is needed.
      auto taken = [&file] {
        std::error_code ec;
        if (!file.empty()) fs::remove(file, ec);
      };
      const PostTarget target{config_.collectionUrl(), config_.getUserAgent(), over, taken};
      const HitPayload& h = **shared;
      result = request.post(h._jsonPayload, h.measurementId, h.apiSecret, target);
    }
    httpCompleted(std::move(*shared), result, request.statusCode);
    writeLog(kInfo, "deleted HitRequest");
  });
}

void HitRequestService::httpCompleted(Hit hit, long result, uint32_t status) {
  writeLog(kInfo, "httpCompleted", result);
  std::lock_guard lock(mutex_);
  // A hit the service answered with 2xx is sent, even when its reply could
  // not be read: posting it again would count it twice.
  if (result != kPostOk && !accepted(status)) {
    const bool answered = result == kPostStatusError;
    if (answered && !refusedForGood(status)) ++hit->attempts;
    const bool giveUp = answered && (refusedForGood(status) || hit->attempts >= kMaxAnsweredFailures);
    if (!giveUp) {
      retryQueue_.push_back(std::move(hit));
      return;
    }
    writeLog(kWarn, "HitRequestService::httpCompleted hit dropped, status " + std::to_string(status));
  }
  deleteSavedHit(*hit);
  forget(*hit);
  const std::u16string id = hit->folderId;
  hit.reset();
  // Saved files left on disk for want of room come in once this id's hits are gone.
  if (queuedCounts_[id] == 0 && moreOnDisk_.count(id) && !closing_) loadFiles(id, secrets_[id]);
}

void HitRequestService::mergeQue(std::deque<Hit>& src, std::deque<Hit>& dst) {
  std::lock_guard lock(mutex_);
  if (src.empty()) return;
  for (auto& hit : src) dst.push_back(std::move(hit));
  src.clear();
  writeLog(kInfo, "mergeQue queSize src/dst: " + std::to_string(src.size()) + "/" + std::to_string(dst.size()));
}

void HitRequestService::clearQueue(std::deque<Hit>& queue) {
  for (auto& hit : queue) {
    deleteSavedHit(*hit);
    forget(*hit);
  }
  queue.clear();
}

void HitRequestService::purge(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  const int interval = dispatchInterval.exchange(0);
  startTimer(true);
  work();
  dispatchInterval = interval;
  startTimer(false);
}

TaskHandle HitRequestService::setOptOut(bool flag) {
  optOut = flag;
  if (!flag) return counted({});
  return counted([this] {
    purge([this] {
      clearQueue(hitQueue_);
      clearQueue(retryQueue_);
    });
  });
}

TaskHandle HitRequestService::setOptOut(bool flag, const std::u16string& measurementId) {
  setOptOut(flag);
  if (!flag) return completedTask();
  return counted([this, measurementId] {
    purge([this, &measurementId] {
      deleteSavedHits(config_.getMeasurementFolder(measurementId));
      moreOnDisk_.erase(measurementId);
    });
  });
}

void HitRequestService::startTimer(bool restart) {
  std::lock_guard lock(mutex_);
  if (restart && timerId_ != 0) {
    timer_.kill();
    timerId_ = 0;
  }
  const int interval = dispatchInterval;
  if (interval <= 0) {
    writeLog(kInfo, "HitRequestService::startTimer Timer do not create from invalid value : " + std::to_string(interval));
    return;
  }
  if (timerId_ != 0) return;
  int64_t period = static_cast<int64_t>(interval) * 1000;
  if (period > PeriodicTimer::kLargestPeriodMs) {
    writeLog(kInfo, "HitRequestService::startTimer interval value is upper limit exceeded : " + std::to_string(period) +
                        "msec, Limit Value : " + std::to_string(PeriodicTimer::kLargestPeriodMs));
    period = PeriodicTimer::kLargestPeriodMs;
  }
  writeLog(kInfo, "HitRequestService::startTimer interval value : " + std::to_string(period) + "msec");
  timerId_ = timer_.start(period, [this] { onTimer(); });
  if (timerId_ == 0) {
    writeLog(kError, "timeSetEvent Failed!!", EINVAL);
  } else {
    writeLog(kInfo, "timeSetEvent Success.", static_cast<long>(timerId_));
  }
}

void HitRequestService::onTimer() {
  // The dispatch runs on the pool: the timer thread never waits for the
  // service lock, so killing the timer under that lock cannot deadlock.
  pool_.run([this] { dispatch(); });
}

int HitRequestService::getCount(const std::u16string& measurementId) {
  std::lock_guard lock(mutex_);
  auto it = queuedCounts_.find(measurementId);
  return it == queuedCounts_.end() ? 0 : it->second;
}

int HitRequestService::getTotalCount() {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [id, count] : queuedCounts_) total += count;
  return total;
}

bool HitRequestService::hasPendingTasks() {
  std::lock_guard lock(mutex_);
  return pendingTasks_ != 0;
}

}  // namespace usagebeacon
