// The printer command path on one 100 MB page beside copying the same file:
// throughput and peak resident memory, each side in a process of its own.
// The page goes through the spooler's document calls into a job file, as a
// print does; no printer listens on the port, so delivery is left out.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
// segments that readers skip, so the file is still JPEG data throughout.
void makePage(const std::string& path) {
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

// A spooler with one printer whose driver names its model; its port has no printer.
void makeSpooler(const std::string& folder) {
  fs::create_directories(folder + "/data/Orvane");
  std::ofstream(folder + "/spool/printers.json")
      << R"({"drivers":{"Bench":{"configFile":"drivers/DOVADDA.DLL"}},"printers":[{"name":")" << kPrinter
      << R"(","portName":"BENCH1","driverName":"Bench"}]})";
  std::ofstream(folder + "/data/Orvane/platform.json")
      << R"({"spoolerFolder":")" << folder << R"(/spool","portFolder":")" << folder << R"(/ports"})";
}

int runRaw(const std::string& folder) {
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
  const auto start = std::chrono::steady_clock::now();
  jobs::JobRun run = jobs::StartRawPrint(job, "en");
  if (run.handOver) run = run.handOver();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!run.success) {
    std::fprintf(stderr, "raw print failed: %s\n", run.answer.c_str());
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}

int runCopy(const std::string& folder) {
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
  fs::remove(folder + "/copy.jpg");
  std::printf("%.3f\n", ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: printkit_rawprint_bench [CAPABILITY.xml]\n"
                "  The raw print path on a 100 MB page beside copying the file; BENCH_REPEAT runs per side.\n");
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0)
    return std::strcmp(argv[2], "raw") == 0 ? runRaw(argv[3]) : runCopy(argv[3]);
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
  makePage(folder + "/page.jpg");
  const char* repeatText = std::getenv("BENCH_REPEAT");
  const int repeat = repeatText ? std::max(1, std::atoi(repeatText)) : 3;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const double mb = static_cast<double>(fs::file_size(folder + "/page.jpg")) / (1 << 20);
  std::printf("%-36s %10s %10s %10s\n", "one page of 100 MB", "ms", "MB/s", "peak MB");
  int status = 0;
  for (const char* side : {"raw", "copy"}) {
    const benchchild::Run r = benchchild::best(self, {"--case", side, folder}, repeat);
    if (!r.ok) {
      std::printf("%-36s failed\n", side);
      status = 1;
      continue;
    }
    std::printf("%-36s %10.1f %10.1f %10.1f\n",
                std::strcmp(side, "raw") == 0 ? "raw print path (job file)" : "copying the file", r.ms,
                mb / (r.ms / 1000), r.rssKb / 1024.0);
  }
  fs::remove_all(folder, ec);
  return status;
}
