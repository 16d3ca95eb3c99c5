/*
 * Plays a printer behind a local socket and misbehaves on request, as FaultModes says. run() takes
 * one connection at a time; the first Open message picks the channel, and a print channel hands
 * the whole connection to servePrintJob(), which feeds a RawJobParser and records the job in a
 * folder. On other channels a Write queues answers as Pieces and later Reads drain them in
 * portions. The queue and the read offsets live as long as one connection, while counters,
 * recorded commands and job records outlive it and are shared with callers on other threads.
 */
#include "testbed/printer/SimulatedPrinter.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/RegularFile.h"
#include "testbed/printer/ChannelProtocol.h"
#include "testbed/printer/RawJobParser.h"
#include "testbed/printer/SheetRender.h"

namespace testbed::printer {

namespace {

// A command is far below this; anything larger is a broken peer.
constexpr uint32_t kRequestLimit = 1u << 16;


// The operation a command asks for, "" when it names none.
std::string operationOf(const std::string& command) {
  static const std::string open = "<oxel:operation>", close = "</oxel:operation>";
  const size_t a = command.find(open);
  if (a == std::string::npos) return "";
  const size_t b = command.find(close, a + open.size());
  return b == std::string::npos ? "" : command.substr(a + open.size(), b - a - open.size());
}

// The paper the job's latest SetConfiguration chose.
std::optional<Sheet> sheetOfJob(const std::vector<ParsedCommand>& commands) {
  // Searched from the back, since a later configuration replaces an earlier one for the pages that
  // follow it. Called as a page ends, it sees just the commands up to that page.
  for (auto c = commands.rbegin(); c != commands.rend(); ++c)
    if (c->operation == "SetConfiguration") return sheetOfConfiguration(c->text);
  return std::nullopt;
}

// The room a read offers, from the first four bytes of its request; a shorter request counts as no
// room.
uint32_t roomOf(const std::string& bytes) {
  return bytes.size() >= 4 ? readU32(reinterpret_cast<const uint8_t*>(bytes.data())) : 0;
}

// The time-out in milliseconds, from the second four bytes; 0 when the request does not carry it.
uint32_t waitOf(const std::string& bytes) {
  return bytes.size() >= 8 ? readU32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4) : 0;
}

// A dribbling printer's pace when the read names no time-out, and how far
// inside a read's time-out its byte arrives.
constexpr uint32_t kDribbleMs = 100;

// One answer as it leaves the printer: its text, then `filler` further
// bytes that are made as they are read (a huge or endless answer is never held).
struct Piece {
  std::string text;
  uint64_t filler = 0;
  uint64_t offset = 0;
  uint64_t size() const {
    // The largest filler stands for an endless answer; adding the text's size to it would wrap
    // round to a small number.
    return filler == std::numeric_limits<uint64_t>::max() ? filler : text.size() + filler;
  }
  uint64_t left() const { return size() - offset; }
  // The caller must ask for no more than left(), as bytes past the text are made up without a
  // check. With 10 bytes of text, 5 of filler and an offset of 8, take(6) gives the last 2 text
  // bytes and 4 spaces, and leaves 1.
  std::string take(uint64_t n) {
    std::string out;
    out.reserve(static_cast<size_t>(n));
    while (n > 0) {
      if (offset < text.size()) {
        const uint64_t k = std::min<uint64_t>(n, text.size() - offset);
        out.append(text, static_cast<size_t>(offset), static_cast<size_t>(k));
        offset += k;
        n -= k;
      } else {
        out.append(static_cast<size_t>(n), ' ');
        offset += n;
        n = 0;
      }
    }
    return out;
  }
};

// Opens a command without closing it, so with only spaces behind it the answer stays incomplete
// however long it is read.
const char* kAnswerHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<cmd xmlns:oxel=\"http://schemas.orvane.example/printcmd/2008/common\">"
    "<oxel:contents><oxel:operation>GetCapabilityResponse</oxel:operation>";

}  // namespace

