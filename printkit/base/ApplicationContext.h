#pragma once
// The SDK's base folder, its settings version and the clean-up of its work
// folders "image" and "svgs". Clean-up runs one after another on a joinable
// thread that stop() ends; `ready` turns true when the first run of the
// latest start has ended.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace orvane::sdk::rendering {

namespace state {
class SdkState;
}

class CApplicationContext {
 public:
  enum CLEANUP_MODE : int32_t { CLEANUP_FULL = 0, CLEANUP_KEEP_TEMPORARY = 1 };

  static CApplicationContext& getInstance();

  std::string getBasePath() const;
  // An empty path stores the current directory.
  void setBasePath(const std::string& path);
  static std::string getCurrentDirectory();
  // A base folder the clean-up may own: an absolute path without a zero byte
  // that does not lead to the file-system root (through "..", "//" or a link).
  // A relative or empty one would put "image" and "svgs" in whatever folder
  // the host was started from.
  static bool isUsableBasePath(const std::string& path);

  // Base folder, settings version, work folders, then the first clean-up run.
  // Failures are printed on the standard output, never thrown. A base path
  // that is not usable does nothing at all and answers false. Not ready again
  // until that run has ended: a start after a stop cleans a folder that the
  // earlier start's readiness says nothing about.
  bool initialize(const std::string& basePath, int32_t version);
  // Mode 0 first releases every image-correction data set; the run itself
  // happens on the clean-up thread and this returns at once.
  void cleanDirectories(int32_t mode);
  bool isReady() const { return ready_.load(std::memory_order_acquire); }
  // Throws CKrelException 2021 when the settings folder cannot be made.
  void cleanSettings(int32_t version);
  // One clean-up run (the body of the clean-up thread).
  void cleanDirectoriesProc(int32_t mode);
  // Drops queued runs, ends a running one at its next file and joins the thread.
  void stop();
  // Returns once no run is queued or running any more.
  void waitIdle();

  // What a mode-0 clean-up calls to release the image-correction data sets.
  void setReleaseAllDataSets(std::function<void()> release);
  // The saved-layout store's lock, which a run holds from reading the image
  // id lists to its last deletion: a layout saved in between would otherwise
  // lose the images it names.
  void setLayoutLock(std::mutex* lock) { layoutLock_.store(lock); }

  // A work file that a running operation writes or reads: the clean-up keeps
  // it while the hold lives.
  class WorkFileHold {
   public:
    WorkFileHold() = default;
    explicit WorkFileHold(std::string path);
    WorkFileHold(WorkFileHold&& other) noexcept;
    WorkFileHold& operator=(WorkFileHold&& other) noexcept;
    ~WorkFileHold();

   private:
    std::string path_;
  };
  WorkFileHold holdWorkFile(const std::string& path);

 private:
  friend class state::SdkState;
  CApplicationContext() = default;
  ~CApplicationContext();
  // One queued run: its mode and the start it belongs to.
  struct Run {
    int32_t mode;
    uint64_t start;
  };
  void startRun(int32_t mode);
  void workerLoop();
  // One run; false when stop() ended it before its last file.
  bool cleanRun(int32_t mode);
  // Deletes the named file of `folder` unless it is held (checked and deleted
  // under one lock, so a hold taken before the file is written always wins).
  void deleteUnlessHeld(const std::string& folderName, const std::string& name);
  void release(const std::string& path);

  mutable std::mutex baseMutex_;
  std::string basePath_;
  std::atomic<bool> ready_{false};

  std::mutex workerMutex_;
  // Counts the starts; only a run of the latest one makes the context ready.
  uint64_t start_ = 0;
  std::thread worker_;
  std::deque<Run> pending_;
  bool workerRunning_ = false;
  std::condition_variable idle_;
  std::atomic<bool> stopping_{false};
  std::function<void()> releaseAllDataSets_;
  std::atomic<std::mutex*> layoutLock_{nullptr};

  mutable std::mutex holdsMutex_;
  std::multiset<std::string> holds_;
};

}  // namespace orvane::sdk::rendering
