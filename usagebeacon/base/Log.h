#pragma once
// The analytics log: one file, one open-append-close per line,
// "[hh:mm:ss.mmm][tid=N]L: result(hex) message" and CR LF, in UTF-8. Nothing
// is written until a level is set; a level from the settings file is fixed.
// The file is created 0600, since Info lines carry the hit bodies and their
// client and user ids. The log lock is the innermost lock of the library.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace usagebeacon {

enum Level : uint8_t { kError = 1, kWarn = 2, kInfo = 3, kVerbose = 4 };

void writeLog(uint8_t level, std::u16string_view message, long result = 0);
void writeLog(uint8_t level, std::string_view message, long result = 0);
inline void writeLog(uint8_t level, const char* message, long result = 0) {
  writeLog(level, std::string_view(message), result);
}
bool logEnabled(uint8_t level);

namespace logstate {
void setLevel(uint8_t level);       // ignored once fixed
void fixLevel(uint8_t level);       // the settings file's level
void setSizeLimit(uint64_t bytes);  // 0 ignored
void setPath(std::string path);
std::string path();
uint8_t level();
// Fills an empty path when a line is written; set by the library's owner.
void setDefaultPath(std::function<std::string()> provider);
// Back to the state at load, for tests.
void reset();
}  // namespace logstate

}  // namespace usagebeacon
