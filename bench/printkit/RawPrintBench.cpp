// The raw print path on a 100 MB page, a photo's JPEG (one long entropy-coded
// segment) and a padded one, each side in a process of its own, whole beside
// socat and in two halves with a peer each: the print call putting the page into its
// job file (the spooler's document calls, up to the moment the simulated
// printer is first asked to take the job) beside cp and a read/write copy,
// and the job's delivery to the simulated printer listening on the port
// beside socat delivering the page into a local socket whose reader keeps
// what it reads in a file, as the printer keeps the page it printed (it
// draws no sheet of paper here: the socket's reader draws none). The
// page is written and synced before any side is timed, so that no side pays
// for its write-back.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../common/ChildRun.h"
#include "ImagingFixtures.h"
#include "printkit/jobs/PrintJob.h"
#include "printkit/jobs/RawPrint.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/vesk/Vesk.h"

namespace fs = std::filesystem;
using namespace orvane::sdk::rendering;

namespace {

constexpr uint64_t kPageBytes = 100ull << 20;
constexpr const char* kPrinter = "Bench Printer";

// A JPEG file of about 100 MB: a small picture behind enough application
// segments that readers skip, so the file is still JPEG data throughout and
// its end is found by passing over segments.
void makePaddedPage(const std::string& path) {
  const std::string picture = imagingfixtures::jpeg(64, 48);
  std::ofstream out(path, std::ios::binary);
  out.write(picture.data(), 2);  // SOI
  std::string segment(65535 + 2, 'x');
  segment[0] = '\xFF';
  segment[1] = '\xE9';
  segment[2] = '\xFF';
  segment[3] = '\xFF';
  for (uint64_t written = 0; written + segment.size() < kPageBytes; written += segment.size()) out << segment;
  out.write(picture.data() + 2, static_cast<std::streamsize>(picture.size() - 2));
}

// A photo's JPEG file of about 100 MB, as a camera's finest setting or a
// scan makes one: the picture is one long entropy-coded segment, its end
// found only by reading to it. Grain over a gradient keeps the coded data
// dense; the size is fitted with a second encoding.
std::string photoJpeg(uint32_t width, uint32_t height) {
  imagingfixtures::JpegOptions options;
  options.quality = 95;
  options.lumaH = options.lumaV = 1;
  return imagingfixtures::jpeg(width, height, options, [width, height](uint32_t x, uint32_t y) {
    uint32_t k = (x * 2654435761u) ^ (y * 2246822519u);
    k ^= k >> 15;
    k *= 2654435761u;
    k ^= k >> 13;
    const auto grain = [&](int shift) { return static_cast<int>((k >> shift) % 81) - 40; };
    const auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    return imagingfixtures::Rgb{clamp(static_cast<int>(x * 200 / width) + 28 + grain(0)),
                                clamp(static_cast<int>(y * 200 / height) + 28 + grain(8)), clamp(128 + grain(16))};
  });
}
void makePhotoPage(const std::string& path) {
  const std::string trial = photoJpeg(1200, 800);
  const double scale = std::sqrt(static_cast<double>(kPageBytes) / static_cast<double>(trial.size()));
  const std::string photo = photoJpeg(static_cast<uint32_t>(1200 * scale), static_cast<uint32_t>(800 * scale));
  std::ofstream(path, std::ios::binary).write(photo.data(), static_cast<std::streamsize>(photo.size()));
}

// A spooler with one printer whose driver names its model.
void makeSpooler(const std::string& folder) {
  fs::create_directories(folder + "/data/Orvane");
  std::ofstream(folder + "/spool/printers.json")
      << R"({"drivers":{"Bench":{"configFile":"drivers/DOVADDA.DLL"}},"printers":[{"name":")" << kPrinter
      << R"(","portName":"BENCH1","driverName":"Bench"}]})";
  std::ofstream(folder + "/data/Orvane/platform.json")
      << R"({"spoolerFolder":")" << folder << R"(/spool","portFolder":")" << folder << R"(/ports"})";
}

// Job files of earlier runs go before the next run, so that the disk does not fill.
void removeJobs(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder + "/spool/jobs", ec)) fs::remove(e.path(), ec);
  fs::remove_all(folder + "/printed", ec);
}

