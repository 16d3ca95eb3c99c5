#include "platform/spooler/SpoolJobs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FolderLock.h"
#include "platform/fs/RegularFile.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/settings/LayerSettings.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/spooler/PrinterPort.h"

namespace platform::spooler {

namespace stdfs = std::filesystem;

namespace {

std::string statusPath(uint32_t id) { return spoolJobFolder() + "/" + std::to_string(id) + ".json"; }

// A status file is a few hundred bytes; anything far larger is not one.
constexpr uint64_t kStatusFileLimit = 64 * 1024;

// The id of "<id>.json" or "<id>.spl", with its kind; 0 for other names.
uint32_t jobIdOfName(const stdfs::path& name, bool& data) {
  const std::string stem = name.stem().string(), extension = name.extension().string();
  if (extension != ".json" && extension != ".spl") return 0;
  if (stem.empty() || stem.size() > 9 || stem.find_first_not_of("0123456789") != std::string::npos) return 0;
  data = extension == ".spl";
  return static_cast<uint32_t>(std::stoul(stem));
}

// The job file opened with `flags` and held, as a job's writer holds it; -1
// when it cannot be opened or another open file holds it.
int holdJobFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Under the folder lock, so no job is between its claim and its hold: ends
// the jobs whose writer is gone and keeps the newest finished ones. Answers
// the highest id the folder knows.
uint32_t sweepJobFolder() {
  struct Files {
    bool status = false, data = false;
  };
  std::map<uint32_t, Files> jobs;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(spoolJobFolder(), ec)) {
    bool data = false;
    if (const uint32_t id = jobIdOfName(entry.path().filename(), data); id != 0)
      (data ? jobs[id].data : jobs[id].status) = true;
  }
  std::vector<uint32_t> finished;
  for (auto& [id, files] : jobs) {
    if (files.data) {
      const int held = holdJobFile(spoolDataPath(id), O_RDONLY);
      if (held < 0) continue;  // its writer is at work
      if (auto job = readSpoolJob(id); job && job->status == "spooling") {
        job->status = "aborted";
        job->error = "the spooling process ended";
        writeSpoolJob(*job);
      }
      ::unlink(spoolDataPath(id).c_str());
      ::close(held);
      files.data = false;
    }
    if (files.status) finished.push_back(id);
  }
  for (size_t i = 0; i + kFinishedSpoolJobsKept < finished.size(); ++i) ::unlink(statusPath(finished[i]).c_str());
  return jobs.empty() ? 0 : jobs.rbegin()->first;
}

// The port's wire is the printer channel's framing: a request is an
// operation byte and a 32-bit little-endian size before its bytes; a reply
// is a 32-bit status, a "more" byte and a 32-bit size before its bytes.
enum : uint8_t { kOpen = 1, kWrite = 3, kClose = 5 };
constexpr const char* kPrintChannel = "print";
// What one request of the job's bytes carries at most; the printer takes no
// more at once. Each request waits for its answer, so fewer, larger ones
// keep the delivery from being a string of round trips.
constexpr size_t kChunk = 1u << 20;
constexpr uint32_t kReplyLimit = 1u << 16;

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The answer to the request just sent.
bool answerOf(ipc::UnixStream& s, int32_t& status, std::string& bytes) {
  uint8_t reply[9];
  if (!s.receiveAll(reply, sizeof reply)) return false;
  status = static_cast<int32_t>(getU32(reply));
  const uint32_t n = getU32(reply + 5);
  if (n > kReplyLimit) return false;
  bytes.resize(n);
  return n == 0 || s.receiveAll(bytes.data(), n);
}

bool sendHeader(ipc::UnixStream& s, uint8_t op, size_t size) {
  uint8_t header[5] = {op};
  putU32(header + 1, static_cast<uint32_t>(size));
  return s.sendAll(header, sizeof header);
}

bool request(ipc::UnixStream& s, uint8_t op, const void* data, size_t size, int32_t& status, std::string& bytes) {
  if (!sendHeader(s, op, size) || (size > 0 && !s.sendAll(data, size))) return false;
  return answerOf(s, status, bytes);
}

// A request carrying the next `size` bytes of the file `fd`.
bool requestFromFile(ipc::UnixStream& s, uint8_t op, int fd, size_t size, int32_t& status, std::string& bytes) {
  if (!sendHeader(s, op, size) || !s.sendFile(fd, size)) return false;
  return answerOf(s, status, bytes);
}

// How long the printer may take over one request of a delivery, and the
// whole delivery at most that twenty times over: a printer that keeps the
// job longer has gone, and the job fails instead of holding its caller.
std::chrono::milliseconds answerTimeout() {
  constexpr uint64_t kDefaultMs = 30000, kLongestMs = 3600000;
  return std::chrono::milliseconds(settings::layerSettingMs("printerAnswerTimeoutMs", kDefaultMs, kLongestMs));
}
constexpr int kDeliveryAnswers = 20;

}  // namespace

std::string spoolJobFolder() {
  if (auto folder = settings::layerSettingText("spoolJobFolder")) return *folder;
  return spoolerFolder() + "/jobs";
}

std::string spoolDataPath(uint32_t id) { return spoolJobFolder() + "/" + std::to_string(id) + ".spl"; }

