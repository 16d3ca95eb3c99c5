#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "PrinterChannelSupport.h"
#include "platform/ipc/UnixSocket.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/printer/capability/ByteBuffer.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/sdk/KrelController.h"
#include "testbed/printer/ChannelProtocol.h"

namespace printer = orvane::sdk::rendering::printer;
using printer::CPrinterCapability;
using sdktest::PrinterChannelTest;
using testbed::printer::FaultModes;

namespace {

FaultModes faults(std::initializer_list<const char*> words) {
  FaultModes f;
  for (const char* w : words) EXPECT_TRUE(f.parse(w)) << w;
  return f;
}

struct Outcome {
  bool ok = false;
  int32_t kind = 0;
  std::string deviceId, capability, configuration;
};

Outcome acquire(int32_t kind, const std::string& name = "Orvane PX-101") {
  CPrinterCapability cap;
  Outcome o;
  o.kind = kind;
  o.ok = cap.Acquire(name, o.kind, o.deviceId, o.capability, o.configuration);
  return o;
}

// The whole schedule of a printer that never answers over the second
// library: ten writes, each followed by a wait and fifty read passes with a
// wait before each.
constexpr uint64_t kSilentSchedule = 10 * (100 + 50 * 100);
// What an acquisition may take when the configuration names no time limit.
constexpr uint64_t kTimeLimit = 30000;

// Sets the SDK configuration for a scope.
class ScopedConfig {
 public:
  explicit ScopedConfig(const std::string& text) : saved_(orvane::sdk::rendering::CSdkConfig::getInstance()) {
    orvane::sdk::rendering::CSdkConfig::getInstance().parse(text);
  }
  ~ScopedConfig() { orvane::sdk::rendering::CSdkConfig::getInstance() = saved_; }

 private:
  orvane::sdk::rendering::json::CJsonObject saved_;
};

}  // namespace

TEST_F(PrinterChannelTest, ConsumerPrinterOverEitherLibrary) {
  const testbed::printer::PrinterModel model = sdktest::loadModel("consumer");
  for (int32_t kind : {1, 0}) {
    start("consumer");
    const uint64_t before = clock.elapsed();
    const Outcome o = acquire(kind);
    ASSERT_TRUE(o.ok) << "kind " << kind << logged();
    EXPECT_EQ(o.kind, kind);
    EXPECT_EQ(o.deviceId, model.deviceId);
    EXPECT_EQ(o.capability, model.capability);
    EXPECT_EQ(o.configuration, model.configuration);
    EXPECT_EQ(clock.elapsed() - before, 400u) << "one wait after each write and one before each pass";
    EXPECT_EQ(printer->writes(), 2u);
  }
  EXPECT_NE(logged().find("CPrinterCapability::ParseCapabilityDicListJudgment : CONSUMER"), std::string::npos);
}

TEST_F(PrinterChannelTest, AnswersThatArriveBadlyStillArrive) {
  struct Case {
    std::vector<const char*> words;
    int32_t kind;
  } cases[] = {
      {{"chunk=512"}, 1},  // fifty-one reads of a pass hold the whole answer
      {{"chunk=7"}, 0},
      {{"zero-reads", "chunk=4000"}, 1},
      {{"second-declaration"}, 1},
      {{"other-operation-first"}, 1},
      {{"other-operation-first"}, 0},
  };
  for (const Case& c : cases) {
    FaultModes f;
    for (const char* w : c.words) ASSERT_TRUE(f.parse(w)) << w;
    start("consumer", f);
    const Outcome o = acquire(c.kind);
    EXPECT_TRUE(o.ok) << c.words[0] << " kind " << c.kind;
    EXPECT_EQ(o.capability, sdktest::loadModel("consumer").capability) << c.words[0];
  }
  // Every read offers the whole chunk again, however little the one before delivered.
  start("consumer", faults({"chunk=7"}));
  ASSERT_TRUE(acquire(0).ok);
  EXPECT_EQ(printer->smallestRoom(), 61440u);
}

