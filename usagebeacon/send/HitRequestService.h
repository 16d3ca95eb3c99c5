#pragma once
// The send queue: every accepted hit is saved to a file of its own (written
// whole, then renamed) before the tracker answers that it was taken, queued,
// and posted at the next dispatch; a hit the service took is forgotten and
// its file deleted, a failed one waits for the next dispatch and survives
// restarts on disk.
//
// Bounds: at most 50 hits per measurement id are held, and a hit beyond that
// is refused, never taken and dropped (saved files beyond it are loaded as
// room frees up); posts run on a pool of a few workers, so a dispatch of
// hundreds of hits opens only that many connections at once; a dispatch ends
// within kDispatchDeadlineMs however slowly the service answers; a hit refused
// for good (a 4xx other than 408 and 429) is dropped, and one the service
// keeps failing is dropped after a few answered attempts.
//
// Shut-down: the timer is killed, posts are cancelled at their next step, the
// pool's threads finish what is queued and are joined; saved files stay. The
// service may be used again afterwards; its threads start when work comes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "usagebeacon/base/Tasks.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/hits/HitPayload.h"
#include "usagebeacon/send/HitRequest.h"

namespace usagebeacon {

class HitRequestService {
 public:
  static constexpr int kMaxQueuedPerId = 50;
  static constexpr int kPostWorkers = 4;
  // Answers (5xx, 408, 429) a hit may get before it is given up.
  static constexpr int kMaxAnsweredFailures = 5;
  // Saved files looked at in one load of a folder.
  static constexpr size_t kMaxFolderEntries = 10000;
  // A dispatch's posts end by then: one still running is cancelled, one not
  // started yet is not started; both wait for the next dispatch.
  static constexpr int64_t kDispatchDeadlineMs = 60000;

  explicit HitRequestService(ServiceConfig& config, int workers = kPostWorkers);
  ~HitRequestService();
  HitRequestService(const HitRequestService&) = delete;
  HitRequestService& operator=(const HitRequestService&) = delete;

  // True once the hit is saved and queued, or dropped because the user opted
  // out; false (with a log line) when it is refused: its id holds the most
  // hits, or it could not be saved.
  bool sendPayload(std::unique_ptr<HitPayload> payload);
  TaskHandle dispatch();
  TaskHandle setOptOut(bool optOut);
  TaskHandle setOptOut(bool optOut, const std::u16string& measurementId);
  void startTimer(bool restart);
  // Nothing of the service runs once this returns.
  void shutDown();

  int getCount(const std::u16string& measurementId);
  int getTotalCount();
  bool hasPendingTasks();

  std::atomic<bool> optOut{true};
  std::atomic<bool> dryRun{false};
  std::atomic<bool> licenseAgreement{false};
  std::atomic<int> dispatchInterval{120};

 private:
  using Hit = std::unique_ptr<HitPayload>;
  // A task the service counts in pendingTasks until its body has run.
  TaskHandle counted(std::function<void()> body);
  void loadFiles(const std::u16string& id, const std::u16string& apiSecret);
  std::string savedHitPath(const HitPayload& hit);
  bool savePayload(const HitPayload& hit);
  void deleteSavedHit(const HitPayload& hit);
  void deleteSavedHits(const std::string& folder);
  bool readSavedHit(HitPayload& hit);
  TaskHandle postHit(int64_t deadline);
  void httpCompleted(Hit hit, long result, uint32_t status);
  void mergeQue(std::deque<Hit>& src, std::deque<Hit>& dst);
  void clearQueue(std::deque<Hit>& queue);
  void forget(const HitPayload& hit);
  void purge(const std::function<void()>& work);
  void onTimer();

  ServiceConfig& config_;
  std::recursive_mutex mutex_;
  std::deque<Hit> hitQueue_;
  std::deque<Hit> retryQueue_;
  std::unordered_map<std::u16string, int> queuedCounts_;
  // Ids with saved files not loaded yet for want of room.
  std::unordered_set<std::u16string> moreOnDisk_;
  std::unordered_map<std::u16string, std::u16string> secrets_;
  uint32_t timerId_ = 0;
  int pendingTasks_ = 0;
  std::atomic<bool> closing_{false};
  // One shut-down at a time (the host's and the owner's end may meet).
  std::mutex shutDownMutex_;
  PeriodicTimer timer_;
  // Last member: destroyed (and joined) first, while the rest still stands.
  TaskPool pool_;
};

}  // namespace usagebeacon
