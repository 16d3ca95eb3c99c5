/*
 * Owns the base folder and deletes work files below it that no saved layout names and no operation
 * holds. A start checks and stores the path, brings the settings to the given version, creates the
 * work folders and queues a clean-up run. One worker thread empties the queue and then exits, so a
 * later request starts a new thread. workerMutex_ guards the queue, the start counter and the
 * thread handle; holdsMutex_ guards the held paths and is taken within a run for one file at a
 * time.
 */
#include "printkit/base/ApplicationContext.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering {

using util::FileUtil;
using util::PathUtil;

namespace {

constexpr const char* kLogSource = "context/ApplicationContext.cpp";

void say(const char* format, const std::string& value = {}) {
  std::printf(format, value.c_str());
  std::fflush(stdout);
}

// Holds are compared with the clean-up's paths as plain strings, so both sides must come out of
// PathUtil::Combine; a path it rejects is kept as given.
std::string normalPath(const std::string& path) {
  std::string out;
  return PathUtil::Combine(path, "", out) ? out : path;
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a work folder that is itself a link is neither listed
  // nor emptied.
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

}  // namespace

CApplicationContext& CApplicationContext::getInstance() {
  return state::SdkState::process().part<CApplicationContext>();
}

// A std::thread destroyed while joinable terminates the process, so the worker is joined first.
CApplicationContext::~CApplicationContext() { stop(); }

std::string CApplicationContext::getBasePath() const {
  std::lock_guard lock(baseMutex_);
  return basePath_;
}

void CApplicationContext::setBasePath(const std::string& path) {
  const std::string value = path.empty() ? getCurrentDirectory() : path;
  std::lock_guard lock(baseMutex_);
  basePath_ = value;
}

std::string CApplicationContext::getCurrentDirectory() {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : current.generic_string();
}

bool CApplicationContext::isUsableBasePath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::filesystem::path base(path);
  if (!base.is_absolute()) return false;
  std::error_code ec;
  // weakly_canonical resolves ".." and the links in the part of the path that exists: "/data/.."
  // becomes "/", which has no relative part and is refused.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(base, ec);
  return !ec && resolved.has_relative_path();
}

bool CApplicationContext::initialize(const std::string& basePath, int32_t version) {
  if (!isUsableBasePath(basePath)) {
    say("!! basePath(%s) error !! \n", basePath);
    return false;
  }
  {
    std::lock_guard lock(workerMutex_);
    // Counting the start and clearing ready_ under the worker's own lock keeps a run of an earlier
    // start from setting ready_ again afterwards.
    ++start_;
    ready_.store(false, std::memory_order_release);
  }
  setBasePath(basePath);
  try {
    cleanSettings(version);
  } catch (const util::CKrelException&) {
    say("!! cleanSettings error !! \n");
  }
  try {
    for (const char* name : {"image", "svgs"}) {
      std::string folder;
      if (!PathUtil::CombineWithBasePath(name, folder) || FileUtil::CreateDirectory(folder) == -1)
        say("!! CreateDirectory(%s) error !! \n", folder);
    }
    startRun(CLEANUP_FULL);
  } catch (const util::CKrelException&) {
    say("!! cleanDirectories error !! \n");
  }
  return true;
}

void CApplicationContext::cleanSettings(int32_t version) {
  std::string folder;
  PathUtil::CombineWithBasePath("settings", folder);
  if (FileUtil::CreateDirectory(folder) == -1) {
    say("cleanSettings : CreateDirectory(%s) error", folder);
    throw util::CKrelException(util::SYSTEM_ERROR, "cleanSettings error");
  }
  std::string file;
  PathUtil::Combine(folder, "settings.json", file);
  json::CJsonObject document;
  FileUtil::ReadJsonFile(file, document);
  int32_t stored = 0;
  if (auto value = document.getInt("version")) stored = static_cast<int32_t>(value->getJson().get<int64_t>());
  // A missing version counts as 0. With 3 stored, 3 or lower changes nothing, while 4 deletes the
  // "printer" folder and is then written. Because the deletion comes first, an interruption in
  // between only repeats it at the next start.
  if (version <= stored) return;
  FileUtil::DeleteDirectory(folder, "printer");
  if (!document.getValue().is_object()) document = json::CJsonObject();
  document.setInt("version", version);
  try {
    FileUtil::WriteJsonFile(file, document);
  } catch (const util::CKrelException&) {
    // Reported by the file utility's log; the next start tries again.
  }
}

