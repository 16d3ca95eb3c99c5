// The SDK's own record files (the printer registry, its cache files, the
// layouts) when something else stands in their place: a FIFO, a device or a
// folder is no file and never holds a request; a file too large to be one of
// ours is refused unread and left as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "SdkTestSupport.h"
#include "printkit/base/FileUtil.h"
#include "printkit/layouts/Svg.h"
#include "printkit/printer/registry/PrinterManager.h"

using namespace orvane::sdk::rendering;
using printer::CPrinterDevice;
using printer::CPrinterManager;
using util::FileUtil;

namespace {

enum class Kind { Fifo, Device, Folder, Oversize };

const char* nameOf(Kind k) {
  switch (k) {
    case Kind::Fifo: return "FIFO";
    case Kind::Device: return "device";
    case Kind::Folder: return "folder";
    case Kind::Oversize: return "oversize file";
  }
  return "";
}

// A JSON text that parses but is larger than any record the SDK writes.
std::string oversizeJson(const std::string& members) {
  return "{" + members + std::string(FileUtil::kRecordFileLimit, ' ') + "}";
}

void putInPlace(const std::string& path, Kind kind, const std::string& oversize) {
  sdktest::fs::remove_all(path);
  switch (kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Kind::Device: sdktest::fs::create_symlink("/dev/null", path); break;
    case Kind::Folder: sdktest::fs::create_directories(path); break;
    case Kind::Oversize: sdktest::writeFile(path, oversize); break;
  }
}

// Runs `step` on a thread of its own; false when it is still running after a
// few seconds. A reader blocked on the FIFO is then set free with an end of
// file, so that a failing test fails instead of hanging.
bool finishesInTime(const std::string& fifo, const std::function<void()>& step) {
  std::packaged_task<void()> task(step);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool inTime = done.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  runner.join();
  return inTime;
}

}  // namespace

TEST(RecordFileKinds, RegistryFilesThatAreNoFileHoldNoRequest) {
  const Kind kinds[] = {Kind::Fifo, Kind::Device, Kind::Folder, Kind::Oversize};
  struct Case {
    const char* file;
    const char* oversizeMembers;  // what an oversize file of this name would say
    // The request, and what it answers when the file is not one of ours.
    std::function<void(CPrinterManager&)> check;
  } cases[] = {
      {"printer_list.json", R"("a":"1")",
       [](CPrinterManager& m) {
         EXPECT_EQ(m.GetPrinterNumber("a"), -1);
         EXPECT_TRUE(m.GetAllPrinters().empty());
       }},
      {"common_printer_1.json", R"("printerModelName":"Orvane PX-101")",
       [](CPrinterManager& m) {
         EXPECT_EQ(m.GetPrinterDeviceFromCommonPrinterFile("1"), "");
         EXPECT_TRUE(m.GetAllPrinters().empty());
       }},
      // One that cannot be read is rebuilt from the files present, so an
      // oversize one is not kept.
      {"printer_manager.json", nullptr, [](CPrinterManager& m) { m.SetPrinterIdToSettingFile("b"); }},
      {"GetCapabilityResponse_1", nullptr,
       [](CPrinterManager&) {
         CPrinterDevice d;
         d.capabilityResponse = "kept";
         d.loadSettingFile(1);
         EXPECT_EQ(d.capabilityResponse, "kept");
       }},
  };
  for (const Case& c : cases) {
    for (Kind kind : kinds) {
      if (kind == Kind::Oversize && c.oversizeMembers == nullptr) continue;
      SCOPED_TRACE(std::string(c.file) + " as a " + nameOf(kind));
      sdktest::TempBase base;
      CPrinterManager m;
      CPrinterDevice d;
      d.printerId = "a";
      d.printerNameOfDriver = d.printerModelName = "Orvane PX-101";
      d.capabilityResponse = "<a/>";
      d.configurationResponse = "<b/>";
      const int32_t n = m.SetPrinterIdToSettingFile("a");
      ASSERT_EQ(n, 1);
      ASSERT_TRUE(m.SavePrinterToSettingFile(d, n));
      const std::string path = base / ("settings/printer/" + std::string(c.file));
      const std::string oversize = c.oversizeMembers ? oversizeJson(c.oversizeMembers) : "";
      putInPlace(path, kind, oversize);
      EXPECT_TRUE(finishesInTime(path, [&] { c.check(m); }));
      if (kind == Kind::Oversize) {
        EXPECT_EQ(sdktest::fs::file_size(path), oversize.size()) << "left as it is";
      }
    }
  }
}

TEST(RecordFileKinds, LayoutFilesPastTheLimitAreNeitherReadNorWritten) {
  sdktest::TempBase base;
  const std::string store = base / "svgs";
  const std::string layout =
      R"({"name":"big","content":"<svg/>","metaData":{"k":1},"imageIdList":["i1"],"thumbnailPath":""})";
  svg::CSvg saved(layout);
  ASSERT_TRUE(saved.SaveFiles(store));
  sdktest::writeFile(store + "/big/metadata.json", oversizeJson(R"("k":1)"));
  svg::CSvg loaded;
  EXPECT_FALSE(loaded.LoadFiles(store, "big"));

  const std::string content(FileUtil::kRecordFileLimit + 1, 'x');
  svg::CSvg large(
      R"({"name":"large","content":")" + content +
      R"(","metaData":{},"imageIdList":[],"thumbnailPath":""})");
  EXPECT_FALSE(large.SaveFiles(store)) << "a layout that could not be read back is not stored";
  EXPECT_FALSE(sdktest::exists(store + "/large"));
}