std::optional<SpoolJob> readSpoolJob(uint32_t id) {
  std::string bytes;
  // A regular file only: a FIFO or a folder in its place is no job and never blocks.
  if (!platform::fs::readRegularFile(statusPath(id), bytes, kStatusFileLimit)) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
  if (!doc.is_object() || !doc.contains("id") || !doc["id"].is_number_unsigned() ||
      doc["id"].get<uint64_t>() > UINT32_MAX)
    return std::nullopt;
  // A member of another type (a damaged or foreign file) makes a file that does not read.
  bool typed = true;
  const auto text = [&](const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end()) return std::string();
    if (!it->is_string()) typed = false;
    return it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto count = [&](const char* key, uint64_t most) {
    const auto it = doc.find(key);
    if (it == doc.end()) return uint64_t{0};
    if (!it->is_number_unsigned() || it->get<uint64_t>() > most) typed = false;
    return typed ? it->get<uint64_t>() : uint64_t{0};
  };
  SpoolJob job;
  job.id = doc["id"].get<uint32_t>();
  job.printer = text("printer");
  job.port = text("port");
  job.document = text("document");
  job.datatype = text("datatype");
  job.status = text("status");
  job.bytes = count("bytes", UINT64_MAX);
  job.pages = static_cast<uint32_t>(count("pages", UINT32_MAX));
  job.error = text("error");
  if (!typed) return std::nullopt;
  return job;
}

std::vector<SpoolJob> listSpoolJobs() {
  std::vector<SpoolJob> jobs;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(spoolJobFolder(), ec)) {
    bool data = false;
    const uint32_t id = jobIdOfName(entry.path().filename(), data);
    if (id == 0 || data) continue;
    if (auto job = readSpoolJob(id)) jobs.push_back(*job);
  }
  std::sort(jobs.begin(), jobs.end(), [](const SpoolJob& a, const SpoolJob& b) { return a.id < b.id; });
  return jobs;
}

bool writeSpoolJob(const SpoolJob& job) {
  const nlohmann::json doc = {{"id", job.id},         {"printer", job.printer}, {"port", job.port},
                              {"document", job.document}, {"datatype", job.datatype}, {"status", job.status},
                              {"bytes", job.bytes},   {"pages", job.pages},     {"error", job.error}};
  return platform::fs::writeFileAtomic(statusPath(job.id), doc.dump(2) + "\n");
}

int startSpoolJob(SpoolJob& job) {
  std::error_code ec;
  stdfs::create_directories(spoolJobFolder(), ec);
  platform::fs::FolderLock lock(spoolJobFolder());
  if (!lock.held()) return -1;
  // The job file is the claim of the id: made and held before the status
  // is written, so that a job without a held file is one whose writer is gone.
  uint32_t next = sweepJobFolder() + 1;
  for (int tries = 0; tries < 1000 && next != 0; ++tries, ++next) {
    if (::access(statusPath(next).c_str(), F_OK) == 0) continue;
    const int fd = holdJobFile(spoolDataPath(next), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    job.id = next;
    if (writeSpoolJob(job)) return fd;
    ::unlink(spoolDataPath(next).c_str());
    ::close(fd);
    return -1;
  }
  return -1;
}

bool deliverToPort(const std::string& portName, const std::string& dataPath, std::string& answer) {
  const std::string socket = portSocketPath(portName);
  if (socket.empty()) {
    answer = "the port has no printer";
    return false;
  }
  return deliverToSocket(socket, dataPath, answer);
}

bool deliverToSocket(const std::string& socket, const std::string& dataPath, std::string& answer) {
  const auto timeout = answerTimeout();
  const auto whole = ipc::UnixStream::Clock::now() + timeout * kDeliveryAnswers;
  ipc::UnixStream stream = ipc::UnixStream::connect(socket, std::min(whole, ipc::UnixStream::Clock::now() + timeout));
  const auto bound = [&] { stream.setDeadline(std::min(whole, ipc::UnixStream::Clock::now() + timeout)); };
  const auto ask = [&](uint8_t op, const void* data, size_t size, int32_t& status, std::string& bytes) {
    bound();
    return request(stream, op, data, size, status, bytes);
  };
  if (!stream.isOpen()) {
    answer = "no printer answers on the port";
    return false;
  }
  platform::fs::RegularFile file;
  if (!file.open(dataPath)) {
    answer = "the job file cannot be read";
    return false;
  }
  int32_t status = -1;
  std::string reply;
  if (!ask(kOpen, kPrintChannel, std::char_traits<char>::length(kPrintChannel), status, reply)) {
    answer = "the printer went away";
    return false;
  }
  if (status != 0) {
    answer = reply.empty() ? "the printer refused the job" : reply;
    return false;
  }
  // The job file was closed for writing before its delivery: its size stays.
  for (uint64_t left = file.size(); left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
    bound();
    if (!requestFromFile(stream, kWrite, file.descriptor(), n, status, reply)) {
      answer = "the printer went away";
      return false;
    }
    left -= n;
    if (status != 0) break;  // the printer stopped taking the job; its close says why
  }
  if (!ask(kClose, nullptr, 0, status, reply)) {
    answer = "the printer went away";
    return false;
  }
  answer = reply;
  return status == 0;
}

}  // namespace platform::spooler