void CApplicationContext::setReleaseAllDataSets(std::function<void()> release) {
  std::lock_guard lock(workerMutex_);
  releaseAllDataSets_ = std::move(release);
}

void CApplicationContext::cleanDirectories(int32_t mode) {
  if (mode == CLEANUP_FULL) {
    std::function<void()> release;
    {
      // Copied under the lock but called outside it: the mutex is not recursive, so a callback
      // that used cleanDirectories would otherwise deadlock.
      std::lock_guard lock(workerMutex_);
      release = releaseAllDataSets_;
    }
    if (release) release();
  }
  startRun(mode);
}

void CApplicationContext::startRun(int32_t mode) {
  std::lock_guard lock(workerMutex_);
  pending_.push_back(Run{.mode = mode, .start = start_});
  if (workerRunning_) return;  // the running thread takes it next
  if (worker_.joinable()) worker_.join();  // a finished thread: returns at once
  try {
    // The new thread blocks on workerMutex_ until this method returns, so workerRunning_ is set
    // before the loop can clear it.
    worker_ = std::thread(&CApplicationContext::workerLoop, this);
    workerRunning_ = true;
  } catch (const std::system_error&) {
    pending_.clear();
    say("!! cleanDirectories error !! \n");
  }
}

void CApplicationContext::workerLoop() {
  std::unique_lock lock(workerMutex_);
  while (!pending_.empty() && !stopping_.load()) {
    const Run run = pending_.front();
    pending_.pop_front();
    lock.unlock();
    bool ended = false;
    try {
      ended = cleanRun(run.mode);
    } catch (const util::CKrelException& e) {
      KREL_LOG(kError, "cleanDirectoriesProc : %s", e.getMessage().c_str());
      // A failed run still counts as ended, otherwise isReady would stay false after an error.
      ended = true;
    } catch (const std::exception& e) {
      KREL_LOG(kError, "cleanDirectoriesProc : %s", e.what());
      ended = true;
    } catch (...) {
      ended = true;
    }
    lock.lock();
    // A run queued before the latest start says nothing about its folders.
    if (ended && run.start == start_) ready_.store(true, std::memory_order_release);
  }
  workerRunning_ = false;
  idle_.notify_all();
}

void CApplicationContext::waitIdle() {
  std::unique_lock lock(workerMutex_);
  idle_.wait(lock, [this] { return !workerRunning_; });
}

