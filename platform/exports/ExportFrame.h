#pragma once
// The frame of a library's C exports: a null argument reads as an empty text,
// a text answer goes back in a malloc'd block that the caller hands to
// freeAnswer, and no exception leaves the export.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::exports {

// A NUL-terminated malloc'd copy of every byte of `answer`; null when it cannot be allocated.
inline char* mallocCopy(std::string_view answer) noexcept {
  auto* block = static_cast<char*>(std::malloc(answer.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, answer.data(), answer.size());
  block[answer.size()] = '\0';
  return block;
}

inline void freeAnswer(void* block) noexcept { std::free(block); }

inline std::string argument(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// What `run` answers, or `failed` when it throws.
template <typename Result, typename Run>
Result guarded(Result failed, Run&& run) noexcept {
  try {
    return run();
  } catch (...) {
    return failed;
  }
}

// The malloc'd copy of the text `run` answers; null when it throws or the copy
// cannot be allocated, as the caller cannot tell the two apart anyway.
template <typename Run>
char* answerCopy(Run&& run) noexcept {
  return guarded<char*>(nullptr, [&] { return mallocCopy(run()); });
}

}  // namespace platform::exports
