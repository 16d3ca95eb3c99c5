// Streams with a deadline, and the spooler's delivery over them: a peer that
// never answers, never reads or answers only part of a job holds its caller
// no longer than the deadline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ipc/UnixSocket.h"
#include "platform/spooler/SpoolJobs.h"

namespace fs = std::filesystem;
using platform::ipc::UnixListener;
using platform::ipc::UnixStream;
using namespace std::chrono_literals;

namespace {

// A peer on a socket of its own: it takes one connection and does what
// `behave` does with it, then holds it open until the test ends.
class Peer {
 public:
  Peer(const std::string& path, std::function<void(UnixStream&)> behave) {
    std::string error;
    EXPECT_TRUE(listener_.listen(path, error)) << error;
    thread_ = std::thread([this, behave] {
      connection_ = listener_.accept();
      if (connection_.isOpen()) behave(connection_);
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] { return released_; });
    });
  }
  ~Peer() { release(); }
  // Lets go of the connection: a caller still waiting on it sees its end.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    done_.notify_all();
    listener_.interrupt();
    if (thread_.joinable()) thread_.join();
    connection_.close();
  }

 private:
  UnixListener listener_;
  UnixStream connection_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool released_ = false;
};

// The time `step` took, or a failure once it has run for a few seconds (the
// peer is then let go, so that a failing test fails instead of hanging).
template <typename Step>
std::chrono::milliseconds timed(Peer& peer, Step step) {
  const auto start = std::chrono::steady_clock::now();
  auto done = std::async(std::launch::async, step);
  if (done.wait_for(3s) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting on the peer";
    peer.release();
  }
  done.get();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

void skipRequest(UnixStream& s) {
  uint8_t header[5];
  if (!s.receiveAll(header, 5)) return;
  std::string bytes(uint32_t{header[1]} | uint32_t{header[2]} << 8 | uint32_t{header[3]} << 16, '\0');
  if (!bytes.empty()) s.receiveAll(bytes.data(), bytes.size());
}

void answer(UnixStream& s, int32_t status) {
  const uint8_t reply[9] = {static_cast<uint8_t>(status)};
  s.sendAll(reply, sizeof reply);
}

class Sockets : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("pl-sockets-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "ports");
    fs::create_directories(root / "data" / "Orvane");
    std::ofstream(root / "data" / "Orvane" / "platform.json")
        << nlohmann::json{{"spoolerFolder", (root / "spool").string()},
                          {"portFolder", (root / "ports").string()},
                          {"printerAnswerTimeoutMs", 100}};
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string socket(const std::string& port) const { return (root / "ports" / port).string(); }
  fs::path root;
};

}  // namespace

TEST_F(Sockets, ADeadlineEndsEverySendAndReceive) {
  // Made before any timing: on a loaded machine making them is slow.
  const std::string lots(64u << 20, 'x');
  struct Case {
    const char* peer;
    std::function<void(UnixStream&)> behave;
    std::function<bool(UnixStream&)> call;
  } cases[] = {
      {"never answers", [](UnixStream&) {},
       [](UnixStream& s) {
         char byte;
         return s.receiveAll(&byte, 1);
       }},
      {"answers half", [](UnixStream& s) { s.sendAll("ab", 2); },
       [](UnixStream& s) {
         char bytes[4];
         return s.receiveAll(bytes, 4);
       }},
      {"never reads", [](UnixStream&) {},
       [&lots](UnixStream& s) { return s.sendAll(lots.data(), lots.size()); }},
      {"never reads a file", [](UnixStream&) {},
       [](UnixStream& s) {
         FILE* lots = std::tmpfile();
         const bool sent = lots != nullptr && ::ftruncate(fileno(lots), 64 << 20) == 0 && s.sendFile(fileno(lots), 64u << 20);
         if (lots != nullptr) std::fclose(lots);
         return sent;
       }},
  };
  for (const Case& c : cases) {
    Peer peer(socket("P"), c.behave);
    UnixStream s = UnixStream::connect(socket("P"), UnixStream::Clock::now() + 1s);
    ASSERT_TRUE(s.isOpen()) << c.peer;
    s.setTimeout(50ms);
    bool ok = true;
    const auto took = timed(peer, [&] { ok = c.call(s); });
    EXPECT_FALSE(ok) << c.peer;
    EXPECT_GE(took, 50ms) << c.peer;
    EXPECT_LT(took, 5s) << c.peer;
  }
  // Without a peer nothing connects, deadline or not.
  EXPECT_FALSE(UnixStream::connect(socket("none"), UnixStream::Clock::now() + 50ms).isOpen());
}