TEST_F(PrinterChannelTest, FailuresEndWithTheirText) {
  struct Case {
    const char* fault;
    int32_t kind;
    const char* text;
    uint64_t virtualMs;
  } cases[] = {
      {"silent", 1, "Receive error (time limit passed)", kTimeLimit},
      {"silent", 0, "Receive error (time limit passed)", kTimeLimit},
      {"fail-open", 1, "jetutilOpen error", 1000},
      {"fail-open", 0, "jetutil2SetUrl error", 0},
      {"fail-write", 1, "GetCapability Command jetutilWrite error", 0},
      {"fail-write", 0, "GetCapability Command jetutil2Write error", 0},
  };
  for (const Case& c : cases) {
    start("consumer", faults({c.fault}));
    const uint64_t before = clock.elapsed();
    EXPECT_FALSE(acquire(c.kind).ok) << c.fault;
    EXPECT_EQ(clock.elapsed() - before, c.virtualMs) << c.fault << " kind " << c.kind;
    const std::string log = logged();
    EXPECT_NE(log.find(std::string("CPrinterCapability::Acquire : ") + c.text), std::string::npos) << c.fault;
    if (std::strcmp(c.fault, "fail-open") == 0 && c.kind == 1) {
      EXPECT_NE(log.find("jetutilOpen RETRY : 1"), std::string::npos);
      EXPECT_EQ(printer->opens(), 1u);
    }
  }
  // Not the protocol's printer, and not a supported one.
  start("nocmd");
  EXPECT_FALSE(acquire(1).ok);
  start("nojpeg");
  const Outcome o = acquire(1);
  EXPECT_FALSE(o.ok);
  EXPECT_FALSE(o.capability.empty()) << "the answers read stay with the caller";
  const std::string log = logged();
  EXPECT_NE(log.find("CPrinterCapability::Acquire : VESK Not Suport"), std::string::npos);
  EXPECT_NE(log.find("CPrinterCapability::Acquire : Not support printer error"), std::string::npos);
}

TEST_F(PrinterChannelTest, APrinterThatNeverAnswersEndsByTheTimeLimit) {
  struct Case {
    const char* fault;
    int32_t kind;
  } cases[] = {{"silent", 1}, {"silent", 0}, {"dribble", 1}, {"dribble", 0}};
  for (const Case& c : cases) {
    for (uint64_t limit : {kTimeLimit, uint64_t{5000}}) {
      const ScopedConfig config(limit == kTimeLimit ? "{}" : R"({"acquisitionTimeLimit":5000})");
      start("consumer", faults({c.fault}));
      const uint64_t before = clock.elapsed();
      EXPECT_FALSE(acquire(c.kind).ok) << c.fault << " kind " << c.kind;
      EXPECT_EQ(clock.elapsed() - before, limit) << c.fault << " kind " << c.kind;
      EXPECT_NE(logged().find("CPrinterCapability::Acquire : Receive error (time limit passed)"), std::string::npos);
    }
  }
}

TEST_F(PrinterChannelTest, APeerThatTakesTheChannelAndNeverAnswersEndsItsCallsInTime) {
  // It opens the channel and gives its device id, then takes every request
  // and answers none (for a few seconds, so that a caller that would wait for
  // good fails instead of hanging).
  const std::string socket = platform::spooler::printerSocketPath(kPrinter);
  std::filesystem::create_directories(std::filesystem::path(socket).parent_path());
  platform::ipc::UnixListener listener;
  std::string error;
  ASSERT_TRUE(listener.listen(socket, error)) << error;
  const std::string deviceId = sdktest::loadModel("consumer").deviceId;
  std::thread peer([&] {
    platform::ipc::UnixStream s = listener.accept();
    s.setTimeout(std::chrono::seconds(3));
    testbed::printer::Op op;
    std::string bytes;
    for (int answered = 0; testbed::printer::receiveRequest(s, op, bytes, 1u << 16);)
      if (answered++ < 2) testbed::printer::sendReply(s, 0, false, op == testbed::printer::Op::DeviceId ? deviceId : "");
  });
  const ScopedConfig config(R"({"acquisitionTimeLimit":300})");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(acquire(1).ok);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_NE(logged().find("CPrinterCapability::Acquire : GetCapability Command jetutilWrite error"), std::string::npos);
  listener.interrupt();
  peer.join();
}

