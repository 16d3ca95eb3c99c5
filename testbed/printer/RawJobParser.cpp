/*
 * Cuts a byte stream, delivered in pieces of any size, into commands and the page data between
 * them. feed() switches on dataLeft_: above zero, bytes go to takePage(); otherwise they gather in
 * pending_ until a closing tag, and command() checks the text and moves state_. A SendData sets
 * dataLeft_, which turns feed() back to page data. The first failure sticks in error_ and stops
 * further feeding, and finish() must be called last to tell a complete job from one cut short.
 */
#include "testbed/printer/RawJobParser.h"

#include <algorithm>

namespace testbed::printer {

namespace {

constexpr const char* kEnd = "</cmd>";
constexpr size_t kEndSize = 6;

// The text of the first <oxel:NAME>…</oxel:NAME>; false when absent.
bool element(const std::string& text, const std::string& name, std::string& out) {
  // The tags are matched literally, so an element with another prefix or with attributes counts as
  // absent.
  const std::string open = "<oxel:" + name + ">", close = "</oxel:" + name + ">";
  const size_t a = text.find(open);
  if (a == std::string::npos) return false;
  const size_t b = text.find(close, a + open.size());
  if (b == std::string::npos) return false;
  out = text.substr(a + open.size(), b - a - open.size());
  return true;
}

bool decimal(const std::string& text, uint64_t& out) {
  // Twelve digits at most, so stoull can neither throw nor overflow a uint64_t.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoull(text);
  return true;
}

}  // namespace

bool RawJobParser::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool RawJobParser::feed(const char* data, size_t size) {
  if (!error_.empty()) return false;
  size_t at = 0;
  while (at < size) {
    if (dataLeft_ > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(dataLeft_, size - at));
      takePage(data + at, n);
      at += n;
      dataLeft_ -= n;
      if (dataLeft_ == 0 && !pageDone()) return false;
      continue;
    }
    if (state_ == State::Ended) return fail("data after EndJob");
    // A command runs to its "</cmd>"; look for it from where the last piece
    // could have left part of it.
    const size_t from = pending_.size() >= kEndSize ? pending_.size() - (kEndSize - 1) : 0;
    // After a round without an end tag pending_ holds at most kCommandLimit bytes, so this
    // difference stays at 6 or more and cannot wrap.
    const size_t take = std::min(size - at, kCommandLimit + kEndSize - pending_.size());
    pending_.append(data + at, take);
    const size_t end = pending_.find(kEnd, from);
    if (end == std::string::npos) {
      at += take;
      if (pending_.size() > kCommandLimit) return fail("a command without its end");
      continue;
    }
    const size_t used = end + kEndSize;
    // Bytes behind the end tag belong to page data or the next command and are left for the next
    // round. With 10 bytes held and 100 taken, a tag ending at 30 gives 100 - (110 - 30) = 20
    // consumed.
    const size_t consumed = take - (pending_.size() - used);
    at += consumed;
    std::string text = pending_.substr(0, used);
    pending_.clear();
    if (!command(text)) return false;
  }
  return true;
}

bool RawJobParser::finish() {
  if (!error_.empty()) return false;
  if (dataLeft_ > 0) {
    // The page was announced through `begin`, so its receiver must hear that it was given up.
    endPage(false);
    return fail("page data ends early");
  }
  if (!pending_.empty()) return fail("a command ends early");
  if (state_ == State::Idle) return fail("no StartJob");
  if (state_ != State::Ended) return fail("no EndJob");
  return true;
}

