// The spooler's document calls over the embedded spooler: job files and their
// statuses, the datatypes a document may have, calls out of order, and the
// identity calls that go with a print job.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/spooler/SpoolJobs.h"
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