// When the simulated printer makes the job's record folder, the moment it is
// first asked to take the job: the end of the spooling, the start of the
// delivery. Watched from a thread of its own while the print runs.
class DeliveryStart {
public:
  explicit DeliveryStart(const std::string& records) {
    std::error_code ec;
    fs::create_directories(records, ec);
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0 || ::inotify_add_watch(fd_, records.c_str(), IN_CREATE) < 0) return;
    thread_ = std::thread([this] {
      pollfd p{fd_, POLLIN, 0};
      // Bounded by the print: each look waits 50 ms at most.
      while (!stop_) {
        if (::poll(&p, 1, 50) > 0) {
          seen_ = std::chrono::steady_clock::now();
          return;
        }
      }
    });
  }
  ~DeliveryStart() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // The moment, once the watch has ended; nullopt when the printer made no record.
  std::optional<std::chrono::steady_clock::time_point> moment() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::optional<std::chrono::steady_clock::time_point> seen_;
};

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Prints the whole call's time; its two halves (spooling, delivery) go to
// <folder>/raw-halves for the parent.
int runRaw(const std::string& folder, bool keep) {
  ::setenv("HOME", folder.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  struct NoPaths : jobs::IJobPrintPaths {
    jobs::JobRun StartPrint(jobs::CPrintJob&, const std::string&) override { return {}; }
    jobs::JobRun startDriverPrint(jobs::CPrintJob&, const std::string&) override { return {}; }
  } paths;
  jobs::CPrintJob job(1, paths);
  job.printerNameOfDriver = kPrinter;
  job.imagePaths = {folder + "/page.jpg"};
  job.settings.copies = 1;
  job.settings.size = 4;    // A4
  job.settings.media = 12;  // photographic
  job.settings.borderless = 2;
  job.capabilityDictionary = printer::Judgement::Consumer;
  job.sendDataFormat = 3;
  auto capability = std::make_shared<printer::CPrinterCapability>();
  capability->m_PaperSizeTable = VESK_BuiltinPaperSizeTable();
  job.capability = capability;
  std::ifstream cap(folder + "/capability.xml", std::ios::binary);
  job.capabilityResponse.assign(std::istreambuf_iterator<char>(cap), {});
  DeliveryStart delivery(folder + "/printed");
  const auto start = std::chrono::steady_clock::now();
  jobs::JobRun run = jobs::StartRawPrint(job, "en");
  if (run.handOver) run = run.handOver();
  const auto end = std::chrono::steady_clock::now();
  const auto handed = delivery.moment();
  if (!run.success || !handed) {
    std::fprintf(stderr, "raw print failed: %s\n", run.success ? "the printer made no record" : run.answer.c_str());
    return 1;
  }
  if (!keep) removeJobs(folder);
  std::ofstream(folder + "/raw-halves") << msBetween(start, *handed) << ' ' << msBetween(*handed, end) << '\n';
  std::printf("%.3f\n", msBetween(start, end));
  return 0;
}

int runCopy(const std::string& folder, bool keep) {
  const auto start = std::chrono::steady_clock::now();
  std::FILE* in = std::fopen((folder + "/page.jpg").c_str(), "rb");
  std::FILE* out = std::fopen((folder + "/copy.jpg").c_str(), "wb");
  if (in == nullptr || out == nullptr) return 1;
  std::vector<char> buffer(1u << 20);
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
    if (std::fwrite(buffer.data(), 1, n, out) != n) return 1;
  std::fclose(in);
  if (std::fclose(out) != 0) return 1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!keep) fs::remove(folder + "/copy.jpg");
  std::printf("%.3f\n", ms);
  return 0;
}

// A program run to its end; false unless it exits with 0.
bool runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runProgramCase(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  if (!runProgram(args)) return 1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", ms);
  return 0;
}

// FNV-1a of bytes, for comparing what a side delivered with the page.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  uint64_t bytes = 0;
  void add(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 1099511628211ull;
    bytes += n;
  }
  bool operator==(const Digest&) const = default;
};

Digest digestOf(const std::string& path, uint64_t skip = 0, uint64_t length = UINT64_MAX) {
  Digest d;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(skip));
  std::vector<char> buffer(1u << 20);
  while (length > 0 && in) {
    in.read(buffer.data(), static_cast<std::streamsize>(std::min<uint64_t>(length, buffer.size())));
    const auto n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    d.add(buffer.data(), n);
    length -= n;
  }
  return d;
}

// The socket peer: socat delivers the page into a local socket, as the
// spooler delivers a job to the printer's port, and a reader on this side
// keeps what it reads in <folder>/received, written and synced as the
// printer's page record is. Timed until both have ended.
int runSocketCase(const std::string& folder, bool keep) {
  const std::string path = folder + "/sink", received = folder + "/received";
  ::unlink(path.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  path.copy(a.sun_path, sizeof a.sun_path - 1);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener, 1) != 0)
    return 1;
  const auto start = std::chrono::steady_clock::now();
  bool stored = false;
  std::thread reader([&] {
    // Bounded: the connection is awaited 30 s at most.
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return;
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int out = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool fine = c >= 0 && out >= 0;
    std::vector<char> buffer(1u << 20);
    for (ssize_t n; fine && (n = ::read(c, buffer.data(), buffer.size())) > 0;)
      fine = ::write(out, buffer.data(), size_t(n)) == n;
    stored = fine && ::fsync(out) == 0;
    if (out >= 0) ::close(out);
    if (c >= 0) ::close(c);
  });
  // socat with the 1 MB buffer it would be given for a large file, the size
  // of our requests to the printer.
  const bool delivered =
      runProgram({"socat", "-u", "-b", "1048576", "OPEN:" + folder + "/page.jpg,rdonly", "UNIX-CONNECT:" + path});
  if (!delivered) ::shutdown(listener, SHUT_RDWR);
  reader.join();
  const auto end = std::chrono::steady_clock::now();
  ::close(listener);
  ::unlink(path.c_str());
  if (!keep) ::unlink(received.c_str());
  if (!delivered || !stored) return 1;
  std::printf("%.3f\n", msBetween(start, end));
  return 0;
}

