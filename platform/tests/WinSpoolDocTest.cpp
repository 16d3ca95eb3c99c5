// The spooler's document calls over the embedded spooler: job files and their
// statuses, the datatypes a document may have, calls out of order, and the
// identity calls that go with a print job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/spooler/SpoolJobs.h"
#include "platform/win32/WinFile.h"
#include "platform/win32/WinSpool.h"
#include "platform/win32/WinSystem.h"

namespace fs = std::filesystem;
using namespace platform::win32;

namespace {

class WinSpoolDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("pl-spooldoc-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "spool");
    fs::create_directories(root / "data" / "Orvane");
    std::ofstream(root / "spool" / "printers.json")
        << R"({"drivers":{"D":{"configFile":"d/DOVADAB.DLL"}},"printers":[)"
           R"({"name":"P","portName":"NOPRINTER","driverName":"D"},)"
           R"({"name":"Away","portName":"USB9","driverName":"D","attributes":1024}]})";
    std::ofstream(root / "data" / "Orvane" / "platform.json")
        << nlohmann::json{{"spoolerFolder", (root / "spool").string()}, {"portFolder", (root / "ports").string()}};
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  void TearDown() override {
    setSpoolFaults({});
    fs::remove_all(root);
  }
  HANDLE open(std::u16string name = u"P") {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    return h;
  }
  DWORD start(HANDLE h, const char16_t* datatype, LPWSTR output = nullptr) {
    std::u16string doc = u"Holiday", type = datatype ? datatype : u"";
    DOC_INFO_1W info{doc.data(), output, datatype ? type.data() : nullptr};
    return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  }
  fs::path root;
};

}  // namespace