std::optional<PrinterModel> PrinterModel::load(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::string text;
  if (!platform::fs::readRegularFile(fs::path(folder) / "model.json", text)) {
    error = "no model.json in " + folder;
    return std::nullopt;
  }
  // With exceptions turned off a syntax error gives a discarded value, which the object test below
  // refuses as well.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) {
    error = "model.json of " + folder + " is not a JSON object";
    return std::nullopt;
  }
  PrinterModel m;
  const std::pair<const char*, std::string*> files[] = {
      {"deviceId", &m.deviceId}, {"capability", &m.capability},
      {"configuration", &m.configuration}, {"status", &m.status}};
  for (const auto& [key, target] : files) {
    const auto it = doc.find(key);
    // A key may be left out, and its answer is then empty; a key that is there must name a
    // readable file.
    if (it == doc.end()) continue;
    if (!it->is_string() || !platform::fs::readRegularFile(fs::path(folder) / it->get<std::string>(), *target)) {
      error = std::string("model file \"") + key + "\" of " + folder + " cannot be read";
      return std::nullopt;
    }
  }
  // A device id file ends with the line end an editor leaves; the id does not.
  while (!m.deviceId.empty() && (m.deviceId.back() == '\n' || m.deviceId.back() == '\r')) m.deviceId.pop_back();
  return m;
}

bool FaultModes::parse(const std::string& word) {
  const size_t eq = word.find('=');
  const std::string name = word.substr(0, eq);
  const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
  auto number = [&](uint64_t& out) {
    // Eighteen digits fit a uint64_t, so stoull cannot throw here.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 18) return false;
    out = std::stoull(value);
    return true;
  };
  if (name == "chunk") {
    uint64_t n = 0;
    // Zero is accepted for both numbers and means the same as leaving the fault out, as they are
    // tested with "> 0" when used.
    if (!number(n) || n > std::numeric_limits<uint32_t>::max()) return false;
    chunk = static_cast<uint32_t>(n);
    return true;
  }
  if (name == "huge") return number(hugeAnswer);
  if (!value.empty()) return false;
  const std::pair<const char*, bool*> flags[] = {
      {"zero-reads", &zeroReads}, {"second-declaration", &secondDeclaration},
      {"other-operation-first", &otherOperationFirst}, {"silent", &silent}, {"dribble", &dribble},
      {"fail-open", &failOpen}, {"fail-write", &failWrite}, {"fail-close", &failClose}, {"endless", &endless},
      {"busy", &busy}, {"paper-out", &paperOut}, {"cancel-job", &cancelJob}, {"no-sheets", &noSheets}};
  // The assignment's own value, true, is the result; a word can switch a flag on but not off.
  for (const auto& [n, flag] : flags)
    if (name == n) return *flag = true;
  return false;
}

SimulatedPrinter::SimulatedPrinter(PrinterModel model, FaultModes faults)
    : model_(std::move(model)), faults_(faults) {}

bool SimulatedPrinter::start(const std::string& socketPath, std::string& error) {
  std::error_code ec;
  // The result is not looked at here: when the folder is missing, listen() is the call that
  // reports it.
  std::filesystem::create_directories(std::filesystem::path(socketPath).parent_path(), ec);
  if (!listener_.listen(socketPath, error)) return false;
  // The thread works on this object, which must therefore stay alive until stop() has joined it.
  thread_ = std::thread([this] { run(); });
  return true;
}

bool SimulatedPrinter::serve(const std::string& socketPath, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(socketPath).parent_path(), ec);
  if (!listener_.listen(socketPath, error)) return false;
  // Runs on the caller's thread and returns once the accept loop has ended.
  run();
  return true;
}