// The printer's record of the one kept raw run: the page it printed must be the page, byte for byte.
std::string checkPrinted(const std::string& folder, const Digest& page) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder + "/printed", ec))
    if (e.is_regular_file(ec) && e.file_size(ec) == page.bytes && digestOf(e.path().string()) == page)
      return "the simulated printer printed the page byte for byte";
  return "FAILED: the simulated printer printed no such page";
}

// Both halves of the raw print path and the whole of it beside their peers,
// on the page at <folder>/page.jpg; false when a side failed or a check did.
bool measurePage(const std::string& folder, const std::string& kind) {
  ::sync();
  const int repeat = benchchild::repetitions();
  const std::string self = fs::canonical("/proc/self/exe").string();
  const Digest page = digestOf(folder + "/page.jpg");
  const double mb = static_cast<double>(page.bytes) / (1 << 20);
  const bool haveSocat = runProgram({"sh", "-c", "command -v socat >/dev/null"});
  std::vector<std::vector<std::string>> sides = {{"--case", "raw", folder}, {"--case", "copy", folder}, {"--case", "cp", folder}};
  if (haveSocat) sides.push_back({"--case", "socat", folder});
  // Pairs in alternating order, as benchchild::interleaved runs them, with
  // the halves of each raw run read from the file it leaves.
  std::vector<benchchild::Series> runs(sides.size());
  benchchild::Series spooling, delivery;
  for (int i = 0; i < repeat && runs[0].ok; ++i)
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t s = i % 2 ? sides.size() - 1 - k : k;
      const benchchild::Run r = benchchild::child(self, sides[s]);
      runs[s].add(r);
      if (s != 0) continue;
      benchchild::Run half = r, other = r;
      std::ifstream(folder + "/raw-halves") >> half.ms >> other.ms;
      spooling.add(half);
      delivery.add(other);
    }
  // One more run of each side with its output kept, for the checks.
  bool fine = true;
  const bool rawKept = benchchild::child(self, {"--case", "raw", folder, "keep"}).ok;
  const std::string rawCheck = rawKept ? checkPrinted(folder, page) : "FAILED: the raw print failed";
  removeJobs(folder);
  auto copyCheck = [&](const char* side) {
    const bool kept = benchchild::child(self, {"--case", side, folder, "keep"}).ok;
    const bool same = kept && digestOf(folder + "/copy.jpg") == page;
    fs::remove(folder + "/copy.jpg");
    return std::string(same ? "the copy is the page byte for byte" : "FAILED: the copy differs from the page");
  };
  std::printf("%s of %.0f MB, written and synced before timing; median [range] of %d alternating runs a side; "
              "ours: the print call on one thread, the simulated printer reading the job on another\n",
              kind.c_str(), mb, repeat);
  std::printf("raw print path, whole (job file, then delivery to the simulated printer): %.1f ms [%.1f-%.1f], %.0f MB/s, "
              "peak %.1f MB; check: %s\n",
              runs[0].median(), runs[0].low(), runs[0].high(), mb / (runs[0].median() / 1000), runs[0].rssKb / 1024.0,
              rawCheck.c_str());
  if (!runs[0].ok || rawCheck.rfind("FAILED", 0) == 0) fine = false;
  const std::string spooled = "ours: " + rawCheck + ", as the job file carried it";
  benchchild::printRow("page into the job file (the print call up to the delivery) beside cp", spooling, runs[2],
                       "cp PAGE COPY", copyCheck("cp") + "; " + spooled, 1, 1);
  benchchild::printRow("page into the job file (the print call up to the delivery) beside a read/write copy", spooling,
                       runs[1], "fread/fwrite of 1 MB pieces into a new file", copyCheck("copy") + "; " + spooled, 1, 1);
  if (haveSocat) {
    const bool kept = benchchild::child(self, {"--case", "socat", folder, "keep"}).ok;
    const bool same = kept && digestOf(folder + "/received") == page;
    fs::remove(folder + "/received");
    const std::string socat =
        "socat -u -b 1048576 OPEN:PAGE,rdonly UNIX-CONNECT:SOCKET, its reader writing what it reads into a file and "
        "syncing it once";
    const std::string check =
        std::string(same ? "the reader stored the page byte for byte" : "FAILED: the reader stored other bytes") +
        "; ours: " + rawCheck;
    benchchild::printRow("raw print path, whole, beside a socket delivery of the page", runs[0], runs[3],
                         socat + " (ours also spools the job, and the printer parses it)", check, 2, 2);
    benchchild::printRow("delivery of the job to the simulated printer beside a socket delivery", delivery, runs[3],
                         socat + " (the printer also parses the job)", check, 2, 2);
    if (!same) fine = false;
  } else {
    std::printf("delivery of the job to the simulated printer beside a socket delivery\n"
                "  peer MISSING: socat (install socat, as scripts/bench does)\n");
    fine = false;
  }
  for (const auto& r : runs) fine = fine && r.ok;
  return fine;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: printkit_rawprint_bench [CAPABILITY.xml]\n"
                "  The raw print path on a 100 MB page (a photo's JPEG, then a padded one), whole and in two\n"
                "  halves: the page into its job file beside copying the file (cp, a read/write loop), and\n"
                "  the job's delivery to the simulated printer\n"
                "  beside socat delivering the page into a local socket whose reader stores it: median and\n"
                "  range of BENCH_REPEAT alternating runs a side (default 15), the check of each side's output.\n");
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--make-pages") == 0) {
    makePhotoPage(std::string(argv[2]) + "/photo.jpg");
    makePaddedPage(std::string(argv[2]) + "/padded.jpg");
    std::printf("0\n");
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--case") == 0) {
    const std::string side = argv[2], folder = argv[3];
    const bool keep = argc == 5 && std::strcmp(argv[4], "keep") == 0;
    if (side == "raw") return runRaw(folder, keep);
    if (side == "copy") return runCopy(folder, keep);
    if (side == "cp") {
      const int code = runProgramCase({"cp", folder + "/page.jpg", folder + "/copy.jpg"});
      if (!keep) fs::remove(folder + "/copy.jpg");
      return code;
    }
    if (side == "socat") return runSocketCase(folder, keep);
    return 2;
  }
  const std::string capability = argc >= 2 ? argv[1] : "build/release/testbed/printers/consumer/capability.xml";
  std::string pattern = (fs::temp_directory_path() / "rawprint-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string folder = pattern;
  std::error_code ec;
  fs::create_directories(folder + "/spool", ec);
  fs::copy_file(capability, folder + "/capability.xml", ec);
  if (ec) {
    std::fprintf(stderr, "rawprint bench: no capability at %s\n", capability.c_str());
    return 1;
  }
  makeSpooler(folder);
  // Made in a child: a process's peak memory passes on to the children it starts.
  const std::string self = fs::canonical("/proc/self/exe").string();
  if (!benchchild::child(self, {"--make-pages", folder}).ok) {
    std::fprintf(stderr, "rawprint bench: the pages could not be made in %s\n", folder.c_str());
    return 1;
  }
  // The simulated printer of the capability's model folder, on the printer's port.
  const fs::path model = fs::path(capability).parent_path();
  const std::string simprinter = (model.parent_path().parent_path() / "bin" / "simprinter").string();
  pid_t printer = 0;
  {
    std::vector<std::string> args = {simprinter, "--model", model.string(), "--socket", folder + "/ports/BENCH1",
                                     "--record", folder + "/printed", "no-sheets"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    fs::create_directories(folder + "/ports", ec);
    if (posix_spawn(&printer, simprinter.c_str(), &quiet, nullptr, argv.data(), environ) != 0) printer = 0;
    posix_spawn_file_actions_destroy(&quiet);
    // Bounded: 200 looks 10 ms apart.
    for (int i = 0; i < 200 && printer != 0 && !fs::exists(folder + "/ports/BENCH1"); ++i) ::usleep(10000);
    if (printer == 0 || !fs::exists(folder + "/ports/BENCH1")) {
      std::fprintf(stderr, "rawprint bench: the simulated printer %s did not start\n", simprinter.c_str());
      return 1;
    }
  }
  // Each page in turn at page.jpg, where every side reads it.
  int status = 0;
  for (const auto& [file, kind] : {std::pair{"photo.jpg", "a photo's JPEG page (one entropy-coded segment)"},
                                  std::pair{"padded.jpg", "a padded JPEG page (its end found by passing segments)"}}) {
    fs::rename(folder + "/" + file, folder + "/page.jpg", ec);
    if (ec || !measurePage(folder, kind)) status = 1;
    fs::rename(folder + "/page.jpg", folder + "/" + file, ec);
  }
  ::kill(printer, SIGTERM);
  ::waitpid(printer, nullptr, 0);
  fs::remove_all(folder, ec);
  return status;
}
