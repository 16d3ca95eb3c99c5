#pragma once
// The print side of the simulated printer: the raw stream a spooler job
// delivers, taken apart into its printer commands (each an XML document)
// and the page data that follows each SendData. The order the printer
// accepts: StartJob, then optionally SetJobConfiguration, then any of
// SetConfiguration, SetPageConfiguration and SendData with exactly its
// datasize bytes of JPEG data, then EndJob, and nothing after it; every
// command names the job id of StartJob.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testbed::printer {

struct ParsedCommand {
  std::string operation;
  std::string text;        // the command as it was sent
  uint64_t dataSize = 0;   // SendData: the bytes that followed
  int32_t page = 0;        // SendData: the page number, from 1
};

class RawJobParser {
 public:
  // Called with each complete page's data once its markers were checked.
  using PageSink = std::function<void(int32_t page, const std::string& data)>;
  explicit RawJobParser(PageSink sink = {}) : sink_(std::move(sink)) {}
  // Or each page's bytes as they arrive, for pages too large to hold: `begin`
  // before its first byte, `data` with each piece, `end` once it is whole
  // and its markers were checked (true) or once it was given up (false).
  struct PageStream {
    std::function<void(int32_t page, uint64_t size)> begin;
    std::function<void(const char* data, size_t size)> data;
    std::function<void(int32_t page, bool whole)> end;
  };
  explicit RawJobParser(PageStream stream) : stream_(std::move(stream)) {}

  // False once the stream is refused; error() says why.
  bool feed(const char* data, size_t size);
  // The stream ended: false unless it ended right after EndJob.
  bool finish();

  const std::string& error() const { return error_; }
  const std::vector<ParsedCommand>& commands() const { return commands_; }
  int32_t pages() const { return pages_; }
  bool ended() const { return state_ == State::Ended; }

  // A command is far below this; a longer one never closes.
  static constexpr size_t kCommandLimit = 1u << 16;

 private:
  enum class State { Idle, Started, Configured, Ended };
  bool fail(const std::string& why);
  bool command(const std::string& text);
  bool pageDone();
  void takePage(const char* data, size_t size);
  void endPage(bool whole);

  PageSink sink_;
  PageStream stream_;
  State state_ = State::Idle;
  std::string pending_;      // bytes of the command being read
  std::string page_;         // data of the page being read (without a stream)
  std::string head_, tail_;  // its first three and last two bytes
  uint64_t pageBytes_ = 0;
  uint64_t dataLeft_ = 0;    // page bytes still to come
  std::string jobId_;
  std::vector<ParsedCommand> commands_;
  int32_t pages_ = 0;
  std::string error_;
};

}  // namespace testbed::printer