TEST_F(PrinterChannelTest, TheScheduleIsKeptInsideTheTimeLimit) {
  const ScopedConfig config(R"({"acquisitionTimeLimit":100000000})");
  // Over the second library the whole schedule runs, waits only.
  start("consumer", faults({"silent"}));
  uint64_t before = clock.elapsed();
  EXPECT_FALSE(acquire(0).ok);
  EXPECT_EQ(clock.elapsed() - before, kSilentSchedule);
  // Over the first, each of a pass's fifty-one reads waits its 2000 ms time-out.
  const ScopedConfig firstPass(R"({"acquisitionTimeLimit":102200})");
  start("consumer", faults({"silent"}));
  before = clock.elapsed();
  EXPECT_FALSE(acquire(1).ok);
  EXPECT_EQ(clock.elapsed() - before, 100u + 100u + 51u * 2000u);
  EXPECT_EQ(printer->writes(), 1u);
  EXPECT_EQ(printer->reads(), 51u * 8u) << "each read asked for in slices of 250 ms";
}

TEST_F(PrinterChannelTest, HostilePeersEndBoundedAndAtOnce) {
  // 64 MiB without an end, and a peer that always has more: both pass the
  // answer cap and fail on the first write, not after the whole schedule.
  for (const char* fault : {"huge=67108864", "endless"}) {
    start("consumer", faults({fault}));
    const uint64_t before = clock.elapsed();
    EXPECT_FALSE(acquire(0).ok) << fault;
    EXPECT_LT(clock.elapsed() - before, 1000u) << fault;
    EXPECT_NE(logged().find("CPrinterCapability::Acquire : Receive error"), std::string::npos) << fault;
  }
}

TEST_F(PrinterChannelTest, DeviceIdThatFillsTheBuffer) {
  const std::string id = sdktest::loadModel("longid").deviceId;
  ASSERT_EQ(id.size(), 2048u);
  for (int32_t kind : {1, 0}) {
    start("longid");
    const Outcome o = acquire(kind);
    EXPECT_TRUE(o.ok) << "kind " << kind;
    EXPECT_EQ(o.deviceId, id) << "kind " << kind;
  }
}

TEST_F(PrinterChannelTest, WsdPortsSettleOnOneLibrary) {
  // The device id names the second library's protocol: commands go over it
  // and the id read through the first is kept.
  start("wrmp", {}, "Orvane PX-202");
  Outcome o = acquire(2, "Orvane PX-202");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.kind, 0);
  EXPECT_EQ(o.deviceId, sdktest::loadModel("wrmp").deviceId);
  EXPECT_EQ(printer->opens(), 2u) << "jetutil for the id, then the command channel";

  start("consumer", {}, "Orvane PX-202");
  o = acquire(2, "Orvane PX-202");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.kind, 1);

  // Cannot be opened through jetutil: the kind becomes 0 and the id comes through jetutil2.
  start("consumer", faults({"fail-open"}), "Orvane PX-202");
  o = acquire(2, "Orvane PX-202");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.kind, 0);
}

TEST_F(PrinterChannelTest, StoredAnswersAreParsedWithoutThePrinter) {
  const auto model = sdktest::loadModel("large");
  CPrinterCapability cap;
  int32_t kind = 7;
  std::string id = model.deviceId, c = model.capability, conf = model.configuration;
  EXPECT_TRUE(cap.Acquire("Orvane PX-101", kind, id, c, conf));
  EXPECT_EQ(cap.judgement(), printer::Judgement::Large);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(clock.elapsed(), 0u);
}

