#pragma once
// Whole-file replacement that a crash cannot leave half-written: the bytes go to
// a temporary file beside the target, are flushed, and are renamed over it.
// The temporary is named "<target name>.<pid>-<12 hex digits>.tmp"; those left
// by a writer that was killed are removed the next time the folder is written.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::fs {

// True on success. On failure the old file (if any) is untouched and
// `error` (when given) says why. `mode` is the new file's mode (before the umask).
bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::string* error = nullptr, unsigned mode = 0644);

}  // namespace platform::fs