bool RawJobParser::command(const std::string& text) {
  // Nothing may stand between commands, not even a line break: it would become the start of the
  // next text and fail here.
  if (text.rfind("<?xml", 0) != 0) return fail("bytes that are no command");
  ParsedCommand c;
  c.text = text;
  if (!element(text, "operation", c.operation)) return fail("a command without its operation");
  // The maker's own commands travel as VendorCmd naming their operation.
  if (c.operation == "VendorCmd") {
    const std::string open = "<zun:wjoperation>", close = "</zun:wjoperation>";
    const size_t a = text.find(open);
    const size_t b = a == std::string::npos ? a : text.find(close, a + open.size());
    if (b == std::string::npos) return fail("a vendor command without its operation");
    c.operation = text.substr(a + open.size(), b - a - open.size());
    if (c.operation != "SetPageConfiguration") return fail("unknown vendor command " + c.operation);
  }
  std::string jobId;
  const bool hasJobId = element(text, "jobID", jobId);
  if (!hasJobId) return fail(c.operation + " without a job id");

  static const char* const kKnown[] = {"StartJob", "SetJobConfiguration", "SetConfiguration",
                                       "SetPageConfiguration", "SendData", "EndJob"};
  if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return c.operation == k; }) ==
      std::end(kKnown))
    return fail("unknown command " + c.operation);

  if (c.operation == "StartJob") {
    if (state_ != State::Idle) return fail("StartJob inside a job");
    jobId_ = jobId;
    state_ = State::Started;
  } else {
    if (state_ == State::Idle) return fail(c.operation + " before StartJob");
    if (jobId != jobId_) return fail(c.operation + " of another job");
    if (c.operation == "SetJobConfiguration") {
      // The state stays Started after SetJobConfiguration, so the look at the last command is what
      // refuses a second one. commands_ cannot be empty once the state has left Idle.
      if (state_ != State::Started || commands_.back().operation != "StartJob")
        return fail("SetJobConfiguration not right after StartJob");
    } else if (c.operation == "EndJob") {
      state_ = State::Ended;
    } else {
      state_ = State::Configured;
    }
  }
  if (c.operation == "SendData") {
    std::string size, format;
    if (!element(text, "datasize", size) || !decimal(size, c.dataSize)) return fail("SendData without its size");
    if (c.dataSize == 0) return fail("SendData of no data");
    if (!element(text, "format", format) || (format != "JPEG" && format != "JPEGPAGE"))
      return fail("SendData of a format this printer does not print");
    c.page = ++pages_;
    dataLeft_ = c.dataSize;
    page_.clear();
    head_.clear();
    tail_.clear();
    pageBytes_ = 0;
    if (stream_.begin) stream_.begin(pages_, c.dataSize);
  }
  commands_.push_back(std::move(c));
  return true;
}

void RawJobParser::takePage(const char* data, size_t size) {
  if (head_.size() < 3) head_.append(data, std::min(size, 3 - head_.size()));
  // Keeps the last two bytes even when they come in separate pieces: "AB" followed by a piece "C"
  // becomes "ABC" and is cut to "BC".
  tail_.append(data + (size > 2 ? size - 2 : 0), std::min<size_t>(size, 2));
  if (tail_.size() > 2) tail_.erase(0, tail_.size() - 2);
  pageBytes_ += size;
  if (stream_.data) stream_.data(data, size);
  else page_.append(data, size);
}

void RawJobParser::endPage(bool whole) {
  if (stream_.end) stream_.end(pages_, whole);
  else if (whole && sink_) sink_(pages_, page_);
  page_.clear();
}

bool RawJobParser::pageDone() {
  const auto byte = [](const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); };
  // The length test comes first because it guarantees that head_ has three bytes and tail_ two.
  // The shortest page accepted is FF D8 FF D9.
  if (pageBytes_ < 4 || byte(head_, 0) != 0xFF || byte(head_, 1) != 0xD8 || byte(head_, 2) != 0xFF) {
    endPage(false);
    return fail("page " + std::to_string(pages_) + " does not start as JPEG data");
  }
  if (byte(tail_, 0) != 0xFF || byte(tail_, 1) != 0xD9) {
    endPage(false);
    return fail("page " + std::to_string(pages_) + " does not end as JPEG data");
  }
  endPage(true);
  return true;
}

}  // namespace testbed::printer