TEST_F(WinSpoolDoc, ADocumentBecomesAJobFileWithItsStatus) {
  HANDLE h = open();
  const DWORD id = start(h, u"RAW");
  ASSERT_GT(id, 0u);
  EXPECT_EQ(platform::spooler::readSpoolJob(id)->status, "spooling");
  EXPECT_EQ(start(h, u"RAW"), 0u) << "one document at a time";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  ASSERT_TRUE(StartPagePrinter(h));
  char bytes[] = "page bytes";
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, bytes, 10, &written));
  EXPECT_EQ(written, 10u);
  EXPECT_TRUE(EndPagePrinter(h));
  std::ifstream data(platform::spooler::spoolDataPath(id), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(data), {}), "page bytes");
  // No printer on the port: the job could not be delivered, and the call says so.
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
  const auto job = platform::spooler::readSpoolJob(id);
  EXPECT_EQ(job->status, "error");
  EXPECT_EQ(job->error, "no printer answers on the port");
  EXPECT_EQ(job->pages, 1u);
  EXPECT_EQ(job->bytes, 10u);
  EXPECT_EQ(job->document, "Holiday");
  EXPECT_FALSE(fs::exists(platform::spooler::spoolDataPath(id)));
  EXPECT_FALSE(WritePrinter(h, bytes, 10, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

  // The next document gets the next id; closing the handle gives it up.
  const DWORD next = start(h, u"XPS_PASS");
  EXPECT_EQ(next, id + 1);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_EQ(platform::spooler::readSpoolJob(next)->status, "aborted");
  EXPECT_FALSE(fs::exists(platform::spooler::spoolDataPath(next)));
  EXPECT_EQ(platform::spooler::listSpoolJobs().size(), 2u);
}

// Bytes taken from a file land in the job file after those written before,
// the file's position moves on by what was taken, and the faults of
// WritePrinter hold for them as well.
TEST_F(WinSpoolDoc, AFilesBytesGoIntoTheJobFileFromItsPosition) {
  std::string page(300000, '\0');
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>(i * 7 + i / 251);
  std::ofstream(root / "page.bin", std::ios::binary) << page;
  const std::u16string path = (root / "page.bin").u16string();
  struct Case {
    const char* name;
    SpoolFaults faults;
    DWORD want;       // bytes asked for after the 4 written first
    BOOL ok;
    DWORD written;
    DWORD error;      // when not ok
  };
  SpoolFaults failAfter, shortAfter, disk;
  failAfter.failWriteAfter = 1004;
  shortAfter.shortWriteAfter = 70004;
  disk.diskBytes = 5;
  const Case cases[] = {
      {"whole", {}, 299000, 1, 299000, 0},
      {"the file ends first", {}, 300000, 0, 299000, ERROR_HANDLE_EOF},
      {"write fails", failAfter, 299000, 0, 1000, ERROR_GEN_FAILURE},
      {"short write", shortAfter, 299000, 1, 70000, 0},
      {"disk full", disk, 299000, 0, 1, ERROR_DISK_FULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = open();
    const DWORD id = start(h, u"RAW");
    ASSERT_GT(id, 0u);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char skipped[1000];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, skipped, sizeof skipped, &read, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("head"), 4, &written));
    setSpoolFaults(c.faults);
    const BOOL ok = WritePrinterFromFile(h, file, c.want, &written);
    setSpoolFaults({});
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(written, c.written);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    std::ifstream data(platform::spooler::spoolDataPath(id), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(data), {}), "head" + page.substr(1000, written));
    // The next byte read is the first one not taken.
    char next = 0;
    if (1000 + written < page.size()) {
      ASSERT_TRUE(ReadFile(file, &next, 1, &read, nullptr));
      EXPECT_EQ(next, page[1000 + written]);
    }
    EXPECT_TRUE(AbortPrinter(h));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(ClosePrinter(h));
  }
  HANDLE h = open();
  ASSERT_GT(start(h, u"RAW"), 0u);
  DWORD written = 7;
  EXPECT_FALSE(WritePrinterFromFile(h, h, 10, &written)) << "a printer handle is no file";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(WinSpoolDoc, WhatADocumentMayBeAndCallsOutOfOrder) {
  HANDLE h = open();
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_FALSE(AbortPrinter(h));
  EXPECT_EQ(start(h, u"EMF"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
  std::u16string file = u"/tmp/elsewhere.prn";
  EXPECT_EQ(start(h, u"RAW", file.data()), 0u) << "only the spooler's own job files are written";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const DWORD id = start(h, nullptr);  // the driver's default, RAW
  ASSERT_GT(id, 0u);
  EXPECT_EQ(platform::spooler::readSpoolJob(id)->datatype, "RAW");
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_EQ(platform::spooler::readSpoolJob(id)->status, "aborted");
  ClosePrinter(h);

  HANDLE away = open(u"Away");
  EXPECT_EQ(start(away, u"RAW"), 0u) << "a printer that works offline";
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  ClosePrinter(away);
  EXPECT_FALSE(StartDocPrinterW(reinterpret_cast<HANDLE>(12345), 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

namespace {

std::string jobFile(uint32_t id, const char* extension) {
  return platform::spooler::spoolJobFolder() + "/" + std::to_string(id) + extension;
}
void writeStatus(uint32_t id, const char* status) {
  std::ofstream(jobFile(id, ".json")) << nlohmann::json{{"id", id}, {"status", status}, {"bytes", 5}};
}
size_t filesEndingIn(const std::string& extension) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(platform::spooler::spoolJobFolder()))
    n += e.path().filename().string().ends_with(extension);
  return n;
}

}  // namespace

// A job is alive while its writer holds its job file: a job file nobody
// holds is a killed writer's, and the next start ends its job.
TEST_F(WinSpoolDoc, JobsOfWritersThatAreGoneEndAndTheNewestFinishedAreKept) {
  fs::create_directories(platform::spooler::spoolJobFolder());
  constexpr uint32_t kFinished = platform::spooler::kFinishedSpoolJobsKept + 50;
  for (uint32_t id = 1; id <= kFinished; ++id) writeStatus(id, "completed");
  const uint32_t spooling = kFinished + 1, unclaimed = kFinished + 2, delivered = kFinished + 3;
  writeStatus(spooling, "spooling");
  std::ofstream(jobFile(spooling, ".spl")) << "partial";
  std::ofstream(jobFile(unclaimed, ".spl")) << "killed before its status";
  writeStatus(delivered, "completed");
  std::ofstream(jobFile(delivered, ".spl")) << "killed before its file went";

  HANDLE first = open(), second = open();
  const DWORD live = start(first, u"RAW");
  ASSERT_EQ(live, delivered + 1);
  const auto swept = platform::spooler::readSpoolJob(spooling);
  ASSERT_TRUE(swept);
  EXPECT_EQ(swept->status, "aborted");
  EXPECT_EQ(swept->bytes, 5u);
  EXPECT_EQ(platform::spooler::readSpoolJob(delivered)->status, "completed");
  EXPECT_EQ(filesEndingIn(".spl"), 1u) << "only the live job's file is left";
  EXPECT_FALSE(platform::spooler::readSpoolJob(unclaimed));
  // The finished jobs beyond the newest are gone (the unclaimed id had no
  // status to keep); the live one is not counted.
  EXPECT_EQ(filesEndingIn(".json"), platform::spooler::kFinishedSpoolJobsKept + 1);
  const uint32_t oldestKept = delivered - platform::spooler::kFinishedSpoolJobsKept;
  EXPECT_FALSE(platform::spooler::readSpoolJob(oldestKept - 1));
  EXPECT_TRUE(platform::spooler::readSpoolJob(oldestKept));

  // A document open on another handle is held: the next start leaves it be.
  char bytes[] = "page";
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(first, bytes, 4, &written));
  EXPECT_EQ(start(second, u"RAW"), live + 1);
  EXPECT_EQ(platform::spooler::readSpoolJob(live)->status, "spooling");
  EXPECT_TRUE(WritePrinter(first, bytes, 4, &written));
  EXPECT_FALSE(EndDocPrinter(first));
  EXPECT_EQ(platform::spooler::readSpoolJob(live)->bytes, 8u);
  EXPECT_TRUE(ClosePrinter(first));
  EXPECT_TRUE(ClosePrinter(second));
  EXPECT_EQ(filesEndingIn(".spl"), 0u);
}

// Writers killed at any moment of a document leave nothing behind that
// the next start does not end: no job stays "spooling", no job file stays.
TEST_F(WinSpoolDoc, AWriterKilledMidDocumentLeavesNoJobOpen) {
  const auto document = [this](bool end) {
    HANDLE h = open();
    if (start(h, u"RAW") == 0) return false;
    static std::string page(64 * 1024, 'p');
    DWORD written = 0;
    for (int i = 0; i < 4; ++i) WritePrinter(h, page.data(), static_cast<DWORD>(page.size()), &written);
    if (end) EndDocPrinter(h);
    return ClosePrinter(h) != 0;
  };
  const auto expectNoneOpen = [&](const std::string& when) {
    for (const auto& job : platform::spooler::listSpoolJobs()) EXPECT_NE(job.status, "spooling") << when;
    EXPECT_EQ(filesEndingIn(".spl"), 0u) << when;
    EXPECT_EQ(filesEndingIn(".tmp"), 0u) << when;
  };
  const auto startAndAbort = [&] {
    HANDLE h = open();
    EXPECT_GT(start(h, u"RAW"), 0u);
    EXPECT_TRUE(AbortPrinter(h));
    ClosePrinter(h);
  };
  // How long one document takes here: the kills are spread over two of them.
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(document(true));
  const auto span =
      2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count() + 1;

  std::mt19937 random(7);
  for (int round = 0; round < 8; ++round) {
    int said[2], hold[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(said[0]);
      ::close(hold[1]);
      // The first round waits inside its document until it is killed.
      HANDLE h = open();
      if (round == 0) {
        if (start(h, u"RAW") == 0 || ::write(said[1], "s", 1) != 1) ::_exit(1);
        char byte;
        while (::read(hold[0], &byte, 1) != 0) {
        }
        ::_exit(0);
      }
      for (int i = 0;; ++i) {
        document(i % 2 == 0);
        if (::write(said[1], "s", 1) != 1) ::_exit(1);
      }
    }
    ::close(said[1]);
    ::close(hold[0]);
    char byte = 0;
    ASSERT_EQ(::read(said[0], &byte, 1), 1) << "round " << round;
    if (round == 0) {
      // Its writer lives: another start leaves the document open.
      startAndAbort();
      const auto jobs = platform::spooler::listSpoolJobs();
      ASSERT_GE(jobs.size(), 2u);
      EXPECT_EQ(jobs[jobs.size() - 2].status, "spooling");
      EXPECT_EQ(filesEndingIn(".spl"), 1u);
    } else {
      ::usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(span)));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(said[0]);
    ::close(hold[1]);
    startAndAbort();
    expectNoneOpen("round " + std::to_string(round));
  }
}

TEST(WinIdentity, NamesAnswerTheirSizesAndTheProcessorIsMapped) {
  DWORD size = 0;
  EXPECT_FALSE(GetUserNameA(nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(size, 1u);
  std::string user(size, '\0');
  ASSERT_TRUE(GetUserNameA(user.data(), &size));
  EXPECT_EQ(size, user.size());
  size = 1;
  char small[1];
  EXPECT_FALSE(GetComputerNameA(small, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  std::string host(size, '\0');
  ASSERT_TRUE(GetComputerNameA(host.data(), &size));
  EXPECT_EQ(size + 1, host.size()) << "the length without its NUL";

  const struct {
    const char* machine;
    WORD architecture;
  } cases[] = {{"x86_64", PROCESSOR_ARCHITECTURE_AMD64}, {"aarch64", PROCESSOR_ARCHITECTURE_ARM64},
               {"armv7l", PROCESSOR_ARCHITECTURE_ARM},   {"i686", PROCESSOR_ARCHITECTURE_INTEL},
               {"riscv64", PROCESSOR_ARCHITECTURE_UNKNOWN}};
  for (const auto& c : cases) EXPECT_EQ(processorArchitectureOf(c.machine), c.architecture) << c.machine;
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  EXPECT_NE(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_UNKNOWN);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

// A status file any process may have written: one of another shape is a job
// that does not read (never an exception or a wrapped number), a FIFO in its
// place is none and does not block, and the other jobs are still listed.
TEST_F(WinSpoolDoc, StatusFilesThatDoNotReadAreNoJob) {
  const fs::path jobs = root / "spool" / "jobs";
  fs::create_directories(jobs);
  std::ofstream(jobs / "1.json") << R"({"id":1,"printer":"P","status":"completed","bytes":10,"pages":1})";
  const char* damaged[] = {
      R"({"id":2,"printer":5})",           R"({"id":2,"status":["completed"]})",
      R"({"id":2,"error":null})",          R"({"id":2,"pages":1.5e20})",
      R"({"id":2,"bytes":-1})",            R"({"id":2,"pages":4294967296})",
      R"({"id":4294967298})",              R"({"id":2,"document":{"name":"x"}})",
  };
  for (const char* text : damaged) {
    std::ofstream(jobs / "2.json", std::ios::trunc) << text;
    EXPECT_FALSE(platform::spooler::readSpoolJob(2)) << text;
    EXPECT_EQ(platform::spooler::listSpoolJobs().size(), 1u) << text;
  }
  fs::remove(jobs / "2.json");
  ASSERT_EQ(::mkfifo((jobs / "2.json").c_str(), 0600), 0);
  EXPECT_FALSE(platform::spooler::readSpoolJob(2));
  const auto listed = platform::spooler::listSpoolJobs();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].status, "completed");
  EXPECT_EQ(listed[0].pages, 1u);
}