TEST_F(Sockets, AFileIsSentFromItsPositionAndAPeerGoneIsNoSignal) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fflush(file);
  const int fd = fileno(file);
  for (const bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "with a deadline" : "without one");
    std::string got;
    std::promise<void> received;
    {
      Peer peer(socket("P"), [&](UnixStream& s) {
        got.resize(200000);
        if (!s.receiveAll(got.data(), got.size())) got.clear();
        received.set_value();
      });
      UnixStream s = UnixStream::connect(socket("P"), UnixStream::Clock::now() + 1s);
      ASSERT_TRUE(s.isOpen());
      if (bounded) s.setTimeout(2s);
      ::lseek(fd, 100000, SEEK_SET);
      EXPECT_TRUE(s.sendFile(fd, 200000));
      // The file ends before the bytes asked for.
      EXPECT_FALSE(s.sendFile(fd, 1));
      EXPECT_EQ(received.get_future().wait_for(3s), std::future_status::ready);
    }
    EXPECT_TRUE(got == bytes.substr(100000)) << "received " << got.size() << " bytes";
    // A peer that has gone: false, and the process lives on.
    Peer gone(socket("P"), [](UnixStream& s) { s.close(); });
    UnixStream s = UnixStream::connect(socket("P"), UnixStream::Clock::now() + 1s);
    ASSERT_TRUE(s.isOpen());
    if (bounded) s.setTimeout(2s);
    ::lseek(fd, 0, SEEK_SET);
    bool sent = true;
    for (int i = 0; i < 100 && sent; ++i) sent = s.sendFile(fd, bytes.size()) && ::lseek(fd, 0, SEEK_SET) == 0;
    EXPECT_FALSE(sent);
  }
  std::fclose(file);
}

// The printer's print channel takes 1 MiB a request: a job goes in requests
// of that size, each waiting for its answer, so a large job is few round trips.
TEST_F(Sockets, ADeliveryCarriesTheJobInRequestsAsLargeAsThePrinterTakes) {
  const std::string job = (root / "job.spl").string();
  std::string bytes((5u << 20) / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 253);
  std::ofstream(job, std::ios::binary) << bytes;
  std::vector<uint32_t> writes;
  std::string received;
  Peer peer(socket("USB1"), [&](UnixStream& s) {
    // Bounded: the open, at most 100 writes and the close.
    for (int i = 0; i < 102; ++i) {
      uint8_t header[5];
      if (!s.receiveAll(header, 5)) return;
      const uint32_t size = uint32_t{header[1]} | uint32_t{header[2]} << 8 | uint32_t{header[3]} << 16 |
                            uint32_t{header[4]} << 24;
      std::string body(size, '\0');
      if (size > 0 && !s.receiveAll(body.data(), size)) return;
      if (header[0] == 3) {
        writes.push_back(size);
        received += body;
      }
      answer(s, 0);
      if (header[0] == 5) return;
    }
  });
  std::string why;
  bool delivered = false;
  timed(peer, [&] { delivered = platform::spooler::deliverToPort("USB1", job, why); });
  peer.release();
  EXPECT_TRUE(delivered) << why;
  EXPECT_EQ(writes, (std::vector<uint32_t>{1u << 20, 1u << 20, 1u << 19}));
  EXPECT_TRUE(received == bytes) << "received " << received.size() << " bytes";
}

TEST_F(Sockets, ADeliveryToAPrinterThatNeverAnswersEndsWithinItsBound) {
  const std::string job = (root / "job.spl").string();
  // Three requests' worth: the last case answers those and leaves the close unanswered.
  std::ofstream(job, std::ios::binary) << std::string((2u << 20) + 150000, 'j');
  struct Case {
    const char* peer;
    std::function<void(UnixStream&)> behave;
  } cases[] = {
      {"never answers the open", [](UnixStream& s) { skipRequest(s); }},
      {"never answers a write", [](UnixStream& s) {
         skipRequest(s);
         answer(s, 0);
         skipRequest(s);
       }},
      {"never answers the close", [](UnixStream& s) {
         skipRequest(s);
         answer(s, 0);
         for (int i = 0; i < 3; ++i) {
           skipRequest(s);
           answer(s, 0);
         }
         skipRequest(s);
       }},
  };
  for (const Case& c : cases) {
    Peer peer(socket("USB1"), c.behave);
    std::string why;
    bool delivered = true;
    const auto took = timed(peer, [&] { delivered = platform::spooler::deliverToPort("USB1", job, why); });
    EXPECT_FALSE(delivered) << c.peer;
    EXPECT_LT(took, 5s) << c.peer;
  }
}