void SimulatedPrinter::stop() {
  {
    // The flag is set under the mutex pause() waits with; otherwise it could change between that
    // wait's test and its sleep, and the notification would be missed.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  listener_.interrupt();
  // There is no thread to join after serve() or on a second stop(). The listener is closed after
  // the join, when the accept loop no longer uses it.
  if (thread_.joinable()) thread_.join();
  listener_.close();
}

void SimulatedPrinter::pause(uint32_t ms) {
  if (ms == 0) return;
  // A waiter, when set, takes the place of real time; without one the wait ends early as soon as
  // stop() is called.
  if (waiter_) {
    waiter_(ms);
    return;
  }
  std::unique_lock lock(stopMutex_);
  stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

std::vector<std::string> SimulatedPrinter::jobRecords() const {
  std::lock_guard lock(commandsMutex_);
  return jobRecords_;
}

void SimulatedPrinter::servePrintJob(platform::ipc::UnixStream& stream) {
  namespace fs = std::filesystem;
  // The job's record folder: the next job-<n> that is not there yet.
  fs::path folder;
  std::error_code ec;
  if (!recordFolder_.empty()) {
    for (int n = 1;; ++n) {
      folder = fs::path(recordFolder_) / ("job-" + std::to_string(n));
      // False without an error means the folder exists, so the next number is tried: with job-1
      // and job-2 there, this job gets job-3. On an error the job is still served, but leaves no
      // record.
      if (fs::create_directories(folder, ec)) break;
      if (ec) {
        folder.clear();
        break;
      }
    }
  }
  nlohmann::json pages = nlohmann::json::array();
  nlohmann::json sheets = nlohmann::json::array();
  const bool cancelAfterFirst = faults_.cancelJob;
  // Each page goes into its file as it arrives, and is renamed into place
  // once it is whole: a page that ends otherwise leaves no file.
  std::optional<platform::fs::AtomicOutputFile> file;
  bool recording = false;
  std::string name;
  // The callbacks use `parser` itself, which is fine because they run from feed() and finish(),
  // after it has been built.
  RawJobParser parser(RawJobParser::PageStream{
      [&](int32_t page, uint64_t) {
        // Out of paper nothing prints; a job cancelled at the printer ends after its first page.
        recording = !faults_.paperOut && !(cancelAfterFirst && !pages.empty());
        name = "page-" + std::to_string(page) + ".jpg";
        file.reset();
        if (recording && !folder.empty()) file.emplace(folder / name).open();
      },
      [&](const char* data, size_t size) {
        if (recording && file) file->write(data, size);
      },
      [&](int32_t page, bool whole) {
        if (!recording) return;
        recording = false;
        // A page given up is discarded with its file.
        if (whole && file) file->commit();
        file.reset();
        if (!whole) return;
        // Listed even when no folder is recorded to, because a cancelled job is recognised by this
        // list no longer being empty.
        pages.push_back(name);
        // The page on its paper, for a person to look at.
        if (folder.empty() || faults_.noSheets) return;
        if (const std::optional<Sheet> sheet = sheetOfJob(parser.commands())) {
          const std::string sheetName = "sheet-" + std::to_string(page) + ".png";
          std::string error;
          if (renderSheet((folder / name).string(), *sheet, (folder / sheetName).string(), error))
            sheets.push_back(sheetName);
        }
      }});
  // The record is written before the answer that ends the job, so whoever
  // delivered the job finds it when the answer arrives.
  const auto writeRecord = [&](const std::string& result, const std::string& error) {
    if (folder.empty()) return;
    nlohmann::json commands = nlohmann::json::array();
    for (const ParsedCommand& c : parser.commands())
      commands.push_back({{"operation", c.operation}, {"command", c.text}, {"dataSize", c.dataSize}, {"page", c.page}});
    const nlohmann::json record = {{"result", result}, {"error", error}, {"commands", commands}, {"pages", pages}, {"sheets", sheets}};
    platform::fs::writeFileAtomic(folder / "record.json", record.dump(2) + "\n");
    std::lock_guard lock(commandsMutex_);
    jobRecords_.push_back(folder.string());
  };
  // A busy printer answers the Open and takes no data, so its record holds no commands.
  if (faults_.busy) {
    writeRecord("busy", "busy");
    sendReply(stream, kBusy, false, "busy");
    return;
  }
  if (!sendReply(stream, 0, false, "")) return;

  std::string result = "printed";
  int32_t status = kPrinted;
  Op op;
  std::string bytes;
  bool closed = false;
  while (!stopping_ && receiveRequest(stream, op, bytes, kPrintRequestLimit)) {
    // A silent printer takes the whole job and never says how it went.
    if (op == Op::Close && faults_.silent) continue;
    if (op == Op::Close) {
      closed = true;
      break;
    }
    if (op != Op::Write) {
      if (!sendReply(stream, 2, false, "")) return;
      continue;
    }
    // Once the job has failed, further data is answered with the same status but no longer parsed.
    // One Write may hold the end of page 1 and the start of page 2; the `begin` callback then
    // keeps page 2 from being recorded before the cancellation is noticed here.
    if (status == kPrinted) {
      if (!parser.feed(bytes.data(), bytes.size())) {
        status = kRefused;
        result = "refused";
      } else if (cancelAfterFirst && !pages.empty()) {
        status = kCancelled;
        result = "cancelled";
      }
    }
    if (!sendReply(stream, status, false, "")) break;
  }
  if (status == kPrinted) {
    // A job that breaks the protocol is refused even when the paper is out. Without a Close,
    // finish() is not asked, so the parser may have no error and the text below fills in.
    if (!closed || !parser.finish()) {
      status = kRefused;
      result = "refused";
    } else if (faults_.paperOut) {
      status = kPaperOut;
      result = "paper out";
    }
  }
  std::string error = status == kRefused ? parser.error() : status == kPrinted ? "" : result;
  if (status == kRefused && error.empty()) error = "the job ended early";
  writeRecord(result, error);
  if (closed) sendReply(stream, status, false, error);
}

// Holds what was written on the channels other than print; the commands of a print job are in its
// record.
std::vector<std::string> SimulatedPrinter::commands() const {
  std::lock_guard lock(commandsMutex_);
  return commands_;
}

void SimulatedPrinter::run() {
  while (!stopping_) {
    platform::ipc::UnixStream stream = listener_.accept();
    // An accept that gives no open stream ends the loop, which is how interrupt() in stop() gets
    // the thread out.
    if (!stream.isOpen()) break;
    serveConnection(std::move(stream));
  }
}

void SimulatedPrinter::serveConnection(platform::ipc::UnixStream stream) {
  std::string channel;
  std::deque<Piece> pending;
  uint64_t readCount = 0;
  uint64_t deviceIdOffset = 0;
  Op op;
  std::string bytes;
  while (!stopping_ && receiveRequest(stream, op, bytes, kRequestLimit)) {
    bool sent = false;
    switch (op) {
      case Op::Open:
        ++opens_;
        channel = bytes;
        // Taken before the fail-open fault is looked at, so that fault does not touch print jobs.
        if (channel == kChannelPrint) {
          servePrintJob(stream);
          return;
        }
        sent = sendReply(stream, faults_.failOpen ? 1 : 0, false, "");
        break;
      case Op::DeviceId:
        // Starts at the first byte each time and is cut to the room offered; reads on the device
        // id channel continue from deviceIdOffset instead.
        sent = sendReply(stream, 0, false, model_.deviceId.substr(0, roomOf(bytes)));
        break;
      case Op::Write: {
        ++writes_;
        {
          std::lock_guard lock(commandsMutex_);
          commands_.push_back(bytes);
        }
        if (faults_.failWrite) {
          sent = sendReply(stream, 1, false, "");
          break;
        }
        const std::string operation = operationOf(bytes);
        // An operation without an answer is still acknowledged; its reads then find nothing
        // queued.
        const std::string* answer = operation == "GetCapability"      ? &model_.capability
                                    : operation == "GetConfiguration" ? &model_.configuration
                                    : operation == "GetStatus"        ? &model_.status
                                                                      : nullptr;
        // Applies to every command, whatever its operation.
        if (faults_.endless) {
          pending.push_back(Piece{kAnswerHead, std::numeric_limits<uint64_t>::max()});
        } else if (faults_.hugeAnswer > 0 && operation == "GetCapability") {
          // The exchange lets only the first GetCapability have the huge answer; later ones get
          // none, while other operations are answered as usual.
          if (!hugeSent_.exchange(true)) pending.push_back(Piece{kAnswerHead, faults_.hugeAnswer});
        } else if (!faults_.silent && answer != nullptr) {
          if (faults_.otherOperationFirst && answer != &model_.status) pending.push_back(Piece{model_.status});
          if (faults_.secondDeclaration) {
            // The first part of an answer that never ends, as a printer sends
            // when it restarts its answer.
            const size_t end = answer->find("</cmd>");
            // Half the answer, or less if its end tag comes sooner: of 1000 bytes with the tag at
            // 994 the first 500 are sent, with the tag at 300 the first 300. Without a tag `end`
            // is the largest size_t and half is taken.
            pending.push_back(Piece{answer->substr(0, std::min(answer->size() / 2, end))});
          }
          pending.push_back(Piece{*answer});
        }
        sent = sendReply(stream, 0, false, "");
        break;
      }
      case Op::Read: {
        ++reads_;
        const uint32_t room = roomOf(bytes);
        if (channel != kChannelDeviceId) {
          uint32_t seen = smallestRoom_.load();
          // A failed exchange reloads `seen`, so the loop ends once the value is stored or another
          // one as small is already there.
          while (room < seen && !smallestRoom_.compare_exchange_weak(seen, room)) {
          }
        }
        const uint32_t wait = waitOf(bytes);
        // Skips the first, third, fifth read and so on of a connection; the count moves only while
        // this fault is on.
        const bool skip = faults_.zeroReads && (readCount++ % 2 == 0);
        // The smallest limit wins: a room of 4096 with chunk=7 gives 7 bytes, and 1 when
        // dribbling.
        uint64_t n = faults_.chunk > 0 ? std::min<uint64_t>(room, faults_.chunk) : room;
        if (faults_.dribble) n = std::min<uint64_t>(n, 1);
        n = std::min<uint64_t>(n, kReplyLimit);
        if (channel == kChannelDeviceId) {
          const uint64_t left = model_.deviceId.size() - deviceIdOffset;
          n = skip ? 0 : std::min(n, left);
          const std::string part = model_.deviceId.substr(static_cast<size_t>(deviceIdOffset), static_cast<size_t>(n));
          // The offset cannot pass the id's size, as n was capped by what is left; at the end
          // reads get an empty part with nothing more to come.
          deviceIdOffset += n;
          sent = sendReply(stream, 0, deviceIdOffset < model_.deviceId.size(), part);
          break;
        }
        if (pending.empty() || skip) {
          // Nothing came within the read's time-out.
          pause(wait);
          // A skipped read still says that more is waiting, so the peer can tell it from the end
          // of the answers.
          sent = sendReply(stream, 0, !pending.empty(), "");
          break;
        }
        // A read with a time-out of 1000 ms gets its byte after 900, one that names none after
        // 100.
        if (faults_.dribble) pause(wait > kDribbleMs ? wait - kDribbleMs : kDribbleMs);
        Piece& front = pending.front();
        std::string part = front.take(std::min(n, front.left()));
        // Worked out before pop_front(), which destroys the piece `front` refers to. It speaks of
        // this piece alone: the last part of an answer says there is no more even when another
        // answer is queued behind it.
        const bool more = front.left() > 0;
        if (!more) pending.pop_front();
        sent = sendReply(stream, 0, more, part);
        break;
      }
      case Op::Close:
        sent = sendReply(stream, faults_.failClose ? 1 : 0, false, "");
        // The connection ends here even when the close is reported as failed.
        return;
      default:
        sent = sendReply(stream, 2, false, "");
        break;
    }
    // A reply that could not be sent ends the connection, and whatever is still queued goes with
    // it.
    if (!sent) return;
  }
}

}  // namespace testbed::printer
