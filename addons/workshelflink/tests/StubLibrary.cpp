// A data manager library that lacks some of its exports.
//   partial: execute and freeReturnValue only; execute of "null" answers NULL.
//   bare:    initialize and freeReturnValue only.
//   slow:    all four; execute of "hold" says it is inside and stays there
//            while the test holds on (see testbed/recorder/Tether.h).
#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/recorder/Tether.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
char* copy(const std::string& s) {
  char* out = static_cast<char*>(std::calloc(s.size() + 1, 1));
  std::memcpy(out, s.data(), s.size());
  return out;
}
}  // namespace

STUB_EXPORT void freeReturnValue(void* text) { std::free(text); }

#ifdef STUB_PARTIAL
STUB_EXPORT char* execute(const char* method, const char* params) {
  if (std::strcmp(method, "null") == 0) return nullptr;
  return copy(std::string("stub:") + method + ":" + params);
}
#endif

#ifdef STUB_BARE
STUB_EXPORT char* initialize(const char*) { return copy("{\"stub\":true}"); }
#endif

#ifdef STUB_SLOW
STUB_EXPORT char* initialize(const char*) { return copy("{}"); }
STUB_EXPORT char* term(const char*) { return copy("{}"); }
STUB_EXPORT char* execute(const char* method, const char*) {
  if (std::strcmp(method, "hold") == 0) {
    tellTheTest();
    waitWhileTheTestHolds();
  }
  return copy(std::string("done:") + method);
}
#endif
