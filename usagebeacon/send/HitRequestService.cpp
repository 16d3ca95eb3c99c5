#include "usagebeacon/send/HitRequestService.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"

namespace usagebeacon {
namespace {

namespace fs = std::filesystem;

// A saved hit's name is its stamp: digits only (a temporary of an
// interrupted write, or anything else, is not a hit).
bool isHitName(const std::string& name) {
  return !name.empty() && name.size() <= 19 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Refused for good: the same hit would be refused again.
bool refusedForGood(uint32_t status) { return status >= 400 && status <= 499 && status != 408 && status != 429; }

std::vector<std::pair<int64_t, fs::path>> savedHits(const std::string& folder, size_t limit) {
  std::vector<std::pair<int64_t, fs::path>> hits;
  std::error_code ec;
  if (folder.empty()) return hits;
  fs::directory_iterator it(folder, ec), end;
  for (size_t seen = 0; !ec && it != end && seen < limit; it.increment(ec), ++seen) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!isHitName(name) || !it->is_regular_file(typeError)) continue;
    hits.emplace_back(std::stoll(name), it->path());
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

}  // namespace

HitRequestService::HitRequestService(ServiceConfig& config, int workers) : config_(config), pool_(workers) {}

HitRequestService::~HitRequestService() {
  closing_ = true;
  timer_.kill();
  // Posts still running see the cancel at their next step; queued tasks run
  // (and end at once); then the workers are joined. Saved files stay.
  pool_.stop();
  std::lock_guard lock(mutex_);
  hitQueue_.clear();
  retryQueue_.clear();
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

TaskHandle HitRequestService::sendPayload(std::unique_ptr<HitPayload> payload) {
  if (optOut) {
    payload.reset();
    writeLog(kInfo, "HitRequestService::sendPayload no send Payload reason optOut = true");
    return counted({});
  }
  auto shared = std::make_shared<Hit>(std::move(payload));
  return counted([this, shared] { queueHit(std::move(*shared)); });
}

void HitRequestService::queueHit(Hit hit) {
  std::lock_guard lock(mutex_);
  const std::u16string id = hit->folderId;
  secrets_[id] = hit->apiSecret;
  if (queuedCounts_.find(id) == queuedCounts_.end()) {
    queuedCounts_[id] = 0;
    loadFiles(id, hit->apiSecret);
  }
  int& count = queuedCounts_[id];
  if (count >= kMaxQueuedPerId) return;
  ++count;
  savePayload(*hit);
  hitQueue_.push_back(std::move(hit));
  if (timerId_ == 0) {
    writeLog(kInfo, "dispatching now");
    if (dispatchInterval > 0) startTimer(false);
  }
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

void HitRequestService::savePayload(const HitPayload& hit) {
  const std::string folder = config_.getMeasurementFolder(hit.folderId);
  if (folder.empty()) return;
  const std::string path = folder + std::to_string(hit.timestamp);
  writeLog(kInfo, "savePayload: " + path);
  // Written whole or not at all: a torn file would be posted as a broken hit.
  platform::fs::writeFileAtomic(path, narrow(hit._jsonPayload));
}

void HitRequestService::deleteSavedHit(const HitPayload& hit) {
  const std::string folder = config_.getMeasurementFolder(hit.folderId);
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove(folder + std::to_string(hit.timestamp), ec);
}

void HitRequestService::deleteSavedHits(const std::string& folder) {
  for (const auto& [stamp, path] : savedHits(folder, kMaxFolderEntries)) {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

bool HitRequestService::readSavedHit(HitPayload& hit) {
  const std::string folder = config_.getMeasurementFolder(hit.folderId);
  if (folder.empty()) return false;
  std::ifstream in(folder + std::to_string(hit.timestamp), std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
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
  if (!licenseAgreement) {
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
      // Bounded by the queue, which is bounded by the per-id cap.
      while (!hitQueue_.empty()) posts.push_back(postHit());
    }
    whenAll(posts, [this] {
      writeLog(kInfo, "dispatch completed");
      std::lock_guard inner(mutex_);
      --pendingTasks_;
    })->then([done] { done->complete(); });
  });
  return done;
}

TaskHandle HitRequestService::postHit() {
  Hit hit = std::move(hitQueue_.front());
  hitQueue_.pop_front();
  if (hit->_jsonPayload.empty() && !readSavedHit(*hit)) {
    forget(*hit);
    return completedTask();
  }
  writeLog(kInfo, "new HitRequest");
  auto shared = std::make_shared<Hit>(std::move(hit));
  const bool dry = dryRun;
  return pool_.run([this, shared, dry] {
    HitRequest request(dry);
    PostTarget target{config_.collectionUrl(), config_.getUserAgent(), [this] { return closing_.load(); }};
    const HitPayload& h = **shared;
    const long result = request.post(h._jsonPayload, h.measurementId, h.apiSecret, target);
    httpCompleted(std::move(*shared), result, request.statusCode);
    writeLog(kInfo, "deleted HitRequest");
  });
}

void HitRequestService::httpCompleted(Hit hit, long result, uint32_t status) {
  writeLog(kInfo, "httpCompleted", result);
  std::lock_guard lock(mutex_);
  const bool answered = result == kPostStatusError;
  if (answered && !refusedForGood(status)) ++hit->attempts;
  const bool giveUp = answered && (refusedForGood(status) || hit->attempts >= kMaxAnsweredFailures);
  if (result != kPostOk && !giveUp) {
    retryQueue_.push_back(std::move(hit));
    return;
  }
  if (giveUp) writeLog(kWarn, "HitRequestService::httpCompleted hit dropped, status " + std::to_string(status));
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
