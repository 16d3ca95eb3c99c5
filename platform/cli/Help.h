#pragma once
// The tools' common conventions. -h or --help anywhere on the line prints the
// usage on standard output and exits 0, so no tool ever takes it for a path or
// a value. A usage error says what was wrong on standard error as "tool: ..."
// with the usage below it and exits 2; a failure says why as "tool: ..." and
// exits 1.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace platform::cli {

inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

inline bool askedForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// Prints the usage error and answers the exit code for it.
inline int usageError(const char* tool, const std::string& what, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, what.c_str(), usage);
  return kUsageError;
}

// Prints why the tool failed and answers the exit code for it.
inline int failure(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
  return kFailed;
}

// A whole decimal number in [min, max], the whole text and nothing else.
inline std::optional<long long> wholeNumber(const char* text, long long min, long long max) {
  long long value = 0;
  const char* end = text + std::strlen(text);
  const auto [at, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || at != end || at == text || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace platform::cli