void CApplicationContext::stop() {
  std::thread worker;
  {
    std::lock_guard lock(workerMutex_);
    stopping_.store(true);
    pending_.clear();
    // The handle is moved out and joined without the lock, because the worker needs workerMutex_
    // to finish its loop. stopping_ is reset only after the join, so the worker cannot miss it and
    // later runs can still start.
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
  std::lock_guard lock(workerMutex_);
  workerRunning_ = false;
  stopping_.store(false);
  idle_.notify_all();
}

void CApplicationContext::cleanDirectoriesProc(int32_t mode) {
  if (cleanRun(mode)) ready_.store(true, std::memory_order_release);
}

bool CApplicationContext::cleanRun(int32_t mode) {
  std::string imageFolder;
  std::string svgsFolder;
  PathUtil::CombineWithBasePath("image", imageFolder);
  PathUtil::CombineWithBasePath("svgs", svgsFolder);

  std::vector<std::string> imageFiles;
  if (isFolder(imageFolder)) {
    std::vector<std::string> subFolders;
    FileUtil::GetFileList("image", "", true, subFolders);
    // Sub-folders of "image" go in both modes, without regard to ids or holds.
    for (const std::string& sub : subFolders) {
      if (stopping_.load()) return false;
      FileUtil::DeleteDirectory(imageFolder, sub);
    }
    // Listed before the id lists are read: an image written after this point is not a candidate,
    // even if its layout is not saved yet.
    FileUtil::GetFileList("image", "", false, imageFiles);
  }

  std::vector<std::string> layoutFiles;
  std::vector<std::string> referenced;
  std::unique_lock<std::mutex> storeLock;
  if (std::mutex* lock = layoutLock_.load()) storeLock = std::unique_lock(*lock);
  if (isFolder(svgsFolder)) {
    FileUtil::GetFileList("svgs", "", false, layoutFiles);
    std::vector<std::string> layouts;
    FileUtil::GetFileList("svgs", "", true, layouts);
    for (const std::string& layout : layouts) {
      std::string folder;
      std::string list;
      if (!PathUtil::Combine(svgsFolder, layout, folder) ||
          !PathUtil::Combine(folder, "image_id_list.txt", list))
        continue;
      for (std::string& id : FileUtil::ReadTextList(list)) referenced.push_back(std::move(id));
    }
  }

  auto isReferenced = [&referenced](const std::string& name) {
    for (const std::string& id : referenced) {
      // An id keeps each file whose name contains it: "ab12" keeps both "ab12.png" and
      // "ab12_orig.tmp".
      if (name.find(id) != std::string::npos) return true;
    }
    return false;
  };
  // Consulted for images only. A full run deletes these files too, unless they are referenced or
  // held.
  auto isTemporaryKept = [mode](const std::string& name) {
    return mode == CLEANUP_KEEP_TEMPORARY &&
           (name.find("_orig.tmp") != std::string::npos || name.find("asis_") != std::string::npos);
  };

  for (const std::string& name : imageFiles) {
    if (stopping_.load()) return false;
    if (isReferenced(name) || isTemporaryKept(name)) continue;
    deleteUnlessHeld("image", name);
  }
  for (const std::string& name : layoutFiles) {
    if (stopping_.load()) return false;
    if (isReferenced(name)) continue;
    deleteUnlessHeld("svgs", name);
  }
  return true;
}

void CApplicationContext::deleteUnlessHeld(const std::string& folderName, const std::string& name) {
  std::string folder;
  std::string path;
  if (!PathUtil::CombineWithBasePath(folderName, folder) || !PathUtil::Combine(folder, name, path))
    return;
  std::lock_guard lock(holdsMutex_);
  if (holds_.count(path) != 0) return;
  FileUtil::DeleteFile(folderName, name, "");
}

CApplicationContext::WorkFileHold CApplicationContext::holdWorkFile(const std::string& path) {
  return WorkFileHold(normalPath(path));
}

CApplicationContext::WorkFileHold::WorkFileHold(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  CApplicationContext& context = CApplicationContext::getInstance();
  std::lock_guard lock(context.holdsMutex_);
  context.holds_.insert(path_);
}

CApplicationContext::WorkFileHold::WorkFileHold(WorkFileHold&& other) noexcept
    : path_(std::move(other.path_)) {
  // The entry in holds_ passes to the new object; clearing the source keeps its destructor from
  // releasing that entry as well.
  other.path_.clear();
}

CApplicationContext::WorkFileHold& CApplicationContext::WorkFileHold::operator=(
    WorkFileHold&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) CApplicationContext::getInstance().release(path_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

CApplicationContext::WorkFileHold::~WorkFileHold() {
  if (!path_.empty()) CApplicationContext::getInstance().release(path_);
}

void CApplicationContext::release(const std::string& path) {
  std::lock_guard lock(holdsMutex_);
  auto it = holds_.find(path);
  // Erasing by iterator removes one entry: with two holds on a file, the first release leaves the
  // other in force, whereas erasing by key would drop both.
  if (it != holds_.end()) holds_.erase(it);
}

}  // namespace orvane::sdk::rendering
