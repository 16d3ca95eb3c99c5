/*
 * Writes log lines through an spdlog logger whose sinks are picked by channel bits, and deletes
 * older daily files. setup builds sinks and logger completely before publish swaps them in under
 * the mutex; vlog and write work on a snapshot, whose shared pointer keeps the logger alive even
 * when shutdown or another setup drops it. With channels 0 a write succeeds and does nothing;
 * other channels without a logger mean that setup failed or shutdown ran, and writes answer false.
 * prune does nothing until setup has published nonzero channels, so it must come later.
 */
#include "platform/log/DailyLog.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "platform/text/Format.h"
#include "platform/text/Names.h"

namespace platform::log {
namespace {
// %v takes the source, line and quoted message that write has already joined, so those fields need
// no pattern flags here.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S%z,%P,%L,%v";
}  // namespace

// Returning a copy lets the mutex go before any formatting or output begins, so slow writes do not
// hold up other threads here.
DailyLog::State DailyLog::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void DailyLog::publish(uint32_t channels, std::shared_ptr<spdlog::logger> logger) {
  std::lock_guard lock(mutex_);
  state_.channels = channels;
  state_.logger = std::move(logger);
}

// Serves both as the logger's threshold and as the level of one message. An unknown threshold
// silences the logger, while write refuses an unknown message level before it gets here.
spdlog::level::level_enum DailyLog::levelOf(int32_t level) {
  switch (level) {
    case 1: return spdlog::level::trace;
    case 2: return spdlog::level::debug;
    case 3: return spdlog::level::info;
    case 4: return spdlog::level::warn;
    case 5: return spdlog::level::err;
    default: return spdlog::level::off;
  }
}

bool DailyLog::setup(const std::string& name, int32_t level, uint32_t channels, const char* fileName,
                     LogFolder& folder) {
  if (channels == 0) {
    publish(0, nullptr);
    return true;
  }
  // Publishing the requested channels with no logger replaces any earlier logger and keeps a
  // failed setup distinct from logging switched off.
  const auto fail = [&] {
    publish(channels, nullptr);
    return false;
  };
  // Other bits are ignored: channels 5 opens the console alone, while channels 4 selects neither
  // sink and fails.
  const bool console = (channels & kConsole) != 0;
  const bool file = (channels & kDailyFile) != 0;
  // The file name is one name inside the folder: "../x" would write the log elsewhere.
  if (name.empty() || (!console && !file) || (file && (fileName == nullptr || !text::isSingleName(fileName))))
    return fail();
  // Opening the daily file can throw, and so can building the logger; either ends in the same
  // failed state as a bad argument.
  try {
    std::vector<spdlog::sink_ptr> sinks;
    if (console) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (file) {
      if (!folder.create()) return fail();
      const std::string base = folder.join(fileName);
      if (base.empty()) return fail();
      // The sink names the file <base>_YYYY-MM-DD.log and starts a new one at midnight.
      sinks.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(base + ".log", 0, 0));
    }
    // Built directly instead of through spdlog's factories, so it is not registered and cannot
    // clash with another logger of the same name.
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, style_.lineEnd));
    // A message below this threshold is dropped inside spdlog, and write still answers true for
    // it.
    logger->set_level(levelOf(level));
    publish(channels, std::move(logger));
    return true;
  } catch (const std::exception&) {
    return fail();
  }
}

bool DailyLog::isDailyFileOf(const std::string& name, const std::string& fileName) {
  static constexpr std::string_view kDate = "0000-00-00";
  const std::string prefix = fileName + "_";
  // The exact length is checked first, which keeps every later offset in range. For fileName
  // "app", "app_2031-01-02.log" has 4 + 10 + 4 = 18 characters.
  if (name.size() != prefix.size() + kDate.size() + 4) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".log") != 0) return false;
  // kDate serves as a mask: a dash must match a dash and every other position must be a digit.
  // Only the shape is tested, not whether the date exists.
  for (size_t i = 0; i < kDate.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[prefix.size() + i]);
    if (kDate[i] == '-' ? c != '-' : !std::isdigit(c)) return false;
  }
  return true;
}

bool DailyLog::counts(const std::string& name, const std::string& fileName) const {
  if (style_.exactDailyNames) return isDailyFileOf(name, fileName);
  return name.find(fileName + "_") != std::string::npos && name.find(".log") != std::string::npos;
}

void DailyLog::prune(const char* fileName, LogFolder& folder) {
  if (snapshot().channels == 0 || fileName == nullptr) return;
  // With exact names an empty file name names no daily file.
  if (style_.exactDailyNames && *fileName == '\0') return;
  std::vector<std::string> names = folder.list();
  // Newest first: the date sorts with the name.
  std::sort(names.begin(), names.end(), std::greater<>());
  size_t counted = 0;
  for (const std::string& name : names) {
    if (!counts(name, fileName)) continue;
    // Counting before comparing keeps matches one to seven and removes from the eighth on; of nine
    // matching files the two last in the order go. Names that do not match use up no place.
    if (++counted > kKeptDailyFiles) folder.remove(name);
  }
}

// The state is tested before formatting, so a log that is off or has no logger costs no text work.
// write takes its own snapshot and therefore follows a setup that finishes in between.
bool DailyLog::vlog(const char* source, int32_t line, int32_t level, const char* format, va_list args) {
  const State state = snapshot();
  if (state.channels == 0) return true;
  if (!state.logger) return false;
  // Errors are kept whole; everything else is cut.
  const std::string message = text::vformat(format, args, level == 5 ? 0 : kMaxMessage);
  return write(source, line, level, message);
}

// The backslash is escaped too; otherwise a real line feed and a typed backslash followed by "n"
// would look alike in the log.
std::string DailyLog::escapeMessage(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

bool DailyLog::write(const char* source, int32_t line, int32_t level, const std::string& message) {
  const State state = snapshot();
  if (state.channels == 0) return true;
  if (!state.logger) return false;
  if (level < 1 || level > 5) return false;
  // A null source leaves its field empty, so the line keeps the same number of fields.
  std::string text = source != nullptr ? source : "";
  text += ',';
  text += std::to_string(line);
  text += ",\"";
  text += style_.escapeMessages ? escapeMessage(message) : message;
  text += '"';
  try {
    // A finished string view without format arguments is logged as it stands, so braces in a
    // message are not taken for placeholders.
    state.logger->log(spdlog::source_loc{}, levelOf(level), spdlog::string_view_t(text.data(), text.size()));
    state.logger->flush();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The channels stay as they were, so later writes answer false unless logging was off, and prune
// still works.
void DailyLog::shutdown() {
  std::lock_guard lock(mutex_);
  state_.logger.reset();
}

}  // namespace platform::log