TEST_F(PrinterChannelTest, CloseFailureKeepsAGoodAnswer) {
  for (int32_t kind : {1, 0}) {
    start("consumer", faults({"fail-close"}));
    EXPECT_TRUE(acquire(kind).ok) << "kind " << kind;
  }
}

TEST_F(PrinterChannelTest, StatusOverEveryKind) {
  const std::string status = sdktest::loadModel("consumer").status;
  for (int32_t kind : {0, 1, 2}) {
    start("consumer");
    CPrinterCapability cap;
    std::string answer;
    int32_t k = kind;
    EXPECT_TRUE(cap.AcquireStatus("Orvane PX-101", k, answer)) << "kind " << kind;
    EXPECT_EQ(answer, status) << "kind " << kind;
    EXPECT_EQ(k, kind);
  }
}

TEST_F(PrinterChannelTest, CancelEndsTheScheduleAtTheNextWaitOrRead) {
  start("consumer", faults({"silent"}));
  clock.cancelAfter(1000);
  EXPECT_FALSE(acquire(1).ok);
  EXPECT_EQ(clock.elapsed(), 1200u) << "the two waits, then four slices of the first read";
  EXPECT_NE(logged().find("CPrinterCapability::Acquire : Acquisition cancelled"), std::string::npos);
  // Until the waits resume, a new acquisition ends at its first wait.
  const uint64_t before = clock.elapsed();
  EXPECT_FALSE(acquire(1).ok);
  EXPECT_EQ(clock.elapsed(), before);
  printer::resumeWaits();
}

TEST(ByteBuffer, StaysTerminatedAndBounded) {
  printer::CByteBuffer b(4096);
  const std::string part(1000, 'a');
  ASSERT_TRUE(b.append(part.data(), 1000));
  EXPECT_EQ(b.capacity(), 1024u);
  ASSERT_TRUE(b.append(part.data(), 24));
  EXPECT_GT(b.capacity(), b.size());
  EXPECT_EQ(std::strlen(b.text()), 1024u);
  EXPECT_FALSE(b.append(std::string(4096, 'b').data(), 4096)) << "past the cap";
  EXPECT_EQ(b.size(), 1024u) << "nothing of a refused append is stored";
  ASSERT_TRUE(b.append(part.data(), 1000));
  b.reset();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_STREQ(b.text(), "");
  EXPECT_TRUE(b.append(nullptr, 5));
}

TEST(DeviceId, WrmpInTheFirstSojField) {
  const std::pair<const char*, bool> cases[] = {
      {"MFG:O;SOJ:BDC,WRMP;", true},
      {"SOJ:WRMP", true},
      {"MFG:O;SOJ:BDC;SOJ:WRMP;", false},
      {"MFG:O;soj:WRMP;", false},
      {"MFG:O;SOJ:WRMPX;", false},
      {"MFG:O;CMD:WRMP;", false},
  };
  for (const auto& [id, wrmp] : cases) EXPECT_EQ(printer::IsWrmpPrinter(id), wrmp) << id;
  EXPECT_FALSE(printer::IsWrmpPrinter(std::string(2048, 'x')));
}

TEST_F(PrinterChannelTest, TerminationEndsASilentScheduleOnTheRealClock) {
  // Without the cancel this would hold the printer lock for the whole
  // schedule; with it, termination waits at most for one slice of a read.
  realTimePrinter = true;
  start("consumer", faults({"silent"}));
  printer::setWaitClock(nullptr);
  bool ok = true;
  std::thread request([&] {
    std::lock_guard lock(orvane::sdk::rendering::KrelController::printerMutex);
    ok = acquire(1).ok;
  });
  // Until the first read waits at the printer.
  for (int i = 0; i < 600 && printer->reads() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto started = std::chrono::steady_clock::now();
  orvane::sdk::rendering::KrelController::getInstance().TermSDK();
  const auto took = std::chrono::steady_clock::now() - started;
  request.join();
  printer::setWaitClock(&clock);
  EXPECT_FALSE(ok);
  EXPECT_EQ(printer->reads(), 1u);
  EXPECT_LT(took, std::chrono::seconds(1));
}
